// The generator (sequence, reseeding forms, the benchmark's first hexagon),
// the integer conversions and the checked maths operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/values/value_test_helpers.h"

namespace {

// Checks the random generator, the seed parser, the rounding helpers and the checked maths
// operations against fixed expected numbers. The generator tests work on the shared
// random_generator and on the pending error in core_state, so they depend on the reset in SetUp.
// Draws are compared exactly: a 24-bit state divided by TWO_24 loses nothing in a single, so a
// result maps back to one state. The checked maths tests clear the error first, call the
// operation, then read the code through error_number.
constexpr float TWO_24 = 16777216.0f;

uint32_t error_number() { return core_state.error_pending.load(); }

class RandomTest : public ::testing::Test {
 protected:
  // The tests rely on this to restore state 0x50000 and to clear the error that
  // PendingErrorStopsTheGenerator leaves behind.
  void SetUp() override { value_test::reset_values(); }
};

TEST_F(RandomTest, SequenceFromTheInitialState) {
  const uint32_t states[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4, 0x4D4C77};
  for (uint32_t state : states) {
    EXPECT_EQ(random_single(0.0f, 0), static_cast<float>(state) / TWO_24);
    EXPECT_EQ(values_state.random.random_state, state);
  }
  reset_values_state();
  EXPECT_EQ(random_single(2.5f, 1), 11837123.0f / TWO_24);  // any positive n advances
  EXPECT_FLOAT_EQ(11837123.0f / TWO_24, 0.7055475115776062f);
}

TEST_F(RandomTest, ZeroRepeatsTheLastValueWithoutAdvancing) {
  EXPECT_EQ(random_single(0.0f, 1), 0.01953125f);
  EXPECT_EQ(random_single(-0.0f, 1), 0.01953125f);
  EXPECT_EQ(values_state.random.random_state, 0x50000u);
  EXPECT_EQ(random_single(0.0f, 0), 11837123.0f / TWO_24);
  EXPECT_EQ(random_single(0.0f, 1), 11837123.0f / TWO_24);
  EXPECT_EQ(random_single(0.0f, 0), 8949370.0f / TWO_24);
}

TEST_F(RandomTest, NegativeArgumentReseedsFromItsBits) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(random_single(-1.0f, 1), 3758214.0f / TWO_24);
    EXPECT_EQ(values_state.random.random_state, 0x395886u);
  }
  // A seed sum above 24 bits (0xFFFFFF + 0xBF) is masked by the advance, so
  // it continues like state 0xBE.
  const uint32_t bits = 0xBFFFFFFF;
  float n = 0.0f;
  std::memcpy(&n, &bits, sizeof(n));
  values_state.random.random_state = 0xBE;
  float from_masked = random_single(0.0f, 0);
  EXPECT_EQ(random_single(n, 1), from_masked);
}

// NaN is neither equal to nor below zero, so it counts as a plain draw and yields the first value
// after 0x50000.
TEST_F(RandomTest, NotANumberAdvances) {
  EXPECT_EQ(random_single(NAN, 1), 11837123.0f / TWO_24);
}

TEST_F(RandomTest, PendingErrorStopsTheGenerator) {
  raise_error(5);
  EXPECT_EQ(random_single(0.0f, 0), 0.0f);
  randomize_seed(1.0, 1);
  EXPECT_EQ(values_state.random.random_state, 0x50000u);
}

TEST_F(RandomTest, FullPeriodOfMultiplesOfTwoToTheMinus24BelowOne) {
  // Multiplier - 1 divisible by 4 and an odd increment: every state once.
  std::vector<bool> seen(1u << 24, false);
  uint32_t bad_values = 0, repeats = 0;
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    float v = random_single(0.0f, 0);
    float scaled = v * TWO_24;
    if (!(v >= 0.0f && v < 1.0f) || scaled != std::floor(scaled)) {
      ++bad_values;
      continue;
    }
    uint32_t state = static_cast<uint32_t>(scaled);
    repeats += seen[state] ? 1 : 0;
    seen[state] = true;
  }
  EXPECT_EQ(bad_values, 0u);
  EXPECT_EQ(repeats, 0u);
  EXPECT_EQ(values_state.random.random_state, 0x50000u);
}

