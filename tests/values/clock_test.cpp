// The clock: calibration, timer_seconds with and without accuracy, the
// midnight wrap, and the date and time texts for fixed calendar times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/values/string_storage.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

struct FakeClock {
  int64_t ms = 0;
  time_t now = 0;
  int reads_before_tick = 0;  // calendar reads left before `now` advances by one second
  int process_reads = 0;
  int64_t ms_per_read = 0;  // how far the process clock moves on at each read
} fake;

int64_t fake_process_clock() {
  ++fake.process_reads;
  const int64_t ms = fake.ms;
  fake.ms += fake.ms_per_read;
  return ms;
}

time_t fake_calendar(time_t* out) {
  time_t t = fake.now;
  if (fake.reads_before_tick > 0 && --fake.reads_before_tick == 0) ++fake.now;
  if (out != nullptr) *out = t;
  return t;
}

class ClockTest : public value_test::FakeClockTest {
 protected:
  void SetUp() override {
    fake = FakeClock{};
    use_clocks(fake_process_clock, fake_calendar);
  }
};

uint32_t error_number() { return core_state.error_pending.load(); }

TEST_F(ClockTest, CalibrationWaitsForTheNextSecondAndTimerSteps) {
  fake.now = 1767261599;  // 2026-01-01 09:59:59 UTC
  fake.reads_before_tick = 3;
  fake.ms = 5000;
  calibrate_clock();
  EXPECT_EQ(fake.now, 1767261600);  // the calendar was read until it moved on
  EXPECT_EQ(values_state.clock.clock_base_ms, 5000u);
  EXPECT_EQ(values_state.clock.midnight_offset_ms, 36000000u);

  fake.ms = 6000;  // 10:00:01: 36001 x 18.2 = 655218.2 -> 655218 / 18.2
  long double t = timer_seconds(0.0, 0);
  EXPECT_EQ(t, 36000.98828125L);
  EXPECT_EQ(static_cast<long double>(static_cast<float>(t)), t);  // a single's value
}

TEST_F(ClockTest, CalibrationFallbacks) {
  fake.now = -1;  // calendar unavailable: the epoch's local time of day
  value_test::set_zone("EST5");
  calibrate_clock();
  EXPECT_EQ(values_state.clock.midnight_offset_ms, 19u * 3600u * 1000u);

  fake.now = INT64_MAX - 1;  // conversion fails: midnight
  fake.reads_before_tick = 1;
  calibrate_clock();
  EXPECT_EQ(values_state.clock.midnight_offset_ms, 0u);

  // A calendar that stands still: the wait ends after a little more than a
  // second of process time, with the calendar's time of day as it stands.
  value_test::set_zone("UTC0");
  fake.now = 1767261599;  // 09:59:59
  fake.reads_before_tick = 0;
  fake.ms = 7000;
  fake.ms_per_read = 1;
  calibrate_clock();
  EXPECT_EQ(values_state.clock.midnight_offset_ms, 35999000u);
  EXPECT_GE(values_state.clock.clock_base_ms, 8000u);
  EXPECT_LE(values_state.clock.clock_base_ms, 8200u);
}

TEST_F(ClockTest, TimerWrapsAtMidnightAndAcrossThe32BitClock) {
  const struct {
    int64_t ms;
    uint32_t base;
    uint32_t offset;
    float seconds;
  } cases[] = {
      {86399990, 0, 0, 86400.0f},  // the step rounding reaches 86400
      {86400000, 0, 0, 0.0f},      // wrapped
      {86400000 + 1000, 0, 0, static_cast<float>(18.0 / 18.2)},
      {1000, 0, 86399000, 0.0f},
      {(int64_t{1} << 32) + 1000, 0xFFFFFC18u, 0, static_cast<float>(36.0 / 18.2)},  // 2000 ms
  };
  for (const auto& c : cases) {
    fake.ms = c.ms;
    values_state.clock.clock_base_ms = c.base;
    values_state.clock.midnight_offset_ms = c.offset;
    EXPECT_EQ(timer_seconds(0.0, 0), static_cast<long double>(c.seconds)) << c.ms;
  }
}

TEST_F(ClockTest, AccuracyForms) {
  fake.ms = 12345678;
  EXPECT_EQ(timer_seconds(0.01, 1), static_cast<long double>(12345.68));  // a double's value
  EXPECT_EQ(timer_seconds(0.001, 1), static_cast<long double>(12345.678));
  EXPECT_EQ(timer_seconds(2.0, 1), 12346.0L);
  EXPECT_EQ(timer_seconds(60.0, 1), 12360.0L);
  EXPECT_EQ(error_number(), 0u);

  for (double bad : {0.0, -0.0, -1.0}) {
    reset_core_state();
    EXPECT_EQ(timer_seconds(bad, 1), 0.0L);
    EXPECT_EQ(error_number(), 5u) << bad;
  }
}

