// The Windows program, cross-compiled with mingw-w64, run for real under
// Wine on a private Xvfb: headless runs, the window's title, size and
// picture, real keys through the window procedure, the stop protocol's ways
// in, and real MessageBoxA dialogs read back through the window system.
//
// scripts/test.sh builds the Windows programs and makes one fresh Wine
// prefix for the run; it passes
//   VANTREL_WINE             the wine64 loader
//   VANTREL_WINESERVER       its wineserver
//   VANTREL_WINDOWS_BUILD    the folder with vantrel-bench.exe and the test
//                            programs
//   WINEPREFIX               the prefix.
// Standard output of a Windows program is in text mode: every line ends in
// "\r\n", which the checks here take off before they compare lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/hexagon_model.h"
#include "tests/support/png_reading.h"
#include "tests/support/screen_pictures.h"

namespace {

using test_support::Capture;
using test_support::ChildProcess;
using test_support::XvfbSession;
using test_support::pause_ms;

std::string from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Polls `done` every 20 ms for at most timeout_ms; true when it held.
bool poll_until(int timeout_ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    pause_ms(20);
  }
  return done();
}

// The lines of a Windows program's output, each without its "\r\n".
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> key_lines(const std::string& out) {
  std::vector<std::string> keys;
  for (const std::string& line : lines_of(out)) {
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  }
  return keys;
}

long last_beat(const std::string& out) {
  const size_t at = out.rfind("beat ");
  if (at == std::string::npos) return 0;
  return std::stol(out.substr(at + 5));
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
    wine = from_environment("VANTREL_WINE");
    wineserver = from_environment("VANTREL_WINESERVER");
    build = from_environment("VANTREL_WINDOWS_BUILD");
    ASSERT_FALSE(wine.empty() || wineserver.empty() || build.empty() ||
                 from_environment("WINEPREFIX").empty())
        << "run by scripts/test.sh, which sets VANTREL_WINE, VANTREL_WINESERVER, "
           "VANTREL_WINDOWS_BUILD and WINEPREFIX";
    // Wine's own diagnostics would mix with the program's stderr, and its C
    // runtime misreads Olson zone names in TZ: the system's zone is used.
    setenv("WINEDEBUG", "-all", 1);
    unsetenv("TZ");
  }
  // Wine's helper processes of this test (its desktop process among them)
  // are bound to this test's display, which goes with the test.
  void TearDown() override {
    if (!wineserver.empty()) test_support::run_command({wineserver, "-k"}, "", 10000);
  }

  std::vector<std::string> windows(const std::string& program,
                                   const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {wine, build + "/" + program + ".exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // What box_text.exe reads off the box titled `title`: owner, buttons, text.
  std::vector<std::string> box_contents(const std::string& title) {
    const auto r = test_support::run_command(windows("box_text", {title}), xvfb.display(), 20000);
    return lines_of(r.out);
  }

  // Answers a message box with `key`. Wine takes the keyboard focus from
  // the window manager's activation, not from a focus set by hand, so the
  // box is activated first; again while it is still there. True when the
  // box went away within timeout_ms.
  bool answer_box(unsigned long box, const std::string& key, int timeout_ms = 10000) {
    const std::string id = std::to_string(box);
    const int64_t end = test_support::now_ms() + timeout_ms;
    while (test_support::now_ms() < end) {
      if (!test_support::window_exists(xvfb.display(), box)) return true;
      test_support::run_command({"xdotool", "windowactivate", "--sync", id}, xvfb.display());
      test_support::run_command({"xdotool", "key", "--clearmodifiers", key}, xvfb.display());
      for (int i = 0; i < 20 && test_support::window_exists(xvfb.display(), box); ++i) {
        pause_ms(50);
      }
    }
    return !test_support::window_exists(xvfb.display(), box);
  }

  void keys(unsigned long window, const std::vector<std::string>& names, int delay_ms = 30) {
    test_support::send_keys(xvfb.display(), window, names, delay_ms);
  }

  Capture wait_for_capture(unsigned long window, int timeout_ms,
                           const std::function<bool(const Capture&)>& done) {
    return test_support::capture_until(xvfb.display(), window, timeout_ms, [&](const Capture& c) {
      return c.width == 640 && c.height == 480 && done(c);
    });
  }

  // Starts the keyboard probe's key loop and finds its window.
  unsigned long start_probe(ChildProcess& child) {
    if (!child.wait_for_output("ready", 30000)) return 0;
    const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
    if (window != 0) poll_until(5000, [&] { return last_beat(child.out()) >= 3; });
    return window;
  }

  XvfbSession xvfb;
  std::string wine;
  std::string wineserver;
  std::string build;
};

TEST_F(WindowsProgram, HeadlessRunGivesTheLinuxChecksumAndLines) {
  const auto json_run =
      test_support::run_command(windows("vantrel-bench", {"--headless", "--json", "--passes", "20"}),
                                xvfb.display(), 300000);
  ASSERT_EQ(json_run.status, 0) << json_run.err;
  const std::vector<std::string> json_lines = lines_of(json_run.out);
  ASSERT_EQ(json_lines.size(), 1u) << json_run.out;
  const auto report = nlohmann::json::parse(json_lines[0]);
  // The same work as the Linux build's: the checksum the Linux test asserts,
  // and the independent model's.
  EXPECT_EQ(report.at("checksum"), "afa579cc2d47adf9");
  char model[17] = {};
  std::snprintf(model, sizeof model, "%016llx",
                static_cast<unsigned long long>(test_support::model_checksum(20)));
  EXPECT_EQ(report.at("checksum"), model);
  EXPECT_EQ(report.at("platform"), "Windows");
  EXPECT_EQ(report.at("passes"), 20);
  EXPECT_EQ(report.at("inner_iterations"), 2000000u);
  EXPECT_EQ(report.at("headless"), true);
  EXPECT_TRUE(std::regex_match(report.at("result").get<std::string>(),
                               std::regex(std::string("Result: ") +
                                          test_support::result_number_pattern + " {8}")))
      << report.at("result");
  EXPECT_NE(json_run.err.find("timed section: "), std::string::npos) << json_run.err;

  const auto plain = test_support::run_command(
      windows("vantrel-bench", {"--headless", "--passes", "1"}), xvfb.display(), 120000);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> lines = lines_of(plain.out);
  ASSERT_EQ(lines.size(), 4u) << plain.out;
  EXPECT_EQ(lines[0], "Vantrel bench test [Windows]");
  EXPECT_EQ(lines[1], "Written by Kestrow");
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(std::string("Result: ") +
                                                    test_support::result_number_pattern)))
      << lines[3];
  // Text mode: "\n" is written as "\r\n", line for line.
  EXPECT_EQ(plain.out.size(), lines[0].size() + lines[1].size() + lines[3].size() + 4 * 2);
}

