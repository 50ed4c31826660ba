// Interleaved case-and-floor rounds, timed by the wall clock.
#include "bench/support/paired.h"

#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double now_ms(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// `runs` runs of `fn`: wall and process CPU milliseconds per run.
void time_runs(void (*fn)(void*), void* user, int runs, double* wall, double* cpu) {
  double w0 = now_ms(CLOCK_MONOTONIC), c0 = now_ms(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < runs; ++i) fn(user);
  *wall = (now_ms(CLOCK_MONOTONIC) - w0) / runs;
  *cpu = (now_ms(CLOCK_PROCESS_CPUTIME_ID) - c0) / runs;
}

}  // namespace

void bench_paired(benchmark::State& state, const BenchPair& pair) {
  const int runs = pair.runs_per_round < 1 ? 1 : pair.runs_per_round;
  double wall, cpu;
  for (int i = 0; i < pair.warm_rounds; ++i) {
    time_runs(pair.run_case, pair.user, runs, &wall, &cpu);
    time_runs(pair.run_floor, pair.user, runs, &wall, &cpu);
  }
  std::vector<double> case_ms, floor_ms, ratio, case_cpu, floor_cpu, cpu_ratio;
  for (auto _ : state) {
    double floor_wall, floor_cpu_ms;
    time_runs(pair.run_case, pair.user, runs, &wall, &cpu);
    time_runs(pair.run_floor, pair.user, runs, &floor_wall, &floor_cpu_ms);
    state.SetIterationTime(wall / 1e3);
    case_ms.push_back(wall);
    floor_ms.push_back(floor_wall);
    case_cpu.push_back(cpu);
    floor_cpu.push_back(floor_cpu_ms);
    if (floor_wall > 0.0) ratio.push_back(wall / floor_wall);
    if (floor_cpu_ms > 0.0) cpu_ratio.push_back(cpu / floor_cpu_ms);
  }
  state.counters["case_ms"] = median(case_ms);
  state.counters["floor_ms"] = median(floor_ms);
  state.counters["ratio"] = median(ratio);
  state.counters["case_cpu_ms"] = median(case_cpu);
  state.counters["floor_cpu_ms"] = median(floor_cpu);
  state.counters["cpu_ratio"] = median(cpu_ratio);
}
