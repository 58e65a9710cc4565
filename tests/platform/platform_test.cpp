// The platform layer's own behaviour: precision control, the headless
// message box, the program path, the monotonic clock and the memory limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <chrono>
#include <cstdio>
#include <string>

#include <sys/resource.h>

#include "runtime/platform/x11/gl_driver_limits.h"
#include "runtime/platform/x11/memory_limits.h"
#include "runtime/platform/platform.h"
#include "tests/support/test_support.h"

namespace {

TEST(Platform, ExtendedPrecisionKeepsRoundingAndExceptionMasks) {
  // Start from double precision, round-down and one exception unmasked, to
  // see that only the precision bits change.
  uint16_t start = 0x027F | 0x0400;  // precision 53 bits, rounding down, all masked
  start = static_cast<uint16_t>(start & ~0x0001u);  // invalid-operation unmasked
  __asm__ volatile("fldcw %0" : : "m"(start));
  platform::set_extended_precision();
  const uint16_t after = platform::x87_control_word();
  const uint16_t restore = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(restore));
  EXPECT_EQ(after & 0x0300, 0x0300);              // 64-bit significand
  EXPECT_EQ(after & 0x0C00, start & 0x0C00);      // rounding unchanged
  EXPECT_EQ(after & 0x003F, start & 0x003F);      // exception masks unchanged
}

TEST(Platform, HeadlessBoxWritesToStderrAndWithoutATerminalIsNotShown) {
  platform::select_backend(platform::Backend::headless);
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "stdin is a terminal";
  testing::internal::CaptureStderr();
  const int answer = platform::message_box("Line: 46 (in main module)\nIllegal function call",
                                           "Unhandled Error #5", platform::MB_YESNO);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 0);
  EXPECT_NE(err.find("Unhandled Error #5"), std::string::npos);
  EXPECT_NE(err.find("Illegal function call"), std::string::npos);
}

// After an unfinished line on stderr (a progress line) one box starts on a
// new line; the box ends its own lines, so the next one does not.
TEST(Platform, HeadlessBoxAfterAnUnfinishedLineStartsOnANewLine) {
  platform::select_backend(platform::Backend::headless);
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "stdin is a terminal";
  const struct {
    bool unfinished;  // noted before the box
    const char* starts;
  } cases[] = {
      {false, "[Critical Error]\nDivision by zero\n"},
      {true, "\n[Critical Error]\nDivision by zero\n"},
      {false, "[Critical Error]\nDivision by zero\n"},  // noted once, used once
  };
  for (const auto& c : cases) {
    if (c.unfinished) platform::note_unfinished_stderr_line(true);
    testing::internal::CaptureStderr();
    platform::message_box("Division by zero", "Critical Error", platform::MB_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.starts) << c.unfinished;
  }
  // A line that was ended again needs nothing.
  platform::note_unfinished_stderr_line(true);
  platform::note_unfinished_stderr_line(false);
  testing::internal::CaptureStderr();
  platform::message_box("Division by zero", "Critical Error", platform::MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), cases[0].starts);
}

// In a death test's child: stdin becomes a new pseudo-terminal, in line
// mode or raw, on which `typed` has already been typed. The terminal's other
// end stays open, so reading waits rather than seeing a hang-up.
void stdin_from_a_terminal_typed(const char* typed, bool raw) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(100);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) std::_Exit(101);
  if (raw) {
    termios mode{};
    tcgetattr(terminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
  }
  dup2(terminal, STDIN_FILENO);
  if (write(master, typed, std::strlen(typed)) < 0) std::_Exit(102);
}