// The system record comes from the Windows interfaces. Under Wine they
// describe the Linux host, which gives independent values to compare with:
// the processor's name and count, and the memory (Wine leaves out part of a
// page, so within a percent).
TEST_F(WindowsProgram, RecordHoldsTheSystemFactsOfWindows) {
  const auto run = test_support::run_command(
      windows("vantrel-bench", {"--headless", "--json", "--passes", "3"}), xvfb.display(), 120000);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  const auto record = nlohmann::ordered_json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  const std::vector<std::string> expected_keys = {
      "format_version", "program", "version", "passes", "result", "elapsed", "timed_seconds",
      "checksum", "inner_iterations", "started_at", "headless", "os", "kernel", "machine",
      "platform", "compiler", "build_type", "lto", "revision", "memory_bytes", "cpu_model",
      "cpu_cores", "logical_cpus", "cpu_governor", "display", "gl_renderer", "gl_version", "tz"};
  EXPECT_EQ(keys, expected_keys) << lines[0];
  EXPECT_EQ(record.at("platform"), "Windows");
  EXPECT_TRUE(std::regex_match(record.at("os").get<std::string>(),
                               std::regex(R"(Windows \d+\.\d+ \(build \d+\))")))
      << record.at("os");
  EXPECT_TRUE(std::regex_match(record.at("kernel").get<std::string>(),
                               std::regex(R"(Windows NT \d+\.\d+\.\d+)")))
      << record.at("kernel");
  EXPECT_EQ(record.at("machine"), "x86_64");
  EXPECT_EQ(record.at("display"), "headless");
  EXPECT_TRUE(record.at("cpu_governor").is_null());
  EXPECT_TRUE(record.at("gl_renderer").is_null());
  EXPECT_TRUE(record.at("tz").is_null());

  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string host_model;
  for (std::string line; host_model.empty() && std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) host_model = trimmed(line.substr(line.find(": ") + 2));
  }
  EXPECT_EQ(record.at("cpu_model"), host_model);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(record.at("logical_cpus").get<long>(), online);
  const auto cores = record.at("cpu_cores").get<long>();
  EXPECT_GE(cores, 1);
  EXPECT_LE(cores, online);

  std::ifstream meminfo("/proc/meminfo");
  std::string word;
  double host_bytes = 0;
  while (meminfo >> word) {
    if (word == "MemTotal:") {
      meminfo >> host_bytes;
      host_bytes *= 1024;
      break;
    }
  }
  ASSERT_GT(host_bytes, 0);
  EXPECT_NEAR(record.at("memory_bytes").get<double>(), host_bytes, host_bytes / 100) << lines[0];
}

