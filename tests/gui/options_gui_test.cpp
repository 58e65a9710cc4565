// The program's options end to end, on the real vantrel-bench: the JSON
// report (every field, the checksum against the hexagon model), the
// screenshot decoded with libpng against a picture painted from the font,
// an unwritable screenshot path, output that cannot reach stdout or meets a
// file size limit, a screenshot path that reads like a windowing-library
// option, --help and --version, the progress line on a pseudo-terminal but
// not on a pipe, and windowed runs under Xvfb.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/version.h"
#include "tests/support/gui_support.h"
#include "tests/support/hexagon_model.h"
#include "tests/support/png_reading.h"
#include "tests/support/screen_pictures.h"

namespace {

using nlohmann::json;
using test_support::Capture;
using test_support::ChildProcess;
using test_support::IndexedPicture;
using test_support::XvfbSession;

std::string bench() { return test_support::built_program("vantrel-bench"); }

// The screen once the result is shown: the banner and the result line.
IndexedPicture screen_after_result(const std::string& result_text) {
  IndexedPicture picture;
  test_support::paint_text(picture, 1, 1, "Vantrel bench test [Windows]", 11);
  test_support::paint_text(picture, 2, 1, "Written by Kestrow", 11);
  test_support::paint_text(picture, 4, 1, result_text, 15);
  return picture;
}

std::string temp_folder() {
  char name[] = "/tmp/vantrel-options-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? made : "";
}

void remove_folder(const std::string& folder, const std::vector<std::string>& files) {
  for (const auto& f : files) std::remove((folder + "/" + f).c_str());
  rmdir(folder.c_str());
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// Seconds since the epoch of an ISO 8601 time with its offset; -1 if malformed.
int64_t epoch_of(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})"
                                            "([+-])(\\d{2}):(\\d{2})"))) {
    return -1;
  }
  std::tm tm{};
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = std::stoi(m[6]);
  const int64_t offset = (std::stoi(m[8]) * 3600 + std::stoi(m[9]) * 60) * (m[7] == "-" ? -1 : 1);
  return static_cast<int64_t>(timegm(&tm)) - offset;
}

std::string first_cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "";
}

// Checks one --json run's object; `passes` as given on the command line.
void expect_report(const json& report, int passes, bool headless) {
  EXPECT_EQ(report.at("program"), "vantrel-bench");
  EXPECT_EQ(report.at("version"), program_version);
  EXPECT_EQ(report.at("passes"), passes);
  const std::string result = report.at("result");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      result, m,
      std::regex(std::string("Result: (") + test_support::result_number_pattern + ") {8}")))
      << "[" << result << "]";
  // The printed number is the elapsed value's text (up to 16 digits).
  const double elapsed = report.at("elapsed");
  EXPECT_NEAR(test_support::result_number_value(m[1]), elapsed, 1e-9);
  const double timed = report.at("timed_seconds");
  EXPECT_GT(timed, 0.0);
  // The elapsed value counts whole timer ticks of 1/18.2 s (a day less when
  // the run crossed midnight).
  EXPECT_NEAR(elapsed < 0.0 ? elapsed + 86400.0 : elapsed, timed, 0.5);
  EXPECT_EQ(report.at("checksum"), [&] {
    char text[17] = {};
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(test_support::model_checksum(passes)));
    return std::string(text);
  }());
  EXPECT_EQ(report.at("inner_iterations"), static_cast<uint64_t>(passes) * 100000u);
  EXPECT_EQ(report.at("cpu_model"), first_cpu_model());
  EXPECT_GE(report.at("cpu_cores").get<int>(), 1);
  EXPECT_EQ(report.at("logical_cpus"), std::thread::hardware_concurrency());
  EXPECT_EQ(report.at("headless"), headless);
  EXPECT_EQ(report.at("platform"), "Linux");
}