TEST_F(RandomTest, FirstAcceptedHexagonAndColour) {
  // Whole part of a draw times k: product in extended, rounded to single, floored.
  auto draw = [](float k) {
    float r = random_single(0.0f, 0);
    // Rounding to single comes before the floor and can change the result: a product just below a
    // whole number may round up to it.
    return floor_single(static_cast<float>(static_cast<long double>(r) * k));
  };
  float x[6] = {}, y[6] = {};
  int sets = 0;
  bool rejected = true;
  while (rejected) {
    ++sets;
    // Six x values are drawn before the six y values, twelve draws a set even if the first is
    // already out of bounds. Another order would give other hexagons.
    for (float& v : x) v = draw(700.0f);
    for (float& v : y) v = draw(500.0f);
    rejected = false;
    // The bounds themselves are accepted: x up to 640, y from 70 to 480.
    for (int i = 0; i < 6; ++i) rejected = rejected || x[i] > 640.0f || y[i] > 480.0f || y[i] < 70.0f;
  }
  EXPECT_EQ(sets, 18);
  const float want_x[6] = {296, 380, 570, 378, 299, 356};
  const float want_y[6] = {113, 309, 244, 340, 443, 185};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(x[i], want_x[i]) << i;
    EXPECT_EQ(y[i], want_y[i]) << i;
  }
  std::vector<float> colours;
  float c = 0.0f;
  // Continues the same sequence, so one draw more or less above would change the colours. 30 and
  // 29 are refused and 15, the upper bound, is taken.
  do {
    c = draw(100.0f);
    colours.push_back(c);
  } while (c > 15.0f || c == 0.0f);
  EXPECT_EQ(colours, (std::vector<float>{30, 29, 15}));
}

TEST_F(RandomTest, SeedForms) {
  randomize_seed(1.0, 1);
  EXPECT_EQ(values_state.random.random_state, 0x3FF000u);

  // Form 1 keeps the state's low byte, form 3 takes random_base's.
  values_state.random.random_state = 0xABCDEF;
  values_state.random.random_base = 0x50077;
  randomize_seed(1.0, 1);
  EXPECT_EQ(values_state.random.random_state, 0x3FF0EFu);
  randomize_seed(1.0, 3);
  EXPECT_EQ(values_state.random.random_state, 0x3FF077u);

  // Only the high 32 bits of the seed count: h = 0x400921FB -> 0x4009 ^ 0x21FB.
  randomize_seed(3.141592653589793, 3);
  uint32_t from_pi = values_state.random.random_state;
  EXPECT_EQ(from_pi, ((0x21FBu ^ 0x4009u) << 8) | 0x77u);
  uint64_t bits = 0;
  double pi = 3.141592653589793;
  std::memcpy(&bits, &pi, sizeof(bits));
  bits ^= 0xFFFFFFFFu;
  double other = 0.0;
  std::memcpy(&other, &bits, sizeof(other));
  randomize_seed(other, 3);
  EXPECT_EQ(values_state.random.random_state, from_pi);
}

// Lives outside the test because the hook lambdas capture nothing and need a place to record
// prompts and fetch lines. next is the index of the line to hand out.
struct PromptLog {
  std::vector<std::string> prompts;
  std::vector<const char*> lines;
  size_t next = 0;
} prompt_log;

TEST_F(RandomTest, PromptingFormReadsATypedNumber) {
  prompt_log = PromptLog{};
  prompt_log.lines = {"abc", "40000", "", " -2 "};
  values_state.hooks.print_prompt = [](ManagedString* p) { prompt_log.prompts.push_back(value_test::text_of(p)); };
  values_state.hooks.read_line = [](char* buffer, uint32_t capacity) {
    if (prompt_log.next == prompt_log.lines.size()) return false;
    std::snprintf(buffer, capacity, "%s", prompt_log.lines[prompt_log.next++]);
    return true;
  };
  values_state.random.random_state = 0x1234AB;
  uint32_t top = temp_top();
  randomize_seed(0.0, 0);  // "abc" and 40000 are refused, the empty line is 0
  EXPECT_EQ(values_state.random.random_state, 0x0000ABu);
  ASSERT_EQ(prompt_log.prompts.size(), 3u);
  for (const auto& p : prompt_log.prompts) EXPECT_EQ(p, "Random-number seed (-32768 to 32767)? ");
  randomize_seed(0.0, 2);
  EXPECT_EQ(values_state.random.random_state, 0xFFFEABu);  // typed -2, no folding
  EXPECT_EQ(temp_top(), top);                              // the prompt strings are freed
  randomize_seed(0.0, 2);                                  // no line: unchanged
  EXPECT_EQ(values_state.random.random_state, 0xFFFEABu);
}

TEST_F(RandomTest, PromptingFormWithoutLineInputChangesNothing) {
  randomize_seed(5.0, 0);
  EXPECT_EQ(values_state.random.random_state, 0x50000u);
}

