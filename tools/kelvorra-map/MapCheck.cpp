/*
 * Derives a finer-stepped copy of a sweep's options and writes a table that compares, cell by
 * cell, two result lists computed beforehand at the two steps.
 */
#include "MapCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MapSweep.h"
#include "TraceArgs.h"

TMapOptions FinerSteps(const TMapOptions& o) {
  TMapOptions f = o;
  TModelChoice& m = f.model;
  // Capped at 100: 30 substeps become 60, but 60 become 100 rather than 120.
  if (!m.ideal) m.substeps = std::min(100, m.substeps * 2);
  else if (m.stepper == TIdealStepper::rk4) m.step = std::max(1e-5, m.step / 2);
  else m.tolerance = std::max(1e-14, m.tolerance / 100);
  return f;
}

bool ExponentHolds(double coarse, double fine) {
  // Two NaNs count as agreement, one alone as a failure; the comparisons below would be false for
  // both cases.
  if (std::isnan(coarse) || std::isnan(fine)) return std::isnan(coarse) && std::isnan(fine);
  const double d = std::fabs(coarse - fine);
  // The floor decides near zero: 0.50 against 0.41 differs by 0.09 and holds under a share of
  // 0.10, while 0.01 against -0.005 holds only by the floor.
  return d <= kStepExponentFloor || d <= kStepExponentShare * std::max(std::fabs(coarse), std::fabs(fine));
}

std::string FormatStepCheck(const TMapOptions& o, const std::vector<TPointResult>& coarse,
                            const std::vector<TPointResult>& fine) {
  const TMapOptions f = FinerSteps(o);
  std::string out = "# " + SweepCommand(o) + " --check-steps\n# finer:" + ModelCommand(f.model) + "\n";
  out += std::string(KnobName(o.xKnob)) + "," + KnobName(o.yKnob) +
         ",class,class_fine,fsle_per_s,fsle_fine_per_s,holds\n";
  size_t holding = 0;
  for (size_t i = 0; i < coarse.size() && i < fine.size(); ++i) {
    const TPointResult& a = coarse[i];
    const TPointResult& b = fine[i];
    const bool holds = a.regime == b.regime && ExponentHolds(a.stats.fsle, b.stats.fsle);
    holding += holds;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s,%s,%s,%s,%.9g,%.9g,%s\n", Tenths(KnobOf(a, a.xKnob)).c_str(),
                  Tenths(KnobOf(a, a.yKnob)).c_str(), RegimeName(TRegime(a.regime)), RegimeName(TRegime(b.regime)),
                  a.stats.fsle, b.stats.fsle, holds ? "yes" : "no");
    out += buf;
  }
  // A cell without a partner in fine gets no row, yet still counts in the total.
  out += "# " + std::to_string(holding) + " of " + std::to_string(coarse.size()) + " cells hold\n";
  return out;
}
