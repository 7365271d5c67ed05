// After a benchmark's run: was the wheel it timed a real one? A NaN or infinity anywhere in
// the model's state, or a wheel standing still where the benchmark means a turning one,
// makes the figure meaningless (a NaN takes the sine's quick exit, a resting wheel the
// cached sines), so the benchmark is failed instead of reported.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "sim/WheelState.h"

// The first non-finite value of w's model state, or an empty string.
inline std::string NonFiniteWheelValue(const TWheelState& w) {
  const struct {
    const char* name;
    float v;
  } values[] = {{"wheelAngle", w.wheelAngle}, {"wheelSpeed", w.wheelSpeed}, {"pumpAngle", w.pumpAngle},
                {"fillRate", w.fillRate},     {"leakRate", w.leakRate},     {"dynFriction", w.dynFriction},
                {"reservoirLevel", w.reservoirLevel}};
  for (const auto& v : values)
    if (!std::isfinite(v.v)) return v.name;
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (!std::isfinite(w.buckets[k].water)) return "bucket " + std::to_string(k) + " water";
  return {};
}

// Fails the benchmark unless the wheel's state is finite and, when it should turn, it
// turned during the run (its angle moved from `before`) and still turns.
inline bool CheckWheel(benchmark::State& state, const TWheelState& before, const TWheelState& after,
                       bool shouldTurn) {
  const std::string bad = NonFiniteWheelValue(after);
  if (!bad.empty()) {
    state.SkipWithError(("the wheel's " + bad + " is not a number after the run").c_str());
    return false;
  }
  if (shouldTurn && (after.wheelAngle == before.wheelAngle || !(std::fabs(after.wheelSpeed) > 0.01f))) {
    state.SkipWithError("the wheel stood still during a run meant to turn it");
    return false;
  }
  return true;
}
