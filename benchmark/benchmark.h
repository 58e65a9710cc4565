// The benchmark's main routine: runs on the main module thread, never returns.
#pragma once

#include <cstdint>

void benchmark_main(int32_t unused);
