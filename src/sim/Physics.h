// One 1 ms step of the wheel model.
#pragma once

#include "sim/Report.h"
#include "sim/WheelState.h"

// Advances w by one step; then writes the new angle and speed into report and feeds the
// motion detector with them, its finding into report too (nothing of either when report
// is null).
void PhysicsStep(TWheelState& w, TStepReport* report);

// The model's discrete decisions of a step, for whoever looks inside one (the tools' inflow
// column, the exponent's branch test): the whole degrees of a bucket at angle theta as the
// valve windows read them (Round of the degrees, 0 .. 359); whether an open valve pours there
// (354 .. 6 middle, 341 .. 352 left, 8 .. 19 right); the water one poured bucket receives in
// the step starting from w; and the buckets (bit k for bucket k) that step pours into.
int ValveDegrees(long double theta);
bool UnderOpenValve(int degrees, uint8_t mask);
float StepInflow(const TWheelState& w);
uint16_t PouredBuckets(const TWheelState& w);
