// The run's records and reports beside the main routine: the workload
// checksum, the headless progress line, and what is written once the result
// line has been shown (the screenshot PNG and the JSON object).
//
// Everything here runs on the main module thread; none of it is called from
// the inner loop. Returned strings are owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "benchmark/benchmark_main.h"

// ---- checksum ------------------------------------------------------------------

// FNV-1a 64 of `count` bytes, continuing from `hash` (start with the offset
// basis 0xcbf29ce484222325).
uint64_t fnv1a_64(uint64_t hash, const uint8_t* bytes, size_t count);

// Adds the accepted hexagon (x1..x6, y1..y6, colour) to the run's checksum.
// Called once per pass, after the colour has been accepted.
void record_hexagon(const BenchmarkVariables& variables);

// Sixteen lower-case hex digits.
std::string checksum_text(uint64_t checksum);

// ---- timing and progress ----------------------------------------------------------

// Notes the start of the timed section (line 8): `steady_start` is the
// steady clock reading the timed section starts from; the wall clock is read
// here.
void note_timed_start(double steady_start);

// Counts a finished pass and, when enabled, rewrites the progress line on
// stderr (at most every 100 ms, always for the last pass, which also ends
// the line), cut to one column less than the terminal's width.
void pass_finished();

// The progress line's text, e.g. "12 of 2000 passes done, 0:03 elapsed,
// about 8:20 left"; the last pass shows no estimate.
std::string progress_text(uint32_t done, uint32_t total, double elapsed_seconds);

// Seconds as m:ss, or h:mm:ss from one hour on (rounded to whole seconds).
std::string clock_text(double seconds);

// ---- the end-of-run reports ------------------------------------------------------

// Local time as ISO 8601 with the offset, e.g. 2026-12-13T19:30:05+01:00;
// in UTC (…Z) when the offset is not a whole number of minutes or is a
// whole day or more. Years 0 to 9999 have four digits (0999), others a sign
// and six (+010000, -000001).
std::string local_iso8601(int64_t seconds_since_epoch);

// The version of the JSON records' layout, in every record as
// "format_version". Records without it are of the first layout (no system
// record); 2 added the system record.
inline constexpr int result_format_version = 2;

// The run's JSON object on one line (no line end), system record included.
std::string run_report_json();

// Writes a width x height picture of palette indices as an 8-bit RGB PNG
// (palette entries 0xAARRGGBB, alpha ignored). The path is opened as given;
// an existing file is overwritten in place. On failure (memory for the RGB
// rows included) returns false with the reason in *error, and removes the
// file only if this call created it.
// Never blocks on the path: a FIFO or device without a reader fails at once,
// and one whose reader takes no bytes for stall_limit_ms fails then. While it
// waits for the reader it calls while_waiting (if given) every 100 ms at most,
// which may end the thread.
bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* indices,
                       const uint32_t* palette, std::string* error, int stall_limit_ms = 5000,
                       void (*while_waiting)() = nullptr);

// Writes `length` bytes of the program's output to stdout and flushes them;
// the first failure is kept in benchmark_run.stdout_error.
void put_on_stdout(const char* text, size_t length);

// After the result line: writes the screenshot (if asked; a failure is
// reported on stderr and makes the exit status 1), then the JSON object on
// stdout (if asked). Output that could not be written to stdout, here or
// earlier, is reported on stderr and makes the exit status 1.
void report_run_end();
