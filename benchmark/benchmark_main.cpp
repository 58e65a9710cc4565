// The benchmark: titles the window, switches to the 640x480 sixteen-colour
// screen, prints the banner and times the passes. Each pass draws a random
// hexagon, runs 100000 iterations of transcendental maths and date/time
// text, and erases the hexagon. The elapsed seconds replace the progress
// line; a key ends the run through the end-of-program prompt.
//
// The routine is a straight sequence of numbered statements written out as
// they run: every statement is followed by its statement-end check, jumps go
// to labels, and the two loops keep double-precision loop values beside
// their single counters. Arithmetic marked extended is done in long double
// (the x87 format); values are rounded only where they are stored.
#include "benchmark/benchmark_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "benchmark/run_report.h"
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

BenchmarkRun benchmark_run;

namespace {

// Allocates the variables that do not exist yet, in table order, zeroed.
void allocate_variables() {
  BenchmarkVariables& v = benchmark_run.variables;
  if (v.allocated) return;
  auto single = [] {
    auto* p = static_cast<float*>(allocate_variable(4));
    std::memset(p, 0, 4);
    return p;
  };
  v.start_time = single();
  v.end_time = static_cast<double*>(allocate_variable(8));
  std::memset(v.end_time, 0, 8);
  v.pass_count = single();
  v.pass_index = single();
  for (float*& x : v.x) x = single();
  for (float*& y : v.y) y = single();
  v.edge_colour = single();
  v.inner_index = single();
  v.work_value = single();
  v.key_text = new_string(0, 0);
  v.allocated = true;
}

// The whole part of r x k: the random single times the single constant in
// extended precision, rounded to single, then floored.
inline float whole_part_of_random_times(float k) {
  const float r = random_single(0.0f, 0);
  const float product = static_cast<float>(static_cast<long double>(r) * k);
  return floor_single(product);
}

// A piece of a print statement: a literal, or a number followed by a space.
struct Piece {
  const char* literal = nullptr;  // literal text, or null for a number piece
  int32_t literal_length = 0;
  bool is_double = false;
  float single_value = 0.0f;
  double double_value = 0.0;
};

ManagedString* form_piece(const Piece& piece) {
  if (piece.literal != nullptr) return string_from_literal(piece.literal, piece.literal_length);
  ManagedString* space = string_from_text(" ");
  ManagedString* number = piece.is_double ? string_from_double(piece.double_value)
                                          : string_from_single(piece.single_value);
  return concat_strings(number, space);
}

// Headless runs echo each ended line, trailing spaces removed.
void echo_line(const char* text, size_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  char line[168] = {};
  length = std::min(length, sizeof line - 1);
  std::memcpy(line, text, length);
  line[length] = '\n';
  put_on_stdout(line, length + 1);
}

// A print statement: each piece is formed into the working string t, fitted
// on the line and printed; a blank with the line-end flag ends the line.
// The printed text is echoed to stdout and/or kept in *printed when asked.
void print_statement(uint32_t temp_mark, const Piece* pieces, int count, bool echo,
                     std::string* printed = nullptr) {
  char echoed[160] = {};
  size_t echoed_length = 0;
  ManagedString* t = new_string(0, 0);
  for (int i = 0; i < count; ++i) {
    assign_string(t, form_piece(pieces[i]));
    if (error_is_pending()) break;
    fit_text_on_line(t);
    print_string(t, 0);
    if (echo || printed != nullptr) {
      const size_t n = std::min<size_t>(static_cast<size_t>(t->length),
                                        sizeof echoed - 1 - echoed_length);
      std::memcpy(echoed + echoed_length, t->data, n);
      echoed_length += n;
    }
  }
  print_string(blank_string(), 1);
  if (echo && !error_is_pending()) echo_line(echoed, echoed_length);
  if (printed != nullptr && !error_is_pending()) printed->assign(echoed, echoed_length);
  free_string(t);
  cleanup_temporaries(temp_mark, 0);
}

constexpr Piece literal_piece(const char* text) {
  return Piece{text, static_cast<int32_t>(std::char_traits<char>::length(text)), false, 0.0f, 0.0};
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <bool kObserved>
[[noreturn]] void run_benchmark() {
  // ---- prologue ----
  if (!benchmark_run.precision_set) {
    platform::set_extended_precision();
    benchmark_run.precision_set = true;
  }
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  const uint32_t temp_mark = temp_top();
  allocate_variables();
  chained_start_check();

  BenchmarkVariables& v = benchmark_run.variables;
  float& pass_count = *v.pass_count;
  float& pass_index = *v.pass_index;
  float& inner_index = *v.inner_index;
  float& work_value = *v.work_value;
  float& edge_colour = *v.edge_colour;
  float* const* x = v.x;
  float* const* y = v.y;
  // With --json the JSON object is the only output on stdout.
  const bool echo = benchmark_run.headless && !benchmark_run.json;
  double timed_start = 0.0;

  // Loop values of the two loops: current, limit, step, and the step's sign.
  double outer_current = 0.0, outer_limit = 0.0, outer_step = 0.0;
  bool outer_negative = false;
  double inner_current = 0.0, inner_limit = 0.0, inner_step = 0.0;
  bool inner_negative = false;
  int32_t e = 0;

  // Inlined: a call after every statement would cost more than the check.
  auto check = [](int32_t line) __attribute__((always_inline)) {
    statement_end(line);
    if constexpr (kObserved) {
      if (benchmark_run.observer != nullptr) benchmark_run.observer(line);
    }
  };
  auto edge_colour_value = [&] {
    return static_cast<uint32_t>(round_to_integer(static_cast<long double>(edge_colour)));
  };

  // 1
  set_window_title(string_from_literal("Vantrel bench test", 18));
  cleanup_temporaries(temp_mark, 0);
  check(1);
  // 2
  set_screen_mode(12, 0, 0, 0, 0, 1);
  check(2);
  clear_screen(0, 0, 0);
  check(2);
  set_color(11, 0, 0, 1);
  check(2);
  // 3
  {
    const Piece pieces[] = {literal_piece("Vantrel bench test [Windows]")};
    print_statement(temp_mark, pieces, 1, echo);
  }
  check(3);
  // 4
  {
    const Piece pieces[] = {literal_piece("Written by Kestrow")};
    print_statement(temp_mark, pieces, 1, echo);
  }
  check(4);
  // 5: a print statement without pieces ends the (empty) line.
  print_statement(temp_mark, nullptr, 0, echo);
  check(5);
  // 6
  set_color(15, 0, 0, 1);
  check(6);
  // 7
  check(7);
  // 8
  timed_start = steady_seconds();
  note_timed_start(timed_start);
  *v.start_time = static_cast<float>(timer_seconds(0.0, 0));
  check(8);
  // 9
  pass_count = benchmark_run.passes;
  check(9);

  // 10: outer loop head
  outer_current = static_cast<double>(pass_count);
  outer_limit = 1.0;
  outer_step = -1.0;
  outer_negative = outer_step < 0;
  if (error_is_pending()) goto outer_check;
outer_assign:
  pass_index = static_cast<float>(outer_current);
  if (outer_negative ? (outer_current < outer_limit) : (outer_current > outer_limit)) {
    goto after_outer;
  }
outer_check:
  check(10);

  // 11
  locate_cursor(4, 1, 0, 0, 0, 3);
  check(11);
  {
    Piece pieces[] = {literal_piece("Progress: "), Piece{}};
    pieces[1].single_value = pass_index;
    print_statement(temp_mark, pieces, 2, false);
  }
  check(11);

line_12:
  check(12);
  // 13-18, 19-24
  for (int i = 0; i < 6; ++i) {
    *x[i] = whole_part_of_random_times(700.0f);
    check(13 + i);
  }
  for (int i = 0; i < 6; ++i) {
    *y[i] = whole_part_of_random_times(500.0f);
    check(19 + i);
  }
  // 25-30, 31-36, 37-42: any failing test restarts the whole set.
  for (int i = 0; i < 6; ++i) {
    if (static_cast<long double>(*x[i]) > 640.0f || error_is_pending()) {
      check(25 + i);
      goto line_12;
    }
  }
  for (int i = 0; i < 6; ++i) {
    if (static_cast<long double>(*y[i]) > 480.0f || error_is_pending()) {
      check(31 + i);
      goto line_12;
    }
  }
  for (int i = 0; i < 6; ++i) {
    if (static_cast<long double>(*y[i]) < 70.0f || error_is_pending()) {
      check(37 + i);
      goto line_12;
    }
  }

line_43:
  check(43);
  // 44
  edge_colour = whole_part_of_random_times(100.0f);
  check(44);
  // 45
  if (static_cast<long double>(edge_colour) > 15.0f ||
      static_cast<long double>(edge_colour) == 0.0f || error_is_pending()) {
    check(45);
    goto line_43;
  }
  // 46-51: the six edges, the colour rounded anew for each.
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    draw_line(*x[i], *y[i], *x[j], *y[j], edge_colour_value(), 0, 0, 9);
    check(46 + i);
  }
  record_hexagon(v);

  // 52: inner loop head
  inner_current = 1.0;
  inner_limit = 100000.0;
  inner_step = 1.0;
  inner_negative = inner_step < 0;
  if (error_is_pending()) goto inner_check;
inner_assign:
  inner_index = static_cast<float>(inner_current);
  if (inner_negative ? (inner_current < inner_limit) : (inner_current > inner_limit)) {
    goto after_inner;
  }
inner_check:
  check(52);
  // 53-55
  work_value = sine_single(inner_index);
  check(53);
  work_value = cosine_single(inner_index);
  check(54);
  work_value = tangent_single(inner_index);
  check(55);
  // 56: (w + w) - w / w^2, in extended precision, rounded once.
  {
    const long double w = work_value;
    work_value = static_cast<float>((w + w) - w / raise_power(w, 2.0L));
  }
  check(56);
  // 57
  work_value = static_cast<float>(natural_log(100.0));
  check(57);
  // 58
  work_value = static_cast<float>(arctangent_single(inner_index));
  check(58);
  // 59
  work_value = static_cast<float>(exponential_single(static_cast<double>(work_value)));
  check(59);
  // 60, 61
  assign_string(v.key_text, date_string());
  cleanup_temporaries(temp_mark, 0);
  check(60);
  assign_string(v.key_text, time_string());
  cleanup_temporaries(temp_mark, 0);
  check(61);
  // inner loop advance
  inner_current =
      static_cast<double>(static_cast<long double>(inner_index) + static_cast<long double>(inner_step));
  goto inner_assign;
after_inner:
  // The counter ends one step past the last iteration done.
  benchmark_run.record.inner_iterations += static_cast<uint64_t>(inner_index) - 1;

  // 63-68: the same edges in colour 0.
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    draw_line(*x[i], *y[i], *x[j], *y[j], 0, 0, 0, 9);
    check(63 + i);
  }
  pass_finished();
  // outer loop advance
  outer_current =
      static_cast<double>(static_cast<long double>(pass_index) + static_cast<long double>(outer_step));
  goto outer_assign;
after_outer:

