// Number texts against a second, independent model: the exact decimal
// expansion of the binary value (long arithmetic), rounded by hand to the
// shown digits (exact ties to even, as the C library's formatted output
// does), then laid out by the notation rules. Compared over hand-picked
// boundaries and over random bit patterns (the seed is printed; set
// VALUES_MODEL_SEED to replay one).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "runtime/values/string_storage.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

// ---- exact decimal expansion ----------------------------------------------------

// A non-zero finite value as d0.d1d2... x 10^exponent, all digits exact.
struct Decimal {
  std::string digits;  // no leading zero
  int exponent = 0;
};

// Little-endian limbs of 10^9.
using Limbs = std::vector<uint32_t>;

void multiply(Limbs& n, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : n) {
    uint64_t p = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(p % 1000000000u);
    carry = p / 1000000000u;
  }
  while (carry != 0) {
    n.push_back(static_cast<uint32_t>(carry % 1000000000u));
    carry /= 1000000000u;
  }
}

std::string limbs_text(const Limbs& n) {
  std::string s = std::to_string(n.back());
  for (size_t i = n.size() - 1; i-- > 0;) {
    std::string part = std::to_string(n[i]);
    s += std::string(9 - part.size(), '0') + part;
  }
  return s;
}

// value = mantissa x 2^power (mantissa > 0).
Decimal exact_decimal(uint64_t mantissa, int power) {
  Limbs n{static_cast<uint32_t>(mantissa % 1000000000u)};
  for (uint64_t rest = mantissa / 1000000000u; rest != 0; rest /= 1000000000u) {
    n.push_back(static_cast<uint32_t>(rest % 1000000000u));
  }
  int scale = 0;  // value = n x 10^scale
  for (; power > 0; --power) multiply(n, 2);
  for (; power < 0; ++power) {  // x 2^-1 = x 5 / 10
    multiply(n, 5);
    --scale;
  }
  Decimal d;
  d.digits = limbs_text(n);
  d.exponent = static_cast<int>(d.digits.size()) - 1 + scale;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

Decimal exact_decimal(double x) {
  int power = 0;
  double m = std::frexp(std::fabs(x), &power);  // m in [0.5, 1)
  auto mantissa = static_cast<uint64_t>(std::ldexp(m, 53));
  return exact_decimal(mantissa, power - 53);
}

// Rounds to `count` significant digits (count >= 1); the exponent follows a
// carry into a new power of ten.
Decimal round_significant(const Decimal& d, int count) {
  auto size = static_cast<int>(d.digits.size());
  Decimal r;
  r.exponent = d.exponent;
  for (int i = 0; i < count; ++i) r.digits += i < size ? d.digits[static_cast<size_t>(i)] : '0';
  if (size <= count) return r;
  char first_dropped = d.digits[static_cast<size_t>(count)];
  bool rest_nonzero = d.digits.find_first_not_of('0', static_cast<size_t>(count) + 1) != std::string::npos;
  bool last_odd = (r.digits.back() - '0') % 2 == 1;
  bool up = first_dropped > '5' || (first_dropped == '5' && (rest_nonzero || last_odd));
  if (!up) return r;
  int i = count - 1;
  while (i >= 0 && r.digits[static_cast<size_t>(i)] == '9') r.digits[static_cast<size_t>(i--)] = '0';
  if (i >= 0) {
    ++r.digits[static_cast<size_t>(i)];
  } else {
    r.digits = "1" + std::string(static_cast<size_t>(count) - 1, '0');
    ++r.exponent;
  }
  return r;
}

// The magnitude with `decimals` digits after the point, like "%.Nf" without
// the sign: integer part (at least "0"), then a point and the decimals.
std::string fixed_text(const Decimal& d, int decimals) {
  int keep = d.exponent + 1 + decimals;  // significant digits that survive
  std::string kept;                      // value x 10^decimals, rounded to an integer
  if (keep > 0) {
    kept = round_significant(d, keep).digits;
    if (round_significant(d, keep).exponent > d.exponent) kept += '0';
  } else if (keep == 0) {
    // Only the rounding of the first digit decides between 0 and 1.
    bool rest_nonzero = d.digits.size() > 1;
    kept = (d.digits[0] > '5' || (d.digits[0] == '5' && rest_nonzero)) ? "1" : "0";
  } else {
    kept = "0";
  }
  if (static_cast<int>(kept.size()) <= decimals) {
    kept = std::string(static_cast<size_t>(decimals) + 1 - kept.size(), '0') + kept;
  }
  size_t int_len = kept.size() - static_cast<size_t>(decimals);
  std::string text = kept.substr(0, int_len);
  if (decimals > 0) text += "." + kept.substr(int_len);
  return text;
}

// ---- the notation rules -----------------------------------------------------------

struct Notation {
  int digits;        // significant digits shown at most
  int exponent_max;  // exponent form from this exponent up ...
  int gap_min;       // ... or when exponent - significant digits is below this
  char letter;
};

constexpr Notation SINGLE{7, 7, -8, 'E'};
constexpr Notation DOUBLE{16, 16, -17, 'D'};

std::string model_text(double x, const Notation& n, bool fifteen_digit_fallback) {
  if (x == 0) return " 0";
  std::string sign = std::signbit(x) ? "-" : " ";
  Decimal exact = exact_decimal(x);
  Decimal shown = round_significant(exact, n.digits);
  if (fifteen_digit_fallback && shown.digits.back() == '9') shown = round_significant(exact, n.digits - 1);
  while (shown.digits.size() > 1 && shown.digits.back() == '0') shown.digits.pop_back();
  int sig = static_cast<int>(shown.digits.size());
  int e = shown.exponent;
  if (e >= n.exponent_max || e - sig < n.gap_min) {
    std::string text = sign + shown.digits.substr(0, 1);
    if (sig > 1) text += "." + shown.digits.substr(1);
    std::string exp_digits = std::to_string(std::abs(e));
    if (exp_digits.size() < 2) exp_digits = "0" + exp_digits;
    return text + n.letter + (e < 0 ? "-" : "+") + exp_digits;
  }
  int prec = std::max(0, sig - e - 1);
  std::string plain = fixed_text(exact, prec);
  if (plain[0] == '0' && plain.size() > 1) plain.erase(0, 1);
  return sign + plain;
}

std::string model_single(float x) { return model_text(static_cast<double>(x), SINGLE, false); }
std::string model_double(double x) { return model_text(x, DOUBLE, true); }

// Long double to double by hand: 64-bit significand rounded to the bits a
// double keeps at that magnitude, exact ties to even.
double model_round_to_double(long double x) {
  int power = 0;
  long double m = std::frexp(std::fabs(x), &power);  // m in [0.5, 1): value = m x 2^power
  auto significand = static_cast<uint64_t>(std::ldexp(m, 64));
  int dropped = 11;
  if (power - 1 < -1022) dropped += -1022 - (power - 1);  // subnormal: fewer bits kept
  uint64_t kept = 0;
  if (dropped < 64) {
    kept = significand >> dropped;
    uint64_t rest = significand & ((uint64_t{1} << dropped) - 1);
    uint64_t half = uint64_t{1} << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  } else if (dropped == 64 && significand > (uint64_t{1} << 63)) {
    kept = 1;
  }
  double r = std::ldexp(static_cast<double>(kept), power - 64 + dropped);
  return std::signbit(x) ? -r : r;
}

// Integers: the sign position, then the decimal digits of the magnitude.
std::string model_integer(bool negative, uint64_t magnitude) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return (negative ? "-" : " ") + digits;
}

