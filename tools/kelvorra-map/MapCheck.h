// Convergence made visible: a sweep run at the model's step and at a finer one (the classic
// wheel at half its step, the ideal RK4 at half its step, Dormand-Prince at a hundredth of
// its tolerance), and whether each cell's class and exponent hold.
#pragma once

#include <string>
#include <vector>

#include "MapArgs.h"
#include "sim/MapRun.h"

// An exponent holds when the two differ by at most this share of the larger, or by this much.
constexpr double kStepExponentShare = 0.2;  // about what the estimate varies between halves
constexpr double kStepExponentFloor = 0.02;  // 1/s

// The same sweep with the finer step.
TMapOptions FinerSteps(const TMapOptions& o);
bool ExponentHolds(double coarse, double fine);
// The table: the axes, class at both steps, exponent at both, holds (yes or no), and a
// closing # line counting the cells that hold. coarse and fine list the same cells in order.
std::string FormatStepCheck(const TMapOptions& o, const std::vector<TPointResult>& coarse,
                            const std::vector<TPointResult>& fine);
