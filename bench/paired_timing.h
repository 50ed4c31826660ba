// A case and its floor measured in turns, in wall-clock time: for GL work on
// llvmpipe, whose threads do the drawing while the main thread waits, and on a
// shared machine whose load drifts within minutes. Each iteration times one
// frame of each (the order alternates), so both see the same load; the figure
// to read is the median of the per-pair ratios.
//
// Register with ->UseManualTime() (the iteration time is the case's) and a
// MinTime that keeps the family short. Counters: "case_ms" and "floor_ms"
// (medians), "ratio" (median of case / floor over the pairs), "pairs", and
// the same from the CPU time of the whole process (every thread, so
// llvmpipe's too): "cpu_ratio" moves less with the machine's load than the
// wall-clock figures and shows the work done.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

inline double qv_bench_median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// `run_case` and `run_floor` each draw one whole frame and wait for it.
// `warmup` pairs run first, untimed (shader compilation, first uploads).
// CPU seconds of every thread of the process so far.
inline double qv_bench_process_cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

template <typename Case, typename Floor>
void qv_bench_run_paired(benchmark::State& state, Case&& run_case, Floor&& run_floor, int warmup = 3) {
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < warmup; ++i) {
    run_floor();
    run_case();
  }
  std::vector<double> cases, floors, ratios, cpu_cases, cpu_floors, cpu_ratios;
  bool floor_first = true;
  for (auto _ : state) {
    double c = 0.0, f = 0.0, cpu_c = 0.0, cpu_f = 0.0;
    for (int k = 0; k < 2; ++k) {
      bool floor_now = (k == 0) == floor_first;
      double cpu0 = qv_bench_process_cpu();
      auto t0 = clock::now();
      if (floor_now) {
        run_floor();
      } else {
        run_case();
      }
      double s = std::chrono::duration<double>(clock::now() - t0).count();
      double cpu = qv_bench_process_cpu() - cpu0;
      (floor_now ? f : c) = s;
      (floor_now ? cpu_f : cpu_c) = cpu;
    }
    floor_first = !floor_first;
    state.SetIterationTime(c);
    cases.push_back(c);
    floors.push_back(f);
    ratios.push_back(f > 0.0 ? c / f : 0.0);
    cpu_cases.push_back(cpu_c);
    cpu_floors.push_back(cpu_f);
    cpu_ratios.push_back(cpu_f > 0.0 ? cpu_c / cpu_f : 0.0);
  }
  state.counters["case_ms"] = qv_bench_median(cases) * 1e3;
  state.counters["floor_ms"] = qv_bench_median(floors) * 1e3;
  state.counters["ratio"] = qv_bench_median(ratios);
  state.counters["case_cpu_ms"] = qv_bench_median(cpu_cases) * 1e3;
  state.counters["floor_cpu_ms"] = qv_bench_median(cpu_floors) * 1e3;
  state.counters["cpu_ratio"] = qv_bench_median(cpu_ratios);
  state.counters["pairs"] = (double)cases.size();
}
