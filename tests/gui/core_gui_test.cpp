// The runtime core in real processes: the error dialog answered by real key
// presses, critical errors (one of them while the dialog is open), the
// arithmetic-fault signal, the window's close request (also as the window is
// being made), the window destroyed by another client, the program's or
// the dialog's connection lost (xkill, the server gone), the working
// directory and the command line, and the exit status without a display or
// without OpenGL. Each test starts the program
// under its own Xvfb.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/gui_support.h"

namespace {

using test_support::ChildProcess;
using test_support::XvfbSession;

std::string program() { return test_support::built_program("core_scenarios"); }

class CoreGui : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << "Xvfb did not start"; }

  // Sends the arithmetic-fault signal, answers its "Critical Error" box and
  // expects the program to end with status 0.
  void fault_and_answer(ChildProcess& child) {
    kill(child.pid(), SIGFPE);
    const unsigned long box = test_support::find_window(xvfb.display(), "^Critical Error$", 10000);
    ASSERT_NE(box, 0u) << child.err();
    EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
    ASSERT_TRUE(child.wait_for_exit(10000));
    EXPECT_EQ(child.exit_status(), 0);
  }

  XvfbSession xvfb;
};

TEST_F(CoreGui, ErrorDialogYesContinuesWithTheNextStatement) {
  ChildProcess child({program(), "error-dialog"}, xvfb.display());
  const unsigned long box = test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 10000);
  ASSERT_NE(box, 0u) << child.err();
  EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
  ASSERT_TRUE(child.wait_for_exit(10000));
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_NE(child.out().find("continued"), std::string::npos);
}

TEST_F(CoreGui, ErrorDialogNoEndsTheProgramWithStatusZero) {
  ChildProcess child({program(), "error-dialog"}, xvfb.display());
  const unsigned long box = test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 10000);
  ASSERT_NE(box, 0u) << child.err();
  EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Escape"));
  ASSERT_TRUE(child.wait_for_exit(10000));
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_EQ(child.out().find("continued"), std::string::npos);
}

// Started with SIGCHLD ignored (env --ignore-signal, or a parent that
// ignores it): the box's answer still counts, and No still ends the program.
TEST_F(CoreGui, ErrorDialogNoEndsTheProgramWhenStartedWithChildSignalsIgnored) {
  ChildProcess child({"env", "--ignore-signal=CHLD", program(), "error-dialog"}, xvfb.display());
  const unsigned long box = test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 10000);
  ASSERT_NE(box, 0u) << child.err();
  EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Escape"));
  ASSERT_TRUE(child.wait_for_exit(10000));
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_EQ(child.out().find("continued"), std::string::npos) << child.err();
}

TEST_F(CoreGui, CriticalErrorsShowTheirBoxAndEndWithStatusZero) {
  const struct {
    const char* scenario;
    const char* title;
  } cases[] = {{"critical-301", "^Critical Error #301$"}, {"critical-504", "^Critical Error #4$"}};
  for (const auto& c : cases) {
    ChildProcess child({program(), c.scenario}, xvfb.display());
    const unsigned long box = test_support::find_window(xvfb.display(), c.title, 10000);
    ASSERT_NE(box, 0u) << c.scenario << child.err();
    EXPECT_TRUE(child.running());  // the box waits for its answer
    EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
    ASSERT_TRUE(child.wait_for_exit(10000)) << c.scenario;
    EXPECT_EQ(child.exit_status(), 0) << c.scenario;
    EXPECT_EQ(child.out().find("not reached"), std::string::npos) << c.scenario;
  }
}

TEST_F(CoreGui, ArithmeticFaultSignalShowsDivisionByZeroAndEnds) {
  ChildProcess child({program(), "arithmetic-fault"}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("ready", 10000));
  fault_and_answer(child);
}

// A critical error while the error dialog waits: the process ends, and the
// dialog and the window go with it.
TEST_F(CoreGui, CriticalErrorTakesAnOpenDialogWithIt) {
  ChildProcess child({program(), "error-dialog-fault"}, xvfb.display());
  const unsigned long dialog =
      test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 10000);
  ASSERT_NE(dialog, 0u) << child.err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 10000);
  ASSERT_NE(window, 0u) << child.err();
  fault_and_answer(child);
  if (HasFatalFailure()) return;
  EXPECT_EQ(child.out().find("continued"), std::string::npos);
  for (int i = 0; i < 100 && (test_support::window_exists(xvfb.display(), dialog) ||
                              test_support::window_exists(xvfb.display(), window));
       ++i) {
    test_support::pause_ms(50);
  }
  EXPECT_FALSE(test_support::window_exists(xvfb.display(), dialog)) << "the dialog outlived the program";
  EXPECT_FALSE(test_support::window_exists(xvfb.display(), window)) << "the window outlived the program";
}

