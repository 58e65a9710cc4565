// Values: managed strings, number formatting, the pseudo-random generator and
// maths, the clock and calendar texts.
//
// Library vantrel_values: links vantrel_core (errors) and the platform layer
// (clocks); the screen, display and start-up use it. Its other headers
// (string_storage.h, number_format.h) are private to runtime/values/. Its
// state is the one instance values_state (at the end of this header), reset
// by reset_values_state().
//
// Every operation here runs on the main module thread, except
// process_milliseconds, timer_seconds, round_to_integer and the stateless
// maths operations, which any thread may call (the display refresh reads
// process_milliseconds on the housekeeping thread). Operations that produce text return temporary
// strings: they live until consumed (assign_string, concat_strings) or until
// cleanup_temporaries passes their temp_list slot.
//
// Numeric types: single = float, double = double, extended = long double
// (the x87 80-bit format with a 64-bit significand).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>

// ---- managed strings ---------------------------------------------------------

struct ManagedString {
  uint8_t* data = nullptr;        // first byte; not zero-terminated
  int32_t length = 0;
  uint8_t in_low_region = 0;      // bytes lie in the low region
  uint8_t* descriptor = nullptr;  // 4-byte descriptor (permanent low-region strings)
  uint32_t descriptor_offset = 0;
  int32_t list_index = 0;         // slot in its region's live-string list
  uint8_t is_temporary = 0;       // on temp_list; freed by cleanup_temporaries
  int32_t temp_index = 0;         // slot in temp_list; 0 when not there
  uint8_t is_fixed = 0;           // fixed length
  uint8_t is_readonly = 0;        // bytes belong to someone else
  void* field_link = nullptr;     // record-buffer binding; always null here
};

// A region's live strings in placement (= address) order; `slots` has
// capacity + 1 entries, so an append finds the list full when count > capacity.
struct StringList {
  ManagedString** slots = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The record pool, the string heap, the low region, the live-string lists
// and temp_list (string_storage.h has the operations on them).
struct StringStorage {
  // ---- record pool ----
  ManagedString** record_blocks = nullptr;  // every block obtained, for the reset
  uint32_t block_count = 0;
  uint32_t block_capacity = 0;
  uint32_t records_taken = 0;  // records handed out from the newest block
  ManagedString** free_records = nullptr;
  uint32_t free_count = 0;
  uint32_t free_capacity = 0;

  // ---- string heap ----
  uint8_t* heap_base = nullptr;
  size_t heap_size = 0;
  size_t heap_used = 0;  // offset of the first free byte
  StringList heap_list;

  // ---- low region ----
  uint8_t* low_base = nullptr;
  uint32_t low_used = 0;  // strings grow upward from here
  uint32_t low_top = 0;   // descriptors grow downward from here
  StringList low_list;

  // ---- temporaries ----
  ManagedString** temp_list = nullptr;  // temp_capacity + 1 entries; slot 0 holds 0
  uint32_t temp_capacity = 0;
  uint32_t temp_top = 0;

