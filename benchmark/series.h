// Series of runs and comparisons (--runs, --warmup, --compare,
// --export-markdown): the program runs the benchmark as fresh headless
// child processes of itself, one after the other, reads each one's JSON
// record, and reports the statistics, the comparison with saved results and
// a Markdown table.
//
// Runs on the program's initial thread instead of the runtime: the runtime
// is never started in this process. Blocks until the series has ended.
#pragma once

#include <string>
#include <vector>

struct SeriesOptions {
  int runs = 1;               // recorded runs (1 to 1000)
  int warmup = 0;             // unrecorded runs before them (0 to 100)
  long passes = 2000;         // passes of every run
  bool run_benchmark = true;  // false: only compare the files with each other
  bool json = false;          // the series as one JSON object on stdout
  std::vector<std::string> compare_files;
  std::string markdown_path;  // empty: none
};

// The environment variable that makes a headless run write its progress
// line to stderr even when that is not a terminal (the series reads it from
// a pipe); its value must be "1".
inline constexpr const char progress_variable[] = "VANTREL_PROGRESS";

// Runs the series and returns the exit status: 0 when everything was done
// and written; 1 when a run failed or differed from the first (no summary)
// or output could not be written; 2 when a file to compare with cannot be
// read or holds another work (another number of passes or checksum).
int run_series(const SeriesOptions& options);
