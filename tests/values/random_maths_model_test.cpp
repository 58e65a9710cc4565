// The generator and the conversions against models of their own over random
// inputs (the seed is logged), and the checked maths operations at the
// edges of their argument ranges with values derived by hand or to high
// precision elsewhere.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "tests/values/value_test_helpers.h"

namespace {

uint32_t seed_for(const char* what) {
  const uint32_t seed = std::random_device{}();
  std::printf("%s: seed %u\n", what, seed);
  return seed;
}

uint32_t error_number() { return core_state.error_pending.load(); }

// The generator as a 24-bit linear congruential sequence, with the argument
// classified from its bit pattern rather than by float comparisons.
struct GeneratorModel {
  uint64_t state = 0x50000;
  uint64_t base = 0x50000;

  void advance() { state = (state * 16598013 + 12820163) % (1u << 24); }

  // The draw's value times 2^24.
  uint64_t draw(uint32_t n_bits, bool n_given) {
    if (!n_given) n_bits = 0x3F800000;  // 1.0
    const uint32_t magnitude = n_bits & 0x7FFFFFFF;
    const bool is_nan = magnitude > 0x7F800000;
    if (magnitude == 0) return state;  // either zero: no advance
    if (!is_nan && (n_bits >> 31) != 0) state = (n_bits % (1u << 24)) + (n_bits >> 24);
    advance();
    return state;
  }

