// The benchmark's main routine and its run options.
//
// benchmark_main runs on the main module thread and never returns. It is a
// straight sequence of numbered statements (source lines 1-74); after every
// statement the statement-end check services errors, pauses and the exit.
#pragma once

#include <cstdint>
#include <string>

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

// What the routine leaves for the end-of-run reports and the progress line.
// Written by the main module thread only; read by it too (the reports are
// made on that thread after the result line).
struct RunRecord {
  // FNV-1a 64 over every accepted hexagon (x1..x6, y1..y6, colour, each as a
  // 32-bit little-endian integer) in pass order: equal checksums mean equal
  // drawing work.
  uint64_t checksum = 0xcbf29ce484222325ull;
  uint64_t inner_iterations = 0;  // inner-loop iterations done, all passes
  uint32_t passes_done = 0;
  int64_t started_at = 0;         // wall clock (seconds since the epoch) at line 8
  double timed_start = 0.0;       // steady clock seconds at line 8
  double elapsed = 0.0;           // the elapsed value printed on the result line
  std::string result_text;        // row 4's result text as printed, untrimmed
  double progress_shown_at = -1.0;  // steady seconds of the last progress line
  size_t progress_width = 0;        // length of the last progress line
};

struct BenchmarkRun {
  // Options (set by main before the run starts).
  float passes = 2000.0f;  // stored by line 9
  bool headless = false;   // print ended banner/result lines to stdout, end after the result
  bool json = false;       // one JSON object on stdout after the result (no echoed lines)
  bool progress = false;   // self-updating progress line on stderr (headless, terminal)
  std::string screenshot_path;  // PNG of the screen after the result; empty: none
  std::string screenshot_problem;  // why the path cannot be written, known before the run
  // errno of the first failed write of the program's output to stdout; 0: none.
  int stdout_error = 0;
  // Precise length of the timed section (lines 8 to 69), from a steady clock
  // read beside the two timer readings; written by the main module.
  double timed_seconds = 0.0;
  RunRecord record;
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
