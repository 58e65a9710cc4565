// The clock: seconds since local midnight derived from the process's
// millisecond clock and a one-time calibration against the calendar, and the
// current local date and time as texts (read from the calendar every call).
#include <ctime>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "runtime/values/string_storage.h"
#include "runtime/values/values.h"

namespace {

constexpr uint32_t MS_PER_DAY = 86400000;
constexpr int64_t CALIBRATION_LIMIT_MS = 1100;

[[gnu::always_inline]] inline time_t read_calendar() {
  return values_state.clock.calendar_time != nullptr ? values_state.clock.calendar_time(nullptr) : std::time(nullptr);
}

// "00" to "99": the date and time texts are built 200000 times a pass, so
// each field is one table read instead of two divisions.
struct TwoDigitTable {
  uint8_t pairs[200] = {};
  constexpr TwoDigitTable() {
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<uint8_t>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<uint8_t>('0' + i % 10);
    }
  }
};
constexpr TwoDigitTable TWO_DIGITS;

// `value` (0 to 99) as two digits.
[[gnu::always_inline]] inline void put_two_digits(uint8_t* p, int value) {
  const unsigned i = static_cast<unsigned>(value);
  p[0] = TWO_DIGITS.pairs[2 * i];
  p[1] = TWO_DIGITS.pairs[2 * i + 1];
}

// The local time now into `local`; false when the calendar or the
// conversion fails. localtime_r keeps the zone it first loaded, so the zone
// is looked up again once per calendar second: the texts follow a change of
// the system's time zone (or of TZ) from the next second on, at the cost of
// one lookup a second rather than one a call.
[[gnu::always_inline]] inline bool local_now(struct tm* local) {
  time_t now = read_calendar();
  if (now == static_cast<time_t>(-1)) return false;
  if (now != values_state.clock.zone_checked_at) {
    tzset();
    values_state.clock.zone_checked_at = now;
  }
  return localtime_r(&now, local) != nullptr;
}

// The empty result of a failed calendar read: runtime error 5.
ManagedString* calendar_unavailable(ManagedString* r) {
  raise_error(5);
  r->length = 0;
  return r;
}

}  // namespace

int64_t process_milliseconds() {
  if (values_state.clock.process_clock != nullptr) return values_state.clock.process_clock();
  return platform::monotonic_ms_since_start();
}

void calibrate_clock() {
  time_t t = read_calendar();
  if (t == static_cast<time_t>(-1)) {
    t = 0;
  } else {
    // Wait for the start of the next calendar second. A calendar that stands
    // still (a frozen test clock) would hold the start-up for ever: after a
    // little more than a second of process time its reading is taken as it is.
    // A frozen clock may stop the process clock as well, so the wait also
    // ends once the busy loop has used as much processor time, which no
    // clock faker stops.
    const time_t t0 = t;
    const int64_t give_up_ms = process_milliseconds() + CALIBRATION_LIMIT_MS;
    const int64_t give_up_cpu_ms = platform::thread_cpu_ms() + CALIBRATION_LIMIT_MS;
    while ((t = read_calendar()) == t0 && process_milliseconds() < give_up_ms &&
           platform::thread_cpu_ms() < give_up_cpu_ms) {
    }
    // A read that fails during the wait is no time of day either: the epoch,
    // as for a failed first read.
    if (t == static_cast<time_t>(-1)) t = 0;
  }
  values_state.clock.clock_base_ms = static_cast<uint32_t>(process_milliseconds());
  struct tm local {};
  if (localtime_r(&t, &local) != nullptr) {
    values_state.clock.midnight_offset_ms =
        static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
  } else {
    values_state.clock.midnight_offset_ms = 0;
  }
}

