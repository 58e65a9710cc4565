// Series of runs and comparisons end to end, on the real vantrel-bench:
// --runs with its summary against figures computed here from the runs,
// --warmup counted by the programs the series starts (the interposer logs
// every execv), a run killed from outside, comparisons with saved results
// and the refusals of other work, files compared without a run, and the
// Markdown table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/hexagon_model.h"

namespace {

using nlohmann::json;
using test_support::ChildProcess;
using test_support::CommandResult;

std::string bench() { return test_support::built_program("vantrel-bench"); }

std::string temp_folder() {
  char name[] = "/tmp/vantrel-series-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? made : "";
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string checksum_of(int passes) {
  char text[17] = {};
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(test_support::model_checksum(passes)));
  return text;
}

// The program with the interposer that logs the programs it starts to `log`.
CommandResult run_logged(const std::vector<std::string>& arguments, const std::string& log,
                         int timeout_ms = 120000) {
  std::vector<std::string> argv = {"env", std::string("LD_PRELOAD=") + VANTREL_GL_FAULTS_LIBRARY,
                                   "VANTREL_EXEC_LOG=" + log, bench()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::run_command(argv, "", timeout_ms);
}

// Mean, sample deviation, median, min and max, written out apart from the program's.
void expect_spread(const json& spread, std::vector<double> values) {
  ASSERT_FALSE(values.empty());
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = sum / n;
  double squares = 0.0;
  for (double v : values) squares += (v - mean) * (v - mean);
  const size_t m = values.size() / 2;
  const double median = values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
  EXPECT_EQ(spread.at("count"), values.size());
  EXPECT_NEAR(spread.at("mean").get<double>(), mean, 1e-12);
  EXPECT_NEAR(spread.at("stddev").get<double>(), std::sqrt(squares / (n - 1)), 1e-12);
  EXPECT_NEAR(spread.at("median").get<double>(), median, 1e-12);
  EXPECT_EQ(spread.at("min").get<double>(), values.front());
  EXPECT_EQ(spread.at("max").get<double>(), values.back());
}

TEST(SeriesProgram, RunsAndTheirSummaryWithAndWithoutWarmup) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  for (const int warmup : {0, 1}) {
    SCOPED_TRACE(warmup);
    const std::string log = folder + "/exec" + std::to_string(warmup) + ".log";
    const CommandResult r = run_logged(
        {"--runs", "3", "--passes", "5", "--json", "--warmup", std::to_string(warmup)}, log);
    ASSERT_EQ(r.status, 0) << r.err;
    // One fresh headless child per run, warm-up included.
    const std::vector<std::string> started = lines_of(read_text(log));
    ASSERT_EQ(started.size(), static_cast<size_t>(3 + warmup)) << read_text(log);
    for (const std::string& line : started) {
      EXPECT_EQ(line, bench() + " --headless --json --passes 5");
    }
    const json series = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(series.is_object()) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    EXPECT_EQ(series.at("format_version"), 2);
    EXPECT_EQ(series.at("warmup"), warmup);
    EXPECT_EQ(series.at("passes"), 5);
    EXPECT_EQ(series.at("checksum"), checksum_of(5));
    const json& runs = series.at("runs");
    ASSERT_EQ(runs.size(), 3u);
    std::vector<double> timed;
    std::vector<double> elapsed;
    for (const json& run : runs) {
      EXPECT_EQ(run.at("checksum"), checksum_of(5));
      EXPECT_EQ(run.at("passes"), 5);
      EXPECT_EQ(run.at("format_version"), 2);
      EXPECT_EQ(run.at("headless"), true);
      timed.push_back(run.at("timed_seconds"));
      elapsed.push_back(run.at("elapsed"));
    }
    EXPECT_EQ(series.at("summary").at("count"), 3);
    expect_spread(series.at("summary").at("timed_seconds"), timed);
    expect_spread(series.at("summary").at("elapsed"), elapsed);
    // No progress line on a pipe.
    EXPECT_EQ(r.err.find("passes done"), std::string::npos) << r.err;
    // Each finished run's seconds on stderr (stdout holds only the JSON),
    // the warm-up marked and not among the recorded.
    std::vector<std::string> shown;
    for (const std::string& line : lines_of(r.err)) {
      if (line.find(" s") != std::string::npos) shown.push_back(line);
    }
    ASSERT_EQ(shown.size(), static_cast<size_t>(3 + warmup)) << r.err;
    if (warmup == 1) {
      EXPECT_TRUE(std::regex_match(shown[0], std::regex("Warm-up 1 of 1: [0-9]+\\.[0-9]{3,4} s \\(warm-up, not recorded\\)")))
          << shown[0];
    }
    for (int i = 0; i < 3; ++i) {
      char expected[64] = {};
      // Four decimals below a second, three from one on.
      const double t = timed[static_cast<size_t>(i)];
      std::snprintf(expected, sizeof expected, t >= 1.0 ? "Run %d of 3: %.3f s" : "Run %d of 3: %.4f s",
                    i + 1, t);
      EXPECT_EQ(shown[static_cast<size_t>(warmup + i)], expected);
    }
    std::remove(log.c_str());
  }
  rmdir(folder.c_str());

  // Without --json the same on stdout, as text.
  const CommandResult text = test_support::run_command({bench(), "--runs", "2", "--passes", "2"}, "", 120000);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(std::regex_match(
      text.out,
      std::regex("Run 1 of 2: [0-9]+\\.[0-9]{3,4} s\nRun 2 of 2: [0-9]+\\.[0-9]{3,4} s\n"
                 "Timed section: [0-9]+\\.[0-9]{3,4} s ± [0-9]+\\.[0-9]{3,4} s \\(mean ± σ of 2 runs\\), median "
                 "[0-9]+\\.[0-9]{3,4} s, min … max [0-9]+\\.[0-9]{3,4} s … [0-9]+\\.[0-9]{3,4} s\n"
                 "Result line elapsed: [-0-9.e]+, [-0-9.e]+\n")))
      << text.out;
}

// A series on a terminal 40 columns wide (stdout to /dev/null): its stderr
// as the terminal got it.
std::string series_on_terminal(int* status) {
  const std::string program = bench();
  const char* argv[] = {program.c_str(), "--runs", "2", "--passes", "30", "--json", nullptr};
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 40;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  std::string text;
  const int64_t until = test_support::now_ms() + 120000;
  while (test_support::now_ms() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program is gone
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int raw = 0;
  waitpid(pid, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

TEST(SeriesProgram, ProgressOfEachRunOnOneTerminalLine) {
  int status = -1;
  const std::string text = series_on_terminal(&status);
  ASSERT_EQ(status, 0) << text;
  // Per run: its progress updates on one line, cleared, then its seconds
  // on a line of their own (the terminal turns line ends into CR LF).
  const std::regex shape(
      "(\\rRun ([12]) of 2: starting(\\rRun \\2 of 2: [0-9]+ of 30 passes done[^\\r\\n]*)+"
      "\\r +\\r"
      "Run \\2 of 2: [0-9]+\\.[0-9]{3,4} s\\r\\n){2}");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
  // The updates are cut to fit in 39 columns.
  size_t at = 0;
  while ((at = text.find('\r', at)) != std::string::npos) {
    const size_t next = text.find_first_of("\r\n", at + 1);
    if (next == std::string::npos) break;
    EXPECT_LT(next - at - 1, 40u) << text.substr(at + 1, next - at - 1);
    at = next;
  }
  EXPECT_NE(text.find("\rRun 1 of 2: 1 of 30 passes done, 0:"), std::string::npos) << text;
}

// The runs the series has started: the children of `pid` now.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

TEST(SeriesProgram, KilledRunEndsTheSeriesWithoutASummary) {
  for (const bool as_json : {false, true}) {
    SCOPED_TRACE(as_json);
    std::vector<std::string> argv = {bench(), "--runs", "3", "--passes", "2000"};
    if (as_json) argv.push_back("--json");
    ChildProcess series(argv, "");
    std::vector<pid_t> runs;
    const int64_t until = test_support::now_ms() + 20000;
    while ((runs = children_of(series.pid())).empty() && test_support::now_ms() < until) {
      test_support::pause_ms(20);
    }
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(kill(runs[0], SIGKILL), 0);
    ASSERT_TRUE(series.wait_for_exit(20000));
    EXPECT_EQ(series.exit_status(), 1);
    EXPECT_NE(series.err().find("vantrel-bench: run 1 of 3 was ended by signal 9 (Killed); the "
                                "series is not complete and has no result\n"),
              std::string::npos)
        << series.err();
    EXPECT_EQ(series.out(), "");
  }
}

// The second run does other work (the interposer gives it another number
// of passes): the series ends at it, with both checksums named.
TEST(SeriesProgram, RunOfOtherWorkEndsTheSeries) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string log = folder + "/exec.log";
  for (const bool as_json : {false, true}) {
    SCOPED_TRACE(as_json);
    std::remove(log.c_str());
    std::vector<std::string> argv = {"env", std::string("LD_PRELOAD=") + VANTREL_GL_FAULTS_LIBRARY,
                                     "VANTREL_EXEC_LOG=" + log, "VANTREL_EXEC_PASSES=2:3", bench(),
                                     "--runs", "3", "--passes", "2"};
    if (as_json) argv.push_back("--json");
    const CommandResult r = test_support::run_command(argv, "", 120000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel-bench: run 2 of 3 reported the checksum " + checksum_of(3) +
                         ", the first run " + checksum_of(2) +
                         ": the runs did not do the same work; the series is not complete and "
                         "has no result\n"),
              std::string::npos)
        << r.err;
    // It went no further, and reported nothing as a result.
    EXPECT_EQ(lines_of(read_text(log)).size(), 2u) << read_text(log);
    EXPECT_EQ(r.out.find("Timed section"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
  }
  std::remove(log.c_str());
  rmdir(folder.c_str());
}

class SeriesCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = temp_folder();
    ASSERT_FALSE(folder.empty());
    const CommandResult r =
        test_support::run_command({bench(), "--headless", "--json", "--passes", "5"}, "", 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    saved = json::parse(r.out);
    write_text(folder + "/same.json", r.out);
  }
  void TearDown() override {
    for (const char* f : {"same.json", "other.json", "exec.log", "table.md", "series.json"}) {
      std::remove((folder + "/" + f).c_str());
    }
    rmdir(folder.c_str());
  }
  std::string label() const {
    const std::string started = saved.at("started_at");
    return saved.at("cpu_model").get<std::string>() + ", Linux, " + started.substr(0, 10);
  }

  std::string folder;
  json saved;
};

TEST_F(SeriesCompare, SameWorkGivesTheRatioAndATable) {
  const std::string table = folder + "/table.md";
  const CommandResult r = test_support::run_command(
      {bench(), "--runs", "2", "--passes", "5", "--json", "--compare", folder + "/same.json",
       "--export-markdown", table},
      "", 120000);
  ASSERT_EQ(r.status, 0) << r.err;
  const json series = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(series.is_object()) << r.out;
  const double ours = (series["runs"][0]["timed_seconds"].get<double>() +
                       series["runs"][1]["timed_seconds"].get<double>()) / 2;
  const double theirs = saved.at("timed_seconds");
  const bool faster = ours < theirs;
  const double ratio = faster ? theirs / ours : ours / theirs;
  const json& comparison = series.at("comparisons").at(0);
  EXPECT_NEAR(comparison.at("ratio").get<double>(), ratio, 1e-12);
  EXPECT_EQ(comparison.at("faster"), faster);
  EXPECT_EQ(comparison.at("label"), label());
  // Only our two runs have a spread: it alone makes the uncertainty.
  const double a = series["runs"][0]["timed_seconds"], b = series["runs"][1]["timed_seconds"];
  const double deviation = std::fabs(a - b) / std::sqrt(2.0);
  EXPECT_NEAR(comparison.at("uncertainty").get<double>(), ratio * deviation / ours, 1e-12);
  char line[256] = {};
  std::snprintf(line, sizeof line, "  %.2f ± %.2f times %s than %s (%s)\n", ratio,
                ratio * deviation / ours, faster ? "faster" : "slower", label().c_str(),
                (folder + "/same.json").c_str());
  EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;

  // The table: a heading line, then rows of six cells, the saved result's
  // relative time its mean over ours.
  const std::vector<std::string> lines = lines_of(read_text(table));
  ASSERT_EQ(lines.size(), 6u) << read_text(table);
  EXPECT_EQ(lines[0], "Timed section of 5 passes (checksum " + checksum_of(5) + "), in seconds.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[3], "|---|---:|---:|---:|---:|---:|");
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '|'), 7) << lines[i];
    EXPECT_EQ(lines[i].front(), '|');
    EXPECT_EQ(lines[i].back(), '|');
  }
  EXPECT_EQ(lines[4].rfind("| this run: " + label() + " | 2 | ", 0), 0u) << lines[4];
  char relative[32] = {};
  std::snprintf(relative, sizeof relative, "| %.2f ± ", theirs / ours);
  EXPECT_EQ(lines[5].rfind("| " + folder + "/same.json: " + label() + " | 1 | ", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find(relative), std::string::npos) << lines[5];
}

TEST_F(SeriesCompare, OtherWorkIsRefused) {
  json other_passes = saved;
  other_passes["passes"] = 6;
  json other_checksum = saved;
  other_checksum["checksum"] = "0000000000000000";
  const struct {
    const char* name;
    json record;
    const char* message;
    bool runs;  // the benchmark runs before the refusal
  } cases[] = {
      {"passes", other_passes, "ran 6 passes, this run 5: not the same work\n", false},
      {"checksum", other_checksum,
       "has the checksum 0000000000000000, this run (", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(folder + "/other.json", c.record.dump() + "\n");
    const std::string log = folder + "/exec.log";
    std::remove(log.c_str());
    const CommandResult r = run_logged(
        {"--passes", "5", "--compare", folder + "/same.json", "--compare", folder + "/other.json"},
        log);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("vantrel-bench: cannot compare: " + folder + "/other.json (" + label() +
                         ") " + c.message),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_text(log).empty(), !c.runs) << read_text(log);
    EXPECT_EQ(r.out.find(" times "), std::string::npos) << r.out;
  }
}

TEST_F(SeriesCompare, FilesAloneAreComparedWithoutARun) {
  // A series of two runs beside the single record.
  const CommandResult made =
      test_support::run_command({bench(), "--runs", "2", "--passes", "5", "--json"}, "", 120000);
  ASSERT_EQ(made.status, 0) << made.err;
  write_text(folder + "/series.json", made.out);
  const json series = json::parse(made.out);
  const double mean = series["summary"]["timed_seconds"]["mean"];
  const double single = saved.at("timed_seconds");

  const std::string log = folder + "/exec.log";
  const CommandResult r = run_logged(
      {"--compare", folder + "/same.json", "--compare", folder + "/series.json"}, log);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(log), "") << "a benchmark ran";
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2], folder + "/same.json ran");
  const double ratio = single < mean ? mean / single : single / mean;
  char ratio_text[16] = {};
  std::snprintf(ratio_text, sizeof ratio_text, "  %.2f ± ", ratio);
  EXPECT_EQ(lines[3].rfind(ratio_text, 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(std::string(single < mean ? " times faster than " : " times slower than ") +
                          label() + " (" + folder + "/series.json)"),
            std::string::npos)
      << lines[3];

  // A table that cannot be written: the comparison stands, the status is 1.
  const CommandResult unwritable =
      run_logged({"--compare", folder + "/same.json", "--compare", folder + "/series.json",
                  "--export-markdown", "/nonexistent/dir/t.md"},
                 log);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, r.out);
  EXPECT_NE(unwritable.err.find("vantrel-bench: cannot write the Markdown table "
                                "/nonexistent/dir/t.md: No such file or directory\n"),
            std::string::npos)
      << unwritable.err;

  // One result has nothing to be compared with.
  const CommandResult alone = run_logged({"--compare", folder + "/same.json"}, log);
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("holds one result, and there is nothing else"), std::string::npos)
      << alone.err;
  EXPECT_EQ(read_text(log), "");
}

}  // namespace
