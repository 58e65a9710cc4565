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
#include "benchmark/version.h"
#include "runtime/core/core.h"

namespace {

void usage_line(FILE* out) {
  std::fputs(
      "Usage: vantrel-bench [--passes N] [--headless] [--json] [--screenshot PATH]\n"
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
      "                     stdout: program, version, passes, result, elapsed,\n"
      "                     timed_seconds, checksum, inner_iterations, started_at,\n"
      "                     cpu_model, cpu_cores, logical_cpus, headless, platform.\n"
      "                     With --headless it is the only output on stdout (no\n"
      "                     banner or result lines)\n"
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
      "  2  bad command-line argument\n",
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
      if (i + 1 >= argc) bad_argument("--passes needs a number", argv[i]);
      const char* text = argv[++i];
      char* end = nullptr;
      // strtol alone would also take leading blanks and a sign.
      const long passes =
          std::isdigit(static_cast<unsigned char>(text[0])) != 0 ? std::strtol(text, &end, 10) : 0;
      if (end == nullptr || end == text || *end != '\0' || passes < 1 || passes > 2000000) {
        bad_argument("--passes takes a whole number from 1 to 2000000", text);
      }
      benchmark_run.passes = static_cast<float>(passes);
    } else {
      bad_argument("unknown argument", argv[i]);
    }
  }
  benchmark_run.progress = benchmark_run.headless && isatty(STDERR_FILENO) != 0;
  core_state.headless = benchmark_run.headless;
  return process_main(argc, argv, benchmark_main);
}