// ---- the checks ---------------------------------------------------------------------

class NumberFormatModelTest : public ::testing::Test {
 protected:
  void SetUp() override { value_test::reset_values(); }

  // One call: the text, and the string rules (a temporary of the reserved
  // length, nothing else left behind after cleanup).
  std::string formatted(ManagedString* (*format)(double), double x, uint32_t reserved) {
    uint32_t top = temp_top();
    size_t used = values_state.strings.heap_used;
    ManagedString* s = format(x);
    std::string text = text_of(s);
    EXPECT_EQ(s->is_temporary, 1);
    EXPECT_EQ(temp_top(), top + 1);
    EXPECT_EQ(values_state.strings.heap_used, used + reserved + STRING_SLACK) << text;
    EXPECT_LE(text.size(), reserved) << text;
    cleanup_temporaries(top, 0);
    EXPECT_EQ(values_state.strings.heap_used, used);
    return text;
  }
  std::string single_text(float x) {
    return formatted([](double v) { return string_from_single(static_cast<float>(v)); }, x, 16);
  }
  std::string double_text(double x) {
    return formatted([](double v) { return string_from_double(v); }, x, 32);
  }
};

// A fresh seed, or VALUES_MODEL_SEED to replay one; printed either way.
uint64_t logged_seed(const char* what) {
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv("VALUES_MODEL_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("%s seed %llu\n", what, static_cast<unsigned long long>(seed));
  return seed;
}

TEST_F(NumberFormatModelTest, ModelAgreesWithHandDerivedTexts) {
  // The model itself, on texts worked out by hand from the notation rules.
  EXPECT_EQ(model_single(2000.0f), " 2000");
  EXPECT_EQ(model_single(-0.5f), "-.5");
  EXPECT_EQ(model_single(0.00000001f), " 1E-08");
  EXPECT_EQ(model_single(0.00000015f), " 1.5E-07");
  EXPECT_EQ(model_single(10000000.0f), " 1E+07");
  EXPECT_EQ(model_single(12345678.0f), " 1.234568E+07");
  EXPECT_EQ(model_single(12345685.0f), " 1.234568E+07");  // exact tie, to even
  EXPECT_EQ(model_single(3.4e38f), " 3.4E+38");
  EXPECT_EQ(model_single(FLT_TRUE_MIN), " 1.401298E-45");
  EXPECT_EQ(model_single(1234567.5f), " 1234568");  // exact ties in plain notation, to even
  EXPECT_EQ(model_single(1234568.5f), " 1234568");
  EXPECT_EQ(model_double(0.3 + 0.6), " .9");
  EXPECT_EQ(model_double(4.35 * 100.0), " 435");
  EXPECT_EQ(model_double(1e-16), " .0000000000000001");
  EXPECT_EQ(model_double(1e-300), " 1D-300");
  EXPECT_EQ(model_double(DBL_MAX), " 1.797693134862316D+308");
  EXPECT_EQ(model_double(9.999999999999999e20), " 1D+21");
  EXPECT_EQ(model_double(std::nextafter(1.0, 0.0)), " 1");
  EXPECT_EQ(model_double(-DBL_TRUE_MIN), "-4.940656458412465D-324");
  EXPECT_EQ(model_double(1234567890123456.5), " 1234567890123456");
  EXPECT_EQ(model_double(-2.5e-5), "-.000025");
}

// Each power of ten from 10^first to 10^last with the 40 values of its type
// below it and (negated) above it, and its products with `factors`.
template <typename T>
void add_around_powers_of_ten(std::vector<T>& values, int first, int last,
                              std::initializer_list<T> factors) {
  for (int p = first; p <= last; ++p) {
    const std::string text = "1e" + std::to_string(p);
    const T ten = static_cast<T>(sizeof(T) == sizeof(float) ? std::strtof(text.c_str(), nullptr)
                                                            : std::strtod(text.c_str(), nullptr));
    T below = ten;
    T above = ten;
    for (int step = 0; step < 40; ++step) {
      values.push_back(below);
      values.push_back(-above);
      below = std::nextafter(below, T{0});
      above = std::nextafter(above, static_cast<T>(INFINITY));
    }
    for (const T factor : factors) values.push_back(ten * factor);
  }
}

TEST_F(NumberFormatModelTest, SingleBoundaries) {
  std::vector<float> values = {0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN,
                               -FLT_TRUE_MIN, std::nextafter(FLT_MIN, 0.0f), 9999999.0f, 9999999.5f,
                               99999.995f, 0.99999994f, 9.9999995e-8f, 12345685.0f, 12345675.0f,
                               0.00048828125f, 1234567.5f, 1234568.5f, 1.0f / 3.0f, 2.0f / 3.0f};
  // Around every power of ten: the switches between notations and the
  // carries of the seven-digit rounding.
  add_around_powers_of_ten(values, -46, 38, {1.5f, 9.999999f, 9.9999995f});
  for (float v : values) {
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(single_text(v), model_single(v)) << "single " << std::hexfloat << v;
    ASSERT_FALSE(HasFailure()) << std::hexfloat << v;
  }
}

TEST_F(NumberFormatModelTest, DoubleBoundaries) {
  std::vector<double> values = {0.0, -0.0, DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN,
                                -DBL_TRUE_MIN, std::nextafter(DBL_MIN, 0.0), 0.1 + 0.2, 0.3 + 0.6,
                                4.35 * 100.0, 1.0 / 3.0, 2.0 / 3.0, 9007199254740993.0, 0.5, 0.25,
                                1.125, 2.5e-16, 9.999999999999999e20, 1e23, 5e-324, 1234567890123456.5,
                                1234567890123457.5, 0x1p53 + 2.0, 0x1.fffffffffffffp1023};
  add_around_powers_of_ten(values, -324, 308, {1.5, 9.999999999999999, 9.99999999999999});
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(double_text(v), model_double(v)) << "double " << std::hexfloat << v;
    ASSERT_FALSE(HasFailure()) << std::hexfloat << v;
  }
}

