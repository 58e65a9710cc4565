// Values: managed strings, number formatting, the pseudo-random generator and
// maths, the clock and calendar texts.
//
// Every operation here runs on the main module thread, except
// timer_seconds, round_to_integer and the stateless maths operations, which
// any thread may call. Operations that produce text return temporary
// strings: they live until consumed (assign_string, concat_strings) or until
// cleanup_temporaries passes their temp_list slot.
//
// Numeric types: single = float, double = double, extended = long double
// (the x87 80-bit format with a 64-bit significand).
#pragma once

#include <cstdint>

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

// Start-up: creates the record pool, the string heap, the lists and the low
// region, and makes blank_string and the one-space string. Also used by tests
// to start over (all strings made before become invalid).
void init_string_storage();

// The permanent empty string; printing it with the line-end flag ends a line.
ManagedString* blank_string();

// Next free temp_list index; the main module saves it as its cleanup mark.
uint32_t temp_top();

ManagedString* new_string(uint32_t length, uint8_t temporary);
ManagedString* string_from_literal(const void* bytes, int32_t length);
ManagedString* string_from_text(const char* text);
ManagedString* new_low_region_string(uint32_t length, uint8_t temporary);
ManagedString* assign_string(ManagedString* dest, ManagedString* src);
ManagedString* concat_strings(ManagedString* a, ManagedString* b);
void free_string(ManagedString* s);
int32_t cleanup_temporaries(uint32_t base, int32_t pass);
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
extern RandomGenerator random_generator;
void reset_random_generator();

float random_single(float n, int32_t n_given);
void randomize_seed(double seed, int32_t form);
int64_t round_to_integer(long double x);
int64_t round_extended_to_int64(long double x);
int32_t round_single_to_int32(float x);
int32_t round_double_to_int32(double x);
float floor_single(float x);
float sine_single(float x);
float cosine_single(float x);
float tangent_single(float x);
long double arctangent_single(float x);
long double natural_log(double x);
long double exponential_single(double x);
long double exponential_extended(long double x);
long double raise_power(long double a, long double b);

// ---- clock and calendar ----------------------------------------------------------

struct ClockState {
  uint32_t clock_base_ms = 0;
  uint32_t midnight_offset_ms = 0;
  // Source of process_milliseconds; tests may replace it.
  int64_t (*process_clock)() = nullptr;
};
extern ClockState clock_state;

int64_t process_milliseconds();
void calibrate_clock();
long double timer_seconds(double accuracy, int32_t accuracy_given);
ManagedString* date_string();
ManagedString* time_string();
