// Helpers shared by the value tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

namespace value_test {

inline std::string text_of(const ManagedString* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// Fresh string storage, core state and generator for each test.
inline void reset_values() {
  reset_core_state();
  reset_values_state();
  init_string_storage();
}

// A message box override for runs that must not meet a critical error: a
// critical error ends the process with status 0, which would pass for
// success, so the box is printed and the process ends with status 1.
inline int fail_on_message_box(const char* text, const char* title, uint32_t) {
  std::fprintf(stderr, "unexpected message box [%s] [%s]\n", title, text);
  std::_Exit(1);
}

// Any message box (a critical error) fails the run until the end of the scope.
class CriticalErrorsFail {
 public:
  CriticalErrorsFail() { platform::set_message_box_override(fail_on_message_box); }
  ~CriticalErrorsFail() { platform::set_message_box_override(nullptr); }
  CriticalErrorsFail(const CriticalErrorsFail&) = delete;
  CriticalErrorsFail& operator=(const CriticalErrorsFail&) = delete;
};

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
    values_state.clock.process_clock = process_clock;
    values_state.clock.calendar_time = calendar_time;
    set_zone("UTC0");
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

}  // namespace value_test