// A series starts the program itself as headless children (CreateProcess,
// their stdout read through a pipe): two runs of the same work.
TEST_F(WindowsProgram, SeriesOfRunsStartsTheProgramAsChildren) {
  const auto run = test_support::run_command(
      windows("vantrel-bench", {"--runs", "2", "--passes", "2", "--json"}), xvfb.display(), 240000);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  const auto series = nlohmann::json::parse(lines[0]);
  char model[17] = {};
  std::snprintf(model, sizeof model, "%016llx",
                static_cast<unsigned long long>(test_support::model_checksum(2)));
  EXPECT_EQ(series.at("checksum"), model);
  ASSERT_EQ(series.at("runs").size(), 2u);
  for (const auto& record : series.at("runs")) {
    EXPECT_EQ(record.at("checksum"), model);
    EXPECT_EQ(record.at("platform"), "Windows");
    EXPECT_EQ(record.at("passes"), 2);
  }
  EXPECT_EQ(series.at("summary").at("count"), 2);
  EXPECT_NE(run.err.find("Run 1 of 2: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Run 2 of 2: "), std::string::npos) << run.err;
}

// The screenshot is written in binary mode (a text-mode file would get a
// carriage return before every line-feed byte of the PNG), a relative path
// from the folder the program was started in; a path that cannot be written
// ends the complete run with status 1 and the system's reason.
TEST_F(WindowsProgram, ScreenshotIsTheScreenAfterTheResult) {
  char name[] = "/tmp/vantrel-windows-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  const std::vector<std::string> program = windows("vantrel-bench", {});
  const std::string command = "cd '" + folder + "' && exec '" + program[0] + "' '" + program[1] +
                              "' --headless --json --passes 1 --screenshot shot.png";
  const auto r = test_support::run_command({"/bin/sh", "-c", command}, xvfb.display(), 120000);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto report = nlohmann::json::parse(lines_of(r.out).at(0));
  const Capture png = test_support::read_png(folder + "/shot.png");
  std::remove((folder + "/shot.png").c_str());
  rmdir(folder.c_str());
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  test_support::IndexedPicture expected;
  test_support::paint_text(expected, 1, 1, "Vantrel bench test [Windows]", 11);
  test_support::paint_text(expected, 2, 1, "Written by Kestrow", 11);
  test_support::paint_text(expected, 4, 1, report.at("result"), 15);
  EXPECT_EQ(test_support::count_differences(png, expected), 0);

  const auto unwritable = test_support::run_command(
      windows("vantrel-bench", {"--headless", "--passes", "1", "--screenshot", "/nonexistent/dir/x.png"}),
      xvfb.display(), 120000);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("vantrel-bench: cannot write the screenshot /nonexistent/dir/x.png: "
                                "No such file or directory"),
            std::string::npos)
      << unwritable.err;
  EXPECT_EQ(lines_of(unwritable.out).size(), 4u) << unwritable.out;
}

