// Measures of a wheel's state, as pure functions: where its water is, how far apart two
// wheels are, and which way a wheel turns. The lab, the trace and map tools and, through
// them, the Python module all measure with these.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/WheelState.h"

// Offset of the water's centre of mass from the axle in rim radii, -1 .. 1: sideways
// (clockwise side positive; the sum of water * sin of each bucket's angle over the water
// on the wheel) and upwards (cos; the top is angle 0). 0 when the wheel holds no water.
double CentreOfMassX(const TWheelState& w);
double CentreOfMassY(const TWheelState& w);
// Litres on the wheel, summed in extended precision.
long double WaterOnWheel(const TWheelState& w);

// to - from the short way round, -pi .. pi, for two of the model's angles (each within
// a turn of 0 .. 2 pi): the difference formed in extended precision, wrapped once.
long double AngleDifference(float to, float from);
// The same for angles held in double precision (the ideal wheels, the double-precision
// switch), reduced as often as it takes.
double AngleDifference(double to, double from);

// How far apart two wheels' (angle, speed) points are, the speed taken over one second:
// sqrt(dAngle^2 + (dSpeed * 1 s)^2), radians. Unlike the angle alone it is zero only where
// both agree, so its log does not plunge each time one wheel overtakes the other. (The
// finite-size measures use the whole state instead: sim/ChaosMeasure.h WheelSeparation.)
double PhaseSeparation(float angleA, float speedA, float angleB, float speedB);
double PhaseSeparation(const TWheelState& a, const TWheelState& b);

// Which way a wheel turns, from one speed a frame. A wheel turns one way once its speed is
// past the dead band that way, so the tremble of a wheel at rest (about 1e-5 rad/s) is no
// reversal; a reversal is the first speed past the band the other way.
struct TTurningWay {
  int way = 0;  // +1 clockwise, -1 anticlockwise, 0 before the speed first left the band

  // Takes this frame's speed (rad/s); true when it reverses the way.
  bool Sample(long double speed, long double deadBand) {
    int now = way;
    if (speed > deadBand) now = 1;
    else if (speed < -deadBand) now = -1;
    const bool reversed = way != 0 && now != way;
    way = now;
    return reversed;
  }
};

// The two dead bands in use, rad/s. The map counts a reversal only between spells its
// classes see as motion, so its band is its rest speed: a wheel it calls at rest never
// reverses. The lab's history ticks every reversal its speed trace shows, the slow ends of
// a stick-slip swing too, so its band is half that.
constexpr double kMapReversalBand = 0.1;
constexpr float kLabReversalBand = 0.05f;

// Counts of whole-number values (frames, turns) in bins of one width from 0: bin k holds
// k * width .. (k + 1) * width - 1, the last bin the one holding the largest value.
struct THistogram {
  uint32_t width = 1;
  std::vector<uint32_t> counts;  // empty without values
};
// The width is the smallest of least times 1, 2, 5, 10, 20, 50, ... that puts the largest
// value within maxBins bins (maxBins at least 1), so a long run widens the bins instead of
// running off the picture, and the bin edges stay round numbers.
THistogram BinCounts(const std::vector<uint32_t>& values, uint32_t least, int maxBins);
