// Cost of one running frame's model work: ten physics steps.
#include <benchmark/benchmark.h>

#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {
// A wheel in chaotic motion with water in most buckets and two valves pouring.
void PrepareRunningWheel() {
  physicsHooks = TPhysicsHooks{};
  wheel = LoadTimeWheelState();
  ResetWheelState();
  wheel.fillRateSet = RateFromKnobs(10, 0);
  wheel.leakRate = RateFromKnobs(1, 0);
  wheel.valveMask = 7;
  StartWheelState();
  wheel.nudgeCountdown = 5000;
  for (int frame = 0; frame < 3000; ++frame) {
    for (int i = 0; i < 10; ++i) PhysicsStep();
    RampFillRate();
  }
}

void BM_TenPhysicsSteps(benchmark::State& state) {
  PrepareRunningWheel();
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) PhysicsStep();
    benchmark::DoNotOptimize(wheel.wheelSpeed);
  }
}
BENCHMARK(BM_TenPhysicsSteps);
}  // namespace

BENCHMARK_MAIN();
