// One 1 ms step of the wheel model.
#pragma once

#include "sim/Hooks.h"
#include "sim/WheelState.h"

// Advances w by one step; then hands the new angle and speed to hooks and feeds the
// motion detector with them (nothing of either when hooks is null).
void PhysicsStep(TWheelState& w, TModelHooks* hooks);