TEST_F(CoreGui, CloseRequestEndsTheProgramAtTheNextStatementEnd) {
  ChildProcess child({program(), "busy"}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("ready", 10000));
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 10000);
  ASSERT_NE(window, 0u) << child.err();
  test_support::request_close(xvfb.display(), window);
  // One statement plus one housekeeping cycle, with ample room for a loaded machine.
  ASSERT_TRUE(child.wait_for_exit(2000));
  EXPECT_EQ(child.exit_status(), 0);
}

// A close request that arrives while the window is being made, before its
// events are hooked, is still only a request: the window is not destroyed
// under the program, which ends at the end of its 3 s statement.
TEST_F(CoreGui, CloseRequestAsTheWindowIsMadeWaitsForTheStatementEnd) {
  ChildProcess child({program(), "slow-statements", "--hold-events", "500"}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("begin 1", 10000));
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.wait_for_output("window made", 10000));
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 5000);
  ASSERT_NE(window, 0u) << child.err();
  test_support::request_close(xvfb.display(), window);
  ASSERT_TRUE(child.wait_for_exit(10000));
  EXPECT_EQ(child.exit_status(), 0) << child.err();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(2500))
      << "ended before the statement did";
  EXPECT_EQ(child.out().find("begin 2"), std::string::npos);
}

TEST_F(CoreGui, WindowSurvivesTheCloseRequestUntilTheEnd) {
  ChildProcess child({program(), "slow-statements"}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("ready", 10000));
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 10000);
  ASSERT_NE(window, 0u) << child.err();
  // Ask early in a 3 s statement: the exit has to wait for its end.
  ASSERT_TRUE(child.wait_for_output("begin 2", 10000));
  test_support::request_close(xvfb.display(), window);
  test_support::run_command({"sleep", "0.3"}, "");
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(test_support::window_exists(xvfb.display(), window));
  ASSERT_TRUE(child.wait_for_exit(8000));
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_EQ(child.out().find("begin 3"), std::string::npos) << "ran past the next statement end";
}

// Another client destroying the window leaves nothing to show or type into:
// the program ends as on a close request, with status 0, and the requests
// still under way for the gone window (a buffer swap) do not end it with an
// X error first. Repeated, since that race is lost only now and then.
TEST_F(CoreGui, WindowDestroyedByAnotherClientEndsTheProgram) {
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    ChildProcess child({program(), "busy"}, xvfb.display());
    ASSERT_TRUE(child.wait_for_output("ready", 10000));
    const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 10000);
    ASSERT_NE(window, 0u) << child.err();
    test_support::run_command({"xdotool", "windowclose", std::to_string(window)}, xvfb.display());
    ASSERT_TRUE(child.wait_for_exit(5000)) << "the program outlived its window";
    EXPECT_EQ(child.exit_status(), 0) << child.err();
  }
}

// The program's connection closed under it: by another client killing the
// window's client (xkill), or by the display server going away. The window
// is gone as when another client destroys it, and the program ends the same
// orderly way, with status 0, rather than inside the X library with status 1.
TEST(CoreProcess, ConnectionLostEndsTheProgramAsWhenTheWindowIsDestroyed) {
  const char* const ways[] = {"xkill", "server gone"};
  for (const std::string way : ways) {
    SCOPED_TRACE(way);
    auto xvfb = std::make_unique<XvfbSession>();
    ASSERT_TRUE(xvfb->running());
    ChildProcess child({program(), "busy"}, xvfb->display());
    ASSERT_TRUE(child.wait_for_output("ready", 10000));
    const unsigned long window = test_support::find_window(xvfb->display(), "^Untitled$", 10000);
    ASSERT_NE(window, 0u) << child.err();
    if (way == "xkill") {
      test_support::run_command({"xdotool", "windowkill", std::to_string(window)},
                                xvfb->display());
    } else {
      xvfb.reset();
    }
    ASSERT_TRUE(child.wait_for_exit(5000)) << "the program outlived its connection";
    EXPECT_EQ(child.exit_status(), 0) << child.err();
    // Said once, on a line of its own, whichever threads found the loss.
    const std::string said = "vantrel-bench: the connection to the X display was lost\n";
    const std::string err = child.err();
    const size_t first = err.find(said);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_TRUE(first == 0 || err[first - 1] == '\n') << err;
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << err;
  }
}

