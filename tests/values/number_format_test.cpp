// Number texts: sign position, significant digits, plain versus exponent
// notation, the fifteen-digit fallback of doubles, and the integer family.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/values/string_storage.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

// Runs tables of numbers through the string_from_* formatters and compares the text, whose first
// column is a minus sign or a blank. The formatters return a ManagedString flagged as temporary,
// so the loops also watch the temporaries: temp_top gives a mark, and cleanup_temporaries goes
// back to a mark afterwards. Text and flag have to be read before that cleanup.
class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { value_test::reset_values(); }
};

// Plain form lasts while seven places are enough: 0.0000001 needs seven decimals and stays plain,
// 0.00000015 would need eight and becomes 1.5E-07, and 10000000 has eight whole digits and becomes
// 1E+07.
TEST_F(NumberFormatTest, SingleTexts) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {2000.0f, " 2000"},
      {1.0f, " 1"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {-2.5f, "-2.5"},
      {0.1f, " .1"},
      {0.001f, " .001"},
      {0.00001f, " .00001"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.00000015f, " 1.5E-07"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {123456.7f, " 123456.7"},
      {1.0f / 3.0f, " .3333333"},
      {3.4e38f, " 3.4E+38"},
      // Further negatives, carries into a new power of ten, exponents.
      {-12345678.0f, "-1.234568E+07"},
      {-0.00000015f, "-1.5E-07"},
      {-1999.0f, "-1999"},
      {0.01f, " .01"},              // 0.0099999998 rounds to 1.000000E-02
      {1e-4f, " .0001"},            // 9.9999997E-05 carries to 1.000000E-04
      {1e11f, " 1E+11"},            // 99999997952 carries to 1.000000E+11
      {std::nextafter(-0.1f, 0.0f), "-9.999999E-02"},  // seven digits below .1 need the exponent
      {1.0e-10f, " 1E-10"},
      {1.5e-20f, " 1.5E-20"},
      {1.401298e-45f, " 1.401298E-45"},  // smallest subnormal
      {FLT_MAX, " 3.402823E+38"},
      {1.0e6f, " 1000000"},
      {65536.5f, " 65536.5"},
  };
  for (const auto& c : cases) {
    uint32_t top = temp_top();
    ManagedString* s = string_from_single(c.value);
    EXPECT_EQ(text_of(s), c.text) << "value " << c.value;
    EXPECT_EQ(s->is_temporary, 1);
    // One call leaves exactly one temporary behind, so a helper string left over from formatting
    // would show here.
    EXPECT_EQ(temp_top(), top + 1);
    cleanup_temporaries(top, 0);
  }
}

// Sixteen places are the limit for plain text: 1e-16 fits, 1e-17 turns into 1D-17. Fifteen digits
// win where the sixteenth only shows binary rounding: 0.3 + 0.6 is 0.8999999999999999 and prints
// as .9, while 1/3 keeps its sixteen threes. Exponents have at least two digits and grow to three,
// as in 9.99D+99 and 1D+100.
TEST_F(NumberFormatTest, DoubleTexts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2000.0, " 2000"},
      {0.5, " .5"},
      {0.1, " .1"},
      {0.7, " .7"},
      {0.3 + 0.6, " .9"},
      {4.35 * 100.0, " 435"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {123.456, " 123.456"},
      {-1234.5, "-1234.5"},
      {1e15, " 1000000000000000"},
      {1e16, " 1D+16"},
      {1e-16, " .0000000000000001"},
      {1e-17, " 1D-17"},
      {1.5e-17, " 1.5D-17"},
      {1e-300, " 1D-300"},
      {DBL_MAX, " 1.797693134862316D+308"},
      {std::nextafter(1.0, 0.0), " 1"},
      {9.999999999999999e20, " 1D+21"},
      // Further negatives, exponent widths, zeros.
      {0.0, " 0"},
      {-0.0, " 0"},
      {-0.5, "-.5"},
      {-1e-300, "-1D-300"},
      {1e100, " 1D+100"},
      {9.99e99, " 9.99D+99"},
      {-2.5e-5, "-.000025"},
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {4.9406564584124654e-324, " 4.940656458412465D-324"},
      {-0.8999999999999999, "-.9"},
  };
  for (const auto& c : cases) {
    uint32_t top = temp_top();
    ManagedString* s = string_from_double(c.value);
    EXPECT_EQ(text_of(s), c.text) << "value " << c.value;
    EXPECT_EQ(s->is_temporary, 1);
    cleanup_temporaries(top, 0);
  }
}

// The text stops at sixteen digits and uses the exponent letter D, just as for a double argument.
TEST_F(NumberFormatTest, ExtendedIsFormattedAsItsDouble) {
  EXPECT_EQ(text_of(string_from_extended(1.0L / 3.0L)), " .3333333333333333");
  EXPECT_EQ(text_of(string_from_extended(1e16L)), " 1D+16");
}

TEST_F(NumberFormatTest, NonFiniteValuesGiveShortTextsWithoutOverrun) {
  // No prescribed text; the steps must stay within their buffers and give
  // the sign position followed by letters only.
  for (double v : {INFINITY, -INFINITY, NAN}) {
    for (std::string t : {text_of(string_from_double(v)), text_of(string_from_single(static_cast<float>(v)))}) {
      // The length is asserted before the characters are examined; 2 to 8 means the sign position
      // plus one to seven letters.
      ASSERT_GE(t.size(), 2u) << v;
      ASSERT_LE(t.size(), 8u) << v;
      EXPECT_TRUE(t[0] == ' ' || t[0] == '-') << t;
      for (size_t i = 1; i < t.size(); ++i) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(t[i]))) << t;
    }
  }
}

// The lower ends matter most: the magnitude of INT64_MIN, 9223372036854775808, does not fit in an
// int64_t, so plain negation before taking digits would overflow.
TEST_F(NumberFormatTest, IntegerFamily) {
  const struct {
    // Captureless lambdas convert to plain function pointers, so one table can hold calls with
    // different argument types.
    ManagedString* (*format)();
    const char* text;
  } cases[] = {
      {[] { return string_from_int64(INT64_MIN); }, "-9223372036854775808"},
      {[] { return string_from_int64(INT64_MAX); }, " 9223372036854775807"},
      {[] { return string_from_int64(0); }, " 0"},
      {[] { return string_from_int32(INT32_MIN); }, "-2147483648"},
      {[] { return string_from_int32(INT32_MAX); }, " 2147483647"},
      {[] { return string_from_int32(-7); }, "-7"},
      {[] { return string_from_int16(INT16_MIN); }, "-32768"},
      {[] { return string_from_int16(32767); }, " 32767"},
      {[] { return string_from_int8(INT8_MIN); }, "-128"},
      {[] { return string_from_int8(127); }, " 127"},
      {[] { return string_from_uint64(UINT64_MAX); }, " 18446744073709551615"},
      {[] { return string_from_uint64(0); }, " 0"},
      {[] { return string_from_uint32(UINT32_MAX); }, " 4294967295"},
      {[] { return string_from_uint16(65535); }, " 65535"},
      {[] { return string_from_uint8(255); }, " 255"},
      {[] { return string_from_uint8(0); }, " 0"},
  };
  for (const auto& c : cases) {
    ManagedString* s = c.format();
    EXPECT_EQ(text_of(s), c.text);
    EXPECT_EQ(s->is_temporary, 1);
  }
  // The loop frees nothing, so the temporaries pile up until this one call drops back to mark 1.
  cleanup_temporaries(1, 0);
  EXPECT_EQ(temp_top(), 1u);
}

}  // namespace
