// Series of runs: every run is a fresh child process of this program
// (headless, --json), so that no run inherits another's warmed caches,
// heap or string storage beyond what the system keeps. The children run
// one at a time; their stdout is the run's JSON record, their stderr the
// progress line (when shown) and any message.
#include "benchmark/series.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "benchmark/results.h"
#include "benchmark/run_report.h"
#include "benchmark/version.h"
#include "runtime/platform/platform.h"

namespace {

using nlohmann::ordered_json;

// Output of the series: stdout, checked for failed writes like the
// program's own output.
struct SeriesOutput {
  int stdout_error = 0;
  bool progress = false;   // a self-updating line on stderr (a terminal)
  size_t progress_width = 0;
  std::string progress_shown;
};

void put_stdout(SeriesOutput& out, const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written && out.stdout_error == 0) out.stdout_error = errno != 0 ? errno : EIO;
}

void clear_progress(SeriesOutput& out) {
  if (!out.progress || out.progress_width == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(out.progress_width, ' ').c_str());
  std::fflush(stderr);
  out.progress_width = 0;
  out.progress_shown.clear();
}

// Rewrites the progress line, cut to one column less than the terminal's
// width (a full row makes some terminals wrap at the next character).
void show_progress(SeriesOutput& out, std::string line) {
  if (!out.progress || line == out.progress_shown) return;
  out.progress_shown = line;
  const int columns = platform::stderr_terminal_columns();
  if (columns > 0 && line.size() >= static_cast<size_t>(columns)) {
    line.resize(static_cast<size_t>(columns) - 1u);
  }
  const size_t width = line.size();
  if (width < out.progress_width) line.append(out.progress_width - width, ' ');
  out.progress_width = width;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

bool is_progress_text(const std::string& segment) {
  return !segment.empty() && std::isdigit(static_cast<unsigned char>(segment[0])) != 0 &&
         segment.find(" passes done") != std::string::npos;
}

struct ChildRun {
  bool ok = false;
  ordered_json record;
  std::string problem;      // why the run failed
  std::string diagnostics;  // what the child wrote on stderr besides its progress
};

// Sorts one finished segment of the child's stderr.
void take_segment(const std::string& segment, ChildRun& run) {
  if (segment.empty() || is_progress_text(segment)) return;
  if (segment.rfind("timed section: ", 0) == 0) return;  // the record has it exactly
  run.diagnostics += segment + "\n";
}

// What the child's output is read into, on the series' thread.
struct ChildReading {
  ChildRun* run = nullptr;
  SeriesOutput* out = nullptr;
  const std::string* name = nullptr;
  std::string stdout_text;
  std::string pending;  // stderr after its last line end or carriage return
};

void take_child_output(void* context, int stream, const char* data, size_t size) {
  ChildReading& reading = *static_cast<ChildReading*>(context);
  if (stream == 1) {
    reading.stdout_text.append(data, size);
    return;
  }
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == '\r' || data[k] == '\n') {
      take_segment(reading.pending, *reading.run);
      reading.pending.clear();
    } else {
      reading.pending += data[k];
    }
  }
  if (is_progress_text(reading.pending)) {
    show_progress(*reading.out, *reading.name + ": " + reading.pending);
  }
}

ChildRun run_child(const std::string& program, long passes, const std::string& name,
                   SeriesOutput& out) {
  ChildRun run;
  ChildReading reading;
  reading.run = &run;
  reading.out = &out;
  reading.name = &name;
  show_progress(out, name + ": starting");
  const platform::ChildEnd end = platform::run_child_process(
      program, {"--headless", "--json", "--passes", std::to_string(passes)},
      out.progress ? progress_variable : nullptr, "1", take_child_output, &reading);
  if (!end.start_problem.empty()) {
    run.problem = end.start_problem;
    return run;
  }
  take_segment(reading.pending, run);
  if (!end.abnormal_end.empty()) {
    run.problem = end.abnormal_end;
    return run;
  }
  if (end.exit_status != 0) {
    run.problem = "failed with exit status " + std::to_string(end.exit_status);
    return run;
  }
  run.record = ordered_json::parse(reading.stdout_text, nullptr, false);
  if (run.record.is_discarded() || !run.record.is_object() || !run.record.contains("checksum") ||
      !run.record.contains("timed_seconds")) {
    run.problem = "gave no JSON record";
    return run;
  }
  run.ok = true;
  return run;
}

