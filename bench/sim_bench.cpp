// Cost of one running frame's model work: ten physics steps.
#include <benchmark/benchmark.h>

#include "WheelCheck.h"
#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/Trig.h"

#include <cmath>
#include <vector>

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

// The bucket angles of 1000 steps of the turning wheel, as the step forms them.
const std::vector<long double>& BucketAngles() {
  static const std::vector<long double> angles = [] {
    std::vector<long double> v;
    TWheelState w = RunningWheel();
    for (int i = 0; i < 1000; ++i) {
      for (int k = 0; k < BUCKET_COUNT; ++k) v.push_back(static_cast<long double>(k) * BUCKET_SPACING + w.wheelAngle);
      PhysicsStep(w, nullptr);
    }
    return v;
  }();
  return angles;
}

// One sine of a bucket angle, the model's own against the C library's on the same
// arguments; the sum of the results must come out the same for both.
template <long double (*Sine)(long double)>
void BucketSines(benchmark::State& state) {
  const std::vector<long double>& angles = BucketAngles();
  long double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (long double a : angles) sum += Sine(a);
    benchmark::DoNotOptimize(sum);
  }
  long double expected = 0;
  for (long double a : angles) expected += sinl(a);
  if (!std::isfinite(sum) || sum != expected) state.SkipWithError("the sines differ from the library's");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}
long double LibrarySine(long double x) { return sinl(x); }
void BM_BucketSine(benchmark::State& state) { BucketSines<SinL>(state); }
void BM_BucketSineLibrary(benchmark::State& state) { BucketSines<LibrarySine>(state); }
BENCHMARK(BM_BucketSine);
BENCHMARK(BM_BucketSineLibrary);
}  // namespace

BENCHMARK_MAIN();
