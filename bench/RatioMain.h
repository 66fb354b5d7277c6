#pragma once
// The main of a benchmark executable: runs the registered Google Benchmark cases, then times our
// code and its reference for the same number of rounds and prints the speed ratio (reference
// time / our time; above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace yoreva::bench {

template <class F>
double seconds_for(F&& f, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Ours, class Reference>
int run_with_ratio(int argc, char** argv, const char* label, int rounds, Ours&& ours, Reference&& reference) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double ours_seconds = seconds_for(ours, rounds);
  const double reference_seconds = seconds_for(reference, rounds);
  std::printf("%s: %.2f\n", label, reference_seconds / ours_seconds);
  return 0;
}

}  // namespace yoreva::bench
