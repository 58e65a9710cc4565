// The benchmark's main routine. Being built: until then it only ends the
// program through the end-of-program prompt.
#include "benchmark/benchmark.h"

#include "runtime/core/core.h"

void benchmark_main(int32_t) { end_program(); }