TEST(OptionsProgram, HelpAndVersionEndAtOnce) {
  const auto version = test_support::run_command({bench(), "--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantrel-bench ") + program_version + "\n");

  const auto help = test_support::run_command({bench(), "--passes", "5", "--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vantrel-bench", 0), 0u) << help.out;
  for (const char* text : {"--passes N", "--headless", "--json", "--screenshot PATH", "--help",
                           "--version", "Exit status:", "  1  no X display",
                           "no double-buffered\n     RGBA OpenGL mode or gives no OpenGL context "
                           "(use --headless)"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(help.err, "");
}

TEST(OptionsProgram, JsonReportsTheRunAndItsWork) {
  // Two runs of the same length did the same work; a longer one did not.
  std::vector<std::string> checksums;
  for (const int passes : {2, 2, 3}) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const auto r = test_support::run_command(
        {bench(), "--headless", "--json", "--passes", std::to_string(passes)}, "", 60000);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(r.status, 0) << r.err;
    // The object, on one line, is all there is on stdout.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    const json report = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.out;
    expect_report(report, passes, true);
    const int64_t started = epoch_of(report.at("started_at"));
    EXPECT_GE(started, before) << report.at("started_at");
    EXPECT_LE(started, after) << report.at("started_at");
    checksums.push_back(report.at("checksum"));
  }
  EXPECT_EQ(checksums[0], checksums[1]);
  EXPECT_NE(checksums[0], checksums[2]);
}

TEST(OptionsProgram, ScreenshotIsTheScreenAfterTheResult) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  // A relative path is taken from the folder the program was started in.
  const std::string command = "cd '" + folder + "' && exec '" + bench() +
                              "' --headless --json --passes 1 --screenshot shot.png";
  const auto r = test_support::run_command({"/bin/sh", "-c", command}, "", 60000);
  ASSERT_EQ(r.status, 0) << r.err;
  const json report = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << r.out;

  const Capture png = test_support::read_png(folder + "/shot.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  EXPECT_EQ(test_support::count_differences(png, screen_after_result(report.at("result"))), 0);
  remove_folder(folder, {"shot.png"});
}

TEST(OptionsProgram, UnwritableScreenshotEndsWithStatusOneAfterTheResult) {
  const auto r = test_support::run_command(
      {bench(), "--headless", "--passes", "1", "--screenshot", "/nonexistent/dir/x.png"}, "", 60000);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vantrel-bench: cannot write the screenshot /nonexistent/dir/x.png: "
                       "No such file or directory\n"),
            std::string::npos)
      << r.err;
  // The run itself was complete.
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(std::string("\nResult: ") + test_support::result_number_pattern + "\n$")))
      << r.out;
  EXPECT_FALSE(file_exists("/nonexistent/dir/x.png"));
}

// A FIFO for the screenshot with the reader a test gives it: none; one that
// takes nothing (the FIFO held open at both ends, its pipe filled to the
// brim); or one that copies what arrives into a file until the writer closes.
enum class FifoReader { none, taking_nothing, reading };
class ScreenshotFifo {
 public:
  ScreenshotFifo(const std::string& folder, FifoReader reader)
      : path_(folder + "/fifo"), copy_(folder + "/copy.png") {
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    if (reader == FifoReader::taking_nothing) {
      held_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
      const int size = held_ >= 0 ? fcntl(held_, F_SETPIPE_SZ, 4096) : -1;
      if (size <= 0) return;
      const std::vector<char> filler(static_cast<size_t>(size), 'x');
      ready_ = write(held_, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
    } else if (reader == FifoReader::reading) {
      held_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
      ready_ = held_ >= 0;
      if (ready_) reader_ = std::thread([this] { copy_until_closed(); });
    } else {
      ready_ = true;
    }
  }
  ~ScreenshotFifo() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (held_ >= 0) close(held_);
    std::remove(path_.c_str());
    std::remove(copy_.c_str());
  }
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }
  // What the reader received, once the writer has closed its end.
  Capture received() {
    if (reader_.joinable()) reader_.join();
    return test_support::read_png(copy_);
  }

 private:
  void copy_until_closed() {
    std::FILE* out = std::fopen(copy_.c_str(), "wb");
    bool got_any = false;
    char buffer[4096];
    while (!stop_) {
      const ssize_t n = read(held_, buffer, sizeof buffer);
      if (n > 0) {
        std::fwrite(buffer, 1, static_cast<size_t>(n), out);
        got_any = true;
      } else if (n == 0 && got_any) {
        break;
      } else {
        test_support::pause_ms(1);
      }
    }
    std::fclose(out);
  }

  std::string path_;
  std::string copy_;
  int held_ = -1;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A screenshot FIFO never holds the program after its result: without a
