// Looking inside a frame: a hook that sees the whole state after every physics step, and
// the model's discrete decisions of a step read off the state it starts from.
#pragma once

#include <cstdint>

#include "sim/Hooks.h"
#include "sim/WheelState.h"

// The buckets (bit k for bucket k) that the step starting from w pours into. Mirrors the
// model's valve windows: Round(angle of the bucket in degrees), 354 .. 6 middle,
// 341 .. 352 left, 8 .. 19 right.
uint16_t PouredBuckets(const TWheelState& w);
// The water one poured bucket receives in the step starting from w, litres.
float StepInflow(const TWheelState& w);

// Calls Step() after every physics step of frames run with it; watched is the state
// those frames advance.
class TStepWatch : public TModelHooks {
 public:
  explicit TStepWatch(const TWheelState& watched) : w_(watched) {}
  void PlotPhasePoint(float, float) override { Step(w_); }

 protected:
  virtual void Step(const TWheelState& after) = 0;

 private:
  const TWheelState& w_;
};
