// How settings reach the model: knob positions to rates, and the fill ramp.
#pragma once

#include "sim/WheelState.h"

// Moves fillRate one ramp step towards fillRateSet (once per running frame).
void RampFillRate(TWheelState& w);
// whole + 0.1 * tenths, formed in extended precision and stored as a float.
float RateFromKnobs(int whole, int tenths);
// position * 0.1, formed in extended precision and stored as a float.
float FrictionFromKnob(int position);