// Windows' struct tm has no UTC offset of its own: started_at's offset is
// worked out from the local and the UTC calendar. Zones in the C runtime's
// own TZ form ("name, hours west of UTC[:minutes], daylight name").
TEST_F(WindowsProgram, StartedAtCarriesTheLocalZonesOffset) {
  const struct {
    const char* tz;
    const char* offset;
    int east_minutes;
  } cases[] = {{"IST-5:30", "+05:30", 330}, {"XYZ+3", "-03:00", -180}, {"UTC0", "+00:00", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    const auto r = test_support::run_command(
        windows("vantrel-bench", {"--headless", "--json", "--passes", "1"}), xvfb.display(), 120000);
    unsetenv("TZ");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto report = nlohmann::json::parse(lines_of(r.out).at(0));
    const std::string started = report.at("started_at");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        started, m, std::regex("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                               "([-+][0-9]{2}:[0-9]{2})")))
        << started;
    EXPECT_EQ(m[7], c.offset);
    // The local time less its offset is now, give or take the run.
    std::tm local{};
    local.tm_year = std::stoi(m[1]) - 1900;
    local.tm_mon = std::stoi(m[2]) - 1;
    local.tm_mday = std::stoi(m[3]);
    local.tm_hour = std::stoi(m[4]);
    local.tm_min = std::stoi(m[5]);
    local.tm_sec = std::stoi(m[6]);
    const int64_t instant = static_cast<int64_t>(timegm(&local)) - c.east_minutes * 60;
    EXPECT_NEAR(static_cast<double>(instant), static_cast<double>(std::time(nullptr)), 120.0)
        << started;
  }
}

TEST_F(WindowsProgram, HelpVersionAndBadArgumentsAsOnLinux) {
  const auto version = test_support::run_command(windows("vantrel-bench", {"--version"}), "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(lines_of(version.out), std::vector<std::string>{"vantrel-bench 1.0.0"});
  const auto help = test_support::run_command(windows("vantrel-bench", {"--help"}), "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vantrel-bench", 0), 0u) << help.out;
  const auto bad = test_support::run_command(windows("vantrel-bench", {"--passes", "0"}), "");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--passes takes a whole number from 1 to 2000000: 0"), std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.out, "");
}

// Windows starts a 64-bit program with the 53-bit significand, and its x64
// C runtime (Wine's too) ignores _controlfp's precision bits: the extended
// precision the maths rely on is still set.
TEST_F(WindowsProgram, ExtendedPrecisionIsSetFromWindowsStartingPrecision) {
  const auto r = test_support::run_command(windows("portable_scenarios", {"precision", "--headless"}),
                                           xvfb.display(), 60000);
  EXPECT_EQ(r.status, 0) << r.err;
  // 0x037F: every exception masked, round to nearest, 64-bit significand.
  EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"control word 037f"}) << r.out;
}

// The window is titled as the benchmark says, takes the 640x480 frame's
// size, and shows the first pass as the independent model draws it: the
// banner, the progress line and the first accepted hexagon, pixel for pixel.
TEST_F(WindowsProgram, WindowShowsTheFirstPassPixelForPixel) {
  constexpr int kPasses = 3;
  test_support::PickModel model;
  const test_support::Hexagon first = model.pick();
  ChildProcess child(windows("vantrel-bench", {"--passes", std::to_string(kPasses)}),
                     xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 30000);
  ASSERT_NE(window, 0u) << child.err();
  EXPECT_EQ(test_support::window_name(xvfb.display(), window), "Vantrel bench test");

  test_support::IndexedPicture expected;
  test_support::paint_text(expected, 1, 1, "Vantrel bench test [Windows]", 11);
  test_support::paint_text(expected, 2, 1, "Written by Kestrow", 11);
  test_support::paint_text(expected, 4, 1, "Progress:  " + std::to_string(kPasses) + " ", 15);
  test_support::draw_model_hexagon(expected, first);
  int closest = -1;
  const Capture shown = wait_for_capture(window, 30000, [&](const Capture& c) {
    const int differences = test_support::count_differences(c, expected);
    if (closest < 0 || differences < closest) closest = differences;
    return differences == 0;
  });
  EXPECT_EQ(shown.width, 640) << "no capture showed the first pass; fewest differences "
                              << closest;
  EXPECT_TRUE(child.running());
}

TEST_F(WindowsProgram, FinalKeyPromptOnRowThirtyAndSecondKeyEndWithZero) {
  ChildProcess child(windows("vantrel-bench", {"--passes", "1"}), xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 30000);
  ASSERT_NE(window, 0u) << child.err();
  std::string row4;
  const Capture result = wait_for_capture(window, 60000, [&](const Capture& c) {
    row4 = test_support::read_text_row(c, 4);
    return row4.rfind("Result: ", 0) == 0;
  });
  ASSERT_EQ(result.width, 640) << "no result line seen; last row 4: [" << row4 << "]";
  EXPECT_TRUE(std::regex_search(
      row4, std::regex(std::string("^Result: ") + test_support::result_number_pattern + " {8}")))
      << "[" << row4 << "]";
  EXPECT_TRUE(child.running());

  keys(window, {"space"});
  const Capture prompt = wait_for_capture(window, 10000, [](const Capture& c) {
    return test_support::read_text_row(c, 30).rfind("Press any key to continue", 0) == 0;
  });
  ASSERT_EQ(prompt.width, 640) << "no prompt seen";
  EXPECT_EQ(test_support::read_text_row(prompt, 4), row4);
  EXPECT_EQ(trimmed(test_support::read_text_row(prompt, 1)), "Vantrel bench test [Windows]");
  EXPECT_TRUE(child.running());

  keys(window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(5000));
  EXPECT_EQ(child.exit_status(), 0);
}

