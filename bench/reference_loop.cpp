// The floor of the benchmark's timed work: one plain loop with exactly the
// library calls of the timed inner iteration (reference_iteration.h) and
// nothing around them, counting down the same passes of 100000 iterations.
//   reference_loop [PASSES]     (default 2000)
// Prints its own elapsed seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/reference_iteration.h"

int main(int argc, char** argv) {
  const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  reference::State state;

  const auto start = std::chrono::steady_clock::now();
  for (float pass = static_cast<float>(passes); pass >= 1.0f; pass -= 1.0f) {
    for (float j = 1.0f; j <= 100000.0f; j += 1.0f) reference::iteration(state, j);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("reference loop: %.6f s (%ld passes; check %u %g)\n", seconds, passes,
              state.checksum, static_cast<double>(state.work));
  return 0;
}
