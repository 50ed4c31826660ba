// A case measured against its floor in the same run. The machine the
// benchmarks run on is shared and its load changes from second to second,
// so a floor measured minutes after its case says little: here every round
// times a few runs of the case, then as many of the floor, in wall-clock
// time (GL work runs on the driver's threads, where the main thread's CPU
// time does not see it), and the figures are medians over the rounds:
//   case_ms, floor_ms  the median time of one run of each;
//   ratio              the median of the rounds' case ÷ floor;
//   case_cpu_ms,       the median CPU time of the whole process (every
//   floor_cpu_ms       thread, the driver's too) for one run of each, which
//                      the load of other programs changes far less;
//   cpu_ratio          the median of the rounds' case ÷ floor in CPU time.
// The benchmark's own time is the case's (manual time). Register with
// ->UseManualTime()->Iterations(rounds) so the family's length is known.
#pragma once

#include <benchmark/benchmark.h>

struct BenchPair {
  void (*run_case)(void* user);   // one run of the case, finished (GL: waited for)
  void (*run_floor)(void* user);  // one run of the floor, finished alike
  void* user;
  int runs_per_round;  // runs of each per round (at least 1)
  int warm_rounds;     // rounds run first and not counted (shader builds, caches)
};

// Runs the rounds of `state` and sets its iteration times and counters.
void bench_paired(benchmark::State& state, const BenchPair& pair);