// Blanks around the number and a trailing CR LF are accepted, and an empty text counts as 0, but a
// sign without digits is refused. The twenty nines exceed 64 bits and must be refused, not wrapped
// into range.
TEST(ParseSeedNumber, AcceptsSixteenBitWholeNumbersOnly) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},          {"-32768", true, -32768}, {"32767", true, 32767},
      {"+12", true, 12},       {"  7\r\n", true, 7},     {"", true, 0},
      {"32768", false, 0},     {"-32769", false, 0},     {"1.5", false, 0},
      {"-", false, 0},         {"12a", false, 0},        {"99999999999999999999", false, 0},
      {"+", false, 0},         {" + ", false, 0},        {"+\r\n", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 12345;
    EXPECT_EQ(parse_seed_number(c.text, &value), c.ok) << c.text;
    // The output is compared on success alone; the 0 in refused rows is just a filler.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// ---- conversions and maths --------------------------------------------------------

TEST(Rounding, NearestWithTiesToEvenAndTheUnsignedRange) {
  const long double two_63 = 9223372036854775808.0L;
  const struct {
    long double x;
    // Kept unsigned so that one column can hold negative results and the patterns from 2^63
    // upwards.
    uint64_t bits;
  } cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-0.5L, 0},
      {-2.5L, static_cast<uint64_t>(-2)},
      {-1.5L, static_cast<uint64_t>(-2)},
      {0.4999999L, 0},
      {two_63 + 1.0L, 0x8000000000000001ULL},
      {two_63 - 1.0L, 0x7FFFFFFFFFFFFFFFULL},
      {two_63, 0x8000000000000000ULL},
      {two_63 * 2.0L - 1.0L, 0xFFFFFFFFFFFFFFFFULL},
      {-two_63, 0x8000000000000000ULL},
      {-two_63 * 2.0L, 0x8000000000000000ULL},  // below range: invalid-integer pattern
      {NAN, 0x8000000000000000ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint64_t>(round_to_integer(c.x)), c.bits) << static_cast<double>(c.x);
  }
  // The siblings have no upper-range step.
  EXPECT_EQ(round_extended_to_int64(two_63 + 1.0L), INT64_MIN);
  EXPECT_EQ(round_extended_to_int64(-2.5L), -2);
  EXPECT_EQ(round_single_to_int32(2.5f), 2);
  EXPECT_EQ(round_single_to_int32(-3.5f), -4);
  EXPECT_EQ(round_single_to_int32(3e9f), INT32_MIN);
  EXPECT_EQ(round_single_to_int32(NAN), INT32_MIN);
  EXPECT_EQ(round_double_to_int32(2147483647.0), INT32_MAX);
  // The tie goes to the even 2147483648, one above INT32_MAX, so the out-of-range pattern comes
  // back. In the next line INT32_MIN is the true rounded value.
  EXPECT_EQ(round_double_to_int32(2147483647.5), INT32_MIN);
  EXPECT_EQ(round_double_to_int32(-2147483648.4), INT32_MIN);
  EXPECT_EQ(round_double_to_int32(0.5), 0);
}

TEST(Floor, WholeNumbersBelow) {
  EXPECT_EQ(floor_single(2.999999f), 2.0f);
  // Truncation toward zero would give 0 here.
  EXPECT_EQ(floor_single(-0.5f), -1.0f);
  EXPECT_EQ(floor_single(7.0f), 7.0f);
  EXPECT_EQ(floor_single(16777215.0f), 16777215.0f);
}

TEST(Trigonometry, SingleResultsAndUnroundedArcTangent) {
  EXPECT_EQ(sine_single(1.0f), static_cast<float>(0.8414709848078965));
  EXPECT_EQ(cosine_single(1.0f), static_cast<float>(0.5403023058681398));
  EXPECT_EQ(tangent_single(1.0f), static_cast<float>(1.5574077246549023));
  // Large arguments are reduced by the library: sin(100000) = 0.0357487979720165...
  EXPECT_EQ(sine_single(100000.0f), static_cast<float>(0.035748797972016508));
  const long double quarter_pi = 0.785398163397448309615660845819875721L;
  long double a = arctangent_single(1.0f);
  // Near pi/4 one extended step is 2^-64, about 5.4e-20, and the bound is about 8.6e-20, so the
  // result may be one step off but not two.
  EXPECT_LE(std::fabs(a - quarter_pi), quarter_pi * 1.1e-19L);  // extended, not double
  EXPECT_NE(a, static_cast<long double>(static_cast<double>(quarter_pi)));
  EXPECT_EQ(arctangent_single(-INFINITY), -2.0L * quarter_pi);
}

class CheckedMathsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_core_state(); }
};

