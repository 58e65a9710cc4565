// The benchmark's main routine and its run options.
//
// benchmark_main runs on the main module thread and never returns. It is a
// straight sequence of numbered statements (source lines 1-74); after every
// statement the statement-end check services errors, pauses and the exit.
#pragma once

#include <cstdint>

struct ManagedString;

// The main module's variables; allocated on the first entry and zeroed, and
// kept if the routine is entered again.
struct BenchmarkVariables {
  bool allocated = false;
  float* start_time = nullptr;
  double* end_time = nullptr;
  float* pass_count = nullptr;
  float* pass_index = nullptr;
  float* x[6] = {};  // x1 ... x6
  float* y[6] = {};  // y1 ... y6
  float* edge_colour = nullptr;
  float* inner_index = nullptr;
  float* work_value = nullptr;
  ManagedString* key_text = nullptr;
};

struct BenchmarkRun {
  // Options (set by main before the run starts).
  float passes = 2000.0f;  // stored by line 9
  bool headless = false;   // print ended banner/result lines to stdout, end after the result
  // Precise length of the timed section (lines 8 to 69), from a steady clock
  // read beside the two timer readings; written by the main module.
  double timed_seconds = 0.0;
  // Test seam: called after every statement-end check by the observed
  // variant of the routine (run_observed_benchmark); never by benchmark_main.
  void (*observer)(int32_t line) = nullptr;
  // Whether the precision control has been set in this process.
  bool precision_set = false;
  BenchmarkVariables variables;
};
extern BenchmarkRun benchmark_run;

// The program's main routine. `unused` is 0 and is not read.
[[noreturn]] void benchmark_main(int32_t unused);

// The same routine with benchmark_run.observer called after every statement
// end (tests only). The observer may throw to leave the routine.
[[noreturn]] void run_observed_benchmark(int32_t unused);
