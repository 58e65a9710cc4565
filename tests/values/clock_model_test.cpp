// The clock against models of its own: the timer's ticks from whole-number
// arithmetic (ms x 91 / 5000 ticks, the nearest single to 5 n / 91 seconds),
// and the date and time texts from a day-count-to-calendar conversion,
// over random readings (the seed is logged), real time zones with odd
// offsets and summer time, and a zone change while the program runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include <unistd.h>

#include "tests/support/test_support.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

int64_t model_process_ms = 0;
time_t model_calendar_now = 0;

int64_t model_process_clock() { return model_process_ms; }
time_t model_calendar(time_t* out) {
  if (out != nullptr) *out = model_calendar_now;
  return model_calendar_now;
}

class ClockModelTest : public value_test::FakeClockTest {
 protected:
  void SetUp() override { use_clocks(model_process_clock, model_calendar); }
};

uint32_t seed_for(const char* what) {
  const uint32_t seed = std::random_device{}();
  std::printf("%s: seed %u\n", what, seed);
  return seed;
}

// Seconds since midnight without an accuracy: the milliseconds of the day
// give ms x 18.2 / 1000 = ms x 91 / 5000 ticks, rounded to the nearest with
// ties to even; the value is the single nearest to ticks x 5 / 91 (a
// dyadic midpoint is never that close to a fraction over 91, so extended
// division rounds the same as an exact one).
float model_timer(uint32_t process_low, uint32_t base, uint32_t offset) {
  const uint32_t ms = (process_low - base + offset) % 86400000u;
  const uint64_t product = uint64_t{ms} * 91u;
  uint64_t ticks = product / 5000u;
  const uint64_t rest = product % 5000u;
  if (rest > 2500u || (rest == 2500u && (ticks & 1u) != 0)) ++ticks;
  return static_cast<float>(static_cast<long double>(ticks * 5u) / 91.0L);
}

TEST_F(ClockModelTest, TimerTicksMatchTheModel) {
  std::mt19937 gen(seed_for("TimerTicksMatchTheModel"));
  std::uniform_int_distribution<uint32_t> any32;
  std::uniform_int_distribution<uint32_t> day_ms(0, 86399999);
  for (int i = 0; i < 200000; ++i) {
    // Half the draws keep the process clock small (the usual run), half take
    // any 32-bit reading and base, so the wrapping sum is covered too.
    const bool small = (i & 1) == 0;
    const uint32_t base = small ? day_ms(gen) % 5000u : any32(gen);
    const uint32_t offset = small ? day_ms(gen) : any32(gen) % 86401000u;
    const int64_t process = small ? int64_t{base} + day_ms(gen) : (int64_t{any32(gen)} | (int64_t{1} << 32));
    model_process_ms = process;
    values_state.clock.clock_base_ms = base;
    values_state.clock.midnight_offset_ms = offset;
    const long double got = timer_seconds(0.0, 0);
    ASSERT_EQ(got, static_cast<long double>(model_timer(static_cast<uint32_t>(process), base, offset)))
        << "process " << process << " base " << base << " offset " << offset;
  }
  // Every tick boundary of the day's last minutes and the ties at 2.5 ms
  // steps (2500 ms is 45.5 ticks: to the even 46).
  for (uint32_t ms = 86340000u; ms < 86400000u + 2000u; ++ms) {
    model_process_ms = ms;
    values_state.clock.clock_base_ms = 0;
    values_state.clock.midnight_offset_ms = 0;
    ASSERT_EQ(timer_seconds(0.0, 0), static_cast<long double>(model_timer(ms, 0, 0))) << ms;
  }
  model_process_ms = 2500;
  EXPECT_EQ(timer_seconds(0.0, 0), static_cast<long double>(static_cast<float>(46.0L * 5 / 91)));
}

TEST_F(ClockModelTest, TimerWithAccuracyIsTheNearestMultiple) {
  std::mt19937 gen(seed_for("TimerWithAccuracyIsTheNearestMultiple"));
  std::uniform_int_distribution<uint32_t> day_ms(0, 86399999);
  // Accuracies whose reciprocal is a whole number: the multiple counts
  // ms x k / 1000 steps of 1/k s, rounded to the nearest.
  for (const uint32_t k : {1u, 2u, 10u, 100u, 1000u}) {
    for (int i = 0; i < 20000; ++i) {
      const uint32_t ms = day_ms(gen);
      model_process_ms = ms;
      const uint64_t product = uint64_t{ms} * k;
      const uint64_t below = product / 1000u;
      const uint64_t rest = product % 1000u;
      const auto value = [k](uint64_t steps) {
        return static_cast<long double>(static_cast<double>(static_cast<long double>(steps) / k));
      };
      const long double got = timer_seconds(1.0 / k, 1);
      if (rest == 500u) {
        // Half way in decimals: the seconds held as a double lie just above
        // or below, and decide.
        ASSERT_TRUE(got == value(below) || got == value(below + 1)) << ms << " k " << k;
      } else {
        ASSERT_EQ(got, value(rest > 500u ? below + 1 : below)) << ms << " k " << k;
      }
    }
  }
  EXPECT_EQ(core_state.error_pending.load(), 0u);
}