// Answers typed at a terminal, in its usual line mode and in raw mode (left
// so by the starting process), where Enter sends a carriage return and no
// newline ever comes. The child ends with the box's answer as its status; a
// box still waiting is ended by the alarm.
TEST(PlatformDeathTest, HeadlessBoxTakesItsAnswerFromATerminalInEitherMode) {
  const struct {
    bool raw;
    const char* typed;
    uint32_t style;
    int answer;
  } cases[] = {
      {false, "n\n", platform::MB_YESNO, platform::IDNO},
      {false, "maybe\ny\n", platform::MB_YESNO, platform::IDYES},
      {true, "n\r", platform::MB_YESNO, platform::IDNO},
      {true, "x\ryes\r", platform::MB_YESNO, platform::IDYES},
      {true, "\r", platform::MB_OK, platform::IDOK},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          alarm(5);
          stdin_from_a_terminal_typed(c.typed, c.raw);
          platform::select_backend(platform::Backend::headless);
          std::_Exit(platform::message_box("Division by zero", "Critical Error", c.style));
        },
        ::testing::ExitedWithCode(c.answer), "")
        << (c.raw ? "raw " : "line mode ") << c.typed;
  }
}

// The end of input at the prompt (Ctrl+D in line mode, alone or after a few
// characters) is no answer, and the terminal echoes no line end for it: the
// box must end the prompt's line itself, or the shell's prompt or the
// program's next line would carry on after it. The typed text is not an
// answer either, so the Yes/No box asks once more before the input's end.
TEST(PlatformDeathTest, HeadlessBoxEndedByTheEndOfInputEndsThePromptsLine) {
  const struct {
    const char* typed;
    uint32_t style;
    const char* stderr_ends;  // regular expression
  } cases[] = {
      {"\x04", platform::MB_OK, "Division by zero\nPress Enter to continue\\. \n$"},
      {"\x04", platform::MB_YESNO, "Division by zero\nYes or No\\? \\[y/n\\] \n$"},
      {"ab\x04\x04", platform::MB_YESNO,
       "Division by zero\nYes or No\\? \\[y/n\\] \nYes or No\\? \\[y/n\\] \n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          alarm(5);
          stdin_from_a_terminal_typed(c.typed, false);
          platform::select_backend(platform::Backend::headless);
          std::_Exit(platform::message_box("Division by zero", "Critical Error", c.style));
        },
        ::testing::ExitedWithCode(0), c.stderr_ends)
        << c.style << " " << c.typed;
  }
}

TEST(Platform, ProgramPathNamesThisTestProgram) {
  const std::string path = platform::program_file_path(65536);
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
  EXPECT_EQ(platform::program_file_path(4).size(), 4u);  // cut at the limit
}

// The working directory at start-up is the program file's folder, cut from
// its path by each system's rules.
TEST(Platform, ProgramFolderIsCutByEachSystemsPathRules) {
  const struct {
    const char* path;
    const char* posix;
    const char* windows;
  } cases[] = {
      {"/opt/bench/vantrel-bench", "/opt/bench", "/opt/bench"},
      {"/vantrel-bench", "/", "/"},
      {"C:\\games\\bench\\vantrel-bench.exe", "", "C:\\games\\bench"},
      {"C:\\vantrel-bench.exe", "", "C:\\"},
      {"C:/games/vantrel-bench.exe", "C:/games", "C:/games"},
      {"C:vantrel-bench.exe", "", "C:"},
      {"\\\\server\\share\\vantrel-bench.exe", "", "\\\\server\\share"},
      {"\\vantrel-bench.exe", "", "\\"},
      {"/odd\\name:here/a\\b:c", "/odd\\name:here", "/odd\\name:here/a\\b:"},
      {"vantrel-bench", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::posix_program_folder(c.path), c.posix) << c.path;
    EXPECT_EQ(platform::windows_program_folder(c.path), c.windows) << c.path;
  }
  EXPECT_EQ(platform::program_folder("/a/b"), "/a");
}

TEST(Platform, MonotonicClockFollowsWallTimeNotProcessorTime) {
  const int64_t before = platform::monotonic_ms_since_start();
  platform::sleep_ms(120);  // sleeping uses no processor time
  const int64_t slept = platform::monotonic_ms_since_start() - before;
  EXPECT_GE(slept, 120);
  EXPECT_LT(slept, 5000);
}

// The thread that takes arithmetic-fault signals sent to the process.
pid_t fault_taker = 0;