std::string read_file_text(const std::string& path, bool* readable) {
  std::ifstream in(path, std::ios::binary);
  *readable = in.good();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads every file to compare with; false (message on stderr) when one
// cannot be read or holds no results.
bool load_saved_results(const std::vector<std::string>& files, std::vector<Result>* saved) {
  for (const std::string& file : files) {
    bool readable = false;
    const std::string text = read_file_text(file, &readable);
    std::string error;
    if (!readable) {
      error = std::strerror(errno);
    } else if (results_from_text(text, file, saved, &error)) {
      continue;
    }
    std::fprintf(stderr, "%s: cannot compare with %s: %s\n", program_name, file.c_str(),
                 error.c_str());
    return false;
  }
  return true;
}

std::string saved_name(const Result& r) {
  return result_label(r) + " (" + (r.source.empty() ? std::string("this run") : r.source) + ")";
}

std::string display_name(const Result& r) {
  return r.source.empty() ? std::string("This run") : r.source;
}

// The comparison of `base` with each other result: a line per result with
// its figures, then how base ran against each.
std::string comparison_lines(const Result& base, const std::vector<Result>& others) {
  std::string text;
  std::vector<const Result*> all = {&base};
  for (const Result& other : others) all.push_back(&other);
  for (const Result* r : all) {
    text += display_name(*r) + ": " + result_label(*r) + ": " +
            mean_text(spread_of(r->timed_seconds)) + "\n";
  }
  text += display_name(base) + " ran\n";
  for (const Result& other : others) {
    text += "  " + comparison_text(compare_results(base, other), saved_name(other)) + "\n";
  }
  return text;
}

// The first result that is not the same work as `base`, reported; false then.
bool same_work_everywhere(const Result& base, const std::vector<Result>& others) {
  for (const Result& other : others) {
    const std::string problem = different_work(base, other);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: cannot compare: %s\n", program_name, problem.c_str());
      return false;
    }
  }
  return true;
}

bool write_markdown(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int error = errno;
  if (file != nullptr && std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the Markdown table %s: %s\n", program_name, path.c_str(),
                 std::strerror(error));
  }
  return written;
}

int end_of_output(const SeriesOutput& out, int status) {
  if (out.stdout_error != 0) {
    std::fprintf(stderr, "%s: cannot write to stdout: %s\n", program_name,
                 std::strerror(out.stdout_error));
    return status == 0 ? 1 : status;
  }
  return status;
}

int compare_files_only(const SeriesOptions& options, SeriesOutput& out) {
  std::vector<Result> results;
  if (!load_saved_results(options.compare_files, &results)) return 2;
  if (results.size() < 2) {
    std::fprintf(stderr, "%s: cannot compare: %s holds one result, and there is nothing else\n",
                 program_name, results.front().source.c_str());
    return 2;
  }
  const std::vector<Result> others(results.begin() + 1, results.end());
  if (!same_work_everywhere(results.front(), others)) return 2;
  put_stdout(out, comparison_lines(results.front(), others));
  int status = 0;
  if (!options.markdown_path.empty() &&
      !write_markdown(options.markdown_path, markdown_table(results, results.front().source))) {
    status = 1;
  }
  return end_of_output(out, status);
}

}  // namespace

