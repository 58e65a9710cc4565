// Number to text: singles with up to 7 significant digits, doubles with up
// to 16, in plain notation when the magnitude allows and otherwise in
// exponent notation ("E" for singles, "D" for doubles); integers in decimal.
// Every text starts with a sign position: a space, or "-" for negatives.
//
// The exponent form of the value decides the number of significant digits
// and the notation; the plain notation's digits come from formatting the
// value itself with just enough decimals.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/values/number_format.h"
#include "runtime/values/string_storage.h"

FormatScratch format_scratch;

namespace {

// Where the pieces of an exponent-form text lie, and the notation limits.
struct FloatLayout {
  uint32_t reserved;   // bytes reserved for the result
  int digits;          // significant digits shown at most
  int letter;          // position of the exponent letter; sign and digits follow
  int plain_max_exponent;  // exponent notation from this exponent up
  int plain_min_gap;       // ... and when exponent - digits falls below this
  bool two_digit_precision;
};

constexpr FloatLayout SINGLE_LAYOUT{16, 7, 9, 7, -8, false};
constexpr FloatLayout DOUBLE_LAYOUT{32, 16, 18, 16, -17, true};

// Gives an exponent of two digits a third, leading zero.
void widen_exponent(char* text, int length, int first_digit) {
  if (length != first_digit + 2) return;
  text[first_digit + 2] = text[first_digit + 1];
  text[first_digit + 1] = text[first_digit];
  text[first_digit] = '0';
  text[first_digit + 3] = '\0';
}

int digit_at(const char* text, int position) {
  char c = text[position];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Steps shared by singles and doubles once the exponent text is complete.
ManagedString* finish_float(ManagedString* r, double x, const char* text, const FloatLayout& layout) {
  int sig = layout.digits;
  for (int p = layout.digits + 1; p >= 1; --p) {
    if (text[p] == '0') {
      --sig;
    } else if (text[p] != '.') {
      break;
    }
  }
  char* out = reinterpret_cast<char*>(r->data);
  if (sig == 0) {
    out[0] = ' ';
    out[1] = '0';
    r->length = 2;
    return r;
  }

  int letter = layout.letter;
  int e = digit_at(text, letter + 2) * 100 + digit_at(text, letter + 3) * 10 + digit_at(text, letter + 4);
  if (text[letter + 1] == '-') e = -e;

  if (e >= layout.plain_max_exponent || e - sig < layout.plain_min_gap) {
    int n = sig == 1 ? 2 : sig + 2;  // no point before the letter for one digit
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n++] = text[letter];
    out[n++] = text[letter + 1];
    int first = (e < 100 && e > -100) ? letter + 3 : letter + 2;
    for (int p = first; p <= letter + 4; ++p) out[n++] = text[p];
    r->length = n;
    return r;
  }

  int prec = sig - e - 1;
  if (prec < 0) prec = 0;
  char* format = format_scratch.plain_format;
  int f = 0;
  format[f++] = '%';
  format[f++] = ' ';
  format[f++] = '.';
  if (layout.two_digit_precision) format[f++] = static_cast<char>('0' + prec / 10);
  format[f++] = static_cast<char>('0' + prec % 10);
  format[f++] = 'f';
  format[f] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(out, layout.reserved, format, x);
#pragma GCC diagnostic pop
  if (n < 0) n = 0;
  if (n > static_cast<int>(layout.reserved) - 1) n = static_cast<int>(layout.reserved) - 1;
  if (n > 2 && out[1] == '0') {  // below 1 in magnitude: no leading zero
    std::memmove(out + 1, out + 2, static_cast<size_t>(n - 2));
    --n;
  }
  r->length = n;
  return r;
}

template <typename T>
ManagedString* format_integer(uint32_t reserved, const char* format, T value) {
  ManagedString* r = new_string(reserved, 1);
  char text[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(text, sizeof(text), format, value);
#pragma GCC diagnostic pop
  if (n < 0) n = 0;
  if (n > static_cast<int>(reserved)) n = static_cast<int>(reserved);
  std::memcpy(r->data, text, static_cast<size_t>(n));
  r->length = n;
  return r;
}

}  // namespace

ManagedString* string_from_single(float x) {
  ManagedString* r = new_string(SINGLE_LAYOUT.reserved, 1);
  char* text = format_scratch.exponent_text;
  double value = x;
  // Non-finite values give short texts; clear what the steps below read.
  if (!std::isfinite(value)) std::memset(text, 0, sizeof(format_scratch.exponent_text));
  int length = std::snprintf(text, sizeof(format_scratch.exponent_text), "% .6E", value);
  widen_exponent(text, length, 11);
  return finish_float(r, value, text, SINGLE_LAYOUT);
}

ManagedString* string_from_double(double x) {
  ManagedString* r = new_string(DOUBLE_LAYOUT.reserved, 1);
  char* text = format_scratch.exponent_text;
  if (!std::isfinite(x)) std::memset(text, 0, sizeof(format_scratch.exponent_text));
  int length = std::snprintf(text, sizeof(format_scratch.exponent_text), "% .15E", x);
  widen_exponent(text, length, 20);
  if (text[17] == '9') {
    // A sixteenth digit 9 is shown rounded to fifteen significant digits.
    char* fifteen = format_scratch.fifteen_digits;
    int length15 = std::snprintf(fifteen, sizeof(format_scratch.fifteen_digits), "% .14E", x);
    widen_exponent(fifteen, length15, 19);
    std::memcpy(text, fifteen, 17);
    text[17] = '0';
    std::memcpy(text + 19, fifteen + 18, 4);
  }
  text[18] = 'D';
  return finish_float(r, x, text, DOUBLE_LAYOUT);
}

ManagedString* string_from_extended(long double x) { return string_from_double(static_cast<double>(x)); }

ManagedString* string_from_int64(int64_t x) { return format_integer(20, "% " PRId64, x); }
ManagedString* string_from_int32(int32_t x) { return format_integer(11, "% i", x); }
ManagedString* string_from_int16(int16_t x) { return format_integer(6, "% i", int{x}); }
ManagedString* string_from_int8(int8_t x) { return format_integer(4, "% i", int{x}); }
ManagedString* string_from_uint64(uint64_t x) { return format_integer(21, " %" PRIu64, x); }
ManagedString* string_from_uint32(uint32_t x) { return format_integer(11, " %u", x); }
ManagedString* string_from_uint16(uint16_t x) { return format_integer(6, " %u", unsigned{x}); }
ManagedString* string_from_uint8(uint8_t x) { return format_integer(4, " %u", unsigned{x}); }