// Keys typed ahead of the prompt are discarded: only a key pressed after it
// appeared ends the program.
TEST_F(WindowsProgram, KeysTypedAheadOfThePromptDoNotEndIt) {
  ChildProcess child(windows("keyboard_probe", {"prompt"}), xvfb.display());
  ASSERT_TRUE(child.wait_for_output("ready", 30000)) << child.err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u);
  keys(window, {"a"});
  ASSERT_TRUE(child.wait_for_output("typing ahead", 5000)) << child.out();
  keys(window, {"b", "c"});
  ASSERT_TRUE(child.wait_for_output("prompting", 5000)) << child.out();
  const Capture prompt = wait_for_capture(window, 10000, [](const Capture& c) {
    return test_support::read_text_row(c, 30, test_support::standard_colour(1))
               .rfind("Press any key to continue", 0) == 0;
  });
  ASSERT_EQ(prompt.width, 640) << "no prompt seen";
  pause_ms(500);
  EXPECT_TRUE(child.running()) << "a key typed ahead ended the prompt";
  keys(window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(5000));
  EXPECT_EQ(child.exit_status(), 0);
}

TEST_F(WindowsProgram, TypedKeysReachInkeyThroughTheKeyTable) {
  ChildProcess child(windows("keyboard_probe", {"keys"}), xvfb.display());
  const unsigned long window = start_probe(child);
  ASSERT_NE(window, 0u) << child.err();
  const struct {
    const char* key;
    const char* read;
  } cases[] = {
      {"a", "key 97"},      {"shift+a", "key 65"},  {"ctrl+a", "key 1"},    {"F1", "key 0 59"},
      {"Up", "key 0 72"},   {"Down", "key 0 80"},   {"Left", "key 0 75"},   {"Right", "key 0 77"},
      {"Delete", "key 0 83"}, {"z", "key 122"},
  };
  std::vector<std::string> sent;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    sent.push_back(c.key);
    expected.push_back(c.read);
  }
  keys(window, sent);
  // "z" comes last: once it is read, every earlier key has been.
  ASSERT_TRUE(child.wait_for_output("key 122", 10000)) << child.out();
  EXPECT_EQ(key_lines(child.out()), expected);
  EXPECT_TRUE(child.running());
}

TEST_F(WindowsProgram, PauseHoldsTheProgramUntilTheNextKeyWhichIsSwallowed) {
  ChildProcess child(windows("keyboard_probe", {"keys"}), xvfb.display());
  const unsigned long window = start_probe(child);
  ASSERT_NE(window, 0u) << child.err();

  keys(window, {"Pause"});
  long beat = last_beat(child.out());
  int still_ms = 0;
  ASSERT_TRUE(poll_until(5000, [&] {
    const long now = last_beat(child.out());
    still_ms = now == beat ? still_ms + 20 : 0;
    beat = now;
    return still_ms >= 300;
  })) << "the heartbeat did not stop after Pause";
  const long paused_at = last_beat(child.out());
  pause_ms(700);
  EXPECT_EQ(last_beat(child.out()), paused_at) << "the program ran on while paused";

  keys(window, {"b"});
  ASSERT_TRUE(poll_until(5000, [&] { return last_beat(child.out()) > paused_at + 2; }))
      << "the key after Pause did not resume the program";
  keys(window, {"c"});
  ASSERT_TRUE(child.wait_for_output("key 99", 5000)) << child.out();
  // The resuming "b" never reached inkey.
  EXPECT_EQ(key_lines(child.out()), std::vector<std::string>{"key 99"});
}