// Proleptic Gregorian date of a day count from 1970-01-01.
struct CivilDate {
  int64_t year;
  int month;  // 1-12
  int day;    // 1-31
};
CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string two(int64_t v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

// The texts for calendar time t in a zone `east_seconds` ahead of UTC.
void model_texts(time_t t, int64_t east_seconds, std::string* date, std::string* time) {
  const int64_t local = static_cast<int64_t>(t) + east_seconds;
  const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const int64_t secs = local - days * 86400;
  const CivilDate c = civil_from_days(days);
  const int64_t year = c.year < 0 ? -c.year : c.year;
  *date = two(c.month) + "-" + two(c.day) + "-" + two(year / 100 % 100) + two(year % 100);
  *time = two(secs / 3600) + ":" + two(secs / 60 % 60) + ":" + two(secs % 60);
}

TEST_F(ClockModelTest, TextsMatchTheCalendarModelInFixedZones) {
  std::mt19937_64 gen(seed_for("TextsMatchTheCalendarModelInFixedZones"));
  // Year 1 to 9999, and the years either side of the four-digit boundaries.
  std::uniform_int_distribution<int64_t> any_time(-62135596800, 253402300799);
  const struct {
    const char* zone;
    int64_t east_seconds;
  } zones[] = {{"UTC0", 0}, {"<+0545>-5:45", 20700}, {"<-0330>3:30", -12600}, {"<+14>-14", 50400},
               {"<-12>12", -43200}};
  const time_t boundaries[] = {-30610224001, -30610224000, 253402300799, 253402300800, -62135596801,
                               951782400,    951868799,    4107542400,   0,            -1 + 86400};
  for (const auto& z : zones) {
    value_test::set_zone(z.zone);
    for (int i = 0; i < 20000 + 10; ++i) {
      const time_t t = i < 10 ? boundaries[i] - z.east_seconds : static_cast<time_t>(any_time(gen));
      model_calendar_now = t;
      const uint32_t top = temp_top();
      const std::string date = text_of(date_string());
      const std::string time = text_of(time_string());
      cleanup_temporaries(top, 0);
      std::string want_date, want_time;
      model_texts(t, z.east_seconds, &want_date, &want_time);
      ASSERT_EQ(date, want_date) << z.zone << " " << t;
      ASSERT_EQ(time, want_time) << z.zone << " " << t;
    }
  }
  EXPECT_EQ(core_state.error_pending.load(), 0u);
}

TEST_F(ClockModelTest, TextsInZonesWithOddOffsetsAndSummerTime) {
  const struct {
    const char* zone;
    time_t now;
    const char* date;
    const char* time;
  } cases[] = {
      {"Asia/Kathmandu", 1783155903, "07-04-2026", "14:50:03"},  // +5:45
      {"Asia/Kathmandu", 1767204900, "01-01-2026", "00:00:00"},  // 18:15 UTC the day before
      {"America/St_Johns", 1783155903, "07-04-2026", "06:35:03"},  // summer: -2:30
      {"America/St_Johns", 1767238199, "12-31-2025", "23:59:59"},  // winter: -3:30
      // Berlin springs from 01:59:59 to 03:00:00 on 29 March 2026 and falls
      // from 02:59:59 summer time back to 02:00:00 on 25 October 2026.
      {"Europe/Berlin", 1774745999, "03-29-2026", "01:59:59"},
      {"Europe/Berlin", 1774746000, "03-29-2026", "03:00:00"},
      {"Europe/Berlin", 1792889999, "10-25-2026", "02:59:59"},
      {"Europe/Berlin", 1792890000, "10-25-2026", "02:00:00"},
      {"Australia/Lord_Howe", 1767225600, "01-01-2026", "11:00:00"},  // summer: +11
      {"Australia/Lord_Howe", 1783155903, "07-04-2026", "19:35:03"},  // winter: +10:30
  };
  for (const auto& c : cases) {
    value_test::set_zone(c.zone);
    model_calendar_now = c.now;
    const uint32_t top = temp_top();
    EXPECT_EQ(text_of(date_string()), c.date) << c.zone << " " << c.now;
    EXPECT_EQ(text_of(time_string()), c.time) << c.zone << " " << c.now;
    cleanup_temporaries(top, 0);
  }
}

TEST_F(ClockModelTest, CalibrationTakesTheLocalTimeOfDayInOddZones) {
  const struct {
    const char* zone;
    time_t second_after;  // the calendar second the calibration waits for
    uint32_t offset_ms;
  } cases[] = {
      {"Asia/Kathmandu", 1783155903, (14 * 3600 + 50 * 60 + 3) * 1000u},
      {"America/St_Johns", 1767238199, (23 * 3600 + 59 * 60 + 59) * 1000u},
      {"Europe/Berlin", 1774746000, 3 * 3600 * 1000u},
  };
  for (const auto& c : cases) {
    value_test::set_zone(c.zone);
    model_calendar_now = c.second_after;
    // The first read gives the second before, the next the awaited second.
    values_state.clock.calendar_time = [](time_t* out) -> time_t {
      static time_t last = 0;
      const time_t t = (last == model_calendar_now - 1) ? model_calendar_now : model_calendar_now - 1;
      last = t;
      if (out != nullptr) *out = t;
      return t;
    };
    model_process_ms = 4242;
    calibrate_clock();
    EXPECT_EQ(values_state.clock.midnight_offset_ms, c.offset_ms) << c.zone;
    EXPECT_EQ(values_state.clock.clock_base_ms, 4242u) << c.zone;
    model_process_ms = 4242 + 1000;
    EXPECT_EQ(timer_seconds(0.0, 0), static_cast<long double>(model_timer(1000, 0, c.offset_ms))) << c.zone;
  }
}

TEST_F(ClockModelTest, TextsFollowAZoneChangeWhileRunning) {
  // The zone changes as the program runs (TZ set anew, nobody calls tzset):
  // by the next calendar second the texts are in the new zone.
  const struct {
    const char* zone;
    const char* time;
  } steps[] = {{"Asia/Kathmandu", "14:50:04"}, {"America/St_Johns", "06:35:05"}, {"UTC0", "09:05:06"}};
  model_calendar_now = 1783155903;  // 09:05:03 UTC
  EXPECT_EQ(text_of(time_string()), "09:05:03");
  for (const auto& s : steps) {
    setenv("TZ", s.zone, 1);
    ++model_calendar_now;
    EXPECT_EQ(text_of(time_string()), s.time) << s.zone;
  }
  setenv("TZ", "<-12>12", 1);
  ++model_calendar_now;
  EXPECT_EQ(text_of(date_string()), "07-03-2026");
}

TEST_F(ClockModelTest, CalendarFailingDuringTheCalibrationWaitGivesTheEpoch) {
  // The first read succeeds, the next fails: the failure is not a time
  // (one second before the epoch) but takes the epoch's time of day, as a
  // failed first read does.
  const struct {
    const char* zone;
    uint32_t offset_ms;
  } cases[] = {{"UTC0", 0u}, {"Asia/Kathmandu", (5 * 3600 + 30 * 60) * 1000u}, {"EST5", 19 * 3600 * 1000u}};
  for (const auto& c : cases) {
    value_test::set_zone(c.zone);
    values_state.clock.calendar_time = [](time_t* out) -> time_t {
      static int reads = 0;
      const time_t t = (reads++ % 2 == 0) ? time_t{1783155903} : time_t{-1};
      if (out != nullptr) *out = t;
      return t;
    };
    calibrate_clock();
    EXPECT_EQ(values_state.clock.midnight_offset_ms, c.offset_ms) << c.zone;
  }
}

int64_t standing_process_clock() { return 7000; }
time_t standing_calendar(time_t* out) {
  if (out != nullptr) *out = 1783155903;
  return 1783155903;
}

// A frozen test clock (faketime with a fixed time) stops the calendar and
// the process clock alike: the start-up still ends, with the calendar's
// reading as it stands. The child is killed if it waits a minute.
TEST_F(ClockModelTest, CalibrationEndsWhenCalendarAndProcessClockBothStandStill) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        values_state.clock.process_clock = standing_process_clock;
        values_state.clock.calendar_time = standing_calendar;
        calibrate_clock();
        _exit(values_state.clock.midnight_offset_ms == (9 * 3600 + 5 * 60 + 3) * 1000u &&
                      values_state.clock.clock_base_ms == 7000u
                  ? test_support::kChildPassed
                  : 1);
      },
      ::testing::ExitedWithCode(test_support::kChildPassed), "");
}

}  // namespace
