// The benchmark driver's statements as the program runs them: one timed
// inner iteration (lines 52-61: the seven maths operations, the date and
// time texts assigned to the key variable with their cleanups, every
// statement-end check and the loop's advance and end test), beside the
// plain-loop floor's iteration (the same library calls and nothing else),
// and one progress print (line 11) on the 640x480 screen.
#include <benchmark/benchmark.h>

#include <time.h>

#include "bench/reference_iteration.h"
#include "runtime/core/core.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

// The driver's variables live in memory the runtime's calls could reach, as
// the program's variables do (external linkage: every store stays).
struct DriverVariables {
  float inner_index = 0.0f;
  float work_value = 0.0f;
  float pass_index = 0.0f;
  ManagedString* key_text = nullptr;
};
DriverVariables driver_variables;

namespace {

reference::State floor_state;  // the floor's halves of the partial iterations

void start_values() {
  reset_core_state();
  reset_values_state();
  init_string_storage();
  driver_variables = DriverVariables{};
  driver_variables.key_text = new_string(0, 0);
}

// Lines 52 (check and loop control) to 61 of one inner iteration; returns
// false when the loop's end test ends it (after 100000 iterations). With
// kRuntimeMaths false, lines 53-59 are the floor's plain maths calls
// instead; with kRuntimeTexts false, lines 60-61 are the floor's calendar
// reads and digits instead of the runtime's texts and strings. With
// kStepByStepTexts, lines 60-61 run as separate assign_string and
// cleanup_temporaries calls, without the fused path the program takes.
template <bool kRuntimeMaths = true, bool kRuntimeTexts = true, bool kStepByStepTexts = false>
inline bool inner_iteration(uint32_t temp_mark, double& inner_current) {
  DriverVariables& v = driver_variables;
  constexpr double inner_limit = 100000.0;
  constexpr double inner_step = 1.0;
  v.inner_index = static_cast<float>(inner_current);
  if (inner_current > inner_limit) return false;
  statement_end(52);
  if constexpr (kRuntimeMaths) {
    v.work_value = sine_single(v.inner_index);
    statement_end(53);
    v.work_value = cosine_single(v.inner_index);
    statement_end(54);
    v.work_value = tangent_single(v.inner_index);
    statement_end(55);
    {
      const long double w = v.work_value;
      v.work_value = static_cast<float>((w + w) - w / raise_power(w, 2.0L));
    }
    statement_end(56);
    v.work_value = static_cast<float>(natural_log(100.0));
    statement_end(57);
    v.work_value = static_cast<float>(arctangent_single(v.inner_index));
    statement_end(58);
    v.work_value = static_cast<float>(exponential_single(static_cast<double>(v.work_value)));
    statement_end(59);
  } else {
    reference::maths(floor_state, v.inner_index);
  }
  if constexpr (kRuntimeTexts && kStepByStepTexts) {
    assign_string(v.key_text, date_string());
    cleanup_temporaries(temp_mark, 0);
    statement_end(60);
    assign_string(v.key_text, time_string());
    cleanup_temporaries(temp_mark, 0);
    statement_end(61);
  } else if constexpr (kRuntimeTexts) {
    assign_date_string(v.key_text, temp_mark);
    statement_end(60);
    assign_time_string(v.key_text, temp_mark);
    statement_end(61);
  } else {
    reference::texts(floor_state);
  }
  inner_current = static_cast<double>(static_cast<long double>(v.inner_index) +
                                      static_cast<long double>(inner_step));
  return true;
}

void BM_InnerIteration(benchmark::State& state) {
  start_values();
  const uint32_t temp_mark = temp_top();
  double inner_current = 1.0;
  for (auto _ : state) {
    if (!inner_iteration(temp_mark, inner_current)) {
      inner_current = 1.0;  // the next pass's loop head
      inner_iteration(temp_mark, inner_current);
    }
  }
  benchmark::DoNotOptimize(driver_variables.work_value);
}
BENCHMARK(BM_InnerIteration);

// The floor: the same library calls with the counter running 1 ... 100000.
void BM_ReferenceIteration(benchmark::State& state) {
  reference::State s;
  float j = 1.0f;
  for (auto _ : state) {
    reference::iteration(s, j);
    j = j < 100000.0f ? j + 1.0f : 1.0f;
  }
  benchmark::DoNotOptimize(s.checksum);
}
BENCHMARK(BM_ReferenceIteration);

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The driver's inner iteration over the floor's, measured in alternating
// blocks of 1000 iterations each on this thread's processor clock, so that
// a busy machine slows both sides alike; the ratio is reported as a counter.
// The partial forms run only the maths (lines 53-59) or only the texts
// (lines 60-61) through the runtime, the rest as the floor does, and so
// show where the difference lies; step_by_step_texts is the whole
// iteration with lines 60-61 unfused.
template <bool kRuntimeMaths, bool kRuntimeTexts, bool kStepByStepTexts = false>
void BM_InnerOverReference(benchmark::State& state) {
  start_values();
  const uint32_t temp_mark = temp_top();
  double inner_current = 1.0;
  reference::State s;
  float j = 1.0f;
  double program_seconds = 0.0;
  double reference_seconds = 0.0;
  for (auto _ : state) {
    double t0 = thread_cpu_seconds();
    for (int i = 0; i < 1000; ++i) {
      if (!inner_iteration<kRuntimeMaths, kRuntimeTexts, kStepByStepTexts>(temp_mark, inner_current)) {
        inner_current = 1.0;
        inner_iteration<kRuntimeMaths, kRuntimeTexts, kStepByStepTexts>(temp_mark, inner_current);
      }
    }
    double t1 = thread_cpu_seconds();
    for (int i = 0; i < 1000; ++i) {
      reference::iteration(s, j);
      j = j < 100000.0f ? j + 1.0f : 1.0f;
    }
    double t2 = thread_cpu_seconds();
    program_seconds += t1 - t0;
    reference_seconds += t2 - t1;
  }
  state.counters["ratio"] = program_seconds / reference_seconds;
  benchmark::DoNotOptimize(s.checksum);
}
BENCHMARK(BM_InnerOverReference<true, true>)->Name("BM_InnerOverReference");
BENCHMARK(BM_InnerOverReference<true, false>)->Name("BM_InnerOverReference/maths_only");
BENCHMARK(BM_InnerOverReference<false, true>)->Name("BM_InnerOverReference/texts_only");
BENCHMARK(BM_InnerOverReference<false, false>)->Name("BM_InnerOverReference/neither");
BENCHMARK(BM_InnerOverReference<true, true, true>)->Name("BM_InnerOverReference/step_by_step_texts");

// Line 11: the cursor to row 4, then "Progress: " and the number piece of the
// pass index (its text and one space) formed into a working string and
// printed piece by piece, the line ended, the working string freed.
void BM_ProgressPrint(benchmark::State& state) {
  reset_core_state();
  reset_screen_state();
  prepare_screen_tables();
  load_palettes_and_glyphs();
  start_values();
  set_screen_mode(0, 0, 0, 0, 0, 1);
  set_screen_mode(12, 0, 0, 0, 0, 1);
  const uint32_t temp_mark = temp_top();
  float pass_index = 2000.0f;
  for (auto _ : state) {
    locate_cursor(4, 1, 0, 0, 0, 3);
    statement_end(11);
    ManagedString* t = new_string(0, 0);
    assign_string(t, string_from_literal("Progress: ", 10));
    if (!error_is_pending()) {
      fit_text_on_line(t);
      print_string(t, 0);
      ManagedString* space = string_from_text(" ");
      assign_string(t, concat_strings(string_from_single(pass_index), space));
      if (!error_is_pending()) {
        fit_text_on_line(t);
        print_string(t, 0);
      }
    }
    print_string(blank_string(), 1);
    free_string(t);
    cleanup_temporaries(temp_mark, 0);
    statement_end(11);
    pass_index = pass_index > 1.0f ? pass_index - 1.0f : 2000.0f;
  }
  benchmark::DoNotOptimize(destination()->pixels[3 * 16 * 640]);
}
BENCHMARK(BM_ProgressPrint);

}  // namespace

BENCHMARK_MAIN();
