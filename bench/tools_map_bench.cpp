// kelvorra-map: grid points per second with one worker and with one per processor, and
// the parallel efficiency of the second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "MapSweep.h"

namespace {
double g_rate[2] = {0, 0};  // points per second: one worker, all workers

// Short runs (2 s + 4 s of simulated time); the cost of a point grows linearly with them.
// Turning wheels only (fill from 10 at leak 1): a wheel at rest reuses its sines from step
// to step and would make the rate a figure of nothing a sweep spends its time on.
TMapOptions Sweep(int workers) {
  TMapOptions o;
  o.transientSeconds = 2;
  o.seconds = 4;
  o.threads = workers;
  // Four points each, so the last round does not dominate; fill in tenths from 10.
  o.fill = TAxis{100, 100 + std::min(4 * workers, 110) - 1, 1};
  o.leak = TAxis{10, 10, 1};
  return o;
}

// Empty unless every point of the sweep came back and turned.
std::string BadPoint(const std::vector<TPointResult>& results, size_t expected) {
  if (results.size() != expected)
    return std::to_string(results.size()) + " points came back of " + std::to_string(expected);
  for (const TPointResult& r : results)
    if (!(std::isfinite(r.stats.maxSpeed) && r.stats.maxSpeed > 0.1))
      return "the point at fill " + std::to_string(r.fillTenths / 10.0) + " did not turn";
  return {};
}

void BM_MapPoints(benchmark::State& state) {
  const int workers = state.range(0) == 0 ? OnlineProcessors() : static_cast<int>(state.range(0));
  const TMapOptions o = Sweep(workers);
  std::vector<TPointResult> results;
  std::string error;
  size_t points = 0;
  for (auto _ : state) {
    if (!RunSweep(o, results, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    points += results.size();
  }
  const std::string bad = BadPoint(results, static_cast<size_t>(o.fill.Count()));
  if (!bad.empty()) {
    state.SkipWithError(bad.c_str());
    return;
  }
  state.counters["workers"] = workers;
  state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapPoints)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class TRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("points_per_s");
      if (it == r.counters.end()) continue;
      const bool one = r.counters.at("workers").value == 1;
      g_rate[one ? 0 : 1] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_rate[0] > 0 && g_rate[1] > 0) {
    const int n = OnlineProcessors();
    std::printf("map points per second: %.2f on one core, %.2f on %d cores; parallel efficiency %.0f %%\n", g_rate[0],
                g_rate[1], n, 100.0 * g_rate[1] / (g_rate[0] * n));
    std::printf("map_points_per_s_per_thread=%.2f\n", g_rate[1] / n);
  }
  return 0;
}