  void seed(double s, int form) {
    const uint64_t high = std::bit_cast<uint64_t>(s) >> 32;
    const uint64_t folded = (high ^ (high >> 16)) % 65536;
    const uint64_t low = form == 3 ? base % 256 : state % 256;
    state = folded * 256 + low;
  }
};

// Argument patterns of every class: zeros, negatives (normal, tiny,
// infinite), positives, and not-a-number values of either sign.
uint32_t random_argument_bits(std::mt19937& rng) {
  const uint32_t any = static_cast<uint32_t>(rng());
  switch (rng() % 8) {
    case 0: return (any & 1) ? 0x80000000u : 0u;            // +0 or -0
    case 1: return 0x80000000u | (any & 0x007FFFFF);         // negative subnormal (or -0)
    case 2: return 0xFF800000u;                               // -inf
    case 3: return 0x7F800001u | (any & 0x807FFFFF);          // NaN, either sign
    case 4: return any & 0x7FFFFFFF;                          // positive or +NaN/+inf
    default: return 0x80000000u | (any & 0x7F7FFFFF);         // negative finite
  }
}

TEST(GeneratorModel, DrawsAndReseedsFollowTheRecurrence) {
  const uint32_t seed = seed_for("generator model");
  std::mt19937 rng(seed);
  value_test::reset_values();
  GeneratorModel model;
  for (int step = 0; step < 200000; ++step) {
    const uint32_t kind = rng() % 16;
    if (kind == 0) {
      const double s = std::bit_cast<double>((uint64_t{rng()} << 32) | rng());
      const int form = (rng() & 1) ? 3 : 1;
      model.base = rng() & 0xFFFFFF;
      values_state.random.random_base = static_cast<uint32_t>(model.base);
      randomize_seed(s, form);
      model.seed(s, form);
      ASSERT_EQ(values_state.random.random_state, model.state) << "step " << step << " seed form " << form;
      continue;
    }
    if (kind == 1) {  // a pending error consumes nothing
      raise_error(5);
      EXPECT_EQ(random_single(-1.0f, 1), 0.0f) << "step " << step;
      randomize_seed(1.0, 1);
      ASSERT_EQ(values_state.random.random_state, model.state) << "step " << step;
      reset_core_state();
      continue;
    }
    const bool given = kind >= 6;
    const uint32_t bits = given ? random_argument_bits(rng) : static_cast<uint32_t>(rng());
    const float got = random_single(std::bit_cast<float>(bits), given ? 1 : 0);
    const uint64_t want = model.draw(bits, given);
    ASSERT_EQ(got, static_cast<float>(want) / 16777216.0f)
        << "step " << step << " argument bits " << std::hex << bits << " given " << given;
    ASSERT_LT(got, 1.0f);
  }
}

// ---- conversions ----------------------------------------------------------------

TEST(ConversionModel, TiesGoToEvenAndTheUpperRangeKeepsItsPattern) {
  const long double two_62 = 4611686018427387904.0L;
  const long double two_63 = 2.0L * two_62;
  const struct {
    long double x;
    uint64_t bits;
  } cases[] = {
      {two_63 - 0.5L, 0x8000000000000000ULL},     // the one value between 2^63 - 1 and 2^63
      {-(two_63 - 0.5L), 0x8000000000000000ULL},  // tie to the even -2^63
      {two_62 + 0.5L, 0x4000000000000000ULL},
      {two_62 + 1.5L, 0x4000000000000002ULL},
      {two_63 + 2.0L, 0x8000000000000002ULL},
      {two_63 * 2.0L, 0x8000000000000000ULL},  // 2^64 and above: no pattern left
      {INFINITY, 0x8000000000000000ULL},
      {-INFINITY, 0x8000000000000000ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint64_t>(round_to_integer(c.x)), c.bits) << static_cast<double>(c.x);
  }

  const uint32_t seed = seed_for("conversion model");
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 100000; ++i) {
    // 2^63 up to below 2^64: exact in extended, back as its unsigned pattern.
    const uint64_t u = rng() | (uint64_t{1} << 63);
    ASSERT_EQ(static_cast<uint64_t>(round_to_integer(static_cast<long double>(u))), u) << u;

    // Ties and quarters below 2^61, where quarters are exact.
    const int64_t k = static_cast<int64_t>(rng() >> 3) * ((rng() & 1) ? 1 : -1);
    const long double kx = static_cast<long double>(k);
    const int64_t even = (k % 2 == 0) ? k : k + 1;
    ASSERT_EQ(round_to_integer(kx + 0.5L), even) << k;
    ASSERT_EQ(round_extended_to_int64(kx + 0.5L), even) << k;
    ASSERT_EQ(round_to_integer(kx + 0.25L), k) << k;
    ASSERT_EQ(round_to_integer(kx + 0.75L), k + 1) << k;

    // 32-bit siblings: ties to even, out of range gives the invalid pattern.
    const int64_t m = static_cast<int64_t>(rng() % (uint64_t{1} << 33)) - (int64_t{1} << 32);
    const int64_t m_even = (m % 2 == 0) ? m : m + 1;
    const int32_t want = (m_even < INT32_MIN || m_even > INT32_MAX) ? INT32_MIN : static_cast<int32_t>(m_even);
    ASSERT_EQ(round_double_to_int32(static_cast<double>(m) + 0.5), want) << m;
    // Below 2^23 a single holds the halves exactly.
    const int32_t s = static_cast<int32_t>(rng() % (1u << 23)) - (1 << 22);
    const int32_t s_even = (s % 2 == 0) ? s : s + 1;
    ASSERT_EQ(round_single_to_int32(static_cast<float>(s) + 0.5f), s_even) << s;
  }
}

// ---- maths at the edges -------------------------------------------------------------