// reader, or with one that takes nothing, the run ends with status 1 and the
// reason within a few seconds (the stall limit is 5 s); with a reader, the
// reader gets the picture of the screen.
TEST(OptionsProgram, ScreenshotToAFifoNeverHoldsTheProgram) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const struct {
    FifoReader reader;
    int status;
    const char* reason;
  } cases[] = {
      {FifoReader::none, 1, "nothing is reading it (a FIFO or device without a reader)"},
      {FifoReader::taking_nothing, 1, "nothing was read from it for 5 seconds"},
      {FifoReader::reading, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reader));
    ScreenshotFifo fifo(folder, c.reader);
    ASSERT_TRUE(fifo.ready());
    const int64_t start = test_support::now_ms();
    const auto r = test_support::run_command(
        {bench(), "--headless", "--json", "--passes", "1", "--screenshot", fifo.path()}, "",
        30000);
    EXPECT_LT(test_support::now_ms() - start, 15000);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The run was complete: its report follows the screenshot.
    const json report = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.out;
    if (c.reason != nullptr) {
      EXPECT_NE(r.err.find("vantrel-bench: cannot write the screenshot " + fifo.path() + ": " +
                           c.reason + "\n"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(test_support::count_differences(fifo.received(),
                                                screen_after_result(report.at("result"))),
                0);
    }
  }
  rmdir(folder.c_str());
}

// /dev/stdout as the screenshot's path: the picture goes where stdout goes
// (a pipe here), ahead of the JSON line.
TEST(OptionsProgram, ScreenshotToStdoutIsThePicture) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string command = "'" + bench() +
                              "' --headless --json --passes 1 --screenshot /dev/stdout | cat > '" +
                              folder + "/out'";
  const auto r = test_support::run_command({"/bin/sh", "-c", command}, "", 60000);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(folder + "/out", std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t json_start = out.rfind("{\"format_version\"");
  ASSERT_NE(json_start, std::string::npos);
  const json report = json::parse(out.substr(json_start), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out.substr(json_start);
  {
    std::ofstream png(folder + "/shot.png", std::ios::binary);
    png << out.substr(0, json_start);
  }
  EXPECT_EQ(test_support::count_differences(test_support::read_png(folder + "/shot.png"),
                                            screen_after_result(report.at("result"))),
            0);
  remove_folder(folder, {"out", "shot.png"});
}

TEST(OptionsProgram, OutputThatCannotReachStdoutEndsWithStatusOne) {
  const struct {
    const char* arguments;  // shell words after the program
    const char* reason;
    bool runs;  // the benchmark itself runs (and reports its timed section)
  } cases[] = {
      {"--headless --json --passes 1 > /dev/full", "No space left on device", true},
      {"--headless --passes 1 >&-", "Bad file descriptor", true},
      {"--version > /dev/full", "No space left on device", false},
      {"--help >&-", "Bad file descriptor", false},
      // A reader that has gone: the status is the program's (pipefail).
      {"--headless --json --passes 1 | true", "Broken pipe", true},
      {"--headless --passes 1 | true", "Broken pipe", true},
  };
  for (const auto& c : cases) {
    const std::string command = "set -o pipefail; '" + bench() + "' " + c.arguments;
    const auto r = test_support::run_command({"/bin/bash", "-c", command}, "", 60000);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(std::string("vantrel-bench: cannot write to stdout: ") + c.reason + "\n"),
              std::string::npos)
        << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.err.find("timed section: ") != std::string::npos, c.runs) << r.err;
  }
}