long double timer_seconds(double accuracy, int32_t accuracy_given) {
  if (error_is_pending()) return 0.0L;
  uint32_t ms = static_cast<uint32_t>(process_milliseconds()) - values_state.clock.clock_base_ms +
                values_state.clock.midnight_offset_ms;
  ms %= MS_PER_DAY;
  double s = static_cast<double>(static_cast<long double>(ms) / 1000.0L);
  double f = 18.2;  // steps per second of the default resolution
  if (accuracy_given != 0) {
    if (accuracy <= 0.0) {
      raise_error(5);
      return 0.0L;
    }
    f = static_cast<double>(1.0L / accuracy);
  }
  s = static_cast<double>(static_cast<long double>(s) * f);
  int64_t n = round_to_integer(s);
  s = static_cast<double>(static_cast<long double>(static_cast<double>(n)) / f);
  if (accuracy_given == 0) return static_cast<float>(s);
  return s;
}

namespace {

// The texts' digits, written through a local copy of the string's address
// (byte stores through r->data would make the compiler read r->data again
// each time).
[[gnu::always_inline]] inline void write_date(uint8_t* text, const struct tm& local) {
  put_two_digits(text, local.tm_mon + 1);
  text[2] = '-';
  put_two_digits(text + 3, local.tm_mday);
  text[5] = '-';
  // The year's last four digits (of its magnitude, for a year before 0).
  unsigned year = static_cast<unsigned>(local.tm_year) + 1900u;
  if (year >= 10000u) {
    const int64_t wrapped = (int64_t{local.tm_year} + 1900) % 10000;  // no overflow near INT_MAX
    year = static_cast<unsigned>(wrapped < 0 ? -wrapped : wrapped);
  }
  put_two_digits(text + 6, static_cast<int>(year / 100u));
  put_two_digits(text + 8, static_cast<int>(year % 100u));
}

[[gnu::always_inline]] inline void write_time(uint8_t* text, const struct tm& local) {
  put_two_digits(text, local.tm_hour);
  text[2] = ':';
  put_two_digits(text + 3, local.tm_min);
  text[5] = ':';
  put_two_digits(text + 6, local.tm_sec);
}

constexpr uint32_t DATE_LENGTH = 10;
constexpr uint32_t TIME_LENGTH = 8;

// Both texts read the calendar before their string is made, so that the
// string's bookkeeping and the assignment that follows run without a
// library call in between. A failed conversion leaves `local` unread, so it
// is not cleared first.
[[gnu::always_inline]] inline ManagedString* make_date_string(bool known, const struct tm& local) {
  ManagedString* r = new_heap_string(DATE_LENGTH, 1);
  if (!known) return calendar_unavailable(r);
  write_date(r->data, local);
  return r;
}

[[gnu::always_inline]] inline ManagedString* make_time_string(bool known, const struct tm& local) {
  ManagedString* r = new_heap_string(TIME_LENGTH, 1);
  if (!known) return calendar_unavailable(r);
  write_time(r->data, local);
  return r;
}

}  // namespace

ManagedString* date_string() {
  struct tm local;
  const bool known = local_now(&local);
  return make_date_string(known, local);
}

ManagedString* time_string() {
  struct tm local;
  const bool known = local_now(&local);
  return make_time_string(known, local);
}

// Lines 60 and 61 of the benchmark: inlined into its loop by the program's
// link-time optimisation (elsewhere ordinary calls). The calendar is read
// once either way; the string work is fused when fresh_heap_text_fits()
// allows it, and runs step by step otherwise (a failed read among those
// cases: its error and empty text).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void assign_date_string(ManagedString* dest, uint32_t base) {
  struct tm local;
  const bool known = local_now(&local);
  if (known && fresh_heap_text_fits(dest, DATE_LENGTH, base)) {
    write_date(assign_fresh_heap_text(dest, DATE_LENGTH), local);
    return;
  }
  assign_string(dest, make_date_string(known, local));
  cleanup_temporaries(base, 0);
}

[[gnu::always_inline]] void assign_time_string(ManagedString* dest, uint32_t base) {
  struct tm local;
  const bool known = local_now(&local);
  if (known && fresh_heap_text_fits(dest, TIME_LENGTH, base)) {
    write_time(assign_fresh_heap_text(dest, TIME_LENGTH), local);
    return;
  }
  assign_string(dest, make_time_string(known, local));
  cleanup_temporaries(base, 0);
}
#pragma GCC diagnostic pop
