// Cost of one running frame's model work: ten physics steps.
#include <benchmark/benchmark.h>

#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"

namespace {
// A wheel in chaotic motion with water in most buckets and two valves pouring.
TWheelState RunningWheel() {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(10, 0);
  w.leakRate = RateFromKnobs(1, 0);
  w.valveMask = 7;
  ApplyStart(w);
  EnterRunLoop(w);
  for (int frame = 0; frame < 3000; ++frame) ModelFrame(w, nullptr);
  return w;
}

void BM_TenPhysicsSteps(benchmark::State& state) {
  TWheelState w = RunningWheel();
  for (auto _ : state) {
    for (int i = 0; i < STEPS_PER_FRAME; ++i) PhysicsStep(w, nullptr);
    benchmark::DoNotOptimize(w.wheelSpeed);
  }
}
BENCHMARK(BM_TenPhysicsSteps);
}  // namespace

BENCHMARK_MAIN();
