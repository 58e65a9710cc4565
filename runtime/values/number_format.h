// Scratch storage of number formatting, shared by every call (main module
// thread only; the formatting operations are not reentrant).
#pragma once

struct FormatScratch {
  char exponent_text[48] = {};  // "% .6E" / "% .15E" form, exponent widened to three digits
  char fifteen_digits[48] = {}; // "% .14E" form of a double whose sixteenth digit is 9
  char plain_format[8] = {};    // "% .Nf" / "% .NNf" built for the plain notation
};

extern FormatScratch format_scratch;
