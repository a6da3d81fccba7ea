// Entry point of the dictionary benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