// stdout on a terminal that hangs up once the banner is out (the program
// ignores the hang-up signal, as under nohup): the result line cannot be
// written there, which a terminal's line buffering must not hide. The passes
// take long enough (over a second) for the hang-up to come before the result
// on a busy machine.
TEST(OptionsProgram, TerminalHungUpBeforeTheResultIsAFailedWrite) {
  int errors[2] = {-1, -1};
  ASSERT_EQ(pipe(errors), 0);
  const std::string program = bench();
  const char* argv[] = {program.c_str(), "--headless", "--passes", "400", nullptr};
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGHUP, SIG_IGN);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(errors[1]);
  std::string shown;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (shown.find("Written by Kestrow\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(fd);  // the hang-up
  std::string err;
  char buffer[4096] = {};
  for (ssize_t n = 0; (n = read(errors[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<size_t>(n));
  }
  close(errors[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_NE(shown.find("Written by Kestrow"), std::string::npos) << shown;
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw << "\n" << err;
  EXPECT_NE(err.find("vantrel-bench: cannot write to stdout: Input/output error\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("timed section: "), std::string::npos) << err;
}

// A file size limit (ulimit -f) that the output reaches is a failed write
// like a full disk: reported with status 1, not an end by the signal. The
// program's stderr goes through a pipe, which the limit does not touch.
TEST(OptionsProgram, FileSizeLimitIsReportedAsAFailedWrite) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string json_path = folder + "/run.json";
  const std::string shot_path = folder + "/shot.png";
  const struct {
    const char* blocks;       // ulimit -f, in bash's 1024-byte blocks
    std::string arguments;    // shell words after the program
    std::string report;       // the reason on stderr
    std::string left_behind;  // a file the program made, which must not stay
  } cases[] = {
      {"0", "--headless --json --passes 1 > '" + json_path + "'",
       "vantrel-bench: cannot write to stdout: File too large\n", ""},
      // The picture is about 2 KB: more than one block.
      {"1", "--headless --passes 1 --screenshot '" + shot_path + "' > /dev/null",
       "vantrel-bench: cannot write the screenshot " + shot_path + ": File too large\n", shot_path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string command = std::string("set -o pipefail; (ulimit -f ") + c.blocks +
                                "; exec '" + bench() + "' " + c.arguments + ") 2>&1 | cat >&2";
    const auto r = test_support::run_command({"/bin/bash", "-c", command}, "", 60000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("timed section: "), std::string::npos) << r.err;
    if (!c.left_behind.empty()) {
      EXPECT_FALSE(file_exists(c.left_behind));
    }
  }
  remove_folder(folder, {"run.json", "shot.png"});
}

TEST(OptionsProgram, RelativeScreenshotFromARemovedFolderIsNotWrittenElsewhere) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string name = "shot-from-a-removed-folder.png";
  // Not in the program's own folder, where the runtime works from.
  const std::string program = bench();
  const std::string misplaced = program.substr(0, program.rfind('/') + 1) + name;
  std::remove(misplaced.c_str());
  const std::string command = "mkdir '" + folder + "/gone' && cd '" + folder +
                              "/gone' && rmdir ../gone && exec '" + bench() +
                              "' --headless --passes 1 --screenshot " + name;
  const auto r = test_support::run_command({"/bin/sh", "-c", command}, "", 60000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("vantrel-bench: cannot write the screenshot " + name +
                       ": the folder the program was started in cannot be found"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(file_exists(misplaced));
  std::remove(misplaced.c_str());

  // The last --screenshot is the one written: an absolute path given after
  // the relative one is written there, and the relative one's problem is
  // neither reported nor held against the run.
  const std::string absolute = folder + "/" + name;
  const auto later = test_support::run_command(
      {"/bin/sh", "-c", command + " --screenshot '" + absolute + "'"}, "", 60000);
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.err.find("cannot write the screenshot"), std::string::npos) << later.err;
  EXPECT_TRUE(file_exists(absolute));
  EXPECT_FALSE(file_exists(misplaced));
  std::remove(misplaced.c_str());
  std::remove(absolute.c_str());
  rmdir(folder.c_str());
}

// Runs a short headless benchmark with stderr on a pseudo-terminal (forkpty
// puts all three standard streams there; `columns` wide when not 0) or on a
// pipe; returns what came out there, read until the program ended.
std::string stderr_of_run(bool terminal, int* status, const char* passes = "3",
                          unsigned short columns = 0) {
  const std::string program = bench();
  const char* argv[] = {program.c_str(), "--headless", "--passes", passes, nullptr};
  int fd = -1;
  pid_t pid = -1;
  if (terminal) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    pid = forkpty(&fd, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid == 0) {
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
  } else {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) return "";
    pid = fork();
    if (pid == 0) {
      dup2(ends[1], STDERR_FILENO);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDIN_FILENO);
      close(ends[0]);
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(ends[1]);
    fd = ends[0];
  }
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // EOF on the pipe, EIO on the terminal once the child is gone
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int raw = 0;
  waitpid(pid, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

TEST(OptionsProgram, ProgressLineOnATerminalOnly) {
  int status = -1;
  const std::string on_terminal = stderr_of_run(true, &status);
  EXPECT_EQ(status, 0);
  // The first pass is always shown, with an estimate; the last one ends the
  // line (the terminal turns its line end into CR LF) before the result.
  EXPECT_TRUE(std::regex_search(
      on_terminal, std::regex("\r1 of 3 passes done, 0:0[0-9] elapsed, about 0:0[0-9] left")))
      << on_terminal;
  std::smatch last;
  ASSERT_TRUE(std::regex_search(on_terminal, last,
                                std::regex("\r3 of 3 passes done, 0:0[0-9] elapsed *\r\n")))
      << on_terminal;
  EXPECT_EQ(on_terminal.substr(static_cast<size_t>(last.position(0) + last.length(0)), 8),
            "Result: ");
  // Between the updates nothing but carriage returns: one line on the screen.
  const std::string progress = on_terminal.substr(
      on_terminal.find("\r1 of 3"), static_cast<size_t>(last.position(0)) - on_terminal.find("\r1 of 3"));
  EXPECT_EQ(progress.find('\n'), std::string::npos) << progress;

  const std::string on_pipe = stderr_of_run(false, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(on_pipe, std::regex("timed section: [0-9.]+ s\n"))) << on_pipe;
}

// On a terminal narrower than the progress line each update stays within
// one row, or the carriage return would go back only to the last of the rows
// it wrapped onto and leave the others behind.
TEST(OptionsProgram, ProgressLineStaysWithinANarrowTerminalsRow) {
  for (const unsigned short columns : {1, 12, 30}) {
    SCOPED_TRACE(columns);
    int status = -1;
    const std::string text = stderr_of_run(true, &status, "40", columns);
    EXPECT_EQ(status, 0);
    // The banner's line ends come out as CR LF; the first update follows them.
    const size_t start = text.find("\r\n\r\n\r") + 4;
    const size_t end = text.find("\r\nResult: ");
    ASSERT_NE(start, std::string::npos + 4) << text;
    ASSERT_NE(end, std::string::npos) << text;
    // Updates are separated by carriage returns; the last one ends with the
    // line end before the result.
    size_t updates = 0;
    for (size_t at = start; at < end;) {
      const size_t next = std::min(text.find('\r', at + 1), end);
      const std::string update = text.substr(at + 1, next - at - 1);
      EXPECT_LT(update.size(), columns) << update;
      EXPECT_EQ(update.find('\n'), std::string::npos) << update;
      // The last one is the start of the full text.
      const std::string full = "40 of 40 passes done, ";
      if (next == end) {
        EXPECT_EQ(update.substr(0, full.size()), full.substr(0, update.size()));
      }
      ++updates;
      at = next;
    }
    EXPECT_GE(updates, 2u);
  }
}

// A critical error in the middle of the progress line: its box starts on a
// line of its own rather than after the progress text, and is answered at
// the terminal.
TEST(OptionsProgram, BoxDuringTheProgressLineStartsOnANewLine) {
  const std::string program = bench();
  const char* argv[] = {program.c_str(), "--headless", "--passes", "2000", nullptr};
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  std::string text;
  bool signalled = false;
  bool answered = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (!signalled && text.find(" passes done") != std::string::npos) {
      kill(pid, SIGFPE);
      signalled = true;
    }
    if (!answered && text.find("Press Enter to continue. ") != std::string::npos) {
      ASSERT_EQ(write(fd, "\n", 1), 1);
      answered = true;
    }
  }
  close(fd);
  int raw = 0;
  if (waitpid(pid, &raw, WNOHANG) == 0) kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  const size_t box = text.find("[Critical Error]\r\nDivision by zero\r\n");
  ASSERT_NE(box, std::string::npos) << text;
  ASSERT_GE(box, 2u);
  EXPECT_EQ(text.substr(box - 2, 2), "\r\n") << text;
  // Just before it, the progress line's last update, unfinished.
  const size_t update = text.rfind('\r', box - 3);
  ASSERT_NE(update, std::string::npos) << text;
  EXPECT_TRUE(std::regex_match(text.substr(update + 1, box - 2 - update - 1),
                               std::regex("[0-9]+ of 2000 passes done, .* left")))
      << text;
  EXPECT_EQ(text.find("Result: "), std::string::npos) << text;
}

class OptionsWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()); }

  // Captures until row `row` starts with `text`, at most timeout_ms.
  Capture wait_for_row(unsigned long window, int row, const std::string& text, int timeout_ms) {
    return test_support::capture_until(xvfb.display(), window, timeout_ms, [&](const Capture& c) {
      return c.width == 640 && c.height == 480 &&
             test_support::read_text_row(c, row).rfind(text, 0) == 0;
    });
  }

  XvfbSession xvfb;
};

TEST_F(OptionsWindow, JsonAndScreenshotAfterTheResultThenTheKeysAndTheStatus) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {folder + "/window.png", 0},
      {"/nonexistent/dir/x.png", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ChildProcess child({bench(), "--json", "--screenshot", c.path, "--passes", "2"}, xvfb.display());
    const unsigned long window =
        test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
    ASSERT_NE(window, 0u) << child.err();
    ASSERT_TRUE(child.wait_for_output("}\n", 60000)) << child.err();
    const json report = json::parse(child.out(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << child.out();
    expect_report(report, 2, false);
    const IndexedPicture expected = screen_after_result(report.at("result"));

    const Capture shown = wait_for_row(window, 4, "Result: ", 10000);
    ASSERT_EQ(shown.width, 640);
    EXPECT_EQ(test_support::count_differences(shown, expected), 0);
    if (c.status == 0) {
      EXPECT_EQ(test_support::count_differences(test_support::read_png(c.path), expected), 0);
    } else {
      EXPECT_NE(child.err().find("cannot write the screenshot " + c.path), std::string::npos)
          << child.err();
    }

    // The window still waits for its two keys, whatever the screenshot did.
    EXPECT_TRUE(child.running());
    test_support::send_keys(xvfb.display(), window, {"space"});
    const Capture prompt = wait_for_row(window, 30, "Press any key to continue", 10000);
    ASSERT_EQ(prompt.width, 640);
    // The prompt in the last foreground colour; the rest of the screen as it was.
    IndexedPicture with_prompt = expected;
    test_support::paint_text(with_prompt, 30, 1, "Press any key to continue", 15);
    EXPECT_EQ(test_support::count_differences(prompt, with_prompt), 0);
    test_support::send_keys(xvfb.display(), window, {"x"});
    ASSERT_TRUE(child.wait_for_exit(5000));
    EXPECT_EQ(child.exit_status(), c.status);
  }
  remove_folder(folder, {"window.png"});
}

// A screenshot path that reads like an option of the windowing library is
// still only the path: the window comes up, the run ends with its keys, and
// the picture is written under that name (relative to the folder started in).
TEST_F(OptionsWindow, ScreenshotPathLikeAWindowingOptionIsOnlyThePath) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const char* orders[] = {"--passes 1 --json --screenshot -display",
                          "--json --screenshot -display --passes 1"};
  for (const char* arguments : orders) {
    SCOPED_TRACE(arguments);
    ChildProcess child(
        {"/bin/sh", "-c", "cd '" + folder + "' && exec '" + bench() + "' " + arguments},
        xvfb.display());
    const unsigned long window =
        test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
    ASSERT_NE(window, 0u) << child.err();
    ASSERT_TRUE(child.wait_for_output("}\n", 60000)) << child.err();
    const json report = json::parse(child.out(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << child.out();
    EXPECT_EQ(report.value("passes", 0), 1);
    EXPECT_EQ(test_support::count_differences(test_support::read_png(folder + "/-display"),
                                              screen_after_result(report.at("result"))),
              0);
    ASSERT_EQ(wait_for_row(window, 4, "Result: ", 10000).width, 640);
    test_support::send_keys(xvfb.display(), window, {"space"});
    ASSERT_EQ(wait_for_row(window, 30, "Press any key to continue", 10000).width, 640);
    test_support::send_keys(xvfb.display(), window, {"x"});
    ASSERT_TRUE(child.wait_for_exit(5000));
    EXPECT_EQ(child.exit_status(), 0) << child.err();
    std::remove((folder + "/-display").c_str());
  }
  rmdir(folder.c_str());
}

// With stdout closed, the X connection opened at start must not become
// stdout: the JSON is reported as not written instead of going to the server.
TEST_F(OptionsWindow, ClosedStdoutIsReportedNotSentElsewhere) {
  ChildProcess child({"/bin/sh", "-c", "exec '" + bench() + "' --json --passes 1 >&-"},
                     xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_EQ(wait_for_row(window, 4, "Result: ", 60000).width, 640) << child.err();
  test_support::send_keys(xvfb.display(), window, {"space"});
  ASSERT_EQ(wait_for_row(window, 30, "Press any key to continue", 10000).width, 640);
  test_support::send_keys(xvfb.display(), window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(5000));
  EXPECT_EQ(child.exit_status(), 1);
  EXPECT_NE(child.err().find("vantrel-bench: cannot write to stdout: Bad file descriptor\n"),
            std::string::npos)
      << child.err();
}

// A close request after the result line ends the program while its
// screenshot waits for a reader that takes nothing: status 0, and no
// failure reported (the screenshot was abandoned, not refused).
TEST_F(OptionsWindow, CloseRequestWhileTheScreenshotWaitsEndsTheProgram) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  {
    ScreenshotFifo fifo(folder, FifoReader::taking_nothing);
    ASSERT_TRUE(fifo.ready());
    ChildProcess child({bench(), "--json", "--passes", "1", "--screenshot", fifo.path()},
                       xvfb.display());
    const unsigned long window =
        test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
    ASSERT_NE(window, 0u) << child.err();
    ASSERT_EQ(wait_for_row(window, 4, "Result: ", 60000).width, 640) << child.err();
    // Still waiting for the reader: the JSON comes after the screenshot.
    test_support::pause_ms(300);
    ASSERT_TRUE(child.running());
    EXPECT_EQ(child.out(), "");
    test_support::request_close(xvfb.display(), window);
    ASSERT_TRUE(child.wait_for_exit(2000)) << child.err();
    EXPECT_EQ(child.exit_status(), 0);
    EXPECT_EQ(child.err().find("cannot write the screenshot"), std::string::npos) << child.err();
  }
  rmdir(folder.c_str());
}

}  // namespace
