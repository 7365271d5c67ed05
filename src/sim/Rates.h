// How settings reach the model: knob positions to rates, the fill ramp, and the state
// effects of the reset and start commands.
#pragma once

// Moves fillRate one ramp step towards fillRateSet (once per running frame).
void RampFillRate();
// whole + 0.1 * tenths, formed in extended precision and stored as a float.
float RateFromKnobs(int whole, int tenths);
// position * 0.1, formed in extended precision and stored as a float.
float FrictionFromKnob(int position);
// The reset command's effect on the state (water, fillRate, dynFriction, valveMask stay).
void ResetWheelState();
// The start command's effect on the state.
void StartWheelState();