// A fault signal sent to another thread of the process is handed on to the
// thread that takes them; the handler runs there.
TEST(PlatformDeathTest, SentArithmeticFaultSignalsRunOnTheTakingThread) {
  EXPECT_EXIT(
      {
        fault_taker = gettid();
        platform::install_arithmetic_fault_handler([](int) { std::_Exit(gettid() == fault_taker ? 0 : 1); });
        platform::take_sent_arithmetic_faults_here();
        std::thread([] {
          syscall(SYS_tgkill, getpid(), gettid(), SIGFPE);
          std::this_thread::sleep_for(std::chrono::seconds(5));
        }).detach();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

// From the start until a handler is installed, a fault signal sent to the
// process waits for the handler, which then runs at once.
TEST(PlatformDeathTest, FaultSignalBeforeTheHandlerWaitsForIt) {
  EXPECT_EXIT(
      {
        platform::hold_arithmetic_faults();
        std::raise(SIGFPE);
        std::fputs("survived\n", stderr);
        platform::install_arithmetic_fault_handler([](int) {
          std::fputs("handled\n", stderr);
          std::_Exit(test_support::kChildPassed);
        });
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(test_support::kChildPassed), "survived\nhandled");
}

// Ending the process while another thread waits for a line on stdin (a
// message box answered at a terminal) flushes the output without waiting
// for that line.
TEST(PlatformProcess, EndingWhileAnotherThreadReadsStdinFlushesOutputAndEnds) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    std::thread([] {
      char line[16] = {};
      (void)std::fgets(line, sizeof line, stdin);  // no line ever comes
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::fputs("buffered", stdout);
    platform::end_process(7);
  }
  close(output[1]);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  char text[32] = {};
  const ssize_t n = read(output[0], text, sizeof text - 1);
  close(output[0]);
  close(input[0]);
  close(input[1]);
  ASSERT_NE(ended, 0) << "ending waited for the line being read";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<size_t>(n) : 0), "buffered");
}

#ifndef VANTREL_TEST_SHADOW_MEMORY
// The process's data mappings now (VmData), as the data-size limit counts them.
uint64_t data_bytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256] = {};
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return static_cast<uint64_t>(kib) << 10;
}

// A thread refused under a memory limit too tight for its stack is said to
// lack memory, naming the limit as the user set it; without a limit, or
// with room for the stack, nothing is said.
TEST(PlatformDeathTest, ThreadMemoryShortageNamesTheLimitInForce) {
  const struct {
    int resource;  // -1: no limit set
    uint64_t room;  // above what the process maps now
    const char* words;  // the limit's name and option; null: nothing to say
  } cases[] = {
      {-1, 0, nullptr},
      {RLIMIT_AS, 1u << 20, "address-space limit of %llu MiB (ulimit -v)"},
      {RLIMIT_DATA, 1u << 20, "data-size limit of %llu MiB (ulimit -d)"},
      {RLIMIT_AS, 256u << 20, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    EXPECT_EXIT(
        {
          uint64_t limit_bytes = 0;
          if (c.resource >= 0) {
            // The data limit counts only the writable private mappings.
            limit_bytes = (c.resource == RLIMIT_DATA ? data_bytes() : platform::mapped_bytes()) +
                          c.room;
            rlimit limit{};
            getrlimit(c.resource, &limit);
            limit.rlim_cur = limit_bytes;
            if (setrlimit(c.resource, &limit) != 0) std::_Exit(2);
          }
          const std::string said = platform::thread_memory_shortage();
          char expected[160] = {};
          if (c.words != nullptr) {
            std::snprintf(expected, sizeof expected, c.words,
                          static_cast<unsigned long long>(limit_bytes >> 20));
          }
          const bool right = c.words == nullptr
                                 ? said.empty()
                                 : said == std::string("not enough memory for its stack under the ") +
                                               expected;
          std::fprintf(stderr, "said [%s]\n", said.c_str());
          std::_Exit(right ? test_support::kChildPassed : 1);
        },
        ::testing::ExitedWithCode(test_support::kChildPassed), "said");
  }
}

// The display trial's child, under a limit that leaves it no room for its
// margin, ends refused; its end is seen even when the program was started
// with SIGCHLD ignored, where the system would reap it unseen. The message
// then names the lack of memory and the limit.
TEST(PlatformDeathTest, DisplayTrialSeesItsChildEndWithChildSignalsIgnored) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored);
    EXPECT_EXIT(
        {
          if (ignored) std::signal(SIGCHLD, SIG_IGN);
          rlimit limit{};
          getrlimit(RLIMIT_AS, &limit);
          limit.rlim_cur = platform::mapped_bytes() + (16u << 20);
          if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
          const platform::GlTrialOutcome outcome = platform::try_gl_display(10000);
          const std::string message =
              platform::describe_gl_trial(outcome, platform::address_space_limit());
          std::fprintf(stderr, "kind %d [%s]\n", static_cast<int>(outcome.kind), message.c_str());
          std::_Exit(outcome.kind == platform::GlTrialOutcome::refused ? test_support::kChildPassed
                                                                      : 1);
        },
        ::testing::ExitedWithCode(test_support::kChildPassed),
        "not enough memory for the OpenGL display under the address-space limit of [0-9]+ MiB "
        "\\(ulimit -v\\): too little is left for the OpenGL driver; raise the limit or run with "
        "--headless");
  }
}
#endif

}  // namespace