int run_series(const SeriesOptions& options) {
  SeriesOutput out;
  out.progress = isatty(STDERR_FILENO) != 0;
  if (!options.run_benchmark) return compare_files_only(options, out);

  std::vector<Result> saved;
  if (!load_saved_results(options.compare_files, &saved)) return 2;
  // Another number of passes is known to be other work before any run.
  for (const Result& r : saved) {
    if (r.passes != options.passes) {
      std::fprintf(stderr, "%s: cannot compare: %s ran %lld passes, this run %ld: not the same work\n",
                   program_name, result_name(r).c_str(), static_cast<long long>(r.passes),
                   options.passes);
      return 2;
    }
  }

  const std::string program = platform::program_file_path(4096);
  if (program.empty()) {
    std::fprintf(stderr, "%s: cannot find the program's own file to run: %s\n", program_name,
                 std::strerror(errno));
    return 1;
  }
  ordered_json records = ordered_json::array();
  std::string first_checksum;
  Result ours;
  const int total = options.warmup + options.runs;
  for (int i = 0; i < total; ++i) {
    const bool warmup = i < options.warmup;
    const std::string name =
        warmup ? "Warm-up " + std::to_string(i + 1) + " of " + std::to_string(options.warmup)
               : "Run " + std::to_string(i - options.warmup + 1) + " of " +
                     std::to_string(options.runs);
    ChildRun run = run_child(program, options.passes, name, out);
    clear_progress(out);
    if (!run.diagnostics.empty()) std::fputs(run.diagnostics.c_str(), stderr);
    if (run.ok) {
      const std::string checksum = run.record["checksum"].is_string()
                                       ? run.record["checksum"].get<std::string>()
                                       : std::string();
      if (first_checksum.empty()) first_checksum = checksum;
      if (checksum != first_checksum) {
        run.ok = false;
        run.problem = "reported the checksum " + checksum + ", the first run " + first_checksum +
                      ": the runs did not do the same work";
      }
    }
    std::string error;
    if (run.ok && !warmup && !result_from_record(run.record, &ours, &error)) {
      run.ok = false;
      run.problem = "gave a record without its figures: " + error;
    }
    if (!run.ok) {
      std::string lowered = name;
      lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
      std::fprintf(stderr, "%s: %s %s; the series is not complete and has no result\n",
                   program_name, lowered.c_str(), run.problem.c_str());
      return end_of_output(out, 1);
    }
    const std::string line = name + ": " + seconds_text(run.record["timed_seconds"].get<double>()) +
                             " s" + (warmup ? " (warm-up, not recorded)" : "") + "\n";
    if (options.json) {
      std::fputs(line.c_str(), stderr);
    } else {
      put_stdout(out, line);
    }
    if (!warmup) records.push_back(std::move(run.record));
  }

  const bool comparable = same_work_everywhere(ours, saved);
  if (options.json) {
    ordered_json series = {
        {"format_version", result_format_version},
        {"program", program_name},
        {"version", program_version},
        {"passes", ours.passes},
        {"checksum", ours.checksum},
        {"warmup", options.warmup},
        {"runs", records},
        {"summary",
         {{"count", ours.timed_seconds.size()},
          {"timed_seconds", spread_json(spread_of(ours.timed_seconds))},
          {"elapsed", spread_json(spread_of(ours.elapsed))}}},
    };
    if (comparable && !saved.empty()) {
      ordered_json comparisons = ordered_json::array();
      for (const Result& r : saved) {
        const Comparison c = compare_results(ours, r);
        comparisons.push_back({{"file", r.source},
                               {"label", result_label(r)},
                               {"ratio", c.ratio},
                               {"uncertainty", std::isnan(c.uncertainty)
                                                   ? ordered_json(nullptr)
                                                   : ordered_json(c.uncertainty)},
                               {"faster", c.faster}});
      }
      series["comparisons"] = comparisons;
    }
    put_stdout(out, series.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n");
  } else {
    put_stdout(out, summary_text(ours));
  }
  if (!comparable) return end_of_output(out, 2);
  if (!saved.empty()) {
    const std::string lines = comparison_lines(ours, saved);
    if (options.json) {
      std::fputs(lines.c_str(), stderr);
    } else {
      put_stdout(out, lines);
    }
  }
  int status = 0;
  if (!options.markdown_path.empty()) {
    std::vector<Result> table = {ours};
    table.insert(table.end(), saved.begin(), saved.end());
    if (!write_markdown(options.markdown_path, markdown_table(table, "this run"))) status = 1;
  }
  return end_of_output(out, status);
}
