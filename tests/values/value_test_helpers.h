// Helpers shared by the value tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/core/core.h"
#include "runtime/values/values.h"

namespace value_test {

inline std::string text_of(const ManagedString* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// Fresh string storage, core state and generator for each test.
inline void reset_values() {
  reset_core_state();
  init_string_storage();
  reset_random_generator();
  reset_clock_state();
  value_hooks = ValueHooks{};
}

// Makes `tz` the process's time zone (as the TZ variable) at once.
inline void set_zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// A test on stand-in process and calendar clocks, in UTC; the process's own
// time zone is put back afterwards.
class FakeClockTest : public ::testing::Test {
 protected:
  void use_clocks(int64_t (*process_clock)(), time_t (*calendar_time)(time_t*)) {
    reset_values();
    clock_state.process_clock = process_clock;
    clock_state.calendar_time = calendar_time;
    set_zone("UTC0");
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

}  // namespace value_test
