// The pseudo-random generator (24-bit linear congruential state) with its
// reseeding forms, the conversions of floating values to integers, and the
// transcendental operations with their argument checks.
//
// The maths functions only fix the precision of arguments and results and
// raise the numbered runtime errors; the values come from the C library.
// Extended precision is long double (x87, 64-bit significand).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/values/values.h"


namespace {

constexpr uint32_t RANDOM_MULTIPLIER = 0xFD43FD;
constexpr uint32_t RANDOM_INCREMENT = 0xC39EC3;
constexpr uint32_t RANDOM_MASK = 0xFFFFFF;

constexpr char SEED_PROMPT[] = "Random-number seed (-32768 to 32767)? ";

float random_value() {
  return static_cast<float>(static_cast<long double>(values_state.random.random_state) / 16777216.0L);
}

// The high 32 bits of a double's pattern, folded to 16.
uint32_t folded_seed(double seed) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof(bits));
  uint32_t h = static_cast<uint32_t>(bits >> 32);
  return (h ^ (h >> 16)) & 0xFFFF;
}

// Reads the typed seed through the wired line input; false when none can be had.
bool read_seed_number(int32_t* number) {
  if (values_state.hooks.print_prompt == nullptr || values_state.hooks.read_line == nullptr) return false;
  char line[64];
  for (;;) {
    ManagedString* prompt = string_from_literal(SEED_PROMPT, sizeof(SEED_PROMPT) - 1);
    values_state.hooks.print_prompt(prompt);
    free_string(prompt);
    std::memset(line, 0, sizeof(line));
    if (!values_state.hooks.read_line(line, sizeof(line))) return false;
    if (parse_seed_number(line, number)) return true;
  }
}

}  // namespace

bool parse_seed_number(const char* text, int32_t* number) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  const bool has_sign = *p == '+' || *p == '-';
  if (has_sign) negative = *p++ == '-';
  int64_t value = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > 32768) return false;
    ++digits;
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p != '\0' || (digits == 0 && has_sign)) return false;  // a sign needs digits
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return false;
  *number = static_cast<int32_t>(value);  // an empty line counts as 0
  return true;
}

float random_single(float n, int32_t n_given) {
  if (error_is_pending()) return 0.0f;
  if (n_given == 0) n = 1.0f;
  if (n == 0.0f) return random_value();
  uint32_t& state = values_state.random.random_state;
  if (n < 0.0f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &n, sizeof(bits));
    state = (bits & RANDOM_MASK) + (bits >> 24);
  }
  state = (state * RANDOM_MULTIPLIER + RANDOM_INCREMENT) & RANDOM_MASK;
  return random_value();
}

void randomize_seed(double seed, int32_t form) {
  if (error_is_pending()) return;
  RandomGenerator& g = values_state.random;
  if (form == 3) {
    g.random_state = (folded_seed(seed) << 8) | (g.random_base & 0xFF);
  } else if (form == 1) {
    g.random_state = (folded_seed(seed) << 8) | (g.random_state & 0xFF);
  } else {
    int32_t k = 0;
    if (!read_seed_number(&k)) return;
    g.random_state = ((static_cast<uint32_t>(k) & 0xFFFF) << 8) | (g.random_state & 0xFF);
  }
}

// ---- conversions ----------------------------------------------------------------

int64_t round_to_integer(long double x) {
  constexpr long double two_63 = 9223372036854775808.0L;
  if (x > 9223372036854775807.0L) {
    // 2^63 up to below 2^64: the unsigned 64-bit pattern.
    uint64_t low = static_cast<uint64_t>(std::llrint(x - two_63));
    return static_cast<int64_t>(low | (uint64_t{1} << 63));
  }
  return std::llrint(x);
}

int64_t round_extended_to_int64(long double x) { return std::llrint(x); }

namespace {
int32_t narrow_rounded(long long r) {
  // Out of range and not-a-number give the invalid-integer pattern.
  return (r < INT32_MIN || r > INT32_MAX) ? INT32_MIN : static_cast<int32_t>(r);
}
}  // namespace

int32_t round_single_to_int32(float x) { return narrow_rounded(std::llrint(x)); }
int32_t round_double_to_int32(double x) { return narrow_rounded(std::llrint(x)); }

float floor_single(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

// ---- transcendental operations -----------------------------------------------------

long double maths_error(int32_t n) {
  raise_error(n);
  return 0.0L;
}
