// The timed section's bookkeeping outside the inner loop: its start on the
// wall clock, the count of finished passes, and the self-updating progress
// line that headless runs show on a terminal's stderr.
#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "benchmark/run_report.h"
#include "runtime/platform/platform.h"

namespace {

double steady_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void note_timed_start(double steady_start) {
  RunRecord& record = benchmark_run.record;
  record.timed_start = steady_start;
  record.started_at = static_cast<int64_t>(std::time(nullptr));
}

std::string clock_text(double seconds) {
  const long total = seconds > 0 ? std::lround(seconds) : 0;
  char text[32] = {};
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string progress_text(uint32_t done, uint32_t total, double elapsed_seconds) {
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " passes done, " +
                     clock_text(elapsed_seconds) + " elapsed";
  if (done < total && done > 0) {
    const double left = elapsed_seconds / done * (total - done);
    text += ", about " + clock_text(left) + " left";
  }
  return text;
}

void pass_finished() {
  RunRecord& record = benchmark_run.record;
  ++record.passes_done;
  if (!benchmark_run.progress) return;
  const uint32_t total = static_cast<uint32_t>(benchmark_run.passes);
  const bool last = record.passes_done >= total;
  const double now = steady_now();
  if (!last && record.progress_shown_at >= 0 && now - record.progress_shown_at < 0.1) return;
  record.progress_shown_at = now;

  std::string line = progress_text(record.passes_done, total, now - record.timed_start);
  // A line wider than the terminal wraps, and the carriage return goes back
  // only to its last row, so every update would leave rows behind. It is cut
  // to one column less than the width: a full row leaves some terminals
  // waiting to wrap at the next character.
  struct {
    unsigned short ws_col = 0;
  } size;
#ifndef _WIN32
  winsize window_size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &window_size) == 0) size.ws_col = window_size.ws_col;
#endif
  // (A Windows console's width is not asked for: no cut there.)
  if (size.ws_col > 0 && line.size() >= size.ws_col) line.resize(size.ws_col - 1u);
  const size_t width = line.size();
  // Blank out what is left of a longer previous line.
  if (width < record.progress_width) line.append(record.progress_width - width, ' ');
  if (size.ws_col > 0 && line.size() >= size.ws_col) line.resize(size.ws_col - 1u);
  record.progress_width = width;
  line.insert(0, 1, '\r');
  if (last) line += '\n';
  // Marked before the line is out, so that a box shown at any moment after
  // it starts on a line of its own (at worst after an empty one).
  if (!last) platform::note_unfinished_stderr_line(true);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  if (last) platform::note_unfinished_stderr_line(false);
}