// Alt+Enter goes full screen through FreeGLUT's own full screen (stretched:
// the blue screen covers the whole display), and four more presses step
// through the smoothed and proportional modes back to the 640x480 window.
TEST_F(WindowsProgram, AltEnterGoesFullScreenAndCyclesBackToTheWindow) {
  ChildProcess child(windows("keyboard_probe", {"keys", "--screen12"}), xvfb.display());
  const unsigned long window = start_probe(child);
  ASSERT_NE(window, 0u) << child.err();
  const uint32_t blue = test_support::standard_colour(1);
  const auto all_blue = [&](const Capture& c) {
    for (uint32_t pixel : c.pixels) {
      if (pixel != blue) return false;
    }
    return !c.pixels.empty();
  };
  const auto capture_of_size = [&](int width, int height) {
    return test_support::capture_until(xvfb.display(), window, 10000, [&](const Capture& c) {
      return c.width == width && c.height == height && all_blue(c);
    });
  };
  ASSERT_EQ(capture_of_size(640, 480).width, 640) << "no blue 640x480 window before Alt+Enter";
  keys(window, {"alt+Return"});
  // The private Xvfb's screen is 1280x1024.
  EXPECT_EQ(capture_of_size(1280, 1024).width, 1280) << "Alt+Enter did not cover the screen";
  for (int press = 2; press <= 5; ++press) {
    keys(window, {"alt+Return"});
    pause_ms(300);
  }
  EXPECT_EQ(capture_of_size(640, 480).width, 640) << "the fifth Alt+Enter did not come back";
  EXPECT_TRUE(key_lines(child.out()).empty()) << child.out();
  EXPECT_TRUE(child.running());
}

// No window manager runs, so Alt+F4 reaches the program itself; the close
// request is the window system's (WM_DELETE_WINDOW, which Wine turns into
// WM_CLOSE).
TEST_F(WindowsProgram, BreakAltF4AndTheCloseRequestEndWithStatusZero) {
  for (const char* way : {"ctrl+Pause", "alt+F4", "close"}) {
    SCOPED_TRACE(way);
    ChildProcess child(windows("keyboard_probe", {"keys"}), xvfb.display());
    const unsigned long window = start_probe(child);
    ASSERT_NE(window, 0u) << child.err();
    if (std::string(way) == "close") {
      test_support::request_close(xvfb.display(), window);
    } else {
      keys(window, {way});
    }
    ASSERT_TRUE(child.wait_for_exit(5000));
    EXPECT_EQ(child.exit_status(), 0);
    EXPECT_TRUE(key_lines(child.out()).empty()) << child.out();
  }
}

// The runtime error's dialog is a real MessageBoxA: its title, text and
// buttons as the window system shows them, owned by the program's window.
// Yes continues with the next statement; No ends the program with status 0.
// Wine shows message boxes well only under a window manager.
TEST_F(WindowsProgram, ErrorDialogIsAMessageBoxWhoseYesContinuesAndNoEnds) {
  test_support::WindowManagerSession window_manager(xvfb.display());
  ASSERT_TRUE(window_manager.running());
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    ChildProcess child(windows("portable_scenarios", {"error-dialog"}), xvfb.display());
    ASSERT_TRUE(child.wait_for_output("ready", 30000)) << child.err();
    const unsigned long box =
        test_support::find_window(xvfb.display(), "^Unhandled Error #5$", 15000);
    ASSERT_NE(box, 0u) << child.out();
    EXPECT_EQ(box_contents("Unhandled Error #5"),
              (std::vector<std::string>{"owner Untitled", "buttons Yes No",
                                        "text Line: 46 (in main module)\\nIllegal function "
                                        "call\\nContinue?"}));
    ASSERT_TRUE(answer_box(box, answer));
    ASSERT_TRUE(child.wait_for_exit(5000));
    EXPECT_EQ(child.exit_status(), 0);
    const bool continued = child.out().find("continued") != std::string::npos;
    EXPECT_EQ(continued, std::string(answer) == "y") << child.out();
  }
}

// A real integer division by zero: the C runtime's SIGFPE reaches the
// runtime's handler, which shows the critical error and ends with status 0.
TEST_F(WindowsProgram, DivisionByZeroShowsTheCriticalErrorAndEndsWithZero) {
  test_support::WindowManagerSession window_manager(xvfb.display());
  ASSERT_TRUE(window_manager.running());
  ChildProcess child(windows("portable_scenarios", {"divide-by-zero"}), xvfb.display());
  ASSERT_TRUE(child.wait_for_output("ready", 30000)) << child.err();
  const unsigned long box = test_support::find_window(xvfb.display(), "^Critical Error$", 15000);
  ASSERT_NE(box, 0u) << child.out();
  const std::vector<std::string> contents = box_contents("Critical Error");
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[1], "buttons OK");
  EXPECT_EQ(contents[2], "text Division by zero");
  ASSERT_TRUE(answer_box(box, "Return"));
  ASSERT_TRUE(child.wait_for_exit(5000));
  EXPECT_EQ(child.exit_status(), 0);
  EXPECT_EQ(child.out().find("not reached"), std::string::npos) << child.out();
}

}  // namespace