TEST(MathsEdges, ErrorsOnlyWhereTheArgumentChecksSaySo) {
  const struct {
    const char* name;
    long double (*op)();
    uint32_t error;
    long double result;  // NaN: the result must be NaN
  } cases[] = {
      // Zero to a negative power is not checked: infinities without a report.
      {"pow 0 -1", [] { return raise_power(0.0L, -1.0L); }, 0, INFINITY},
      {"pow -0 -1", [] { return raise_power(-0.0L, -1.0L); }, 0, -INFINITY},
      {"pow -0 -0.5", [] { return raise_power(-0.0L, -0.5L); }, 0, INFINITY},
      // Any negative base with a fractional exponent is refused.
      {"pow -inf 0.5", [] { return raise_power(-INFINITY, 0.5L); }, 5, 0.0L},
      {"pow -subnormal 0.5", [] { return raise_power(-0x1p-16445L, 0.5L); }, 5, 0.0L},
      {"pow -2 -inf", [] { return raise_power(-2.0L, -INFINITY); }, 0, 0.0L},
      // Whole exponents beyond 2^63 are still whole.
      {"pow -1 2^63+1", [] { return raise_power(-1.0L, 9223372036854775809.0L); }, 0, -1.0L},
      {"pow -2 1e30", [] { return raise_power(-2.0L, 1e30L); }, 0, INFINITY},
      // A not-a-number base is not below zero.
      {"pow NaN 0.5", [] { return raise_power(NAN, 0.5L); }, 0, NAN},
      {"pow -NaN 0.5", [] { return raise_power(-NAN, 0.5L); }, 0, NAN},
      {"exp +inf", [] { return exponential_single(INFINITY); }, 6, 0.0L},
      {"exp -1000", [] { return exponential_single(-1000.0); }, 0, 0.0L},
      {"expx above limit", [] { return exponential_extended(std::nextafter(709.782712893L, 1000.0L)); }, 6, 0.0L},
      {"expx -inf", [] { return exponential_extended(-INFINITY); }, 0, 0.0L},
      {"log +inf", [] { return natural_log(INFINITY); }, 0, INFINITY},
      {"log -NaN", [] { return natural_log(-NAN); }, 0, NAN},
      {"log -inf", [] { return natural_log(-INFINITY); }, 5, 0.0L},
  };
  for (const auto& c : cases) {
    reset_core_state();
    const long double r = c.op();
    EXPECT_EQ(error_number(), c.error) << c.name;
    if (std::isnan(c.result)) {
      EXPECT_TRUE(std::isnan(r)) << c.name;
    } else {
      EXPECT_EQ(r, c.result) << c.name;
      EXPECT_EQ(std::signbit(r), std::signbit(c.result)) << c.name;
    }
  }
}

TEST(MathsEdges, ResultPrecisionOfEachOperation) {
  reset_core_state();
  const long double e = 2.71828182845904523536028747135266250L;
  const long double ln2 = 0.693147180559945309417232121458176568L;
  // Single and logarithm results are double values; the extended exponential is not.
  const long double e_single = exponential_single(1.0);
  EXPECT_EQ(static_cast<long double>(static_cast<double>(e_single)), e_single);
  EXPECT_LE(std::fabs(e_single - e), 0x1p-51L);  // one double step at e
  const long double log_2 = natural_log(2.0);
  EXPECT_EQ(static_cast<long double>(static_cast<double>(log_2)), log_2);
  EXPECT_LE(std::fabs(log_2 - ln2), 0x1p-53L);
  const long double e_extended = exponential_extended(1.0L);
  EXPECT_NE(static_cast<long double>(static_cast<double>(e_extended)), e_extended);
  EXPECT_LE(std::fabs(e_extended - e), 0x1p-61L);  // two extended steps at e
  EXPECT_EQ(error_number(), 0u);
}

TEST(MathsEdges, HugeSingleArgumentsAreReducedExactly) {
  // Correctly rounded to single from 300-bit values of sin, cos and tan;
  // every one lies far from a rounding boundary of the single.
  const struct {
    float x;
    float sin, cos, tan;
  } cases[] = {
      {3e9f, 0.9870048761367798f, -0.16069024801254272f, -6.142282485961914f},
      {1e7f, 0.4205477833747864f, -0.9072703719139099f, -0.46353083848953247f},
      {1e30f, -0.791163444519043f, -0.6116048097610474f, 1.2935861349105835f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sine_single(c.x), c.sin) << c.x;
    EXPECT_EQ(cosine_single(c.x), c.cos) << c.x;
    EXPECT_EQ(tangent_single(c.x), c.tan) << c.x;
  }
}

}  // namespace
