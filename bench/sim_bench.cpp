// Cost of one running frame's model work: ten physics steps.
#include <benchmark/benchmark.h>

#include "WheelCheck.h"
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
  const TWheelState before = w;
  for (auto _ : state) {
    for (int i = 0; i < STEPS_PER_FRAME; ++i) PhysicsStep(w, nullptr);
    // The whole record through memory: handed a lone float, the asm may pick an integer
    // register and write garbage into the speed.
    benchmark::DoNotOptimize(w);
  }
  CheckWheel(state, before, w, true);
}
BENCHMARK(BM_TenPhysicsSteps);

// The same steps on a wheel at rest (no inflow, no water): the angle never changes, so the
// fifteen bucket sines are reused from step to step.
void BM_TenPhysicsStepsAtRest(benchmark::State& state) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.valveMask = 7;
  ApplyStart(w);
  EnterRunLoop(w);
  for (auto _ : state) {
    for (int i = 0; i < STEPS_PER_FRAME; ++i) PhysicsStep(w, nullptr);
    benchmark::DoNotOptimize(w);
  }
  if (CheckWheel(state, w, w, false) && w.wheelSpeed != 0.0f) state.SkipWithError("the resting wheel moved");
}
BENCHMARK(BM_TenPhysicsStepsAtRest);
}  // namespace

BENCHMARK_MAIN();