#include "runtime/platform/freeglut/glut_window.h"
#include "runtime/platform/platform_internal.h"
#include "runtime/platform/x11/x11_internal.h"

namespace {

int answer_yes(const char*, const char*, uint32_t) { return platform::IDYES; }

// Each backend's state goes back to its process-start values (no window is
// made here; the X11 backend's window side is filled in by hand).
TEST(PlatformState, BackendStatesResetToTheirProcessStartValues) {
  platform::set_message_box_override(answer_yes);
  platform::note_unfinished_stderr_line(true);
  platform::take_sent_arithmetic_faults_here();
  platform::reset_platform_state();
  const platform::PlatformState fresh;
  EXPECT_EQ(platform::current_backend(), fresh.backend);
  EXPECT_EQ(platform::platform_state.table, fresh.table);
  EXPECT_EQ(platform::platform_state.message_box_override, nullptr);
  EXPECT_FALSE(platform::platform_state.stderr_line_unfinished.load());
  EXPECT_EQ(platform::platform_state.fault_thread.load(), 0);

  static const platform::WindowEvents no_events{};
  platform::glut_window_state.events = &no_events;
  platform::glut_window_state.applied_title = "title";
  platform::reset_glut_window_state();
  EXPECT_EQ(platform::glut_window_state.events, nullptr);
  EXPECT_TRUE(platform::glut_window_state.applied_title.empty());

  platform::X11State& x = platform::x11_state;
  x.events = &no_events;
  x.window = 7;
  x.wm_fullscreen = 8;
  x.pause_keycode = 9;
  x.carrier_keycode = 10;
  x.character_key[65] = true;
  x.tab_key[23] = true;
  x.keyboard_event = 3;
  x.window_manager_at_start = false;
  x.full_screen_by_window_manager = true;
  x.framed_at_full_screen = true;
  x.probed_window.store(11);
  x.keymap_changed.store(true);
  x.applied_title = "title";
  x.probe_failed = true;
  x.limited_window.store(12);
  platform::reset_x11_window_state();
  EXPECT_EQ(x.events, nullptr);
  EXPECT_EQ(x.window, None);
  EXPECT_EQ(x.wm_fullscreen, None);
  EXPECT_EQ(x.pause_keycode, 0);
  EXPECT_EQ(x.carrier_keycode, 0);
  EXPECT_FALSE(x.character_key[65]);
  EXPECT_FALSE(x.tab_key[23]);
  EXPECT_EQ(x.keyboard_event, -1);
  EXPECT_TRUE(x.window_manager_at_start);
  EXPECT_FALSE(x.full_screen_by_window_manager);
  EXPECT_FALSE(x.framed_at_full_screen);
  EXPECT_EQ(x.probed_window.load(), None);
  EXPECT_FALSE(x.keymap_changed.load());
  EXPECT_TRUE(x.applied_title.empty());
  EXPECT_FALSE(x.probe_failed);
  EXPECT_EQ(x.limited_window.load(), None);
}

}  // namespace
