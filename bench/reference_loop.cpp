// The floor of the benchmark's timed work: one plain loop with exactly the
// library calls of the timed inner iteration and nothing around them (no
// strings, no statement checks, no drawing), counting down the same passes.
//   reference_loop [PASSES]     (default 2000)
// Prints its own elapsed seconds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void two_digits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  // Read through a volatile so that the compiler cannot fold log(100).
  volatile double hundred_source = 100.0;
  char date[10] = {'0', '0', '-', '0', '0', '-', '0', '0', '0', '0'};
  char clock_text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
  float work = 0.0f;
  unsigned checksum = 0;

  const auto start = std::chrono::steady_clock::now();
  for (float pass = static_cast<float>(passes); pass >= 1.0f; pass -= 1.0f) {
    for (float j = 1.0f; j <= 100000.0f; j += 1.0f) {
      work = static_cast<float>(std::sin(static_cast<double>(j)));
      work = static_cast<float>(std::cos(static_cast<double>(j)));
      work = static_cast<float>(std::tan(static_cast<double>(j)));
      const long double w = work;
      work = static_cast<float>((w + w) - w / std::pow(w, 2.0L));
      const double hundred = hundred_source;
      work = static_cast<float>(std::log(hundred));
      work = static_cast<float>(std::atan(static_cast<long double>(j)));
      work = static_cast<float>(std::exp(static_cast<double>(work)));

      std::tm parts{};
      std::time_t now = std::time(nullptr);
      localtime_r(&now, &parts);
      two_digits(date, parts.tm_mon + 1);
      two_digits(date + 3, parts.tm_mday);
      two_digits(date + 6, (parts.tm_year + 1900) / 100);
      two_digits(date + 8, (parts.tm_year + 1900) % 100);
      now = std::time(nullptr);
      localtime_r(&now, &parts);
      two_digits(clock_text, parts.tm_hour);
      two_digits(clock_text + 3, parts.tm_min);
      two_digits(clock_text + 6, parts.tm_sec);
      checksum += static_cast<unsigned>(date[1] + clock_text[7]);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("reference loop: %.6f s (%ld passes; check %u %g)\n", seconds, passes, checksum,
              static_cast<double>(work));
  return 0;
}