  // 69
  *v.end_time = static_cast<double>(timer_seconds(0.0, 0));
  benchmark_run.timed_seconds = steady_seconds() - timed_start;
  check(69);
  // 70
  locate_cursor(4, 1, 0, 0, 0, 3);
  check(70);
  {
    Piece pieces[] = {literal_piece("Result: "), Piece{}, literal_piece("       ")};
    pieces[1].is_double = true;
    pieces[1].double_value = static_cast<double>(static_cast<long double>(*v.end_time) -
                                                 static_cast<long double>(*v.start_time));
    benchmark_run.record.elapsed = pieces[1].double_value;
    print_statement(temp_mark, pieces, 3, echo, &benchmark_run.record.result_text);
  }
  check(70);
  // The result is shown: screenshot and JSON, in both modes.
  report_run_end();
  if (benchmark_run.headless) {
    // No keys to wait for: report the precise timed section and end.
    std::fprintf(stderr, "timed section: %.6f s\n", benchmark_run.timed_seconds);
    std::fflush(stderr);
    stop_program();
  }

line_71:
  check(71);
  // 72
  assign_string(v.key_text, inkey());
  cleanup_temporaries(temp_mark, 0);
  check(72);
  // 73
  e = cleanup_temporaries(temp_mark, strings_equal(v.key_text, string_from_literal("", 0)));
  if (e != 0 || error_is_pending()) {
    check(73);
    goto line_71;
  }
  // 74
  end_program();
}

}  // namespace

void benchmark_main(int32_t) { run_benchmark<false>(); }

void run_observed_benchmark(int32_t) { run_benchmark<true>(); }