TEST_F(ClockTest, PendingErrorGivesZeroWithoutReadingTheClock) {
  fake.ms = 50000;
  raise_error(7);
  EXPECT_EQ(timer_seconds(0.0, 0), 0.0L);
  EXPECT_EQ(timer_seconds(0.001, 1), 0.0L);
  EXPECT_EQ(fake.process_reads, 0);
}

TEST_F(ClockTest, DateAndTimeTexts) {
  const struct {
    const char* zone;
    time_t now;
    const char* date;
    const char* time;
  } cases[] = {
      {"UTC0", 1783155903, "07-04-2026", "09:05:03"},
      {"UTC0", 1783209599, "07-04-2026", "23:59:59"},
      {"UTC0", 946598400, "12-31-1999", "00:00:00"},
      {"IST-5:30", 1783136103, "07-04-2026", "09:05:03"},
      {"IST-5:30", 1783119600, "07-04-2026", "04:30:00"},  // 23:00 UTC the day before
      {"EST5", 1783155903, "07-04-2026", "04:05:03"},
      // Four digits of the year: leading zeros below 1000, the last four above 9999.
      {"UTC0", -30625829697, "07-04-0999", "09:05:03"},
      {"UTC0", 317352675903, "07-04-2026", "09:05:03"},
      {"UTC0", 67768036191676799, "12-31-5547", "23:59:59"},  // year 2147485547, beyond int
  };
  for (const auto& c : cases) {
    value_test::set_zone(c.zone);
    fake.now = c.now;
    uint32_t top = temp_top();
    ManagedString* date = date_string();
    ManagedString* time = time_string();
    EXPECT_EQ(text_of(date), c.date) << c.zone << " " << c.now;
    EXPECT_EQ(text_of(time), c.time) << c.zone << " " << c.now;
    EXPECT_TRUE(date->is_temporary && time->is_temporary);
    EXPECT_EQ(temp_top(), top + 2);
    cleanup_temporaries(top, 0);
  }
  EXPECT_EQ(error_number(), 0u);
}

TEST_F(ClockTest, UnavailableCalendarGivesEmptyTextsAndError5) {
  for (time_t bad : {time_t{-1}, time_t{INT64_MAX}}) {
    fake.now = bad;
    for (ManagedString* (*op)() : {date_string, time_string}) {
      reset_core_state();
      ManagedString* s = op();
      EXPECT_EQ(s->length, 0);
      EXPECT_EQ(s->is_temporary, 1);
      EXPECT_EQ(error_number(), 5u);
    }
  }
}

// The benchmark's inner loop: each text assigned to one variable, again and
// again. Every twelve thousand or so texts the heap's end is reached and the
// heap compacted under the variable; it holds the right text every time,
// and the heap never grows.
TEST_F(ClockTest, TextsAssignedAgainAndAgainSurviveTheHeapsCompaction) {
  value_test::set_zone("UTC0");
  fake.now = 1783155903;
  ManagedString* key = new_string(0, 0);
  const uint32_t top = temp_top();
  const size_t heap_size = values_state.strings.heap_size;
  int compactions = 0;
  for (int i = 0; i < 40000; ++i) {
    size_t used = values_state.strings.heap_used;
    assign_string(key, date_string());
    cleanup_temporaries(top, 0);
    if (values_state.strings.heap_used < used) ++compactions;
    ASSERT_EQ(text_of(key), "07-04-2026") << "iteration " << i;
    used = values_state.strings.heap_used;
    assign_string(key, time_string());
    cleanup_temporaries(top, 0);
    if (values_state.strings.heap_used < used) ++compactions;
    ASSERT_EQ(text_of(key), "09:05:03") << "iteration " << i;
  }
  EXPECT_GE(compactions, 2);
  EXPECT_EQ(values_state.strings.heap_size, heap_size);  // compacted, never grown
  EXPECT_EQ(temp_top(), top);
  EXPECT_EQ(error_number(), 0u);
}

TEST_F(ClockTest, RealCalendarGivesFullLengthTexts) {
  values_state.clock.calendar_time = nullptr;
  ManagedString* date = date_string();
  ManagedString* time = time_string();
  ASSERT_EQ(date->length, 10);
  ASSERT_EQ(time->length, 8);
  std::string d = text_of(date), t = text_of(time);
  EXPECT_EQ(d[2], '-');
  EXPECT_EQ(d[5], '-');
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
}

TEST(ProcessMilliseconds, FollowsWallTimeNotProcessorTime) {
  reset_values_state();
  int64_t before = process_milliseconds();
  platform::sleep_ms(30);  // sleeping uses no processor time
  int64_t after = process_milliseconds();
  EXPECT_GE(after - before, 25);
  EXPECT_GE(before, 0);
}

}  // namespace
