// vantrel-bench: parses the few command-line options and hands over to the
// runtime's start-up with the benchmark as the main routine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmark/benchmark_main.h"
#include "runtime/core/core.h"

namespace {

void usage(FILE* out) {
  std::fputs(
      "Usage: vantrel-bench [--passes N] [--headless]\n"
      "  --passes N   count down from N passes instead of 2000 (1 to 2000000)\n"
      "  --headless   no window: run on the in-memory screen, print the banner and\n"
      "               result lines on stdout and end after the result\n",
      out);
}

[[noreturn]] void bad_argument(const char* what, const char* argument) {
  std::fprintf(stderr, "vantrel-bench: %s: %s\n", what, argument);
  usage(stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      benchmark_run.headless = true;
    } else if (std::strcmp(argv[i], "--passes") == 0) {
      if (i + 1 >= argc) bad_argument("--passes needs a number", argv[i]);
      const char* text = argv[++i];
      char* end = nullptr;
      const long passes = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || passes < 1 || passes > 2000000) {
        bad_argument("--passes takes a whole number from 1 to 2000000", text);
      }
      benchmark_run.passes = static_cast<float>(passes);
    } else {
      bad_argument("unknown argument", argv[i]);
    }
  }
  core_state.headless = benchmark_run.headless;
  return process_main(argc, argv, benchmark_main);
}
