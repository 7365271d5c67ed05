// A second wheel started a hair apart from the first: the lab's twin and
// kelvorra-trace --perturb start from the same arithmetic, so a twin seen in the window
// is reproducible from the command line bit for bit.
#pragma once

#include "sim/WheelState.h"

// Moves the wheel's angle by radians: the sum is formed in extended precision and stored
// as a float, float((long double)wheelAngle + radians), then wrapped once into
// 0 .. TWO_PI as a physics step wraps it (above TWO_PI: minus TWO_PI; below 0: plus
// TWO_PI; exactly TWO_PI stays). Every other field is left as it was.
void PerturbAngle(TWheelState& w, long double radians);

// The offset a twin of w actually gets: offset itself where it changes the float angle,
// else the smallest power of ten (same sign; + for 0) from 1e-12 up that does. An offset
// below the float resolution would leave the twin equal to the wheel: no twin at all.
long double EffectiveTwinOffset(const TWheelState& w, long double offset);