// A refused call reports its error and returns 0. NaN passes through natural_log unreported, but
// both exponentials answer it with 6. raise_power refuses a negative base unless the exponent is
// whole or infinite: -8 to the power 1/3 gives error 5, although -2 is a real cube root.
TEST_F(CheckedMathsTest, ErrorsAndResults) {
  const long double nan = NAN;
  const struct {
    const char* name;
    long double (*op)();
    uint32_t error;
    long double result;     // NaN: the result must be NaN
    long double tolerance;  // relative; 0: exact
  } cases[] = {
      {"log 0", [] { return natural_log(0.0); }, 5, 0.0L, 0},
      {"log -1", [] { return natural_log(-1.0); }, 5, 0.0L, 0},
      {"log -0", [] { return natural_log(-0.0); }, 5, 0.0L, 0},
      {"log 100", [] { return natural_log(100.0); }, 0, static_cast<long double>(4.605170185988092), 0},
      {"log NaN", [] { return natural_log(NAN); }, 0, nan, 0},
      {"exp 88.02969", [] { return exponential_single(88.02969); }, 0, 1.701408548989264e+38L, 3e-16L},
      {"exp 88.0297", [] { return exponential_single(88.0297); }, 6, 0.0L, 0},
      {"exp NaN", [] { return exponential_single(NAN); }, 6, 0.0L, 0},
      {"exp -inf", [] { return exponential_single(-INFINITY); }, 0, 0.0L, 0},
      {"expx 709.782712893", [] { return exponential_extended(709.782712893L); }, 0,
       1.797693134172007418950e+308L, 1e-16L},
      {"expx 709.7828", [] { return exponential_extended(709.7828L); }, 6, 0.0L, 0},
      {"expx NaN", [] { return exponential_extended(NAN); }, 6, 0.0L, 0},
      {"pow -8 1/3", [] { return raise_power(-8.0L, 1.0L / 3.0L); }, 5, 0.0L, 0},
      {"pow -2 NaN", [] { return raise_power(-2.0L, NAN); }, 5, 0.0L, 0},
      {"pow -2 3", [] { return raise_power(-2.0L, 3.0L); }, 0, -8.0L, 0},
      {"pow -2 2.5", [] { return raise_power(-2.0L, 2.5L); }, 5, 0.0L, 0},
      {"pow -2 -3", [] { return raise_power(-2.0L, -3.0L); }, 0, -0.125L, 0},
      {"pow -2 inf", [] { return raise_power(-2.0L, INFINITY); }, 0, INFINITY, 0},
      {"pow -inf 2", [] { return raise_power(-INFINITY, 2.0L); }, 0, INFINITY, 0},
      {"pow 0 2", [] { return raise_power(0.0L, 2.0L); }, 0, 0.0L, 0},
      {"pow -0 0.5", [] { return raise_power(-0.0L, 0.5L); }, 0, 0.0L, 0},
      {"pow 3 2", [] { return raise_power(3.0L, 2.0L); }, 0, 9.0L, 0},
      // Extended precision: far closer than a double could be.
      {"pow 2 0.5", [] { return raise_power(2.0L, 0.5L); }, 0, 1.41421356237309504880168872420969808L, 1.1e-19L},
  };
  for (const auto& c : cases) {
    // Without this, an error from one row would still be pending in the next.
    reset_core_state();
    long double r = c.op();
    EXPECT_EQ(error_number(), c.error) << c.name;
    // NaN equals nothing, itself included, so this case has to be split off before the equality
    // check.
    if (std::isnan(c.result)) {
      EXPECT_TRUE(std::isnan(r)) << c.name;
    } else if (c.tolerance == 0) {
      EXPECT_EQ(r, c.result) << c.name;
    } else {
      // The bound is the signed result times the tolerance, so a row with a tolerance needs a
      // positive result; a negative one could not pass.
      EXPECT_LE(std::fabs(r - c.result), c.result * c.tolerance) << c.name;
    }
  }
}

TEST_F(CheckedMathsTest, SingleExponentLimitIsTheGivenDouble) {
  double limit = 0.0;
  const uint64_t bits = 0x405601E670E2C12BULL;
  std::memcpy(&limit, &bits, sizeof(limit));
  EXPECT_EQ(limit, 88.02969);
  EXPECT_GT(exponential_single(limit), 0.0L);
  EXPECT_EQ(error_number(), 0u);
  // The limit itself is still accepted; one double step above it gives error 6 and the result 0.
  EXPECT_EQ(exponential_single(std::nextafter(limit, 100.0)), 0.0L);
  EXPECT_EQ(error_number(), 6u);
}

}  // namespace