// The error dialog's own client killed by another one (xkill): the box is
// gone without an answer, which counts as a box that could not be shown
// (Yes, with no terminal to ask). The program's window and its end must not
// go with the box. Repeated, since the box's client dies while the program
// keeps drawing.
TEST_F(CoreGui, ErrorDialogKilledByAnotherClientLeavesTheProgramRunning) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ChildProcess child({program(), "error-dialog"}, xvfb.display());
    const unsigned long box =
        test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 10000);
    ASSERT_NE(box, 0u) << child.err();
    test_support::run_command({"xdotool", "windowkill", std::to_string(box)}, xvfb.display());
    ASSERT_TRUE(child.wait_for_exit(10000));
    EXPECT_EQ(child.exit_status(), 0) << child.err();
    EXPECT_NE(child.out().find("continued"), std::string::npos) << child.err();
  }
}

TEST(CoreProcess, WorkingDirectoryIsTheProgramFolderAndArgumentsAreJoined) {
  const std::string path = program();
  const std::string folder = path.substr(0, path.rfind('/'));
  const auto r = test_support::run_command(
      {"sh", "-c", "cd / && exec \"$0\" where-am-i --headless 'two words' three", path}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cwd=[" + folder + "]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("command_line=[where-am-i --headless two words three]"), std::string::npos)
      << r.out;
}

// What start-up leaves for the main routine: the 80x25 text screen of mode
// 0 with its eight pages, page 0 shown and printed on; an untouched 1 MiB
// variable block; a command line that is no temporary string (a statement's
// cleanup would free it); and a time of day aligned to the calendar's
// seconds. The clock is calibrated at the start of a calendar second, so
// the runtime's time of day trails the real one by no more than the
// calendar's own coarseness; without the wait it would trail by the
// fraction of the second start-up happened to begin in. Two runs, since
// one of them may begin close after a second's start.
TEST(CoreProcess, TheMainRoutineStartsOnTheTextScreenWithACalibratedClock) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto r = test_support::run_command({program(), "start-state", "--headless"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("screen mode=0 text=1 size=80x25 pages=8 page0_shown=1 drawn_on_shown=1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("variables block=1048576 used=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("command_line temporary=0\n"), std::string::npos) << r.out;
    const size_t at = r.out.find("clock_lag_ms=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const long lag = std::stol(r.out.substr(at + 13));
    EXPECT_GE(lag, -50) << r.out;
    EXPECT_LE(lag, 100) << r.out;
  }
}

// A backslash or a colon in the program's file name is part of the name:
// the folder is still the one holding the file (a folder "core" beside it
// is not taken for it).
TEST(CoreProcess, WorkingDirectoryIgnoresBackslashesAndColonsInTheFileName) {
  char pattern[] = "/tmp/vantrel-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  std::filesystem::create_directory(folder / "core");
  for (const char* name : {"core\\scenarios", "core:scenarios"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path copy = folder / name;
    std::filesystem::copy_file(program(), copy);
    const auto r = test_support::run_command(
        {"sh", "-c", "cd / && exec \"$0\" where-am-i --headless", copy.string()}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("cwd=[" + folder.string() + "]"), std::string::npos) << r.out;
  }
  std::filesystem::remove_all(folder);
}

// The process's thread count and processor time (in clock ticks) from
// /proc; threads 0 once it has gone.
struct ProcessView {
  int threads = 0;
  long ticks = 0;
};
ProcessView view_process(pid_t pid) {
  ProcessView view;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) view.threads = std::stoi(line.substr(8));
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  if (name_end != std::string::npos) {
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) user = std::stol(field);
      if (i == 15) system = std::stol(field);
    }
    view.ticks = user + system;
  }
  return view;
}

