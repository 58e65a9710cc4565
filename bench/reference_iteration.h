// One iteration of the plain-loop floor: exactly the library calls of the
// benchmark's timed inner iteration and nothing around them (no strings, no
// statement checks). Shared by reference_loop and the micro-benchmarks.
//
// Per iteration: sin, cos and tan of the counter widened to double; the
// extended expression (w + w) - w / powl(w, 2); log of 100; atanl of the
// counter; exp; two calendar reads, each converted with localtime_r and all
// its digits stored into a buffer. Every result is stored into a volatile
// single, as the benchmark stores each into its variable in memory: without
// that the compiler drops the calls whose results are overwritten unread
// (sin, cos). The arguments pass through opaque(), as the runtime's maths
// operations pass theirs, so that sin and cos of the same value are not
// merged into one sincos call, pow(w, 2) is not turned into w * w and
// log(100) is not folded.
#pragma once

#include <cmath>
#include <cstddef>
#include <ctime>

namespace reference {

// The value unchanged, hidden from the optimiser in a register (as the
// runtime's maths operations hide their arguments): no memory trip is added.
inline double opaque(double value) {
  asm volatile("" : "+x"(value));
  return value;
}
inline long double opaque(long double value) {
  asm volatile("" : "+t"(value));
  return value;
}

// The buffer's bytes are read here, as far as the optimiser knows: every
// digit of the text must have been stored. Without it the compiler kept
// only the three digits the checksum reads and stored none of them.
template <size_t N>
inline void written(const char (&buffer)[N]) {
  asm volatile("" : : "m"(buffer));
}

inline void two_digits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

struct State {
  volatile float work = 0.0f;
  char date[10] = {'0', '0', '-', '0', '0', '-', '0', '0', '0', '0'};
  char clock_text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
  unsigned checksum = 0;
};

// The seven maths calls with j the loop counter.
[[gnu::always_inline]] inline void maths(State& s, float j) {
  s.work = static_cast<float>(std::sin(opaque(static_cast<double>(j))));
  s.work = static_cast<float>(std::cos(opaque(static_cast<double>(j))));
  s.work = static_cast<float>(std::tan(opaque(static_cast<double>(j))));
  const long double w = s.work;
  s.work = static_cast<float>((w + w) - w / std::pow(w, opaque(2.0L)));
  s.work = static_cast<float>(std::log(opaque(100.0)));
  s.work = static_cast<float>(std::atan(opaque(static_cast<long double>(j))));
  s.work = static_cast<float>(std::exp(opaque(static_cast<double>(s.work))));
}

// The two calendar reads with their conversions and digits.
[[gnu::always_inline]] inline void texts(State& s) {
  std::tm parts{};
  std::time_t now = std::time(nullptr);
  localtime_r(&now, &parts);
  two_digits(s.date, parts.tm_mon + 1);
  two_digits(s.date + 3, parts.tm_mday);
  two_digits(s.date + 6, (parts.tm_year + 1900) / 100);
  two_digits(s.date + 8, (parts.tm_year + 1900) % 100);
  written(s.date);
  now = std::time(nullptr);
  localtime_r(&now, &parts);
  two_digits(s.clock_text, parts.tm_hour);
  two_digits(s.clock_text + 3, parts.tm_min);
  two_digits(s.clock_text + 6, parts.tm_sec);
  written(s.clock_text);
  s.checksum += static_cast<unsigned>(s.date[1] + s.date[9] + s.clock_text[7]);
}

[[gnu::always_inline]] inline void iteration(State& s, float j) {
  maths(s, j);
  texts(s);
}

}  // namespace reference