TEST_F(NumberFormatModelTest, RandomSingles) {
  uint64_t seed = logged_seed("singles");
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 200000; ++i) {
    auto bits = static_cast<uint32_t>(rng());
    if (i % 2 == 1) bits = (bits & 0x807fffffu) | (static_cast<uint32_t>(100 + rng() % 70) << 23);  // plain range
    float v = 0;
    std::memcpy(&v, &bits, sizeof(v));
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(single_text(v), model_single(v)) << "seed " << seed << " bits " << std::hex << bits;
    ASSERT_FALSE(HasFailure()) << "seed " << seed << " " << std::hexfloat << v;
  }
}

TEST_F(NumberFormatModelTest, RandomDoubles) {
  uint64_t seed = logged_seed("doubles");
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    if (i % 3 == 1) {  // plain range
      bits = (bits & 0x800fffffffffffffu) | (static_cast<uint64_t>(1023 - 60 + rng() % 115) << 52);
    }
    double v = 0;
    std::memcpy(&v, &bits, sizeof(v));
    if (i % 3 == 2) {  // sums of short decimals: sixteenth digits of 9 and 0
      double a = static_cast<double>(rng() % 100000) / std::pow(10.0, static_cast<double>(rng() % 8));
      double b = static_cast<double>(rng() % 100000) / std::pow(10.0, static_cast<double>(rng() % 8));
      v = (rng() % 2 == 0) ? a + b : a - b;
    }
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(double_text(v), model_double(v)) << "seed " << seed << " bits " << std::hexfloat << v;
    ASSERT_FALSE(HasFailure()) << "seed " << seed << " " << std::hexfloat << v;
  }
}