// The arithmetic-fault signal at moments of the real program's start-up:
// during the clock calibration (one thread, busy waiting for the next
// calendar second; long before the window) and as soon as the worker
// threads are there. Each time the critical error 11: the box (windowed,
// owned by no window, none of the program's windows there yet in the
// calibration) or its stderr form (headless), and status 0.
TEST(CoreProcess, ArithmeticFaultDuringStartUpIsDivisionByZero) {
  XvfbSession xvfb;
  ASSERT_TRUE(xvfb.running());
  const std::string bench = test_support::built_program("vantrel-bench");
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  enum Moment { calibration, threads_started };
  const struct {
    Moment moment;
    bool headless;
  } cases[] = {{calibration, false}, {calibration, true}, {threads_started, false},
               {threads_started, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.moment == calibration ? "calibration" : "threads started") +
                 (c.headless ? ", headless" : ", windowed"));
    bool sent = false;
    // The calibration waits for the next calendar second: started just
    // after one, it busy-waits for most of a second. A start the machine
    // delayed past it is tried again.
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
      if (c.moment == calibration) {
        timespec now{};
        do {
          test_support::pause_ms(5);
          clock_gettime(CLOCK_REALTIME, &now);
        } while (now.tv_nsec > 50000000L);
      }
      std::vector<std::string> argv = {bench, "--passes", "200"};
      if (c.headless) argv.push_back("--headless");
      ChildProcess child(argv, xvfb.display());
      const int64_t give_up = test_support::now_ms() + 10000;
      while (!sent && test_support::now_ms() < give_up) {
        const ProcessView view = view_process(child.pid());
        if (view.threads == 0) break;
        if (c.moment == calibration) {
          if (view.threads > 1) break;  // past the calibration
          // A fifth of a second of processor time in one thread is the busy wait.
          if (view.ticks * 5 >= ticks_per_second) {
            kill(child.pid(), SIGFPE);
            sent = true;
          }
        } else if (view.threads >= 4) {
          kill(child.pid(), SIGFPE);
          sent = true;
        }
        if (!sent) test_support::pause_ms(1);
      }
      if (!sent) continue;
      if (!c.headless) {
        const unsigned long box =
            test_support::find_window(xvfb.display(), "^Critical Error$", 10000);
        ASSERT_NE(box, 0u) << child.err();
        if (c.moment == calibration) {
          EXPECT_EQ(test_support::find_window(xvfb.display(), "^(Untitled|Vantrel bench test)$", 0),
                    0u);
        }
        EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
      }
      ASSERT_TRUE(child.wait_for_exit(10000));
      EXPECT_EQ(child.exit_status(), 0) << child.err();
      if (c.headless) {
        EXPECT_NE(child.err().find("[Critical Error]\nDivision by zero\n"), std::string::npos)
            << child.err();
      }
      EXPECT_EQ(child.out().find("Result:"), std::string::npos) << child.out();
    }
    EXPECT_TRUE(sent) << "the moment was never caught";
  }
}

