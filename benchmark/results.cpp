// Results as sets of runs, read back from result files and compared. A
// result's figures are always computed from its runs, never taken from a
// saved summary, so that a file edited by hand cannot disagree with itself.
#include "benchmark/results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using nlohmann::json;
using nlohmann::ordered_json;

std::string number_text(double value) { return ordered_json(value).dump(); }

std::string formatted(const char* format, double a, double b = 0.0) {
  char text[64] = {};
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

Spread spread_of(const std::vector<double>& values) {
  Spread s;
  s.count = values.size();
  if (values.empty()) {
    s.mean = s.stddev = s.median = s.min = s.max = kNaN;
    return s;
  }
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0.0;
  for (const double v : sorted) sum += v;
  s.mean = sum / static_cast<double>(s.count);
  if (s.count >= 2) {
    double squares = 0.0;
    for (const double v : sorted) squares += (v - s.mean) * (v - s.mean);
    s.stddev = std::sqrt(squares / static_cast<double>(s.count - 1));
  } else {
    s.stddev = kNaN;
  }
  const size_t middle = s.count / 2;
  s.median = s.count % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
  s.min = sorted.front();
  s.max = sorted.back();
  return s;
}

ordered_json spread_json(const Spread& s) {
  auto value = [](double v) { return std::isnan(v) ? ordered_json(nullptr) : ordered_json(v); };
  return ordered_json{{"count", s.count},          {"mean", value(s.mean)},
                      {"stddev", value(s.stddev)}, {"median", value(s.median)},
                      {"min", value(s.min)},       {"max", value(s.max)}};
}

std::string result_label(const Result& r) {
  std::string label;
  for (const std::string* part : {&r.cpu_model, &r.platform, &r.date}) {
    if (part->empty()) continue;
    if (!label.empty()) label += ", ";
    label += *part;
  }
  return label.empty() ? "an unnamed machine" : label;
}

bool result_from_record(const json& record, Result* result, std::string* error) {
  if (!record.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  for (const char* field : {"passes", "checksum", "timed_seconds", "elapsed"}) {
    if (!record.contains(field)) {
      *error = std::string("not a vantrel-bench result (no \"") + field + "\")";
      return false;
    }
  }
  const json& passes = record["passes"];
  const json& checksum = record["checksum"];
  const json& timed = record["timed_seconds"];
  const json& elapsed = record["elapsed"];
  if (!passes.is_number_integer() || !checksum.is_string() || !timed.is_number() ||
      !elapsed.is_number()) {
    *error = "not a vantrel-bench result (a field of the wrong kind)";
    return false;
  }
  auto text = [&](const char* field) {
    const auto it = record.find(field);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (result->timed_seconds.empty()) {
    result->cpu_model = text("cpu_model");
    result->platform = text("platform");
    const std::string started = text("started_at");
    result->date = started.substr(0, started.find('T'));
    result->passes = passes.get<int64_t>();
    result->checksum = checksum.get<std::string>();
  }
  result->timed_seconds.push_back(timed.get<double>());
  result->elapsed.push_back(elapsed.get<double>());
  return true;
}

namespace {

// What single records of one result share: the record without the fields
// that differ from run to run.
std::string setup_key(json record) {
  for (const char* field : {"result", "elapsed", "timed_seconds", "started_at"}) {
    record.erase(field);
  }
  return record.dump();
}

bool add_value(const json& value, const std::string& source, std::vector<Result>* results,
               std::map<std::string, size_t>* groups, std::string* error) {
  if (value.is_object() && value.contains("runs")) {
    const json& runs = value["runs"];
    if (!runs.is_array() || runs.empty()) {
      *error = "a series without runs";
      return false;
    }
    Result result;
    result.source = source;
    for (const json& run : runs) {
      if (!result_from_record(run, &result, error)) return false;
      if (run["passes"] != runs[0]["passes"] || run["checksum"] != runs[0]["checksum"]) {
        *error = "a series whose runs did not do the same work";
        return false;
      }
    }
    results->push_back(std::move(result));
    return true;
  }
  Result run;
  if (!result_from_record(value, &run, error)) return false;
  const std::string key = setup_key(value);
  const auto group = groups->find(key);
  if (group == groups->end()) {
    run.source = source;
    groups->emplace(key, results->size());
    results->push_back(std::move(run));
  } else {
    Result& result = (*results)[group->second];
    result.timed_seconds.push_back(run.timed_seconds.front());
    result.elapsed.push_back(run.elapsed.front());
  }
  return true;
}

}  // namespace

bool results_from_text(const std::string& text, const std::string& source,
                       std::vector<Result>* results, std::string* error) {
  std::vector<Result> found;
  std::map<std::string, size_t> groups;
  const json whole = json::parse(text, nullptr, false);
  if (!whole.is_discarded()) {
    if (!add_value(whole, source, &found, &groups, error)) return false;
  } else {
    size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      ++line_number;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      const json value = json::parse(line, nullptr, false);
      std::string problem = "not JSON";
      if (value.is_discarded() || !add_value(value, source, &found, &groups, &problem)) {
        *error = "line " + std::to_string(line_number) + ": " + problem;
        return false;
      }
    }
  }
  if (found.empty()) {
    *error = "no results in it";
    return false;
  }
  results->insert(results->end(), found.begin(), found.end());
  return true;
}

std::string result_name(const Result& r) {
  return (r.source.empty() ? std::string("this run") : r.source) + " (" + result_label(r) + ")";
}

std::string different_work(const Result& base, const Result& other) {
  if (other.passes != base.passes) {
    return result_name(other) + " ran " + std::to_string(other.passes) + " passes, " + result_name(base) +
           " " + std::to_string(base.passes) + ": not the same work";
  }
  if (other.checksum != base.checksum) {
    return result_name(other) + " has the checksum " + other.checksum + ", " + result_name(base) + " " +
           base.checksum + ": not the same drawing work";
  }
  return std::string();
}

Comparison compare_results(const Result& base, const Result& other) {
  const Spread a = spread_of(base.timed_seconds);
  const Spread b = spread_of(other.timed_seconds);
  Comparison c;
  c.faster = a.mean < b.mean;
  c.ratio = c.faster ? b.mean / a.mean : a.mean / b.mean;
  if (a.count < 2 && b.count < 2) {
    c.uncertainty = kNaN;
  } else {
    const double ra = a.count >= 2 ? a.stddev / a.mean : 0.0;
    const double rb = b.count >= 2 ? b.stddev / b.mean : 0.0;
    c.uncertainty = c.ratio * std::sqrt(ra * ra + rb * rb);
  }
  return c;
}

std::string comparison_text(const Comparison& c, const std::string& label) {
  if (c.ratio == 1.0) return "as fast as " + label;
  std::string text = formatted("%.2f", c.ratio);
  if (!std::isnan(c.uncertainty)) text += " ± " + formatted("%.2f", c.uncertainty);
  return text + (c.faster ? " times faster than " : " times slower than ") + label;
}

std::string seconds_text(double seconds) { return seconds_text(seconds, seconds); }

std::string seconds_text(double seconds, double magnitude) {
  return formatted(std::fabs(magnitude) >= 1.0 ? "%.3f" : "%.4f", seconds);
}

std::string mean_text(const Spread& s) {
  std::string text = seconds_text(s.mean) + " s";
  if (s.count >= 2) text += " ± " + seconds_text(s.stddev, s.mean) + " s";
  return text + " (" + std::to_string(s.count) + (s.count == 1 ? " run)" : " runs)");
}

std::string summary_text(const Result& result) {
  const Spread s = spread_of(result.timed_seconds);
  std::string text = "Timed section: " + seconds_text(s.mean) + " s";
  if (s.count >= 2) {
    text += " ± " + seconds_text(s.stddev, s.mean) + " s (mean ± σ of " + std::to_string(s.count) +
            " runs), median " + seconds_text(s.median) + " s, min … max " +
            seconds_text(s.min) + " s … " + seconds_text(s.max) + " s\n";
  } else {
    text += " (1 run)\n";
  }
  text += "Result line elapsed:";
  for (size_t i = 0; i < result.elapsed.size(); ++i) {
    text += (i == 0 ? " " : ", ") + number_text(result.elapsed[i]);
  }
  return text + "\n";
}

namespace {

std::string cell(std::string text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '|') escaped += '\\';
    escaped += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return escaped;
}

}  // namespace

std::string markdown_table(const std::vector<Result>& results, const std::string& first_name) {
  if (results.empty()) return std::string();
  const Result& base = results.front();
  std::string text = "Timed section of " + std::to_string(base.passes) + " passes (checksum " +
                     cell(base.checksum) + "), in seconds.\n\n";
  text +=
      "| Result | Runs | Mean ± σ | Median | Min … Max | Time relative to " + cell(first_name) +
      " |\n|---|---:|---:|---:|---:|---:|\n";
  const Spread first = spread_of(base.timed_seconds);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const Spread s = spread_of(r.timed_seconds);
    const std::string name = i == 0 ? first_name : (r.source.empty() ? "this run" : r.source);
    std::string mean = seconds_text(s.mean);
    if (s.count >= 2) mean += " ± " + seconds_text(s.stddev, s.mean);
    // Relative time: this row's mean over the first row's, with the
    // uncertainty of the comparison.
    std::string relative = "1.00";
    if (i > 0) {
      relative = formatted("%.2f", s.mean / first.mean);
      const Comparison c = compare_results(base, r);
      if (!std::isnan(c.uncertainty)) {
        relative += " ± " + formatted("%.2f", c.uncertainty / c.ratio * (s.mean / first.mean));
      }
    }
    text += "| " + cell(name + ": " + result_label(r)) + " | " + std::to_string(s.count) + " | " +
            mean + " | " + seconds_text(s.median) + " | " + seconds_text(s.min) + " … " +
            seconds_text(s.max) + " | " + relative + " |\n";
  }
  return text;
}
