// vantrel-bench: parses the command-line options and hands over to the
// runtime's start-up with the benchmark as the main routine.
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmark/benchmark_main.h"
#include "benchmark/series.h"
#include "benchmark/version.h"
#include "runtime/core/core.h"

namespace {

void usage_line(FILE* out) {
  std::fputs(
      "Usage: vantrel-bench [--passes N] [--headless] [--json] [--screenshot PATH]\n"
      "       vantrel-bench [--passes N] [--runs N] [--warmup K] [--json]\n"
      "                     [--compare FILE]... [--export-markdown FILE]\n"
      "       vantrel-bench --compare FILE --compare FILE... [--export-markdown FILE]\n"
      "       vantrel-bench --help | --version\n",
      out);
}

void help() {
  usage_line(stdout);
  std::fputs(
      "\n"
      "Times 2000 passes of hexagon drawing and transcendental maths on an emulated\n"
      "640x480 sixteen-colour screen, then shows the elapsed seconds. In a window it\n"
      "waits for a key after the result, shows \"Press any key to continue\" and ends\n"
      "at the next key.\n"
      "\n"
      "Options:\n"
      "  --passes N         count down from N passes instead of 2000 (1 to 2000000)\n"
      "  --headless         no window: run on the in-memory screen, print the banner\n"
      "                     and result lines on stdout and end after the result; the\n"
      "                     precise timed section goes to stderr, and so does a\n"
      "                     self-updating progress line when stderr is a terminal\n"
      "  --json             after the result, write one JSON object on one line to\n"
      "                     stdout: format_version, program, version, passes, result,\n"
      "                     elapsed, timed_seconds, checksum, inner_iterations,\n"
      "                     started_at, headless and the system record (os, kernel,\n"
      "                     machine, platform, compiler, build_type, lto, revision,\n"
      "                     memory_bytes, cpu_model, cpu_cores, logical_cpus,\n"
      "                     cpu_governor, display, gl_renderer, gl_version, tz). With\n"
      "                     --headless it is the only output on stdout (no banner or\n"
      "                     result lines). With --runs: one object with every run's\n"
      "                     record (runs) and their summary\n"
      "  --runs N           run the benchmark N times (1 to 1000), each headless in a\n"
      "                     fresh process, and show each run's timed seconds and the\n"
      "                     summary: mean +- standard deviation, median, min ... max,\n"
      "                     and every run's elapsed value. Every run must report the\n"
      "                     same checksum; a run that fails or differs ends the series\n"
      "                     with status 1 and no summary\n"
      "  --warmup K         first run K times unrecorded (0 to 100)\n"
      "  --compare FILE     compare with the results saved in FILE (a record, a --runs\n"
      "                     object, or JSON Lines of either; repeatable): the ratio of\n"
      "                     the timed seconds, with its uncertainty from the spread.\n"
      "                     Other work (passes, checksum) is refused with status 2.\n"
      "                     Given only files (no --passes, --runs or --warmup), compares\n"
      "                     the first file's result with the others without running\n"
      "  --export-markdown FILE\n"
      "                     write the summary and comparison as a Markdown table\n"
      "  --screenshot PATH  after the result, write the emulated screen as a 640x480\n"
      "                     PNG to PATH (a relative PATH is taken from the current\n"
      "                     folder)\n"
      "  --help             show this help and end\n"
      "  --version          show the program's name and version and end\n"
      "\n"
      "Exit status:\n"
      "  0  normal end (also after the error dialog's No or a critical error)\n"
      "  1  no X display could be opened or it has no OpenGL, no double-buffered\n"
      "     RGBA OpenGL mode or gives no OpenGL context (use --headless), the\n"
      "     system refused a thread at start-up, or the screenshot or the output\n"
      "     to stdout could not be written (the run itself is complete)\n"
      "  2  bad command-line argument, or a result file to compare with that cannot\n"
      "     be read or holds other work\n"
      "  With --runs, --compare or --export-markdown: 1 also when a run fails or\n"
      "  differs from the first, or a file cannot be written\n",
      stdout);
}

// An empty argument is named as such rather than left as nothing after the
// colon.
[[noreturn]] void bad_argument(const char* what, const char* argument) {
  std::fprintf(stderr, "vantrel-bench: %s: %s\n", what,
               argument[0] == '\0' ? "(empty)" : argument);
  usage_line(stderr);
  std::fputs("Try 'vantrel-bench --help' for more information.\n", stderr);
  std::exit(2);
}

// The number after option argv[*i], a whole number from `low` to `high`;
// moves *i past it.
long number_argument(int argc, char** argv, int* i, long low, long high) {
  const char* option = argv[*i];
  const std::string range = std::string(option) + " takes a whole number from " +
                            std::to_string(low) + " to " + std::to_string(high);
  if (*i + 1 >= argc) bad_argument((std::string(option) + " needs a number").c_str(), option);
  const char* text = argv[++*i];
  char* end = nullptr;
  errno = 0;
  // strtol alone would also take leading blanks and a sign.
  const long value =
      std::isdigit(static_cast<unsigned char>(text[0])) != 0 ? std::strtol(text, &end, 10) : 0;
  if (end == nullptr || end == text || *end != '\0' || errno != 0 || value < low || value > high) {
    bad_argument(range.c_str(), text);
  }
  return value;
}

// The runtime makes the program's folder the working directory at start-up,
// so a relative path is anchored to the folder the program was started in.
// When that folder cannot be named (it was removed, say) the screenshot
// cannot be written; *problem says why.
std::string anchored_path(const char* path, std::string* problem) {
  if (path[0] == '/') return path;
#ifdef _WIN32
  // "\folder", "\\server\share" and "C:..." name their folder themselves.
  if (path[0] == '\\' || (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')) {
    return path;
  }
#endif
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) {
    *problem = std::string("the folder the program was started in cannot be found (") +
               std::strerror(errno) + ")";
    return path;
  }
  std::string anchored = std::string(folder) + "/" + path;
  std::free(folder);
  return anchored;
}

// A standard stream that was closed at start would be the number the next
// opened file or connection gets, and the program's output would go there.
// The number is taken by /dev/null opened for reading only, so writes to it
// still fail as they would on a closed stream.
void hold_closed_standard_streams() {
#ifdef _WIN32
  // The C runtime of Windows gives a new file the lowest free number too,
  // but has no fcntl to ask with: a stream not open reads as such.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      const int held = open("NUL", O_RDONLY);
      if (held >= 0 && held != fd) close(held);
    }
  }
