// The classic step with physics switches (sim/ModelChoice.h), for sensitivity studies. With
// every switch off and one substep it gives the classic step's bits; the window and the tools
// run the classic step itself unless a switch is on.
#pragma once

#include "sim/Report.h"
#include "sim/ModelChoice.h"
#include "sim/WheelState.h"

// Double-precision copies of the state's reals, kept when psDoubleState is on; the record's
// floats then hold these rounded, for whoever reads the record.
struct TStateShadow {
  bool valid = false;
  double angle = 0, speed = 0, pump = 0;
  double waters[BUCKET_COUNT] = {};
};

// One step of 1 ms / m.substeps. The stall nudge still counts whole milliseconds: only the
// last substep of each millisecond (substep == m.substeps - 1) tests and counts the stall.
// Its report as PhysicsStep's (sim/Physics.h).
void SwitchedPhysicsStep(TWheelState& w, TStateShadow& shadow, const TModelChoice& m, int substep,
                         TStepReport* report);
// One running frame: 10 ms of steps, the fill ramp, the clock, as ModelFrame; watch sees
// every substep.
void SwitchedModelFrame(TWheelState& w, TStateShadow& shadow, const TModelChoice& m, TStepWatch* watch = nullptr);
