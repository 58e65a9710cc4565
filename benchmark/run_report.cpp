// The run's record and the reports made after the result line: the workload
// checksum (one hash step per pass), the start time, the machine's CPU, the
// JSON object on stdout and the screenshot. A run's JSON lets results be
// kept and compared: equal checksums and inner iteration counts mean the
// same drawing and arithmetic work was timed.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "benchmark/run_report.h"
#include "benchmark/system_record.h"
#include "benchmark/version.h"
#include "runtime/core/core.h"
#include "runtime/screen/screen.h"

uint64_t fnv1a_64(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void record_hexagon(const BenchmarkVariables& variables) {
  // Thirteen whole numbers, each as four little-endian bytes.
  uint8_t bytes[13 * 4] = {};
  size_t at = 0;
  auto put = [&](float value) {
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<uint8_t>(n >> shift);
  };
  for (const float* x : variables.x) put(*x);
  for (const float* y : variables.y) put(*y);
  put(*variables.edge_colour);
  RunRecord& record = benchmark_run.record;
  record.checksum = fnv1a_64(record.checksum, bytes, sizeof bytes);
}

std::string checksum_text(uint64_t checksum) {
  char text[17] = {};
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(checksum));
  return text;
}

namespace {

// Date and time of day as ISO 8601 wants them: a year from 0 to 9999 in
// four digits (strftime's %Y writes the year 999 as "999"), any other year
// in the expanded form with its sign and six digits ("+010000"), the form
// JavaScript reads. Returns the length written.
size_t put_date_and_time(char* text, size_t size, const std::tm& t) {
  const long long year = static_cast<long long>(t.tm_year) + 1900;
  const char* format = (year >= 0 && year <= 9999) ? "%04lld-%02d-%02dT%02d:%02d:%02d"
                                                   : "%+07lld-%02d-%02dT%02d:%02d:%02d";
  const int n = std::snprintf(text, size, format, year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                              t.tm_min, t.tm_sec);
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

}  // namespace

namespace {

// Seconds east of UTC of the local time `local` of the instant `t`.
// Windows' struct tm has no tm_gmtoff: there it is the difference between
// the local and the UTC calendar of the same instant.
long utc_offset_seconds([[maybe_unused]] std::time_t t, const std::tm& local) {
#ifdef _WIN32
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return 0;
  const auto seconds_of = [](const std::tm& c) {
    // Days from 1970-01-01 of the proleptic Gregorian calendar.
    const long long y = static_cast<long long>(c.tm_year) + 1900 - (c.tm_mon < 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long year_of_era = y - era * 400;
    const long long month = c.tm_mon < 2 ? c.tm_mon + 10 : c.tm_mon - 2;
    const long long day_of_year = (153 * month + 2) / 5 + c.tm_mday - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    const long long days = era * 146097 + day_of_era - 719468;
    return days * 86400 + c.tm_hour * 3600 + c.tm_min * 60 + c.tm_sec;
  };
  return static_cast<long>(seconds_of(local) - seconds_of(utc));
#else
  return local.tm_gmtoff;
#endif
}

}  // namespace

std::string local_iso8601(int64_t seconds_since_epoch) {
  const std::time_t t = static_cast<std::time_t>(seconds_since_epoch);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::string();
  char text[48] = {};
  const long gmtoff = utc_offset_seconds(t, local);
  if (gmtoff % 60 != 0 || gmtoff >= 86400 || gmtoff <= -86400) {
    // An offset with seconds (old local mean times), or of a whole day (a
    // zone rule's limit), has no ISO 8601 form: the same instant in UTC.
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr) return std::string();
    const size_t n = put_date_and_time(text, sizeof text, utc);
    return std::string(text, n) + "Z";
  }
  const size_t n = put_date_and_time(text, sizeof text, local);
  const long offset = gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(text + n, sizeof text - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                magnitude / 3600, magnitude / 60 % 60);
  return text;
}

namespace {

// A close request, the break keys or Alt+F4 while the screenshot waits for
// its reader end the program as at any other moment.
void park_if_ending() {
  if (core_state.exit_in_progress.load() != 0) stop_thread();
}

// Writes the display image through its palette; reports a failure on stderr.
bool write_screenshot(const std::string& path) {
  const ScreenImage* image = screen_state.display_image.image;
  std::string error;
  bool written = false;
  if (!benchmark_run.screenshot_problem.empty()) {
    error = benchmark_run.screenshot_problem;
  } else if (image == nullptr || image->is_text != 0 || image->bytes_per_pixel != 1) {
    error = "the screen is not an indexed-colour graphics screen";
  } else {
    written = write_indexed_png(path, image->width, image->height, image->pixels, image->palette,
                                &error, 5000, park_if_ending);
  }
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program_name, path.c_str(),
                 error.c_str());
    std::fflush(stderr);
  }
  return written;
}

}  // namespace

std::string run_report_json() {
  const RunRecord& record = benchmark_run.record;
  nlohmann::ordered_json report = {
      {"format_version", result_format_version},
      {"program", program_name},
      {"version", program_version},
      {"passes", static_cast<int64_t>(benchmark_run.passes)},
      {"result", record.result_text},
      {"elapsed", record.elapsed},
      {"timed_seconds", benchmark_run.timed_seconds},
      {"checksum", checksum_text(record.checksum)},
      {"inner_iterations", record.inner_iterations},
      {"started_at", local_iso8601(record.started_at)},
      {"headless", benchmark_run.headless},
  };
  add_system_record(read_system_record(benchmark_run.headless), &report);
  // A CPU name is not guaranteed to be UTF-8: replace what is not.
  return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void report_run_end() {
  if (!benchmark_run.screenshot_path.empty() && !write_screenshot(benchmark_run.screenshot_path)) {
    core_state.exit_code.store(1);
  }
  if (benchmark_run.json) {
    const std::string text = run_report_json() + "\n";
    put_on_stdout(text.data(), text.size());
  }
  if (benchmark_run.stdout_error != 0) {
    std::fprintf(stderr, "%s: cannot write to stdout: %s\n", program_name,
                 std::strerror(benchmark_run.stdout_error));
    std::fflush(stderr);
    core_state.exit_code.store(1);
  }
}

void put_on_stdout(const char* text, size_t length) {
  errno = 0;
  // On a line-buffered stdout (a terminal) a failed write of a whole line is
  // dropped with the buffer: fwrite and fflush both seem to succeed, and only
  // the stream's error flag tells.
  const bool written = std::fwrite(text, 1, length, stdout) == length &&
                       std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!written && benchmark_run.stdout_error == 0) {
    benchmark_run.stdout_error = errno != 0 ? errno : EIO;
  }
}
