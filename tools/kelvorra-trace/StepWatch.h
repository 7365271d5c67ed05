// Looking inside a frame: a hook that sees the whole state after every physics step (the
// model's own decisions of a step are in sim/Physics.h).
#pragma once

#include <cstdint>

#include "sim/Hooks.h"
#include "sim/Physics.h"
#include "sim/WheelState.h"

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