// A real fault on a thread other than the main module's still shows the
// critical error and ends with status 0 (headless: the box is written to
// stderr).
TEST(CoreProcess, ArithmeticFaultOnAnotherThreadShowsDivisionByZero) {
  const auto r = test_support::run_command({program(), "thread-fault", "--headless"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[Critical Error]\nDivision by zero"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
}

// Started with the signal blocked (env --block-signal, or a parent's mask):
// a real fault still shows the critical error and ends with status 0, not by
// the signal, and one sent to the process is still taken. One left pending
// from before the start is not the program's: it runs on.
TEST(CoreProcess, ArithmeticFaultsCountWhenStartedWithTheSignalBlocked) {
  const auto real = test_support::run_command(
      {"env", "--block-signal=FPE", program(), "thread-fault", "--headless"}, "");
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_NE(real.err.find("[Critical Error]\nDivision by zero"), std::string::npos) << real.err;

  ChildProcess sent({"env", "--block-signal=FPE", program(), "arithmetic-fault", "--headless"}, "");
  ASSERT_TRUE(sent.wait_for_output("ready", 10000));
  kill(sent.pid(), SIGFPE);
  ASSERT_TRUE(sent.wait_for_exit(10000)) << "the sent fault went unseen";
  EXPECT_EQ(sent.exit_status(), 0);
  EXPECT_NE(sent.err().find("[Critical Error]\nDivision by zero"), std::string::npos) << sent.err();

  const auto pending = test_support::run_command(
      {"env", "--block-signal=FPE", "sh", "-c", "kill -FPE $$; exec \"$0\" where-am-i --headless",
       program()}, "");
  EXPECT_EQ(pending.status, 0) << pending.err;
  EXPECT_NE(pending.out.find("cwd=["), std::string::npos) << pending.out;
}

// Storage the main routine asks of the C++ library, not the runtime, that
// cannot be had ends the program as the runtime's own exhausted memory does:
// the critical error's box, status 0; not an abort.
TEST(CoreProcess, LibraryStorageExhaustedInTheMainRoutineIsTheCriticalOutOfMemory) {
  const auto r =
      test_support::run_command({program(), "library-storage-exhausted", "--headless"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[Critical Error #1]\nOut of memory\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("ready"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
}

// The same at start-up, before the main routine runs: the program file's
// path is read into a buffer of 64 KiB and one byte from the C++ library,
// which a memory limit can refuse (ulimit -v 38000 did, headless).
TEST(CoreProcess, LibraryStorageExhaustedAtStartUpIsTheCriticalOutOfMemory) {
  const auto r = test_support::run_command(
      {"env", std::string("LD_PRELOAD=") + VANTREL_GL_FAULTS_LIBRARY,
       "VANTREL_FAULT_NEW_OF_SIZE=65537", program(), "where-am-i", "--headless"},
      "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[Critical Error #1]\nOut of memory\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("cwd="), std::string::npos) << r.out;
}

// No display to open: status 1 and a line naming what DISPLAY held.
TEST(CoreProcess, NoDisplayEndsWithStatusOneAndSaysSo) {
  const struct {
    std::vector<std::string> argv;
    const char* line;
  } cases[] = {
      {{program(), "busy"},
       "vantrel-bench: cannot open the X display (DISPLAY is not set); run with --headless\n"},
      {{"/usr/bin/env", "DISPLAY=", program(), "busy"},
       "vantrel-bench: cannot open the X display (DISPLAY is empty); run with --headless\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = test_support::run_command(c.argv, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
  }
}

// A display without OpenGL cannot have the window: status 1 and a reason,
// at once (the windowing library would end the process itself, inside a
// locked start-up). Nor can a real server whose OpenGL has no
// double-buffered RGBA mode: a 15-bit screen without Composite, which
// would add a 32-bit visual; nor one that refuses the program every OpenGL
// context (indirect rendering, which Xvfb does not allow, as most servers
// do not), where the windowing library ended the process with its own
// message. All advise --headless.
TEST(CoreProcess, DisplayWithoutOpenGlEndsWithStatusOneAndSaysSo) {
  const struct {
    const char* screen;
    const char* extension;  // taken off the server, "" none
    const char* setting;    // of the program's environment, "" none
    std::string reason;   // the display's name follows
  } servers[] = {
      {"1280x1024x24", "GLX", "", "no OpenGL (GLX) on the X display "},
      {"1024x768x15", "Composite", "", "the display offers no double-buffered RGBA mode"},
      {"1280x1024x24", "", "LIBGL_ALWAYS_INDIRECT=1", "gives no OpenGL context"},
  };
  for (const auto& server : servers) {
    SCOPED_TRACE(std::string(server.screen) + " -extension " + server.extension + " " +
                 server.setting);
    XvfbSession xvfb(server.screen, *server.extension != '\0'
                                        ? std::vector<std::string>{"-extension", server.extension}
                                        : std::vector<std::string>{});
    ASSERT_TRUE(xvfb.running());
    ChildProcess child(*server.setting != '\0'
                           ? std::vector<std::string>{"env", server.setting, program(), "busy"}
                           : std::vector<std::string>{program(), "busy"},
                       xvfb.display());
    ASSERT_TRUE(child.wait_for_exit(10000)) << "still running: " << child.err();
    EXPECT_EQ(child.exit_status(), 1);
    EXPECT_NE(child.err().find(server.reason), std::string::npos) << child.err();
    EXPECT_NE(child.err().find("; run with --headless\n"), std::string::npos) << child.err();
  }
}

// A display mode the windowing library cannot offer ends the process with
// status 1 at once, before any window exists: the main module, already in
// its first statement, ends with it rather than at its statement end.
TEST(CoreProcess, ADisplayModeNotPossibleEndsWithStatusOneBeforeAnyWindow) {
  XvfbSession xvfb;
  ASSERT_TRUE(xvfb.running());
  ChildProcess child({"env", std::string("LD_PRELOAD=") + VANTREL_GL_FAULTS_LIBRARY,
                      "ASAN_OPTIONS=verify_asan_link_order=0", "VANTREL_FAULT_DISPLAY_MODE=1",
                      program(), "slow-statements", "--hold-events", "0"},
                     xvfb.display());
  ASSERT_TRUE(child.wait_for_exit(10000)) << "still running: " << child.err();
  EXPECT_EQ(child.exit_status(), 1) << child.err();
  EXPECT_NE(child.err().find("the display offers no double-buffered RGBA mode"), std::string::npos)
      << child.err();
  EXPECT_EQ(child.out().find("window made"), std::string::npos) << child.out();
  EXPECT_EQ(child.out().find("begin 2"), std::string::npos) << "waited for a statement end";
}

}  // namespace
