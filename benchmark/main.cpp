#include "benchmark/benchmark.h"
#include "runtime/core/core.h"

int main(int argc, char** argv) { return process_main(argc, argv, benchmark_main); }
