// Results as sets of runs: their statistics, saved results read back from
// JSON and JSON Lines files, the comparison of two results, and the texts
// (summary lines, comparison lines, Markdown table) made from them.
//
// Plain functions without shared state; any thread. Returned strings and
// vectors are owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// ---- statistics ------------------------------------------------------------------

// count, mean, sample standard deviation (n - 1; NaN below two values),
// median (the mean of the middle two for an even count), min and max. All
// NaN, count 0, for no values.
struct Spread {
  size_t count = 0;
  double mean = 0.0;
  double stddev = 0.0;
  double median = 0.0;
  double min = 0.0;
  double max = 0.0;
};
Spread spread_of(const std::vector<double>& values);

// {"count", "mean", "stddev", "median", "min", "max"}; a NaN as null.
nlohmann::ordered_json spread_json(const Spread& spread);

// ---- results ----------------------------------------------------------------------

// One result: the runs of one setup (machine, build and work).
struct Result {
  std::string source;     // file it was read from; empty for this program's own runs
  std::string cpu_model;  // of the first run; empty when not recorded
  std::string platform;   // "Linux", "Windows"; empty when not recorded
  std::string date;       // the first run's start date, YYYY-MM-DD; empty when not recorded
  int64_t passes = 0;
  std::string checksum;
  std::vector<double> timed_seconds;  // per run
  std::vector<double> elapsed;        // per run, the result line's value
};

// "CPU model, platform, date", each part that is known.
std::string result_label(const Result& result);

// A run's record as one run of a result (the caller fills in source).
// False with *error set when a field the comparison needs is missing.
bool result_from_record(const nlohmann::json& record, Result* result, std::string* error);

// The results in the text of a result file: one JSON value, or JSON Lines
// (one value a line, blank lines ignored). Each value is a single run's
// record or a series object (with "runs"); a series is one result, and
// single records that share machine, build and work (everything but the
// times and the start) are the runs of one result, in the order first seen.
// False with *error set (naming the line) when the text is not such.
bool results_from_text(const std::string& text, const std::string& source,
                       std::vector<Result>* results, std::string* error);

// "FILE (LABEL)", or "this run (LABEL)" for the program's own runs.
std::string result_name(const Result& result);

// Why two results are not the same work (another number of passes, another
// checksum), as a sentence naming both; empty when they are.
std::string different_work(const Result& base, const Result& other);

// ---- comparison ------------------------------------------------------------------

// How `base` compares with `other` by mean timed seconds: `ratio` >= 1, the
// larger mean over the smaller; `faster` when base took less time. The
// uncertainty comes from the spreads of both (relative standard deviations
// added in quadrature; a single run counts as no spread); NaN when neither
// has several runs.
struct Comparison {
  double ratio = 1.0;
  double uncertainty = 0.0;
  bool faster = false;
};
Comparison compare_results(const Result& base, const Result& other);

// "1.18 ± 0.02 times faster than LABEL", "1.05 times slower than LABEL",
// "as fast as LABEL" (equal means).
std::string comparison_text(const Comparison& comparison, const std::string& label);

// Seconds for people: three decimals when `magnitude` (the value itself
// unless given) is 1 s or more, four below. A spread is given its mean's
// magnitude, so both have the same decimals.
std::string seconds_text(double seconds);
std::string seconds_text(double seconds, double magnitude);

// "0.115 s ± 0.002 s (3 runs)", "0.115 s (1 run)".
std::string mean_text(const Spread& spread);

// The summary of one result, lines ended: the timed section's mean ± σ,
// median, min … max, and each run's result line elapsed value.
std::string summary_text(const Result& result);

// A Markdown table of results, the first being the one the others are
// compared with, headed by a line naming the work. Cells' "|" are escaped.
std::string markdown_table(const std::vector<Result>& results, const std::string& first_name);
