// Per-call cost of the value services the benchmark's inner loop leans on:
// the date and time texts, assigning a fresh temporary to a variable with the
// statement's cleanup, and the single-to-text conversion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>

#include "runtime/values/values.h"

namespace {

// The floor of one date or time text: the calendar read and its local-time
// conversion alone.
void BM_CalendarRead(benchmark::State& state) {
  for (auto _ : state) {
    struct tm local {};
    time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    benchmark::DoNotOptimize(local.tm_sec);
  }
}
BENCHMARK(BM_CalendarRead);

void BM_DateString(benchmark::State& state) {
  reset_values_state();
  init_string_storage();
  uint32_t base = temp_top();
  for (auto _ : state) {
    ManagedString* s = date_string();
    benchmark::DoNotOptimize(s->data[9]);
    cleanup_temporaries(base, 0);
  }
}
BENCHMARK(BM_DateString);

void BM_TimeString(benchmark::State& state) {
  reset_values_state();
  init_string_storage();
  uint32_t base = temp_top();
  for (auto _ : state) {
    ManagedString* s = time_string();
    benchmark::DoNotOptimize(s->data[7]);
    cleanup_temporaries(base, 0);
  }
}
BENCHMARK(BM_TimeString);

// A ten-byte temporary (the size of a date text) assigned to one variable.
void BM_AssignTemporaryAndCleanup(benchmark::State& state) {
  reset_values_state();
  init_string_storage();
  ManagedString* variable = new_string(0, 0);
  uint32_t base = temp_top();
  for (auto _ : state) {
    ManagedString* t = new_string(10, 1);
    std::memcpy(t->data, "07-04-2026", 10);
    assign_string(variable, t);
    cleanup_temporaries(base, 0);
    benchmark::DoNotOptimize(variable->data);
  }
}
BENCHMARK(BM_AssignTemporaryAndCleanup);

// The inner loop's string work: date and time texts into the same variable.
void BM_DateAndTimeIntoOneVariable(benchmark::State& state) {
  reset_values_state();
  init_string_storage();
  ManagedString* variable = new_string(0, 0);
  uint32_t base = temp_top();
  for (auto _ : state) {
    assign_string(variable, date_string());
    cleanup_temporaries(base, 0);
    assign_string(variable, time_string());
    cleanup_temporaries(base, 0);
    benchmark::DoNotOptimize(variable->data);
  }
}
BENCHMARK(BM_DateAndTimeIntoOneVariable);

// The same two statements as the program runs them: fused where allowed.
void BM_DateAndTimeIntoOneVariableFused(benchmark::State& state) {
  reset_values_state();
  init_string_storage();
  ManagedString* variable = new_string(0, 0);
  uint32_t base = temp_top();
  for (auto _ : state) {
    assign_date_string(variable, base);
    assign_time_string(variable, base);
    benchmark::DoNotOptimize(variable->data);
  }
}
BENCHMARK(BM_DateAndTimeIntoOneVariableFused);

void BM_StringFromSingle(benchmark::State& state) {
  static const float values[] = {2000.0f, 0.5f, 1.0f / 3.0f, 12345678.0f};
  float x = values[state.range(0)];
  reset_values_state();
  init_string_storage();
  uint32_t base = temp_top();
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    ManagedString* s = string_from_single(x);
    benchmark::DoNotOptimize(s->data[0]);
    cleanup_temporaries(base, 0);
  }
  state.SetLabel(state.range(0) == 0 ? "2000" : state.range(0) == 1 ? ".5" : state.range(0) == 2 ? "1/3" : "1.234568E+07");
}
BENCHMARK(BM_StringFromSingle)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