#else
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) close(held);  // fd got taken meanwhile; nothing to hold
    }
  }
#endif
}

// --help and --version: 0 when all of it reached stdout, else 1 with the reason.
int end_after_output() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "vantrel-bench: cannot write to stdout: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_streams();
  // Output to a pipe whose reader has gone fails like any other write (EPIPE)
  // and is reported, instead of ending the process by the signal.
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file size limit (ulimit -f) reached by the screenshot or by
  // stdout redirected to a file: the write fails (EFBIG) and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  SeriesOptions series;
  bool passes_given = false;
  bool runs_given = false;  // --runs or --warmup
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      benchmark_run.headless = true;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      benchmark_run.json = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      help();
      return end_after_output();
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", program_name, program_version);
      return end_after_output();
    } else if (std::strcmp(argv[i], "--screenshot") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        bad_argument("--screenshot needs a file path", argv[i]);
      }
      // The last --screenshot counts, and so does only its own problem.
      benchmark_run.screenshot_problem.clear();
      benchmark_run.screenshot_path = anchored_path(argv[++i], &benchmark_run.screenshot_problem);
    } else if (std::strcmp(argv[i], "--passes") == 0) {
      const long passes = number_argument(argc, argv, &i, 1, 2000000);
      benchmark_run.passes = static_cast<float>(passes);
      series.passes = passes;
      passes_given = true;
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      series.runs = static_cast<int>(number_argument(argc, argv, &i, 1, 1000));
      runs_given = true;
    } else if (std::strcmp(argv[i], "--warmup") == 0) {
      series.warmup = static_cast<int>(number_argument(argc, argv, &i, 0, 100));
      runs_given = true;
    } else if (std::strcmp(argv[i], "--compare") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        bad_argument("--compare needs a result file", argv[i]);
      }
      series.compare_files.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--export-markdown") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        bad_argument("--export-markdown needs a file path", argv[i]);
      }
      series.markdown_path = argv[++i];
    } else {
      bad_argument("unknown argument", argv[i]);
    }
  }
  // Repeated runs, comparisons and tables are made by a series of child
  // runs; this process then starts no runtime of its own.
  if (runs_given || !series.compare_files.empty() || !series.markdown_path.empty()) {
    series.json = benchmark_run.json;
    series.run_benchmark = runs_given || passes_given || series.compare_files.empty();
    if (!benchmark_run.screenshot_path.empty()) {
      bad_argument("--screenshot cannot be combined with a series of runs or a comparison",
                   "--screenshot");
    }
    if (!series.run_benchmark && series.json) {
      bad_argument("--json needs runs to report (give --passes or --runs with --compare)",
                   "--json");
    }
    return run_series(series);
  }
  // A series shows the progress of its runs, headless children on a pipe.
  const char* forced_progress = std::getenv(progress_variable);
  benchmark_run.progress =
      benchmark_run.headless && (isatty(STDERR_FILENO) != 0 ||
                                 (forced_progress != nullptr && std::strcmp(forced_progress, "1") == 0));
  core_state.headless = benchmark_run.headless;
  return process_main(argc, argv, benchmark_main);
}
