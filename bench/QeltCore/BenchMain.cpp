// The one entry point of the core benchmarks program; every other file in
// this folder only registers benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