TEST_F(NumberFormatModelTest, RandomExtendedsAreShownAsTheirNearestDouble) {
  uint64_t seed = logged_seed("extendeds");
  std::mt19937_64 rng(seed);
  std::vector<long double> values = {1.0L / 3.0L, 0.1L, 1e16L, -2.5e-300L, 0x1.00000000000008p0L,
                                     0x1.00000000000018p0L, 0x1.fffffffffffff8p0L, 0x1p-1074L, 0x1.8p-1075L};
  for (int i = 0; i < 20000; ++i) {
    uint64_t significand = rng() | (uint64_t{1} << 63);
    int power = static_cast<int>(rng() % 2113) - 1090;  // the double range and its subnormals
    long double v = std::ldexp(static_cast<long double>(significand), power - 63);
    values.push_back(rng() % 2 == 0 ? v : -v);
  }
  for (long double v : values) {
    double d = model_round_to_double(v);
    ASSERT_EQ(text_of(string_from_extended(v)), model_double(d)) << "seed " << seed << " " << std::hexfloat << v;
    cleanup_temporaries(1, 0);
  }
}

TEST_F(NumberFormatModelTest, RandomIntegers) {
  uint64_t seed = logged_seed("integers");
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> patterns = {0, 1, ~uint64_t{0}, uint64_t{1} << 63, (uint64_t{1} << 63) - 1, 0x7f, 0x80,
                                    0xff, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff};
  for (int i = 0; i < 20000; ++i) patterns.push_back(rng() >> (rng() % 64));
  auto check = [](ManagedString* s, const std::string& expected, uint32_t reserved) {
    EXPECT_EQ(text_of(s), expected);
    EXPECT_LE(static_cast<uint32_t>(s->length), reserved);
    EXPECT_EQ(s->is_temporary, 1);
  };
  for (uint64_t b : patterns) {
    auto i64 = static_cast<int64_t>(b);
    auto i32 = static_cast<int32_t>(b);
    auto i16 = static_cast<int16_t>(b);
    auto i8 = static_cast<int8_t>(b);
    auto magnitude = [](int64_t v) { return v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v); };
    check(string_from_int64(i64), model_integer(i64 < 0, magnitude(i64)), 20);
    check(string_from_int32(i32), model_integer(i32 < 0, magnitude(i32)), 11);
    check(string_from_int16(i16), model_integer(i16 < 0, magnitude(i16)), 6);
    check(string_from_int8(i8), model_integer(i8 < 0, magnitude(i8)), 4);
    check(string_from_uint64(b), model_integer(false, b), 21);
    check(string_from_uint32(static_cast<uint32_t>(b)), model_integer(false, static_cast<uint32_t>(b)), 11);
    check(string_from_uint16(static_cast<uint16_t>(b)), model_integer(false, static_cast<uint16_t>(b)), 6);
    check(string_from_uint8(static_cast<uint8_t>(b)), model_integer(false, static_cast<uint8_t>(b)), 4);
    cleanup_temporaries(1, 0);
    ASSERT_EQ(values_state.strings.heap_used, 0u);
    if (HasFailure()) FAIL() << "seed " << seed << " pattern " << std::hex << b;
  }
}

TEST_F(NumberFormatModelTest, RepeatedCallsKeepNoMemory) {
  // Results freed by cleanup leave the string heap where it was, and no
  // memory of the system allocator is kept from call to call.
  auto calls = [] {
    for (int i = 0; i < 50000; ++i) {
      string_from_double(std::ldexp(1.0 / (i + 1), i % 2100 - 1070));
      string_from_single(std::ldexp(1.0f / static_cast<float>(i + 1), i % 280 - 150));
      string_from_extended(1.0L / (i + 1));
      string_from_int64(-i);
      string_from_uint64(static_cast<uint64_t>(i));
      cleanup_temporaries(1, 0);
    }
  };
  calls();  // the same texts once first, so that the C library's own buffers exist
  size_t used = values_state.strings.heap_used;
  size_t allocated = mallinfo2().uordblks;
  calls();
  EXPECT_EQ(values_state.strings.heap_used, used);
  EXPECT_EQ(mallinfo2().uordblks, allocated);
}

}  // namespace