  // ---- permanent start-up strings ----
  ManagedString* blank = nullptr;
  ManagedString* space = nullptr;
};

// Start-up: creates the record pool, the string heap, the lists and the low
// region, and makes blank_string and the one-space string. Storage made
// before is released first (all strings made before become invalid), so a
// second call does not leak; tests start over with reset_values_state().
void init_string_storage();

// The permanent empty string; printing it with the line-end flag ends a line.
ManagedString* blank_string();
// The permanent one-byte string holding a space.
ManagedString* space_string();

// Next free temp_list index; the main module saves it as its cleanup mark.
uint32_t temp_top();

// All string operations: main module thread only (or start-up before it).
// Creating a heap string may compact or move the heap: read `data` of other
// strings again afterwards. Memory exhaustion is a critical error (508-514)
// that ends the process; no string operation raises a runtime error.

// `length` bytes of unspecified content in the heap (32 bytes of slack
// reserved behind them); on temp_list when `temporary`.
ManagedString* new_string(uint32_t length, uint8_t temporary);
// Temporary read-only strings over the caller's bytes (not copied), which
// must stay valid until the string is freed; null text gives length 0.
ManagedString* string_from_literal(const void* bytes, int32_t length);
ManagedString* string_from_text(const char* text);
// A string in the fixed 64 KiB low region (permanent ones get a descriptor).
ManagedString* new_low_region_string(uint32_t length, uint8_t temporary);
// A permanent fixed-length string over `length` bytes owned by the caller
// (e.g. variable storage), which must outlive it. Assignments pad with
// spaces or cut to `length`; freeing it releases only the record.
ManagedString* new_fixed_string(uint8_t* bytes, int32_t length);
// Gives `dest` (a variable: permanent or fixed-length, never read-only) the
// value of `src` and returns `dest`. A temporary `src` is consumed (its bytes
// taken over without a copy when possible).
ManagedString* assign_string(ManagedString* dest, ManagedString* src);
// First then second, as a new temporary; temporary operands are consumed.
// An empty operand makes the other operand itself the result, and then
// nothing is freed: an empty temporary stays until cleanup_temporaries.
ManagedString* concat_strings(ManagedString* a, ManagedString* b);
// Releases `s` (and its temp_list slot); its record is reused later.
void free_string(ManagedString* s);
// Frees the temporaries from temp_top down to `base`; returns `pass`.
int32_t cleanup_temporaries(uint32_t base, int32_t pass);
// -1 when equal, else 0. Frees neither.
int32_t strings_equal(const ManagedString* a, const ManagedString* b);

// ---- number formatting ---------------------------------------------------------

ManagedString* string_from_single(float x);
ManagedString* string_from_double(double x);
ManagedString* string_from_extended(long double x);
ManagedString* string_from_int64(int64_t x);
ManagedString* string_from_int32(int32_t x);
ManagedString* string_from_int16(int16_t x);
ManagedString* string_from_int8(int8_t x);
ManagedString* string_from_uint64(uint64_t x);
ManagedString* string_from_uint32(uint32_t x);
ManagedString* string_from_uint16(uint16_t x);
ManagedString* string_from_uint8(uint8_t x);

// ---- random numbers and maths ----------------------------------------------------

struct RandomGenerator {
  uint32_t random_state = 0x50000;
  uint32_t random_base = 0x50000;
};

// Wiring for the prompting form of randomize_seed, set up by the owner of
// text output and line input (main module thread). While either is null the
// prompting form leaves the generator unchanged.
struct ValueHooks {
  // Prints `prompt` (a temporary, freed by the caller afterwards) at the
  // text cursor without ending the line.
  void (*print_prompt)(ManagedString* prompt) = nullptr;
  // Reads one line typed at the keyboard into `buffer`, zero-terminated, at
  // most capacity - 1 bytes; false when no line can be had (program ending).
  bool (*read_line)(char* buffer, uint32_t capacity) = nullptr;
};

// Next value in [0, 1), a multiple of 2^-24. n_given 0, n > 0 or n not a
// number (either sign): advance; n == 0: the last value again; n < 0:
// reseed from n's bits, then advance.
// Returns 0 without advancing while an error is pending.
float random_single(float n, int32_t n_given);
// form 1: seed's folded high bits, low state byte kept; form 3: the same
// with random_base's low byte; other forms: prompt for a number through
// values_state.hooks (re-prompting until it is a whole number -32768..32767; an
// empty line counts as 0).
void randomize_seed(double seed, int32_t form);
// Reads a typed seed: optional blanks and sign, decimal digits, blanks.
bool parse_seed_number(const char* text, int32_t* number);
// Rounded in the current rounding mode (the process keeps the default:
// nearest, ties to even). 2^63 up to below 2^64 come out as their unsigned
// 64-bit pattern; anything else out of range and not-a-number give the
// invalid-integer pattern 0x8000000000000000.
int64_t round_to_integer(long double x);
// The same without the unsigned range, and the 32-bit siblings (invalid
// pattern 0x80000000).
int64_t round_extended_to_int64(long double x);
int32_t round_single_to_int32(float x);
int32_t round_double_to_int32(double x);
// The largest whole number not above x (the double floor of the widened x).
float floor_single(float x);

// The transcendental operations are inline: the timed loop calls them
// 100000 times a pass, and an out-of-line wrapper costs a call, a return and
// for extended values two trips through memory on top of the library's own.
// Each argument passes through kept_value(), so every operation is exactly
// one call of the maths library: sine and cosine of one value are not merged
// into one call, a constant exponent does not turn the power into a product,
// and a constant logarithm is not folded. Errors go through maths_error(),
// which raises runtime error n and returns 0.
[[gnu::cold]] long double maths_error(int32_t n);

[[gnu::always_inline]] inline double kept_value(double v) {
  asm volatile("" : "+x"(v));
  return v;
}
[[gnu::always_inline]] inline long double kept_value(long double v) {
  asm volatile("" : "+t"(v));
  return v;
}

// Double-precision sine, cosine, tangent of the widened single, rounded to single.
[[gnu::always_inline]] inline float sine_single(float x) {
  return static_cast<float>(std::sin(kept_value(static_cast<double>(x))));
}
[[gnu::always_inline]] inline float cosine_single(float x) {
  return static_cast<float>(std::cos(kept_value(static_cast<double>(x))));
}
[[gnu::always_inline]] inline float tangent_single(float x) {
  return static_cast<float>(std::tan(kept_value(static_cast<double>(x))));
}

// atanl is the x87 arc tangent of x / 1 (the same instruction and operands
// as atan2l(x, 1)) without atan2l's wrapper checks.
[[gnu::always_inline]] inline long double arctangent_single(float x) {
  return std::atan(kept_value(static_cast<long double>(x)));
}

// Error 5 for x <= 0; otherwise the double-precision logarithm (a
// not-a-number argument gives not-a-number).
[[gnu::always_inline]] inline long double natural_log(double x) {
  if (x <= 0.0) return maths_error(5);
  return std::log(kept_value(x));
}

// Error 6 unless x <= 88.02969 (the double 0x405601E670E2C12B, above which
// e^x overflows a single; not-a-number included); otherwise e^x in double.
[[gnu::always_inline]] inline long double exponential_single(double x) {
  if (!(x <= std::bit_cast<double>(uint64_t{0x405601E670E2C12BULL}))) return maths_error(6);
  return std::exp(kept_value(x));
}

// The same for double-precision targets: e^x in extended, limit 709.782712893.
[[gnu::always_inline]] inline long double exponential_extended(long double x) {
  if (!(x <= 709.782712893L)) return maths_error(6);
  return std::exp(kept_value(x));
}

// Error 5 for a negative base with an exponent that is not whole (rint
// rounds in the current mode, and never equals a not-a-number); otherwise
// a^b in extended. Negative zero is not below zero.
[[gnu::always_inline]] inline long double raise_power(long double a, long double b) {
  if (a < 0.0L && !(b == std::rint(b))) return maths_error(5);
  return std::pow(a, kept_value(b));
}

// ---- clock and calendar ----------------------------------------------------------

// Written by calibrate_clock before the worker threads start; read-only
// afterwards (timer_seconds and process_milliseconds read it from any
// thread).
struct ClockState {
  uint32_t clock_base_ms = 0;
  uint32_t midnight_offset_ms = 0;
  // Source of process_milliseconds; null: the platform's monotonic clock.
  // Tests may replace it.
  int64_t (*process_clock)() = nullptr;
  // Source of the calendar time; null: time(). Tests may replace it.
  time_t (*calendar_time)(time_t*) = nullptr;
  // The calendar second at which the time zone was last looked up by the
  // date and time texts (main module thread only).
  time_t zone_checked_at = static_cast<time_t>(-1);
};
// ---- the subsystem's state -------------------------------------------------------

// Everything the values subsystem keeps, in one instance. Main module thread
// only, but `clock`, which calibrate_clock writes before the worker threads
// start and any thread reads afterwards.
struct ValuesState {
  StringStorage strings;
  ClockState clock;
  RandomGenerator random;
  ValueHooks hooks;
};

extern ValuesState values_state;

// Releases the string storage's memory and returns the whole state to its
// process-start values: no string storage (init_string_storage makes it),
// the clock uncalibrated on the platform's clocks, the generator at its
// start seed, no hooks. Tests only; no other thread may run.
void reset_values_state();

// Milliseconds since the process started (monotonic, not CPU time).
int64_t process_milliseconds();
// Start-up only: waits for the next calendar second (up to 1 s, busy; a
// calendar that stands still is taken as it is after 1.1 s of process or
// processor time) and fixes the time of day of the current process clock
// reading.
void calibrate_clock();
// Seconds since local midnight (as of calibration): without accuracy, in
// steps of 1/18.2 s with a single's precision; with it, the nearest multiple
// of `accuracy` (error 5 when accuracy <= 0). 0 while an error is pending.
// Any thread.
long double timer_seconds(double accuracy, int32_t accuracy_given);
// "MM-DD-YYYY" and "HH:MM:SS" of the local time now, as temporaries; empty
// with error 5 raised when the calendar cannot be read. Main module thread.
ManagedString* date_string();
ManagedString* time_string();
// The statements `assign_string(dest, date_string())` (or time_string())
// followed by `cleanup_temporaries(base, 0)`: the same calendar read and the
// same string storage afterwards, the temporary's steps fused when nothing
// unusual is in the way. `dest` is a variable as for assign_string. Main
// module thread.
void assign_date_string(ManagedString* dest, uint32_t base);
void assign_time_string(ManagedString* dest, uint32_t base);
