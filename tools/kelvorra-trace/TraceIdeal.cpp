/*
 * Turns the trace options into ideal-wheel parameters, words them as one "#" line, and steps the
 * ideal model while writing CSV rows. The description and the run each derive their parameters
 * through IdealParamsFor from the same options, so the printed line matches what is integrated.
 * The header and the row loop must agree on column order and count. Classic models are described
 * here too, and return before ideal parameters are computed.
 */
#include "TraceIdeal.h"

#include <cmath>
#include <string>

TIdealParams IdealParamsFor(const TTraceOptions& o) {
  // Knobs are passed in tenths: whole 3 and tenths 7 give 37.
  return IdealFromKnobs(o.fillWhole * 10 + o.fillTenths, o.leakWhole * 10 + o.leakTenths, o.frictionPosition,
                        o.valveMask, o.model);
}

namespace {
std::string Num(double v, const char* fmt = "%.6g") {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}
}  // namespace

std::string DescribeModel(const TTraceOptions& o) {
  const TModelChoice& m = o.model;
  if (!m.ideal) {
    std::string s = "# model classic: 15 buckets, float state, step 1 ms";
    if (m.substeps != 1) s += " / " + std::to_string(m.substeps);
    if (m.switches == 0 && m.substeps == 1) return s + " (the window's model, bit for bit)";
    s += "; switches:";
    if (m.switches & psRealLeak) s += " real-leak";
    if (m.switches & psMomentumInflow) s += " momentum-inflow";
    if (m.switches & psSpillFree) s += " spill-free";
    if (m.switches & psDoubleState) s += " double-state";
    if (m.switches == 0) s += " none";
    return s;
  }
  const TIdealParams p = IdealParamsFor(o);
  const TInflowModes q = IdealInflowModes(p);
  const TLorenzValues l = IdealLorenz(p);
  std::string s = "# model ideal: ";
  s += p.buckets == kIdealContinuum ? std::string("continuum (modes 0 and 1)")
                                    : std::to_string(p.buckets) + " point buckets";
  s += p.stepper == TIdealStepper::rk4 ? ", rk4 step " + Num(p.step) + " s" : ", dopri5 tolerance " + Num(p.tolerance);
  s += "; I " + Num(p.inertia) + ", nu " + Num(p.friction) + ", K " + Num(p.leak) + "/s, inflow " + Num(q.total) +
       " l/s, q1 " + Num(q.cos1) + ", p1 " + Num(q.sin1);
  // The negated test also catches NaN, and returns before the Lorenz values are printed.
  if (!(p.leak > 0)) return s + "; no leak: the water grows without end, no Lorenz limit";
  s += "; lorenz sigma " + Num(l.sigma) + " rho " + Num(l.rho) + " b 1";
  s += l.sigma > 2 ? ", hopf at rho " + Num(l.hopf) : std::string(", hopf none (sigma <= 2)");
  s += l.rho > 1 ? ", steady rotation " + Num(l.steadySpeed) + " rad/s" : std::string(", rest is stable (rho <= 1)");
  s += ", steady water " + Num(l.steadyWater) + " l";
  if (!l.symmetric) s += "; the inflow is not symmetric about the top (p1 != 0): not exactly Lorenz";
  return s;
}

std::string IdealTraceHeader(const TIdealParams& p) {
  std::string h = "frame,sim_ms,wheelAngle,wheelSpeed,inflow,water";
  if (p.buckets == kIdealContinuum) return h + ",mode_sin1,mode_cos1\n";
  for (int k = 0; k < p.buckets; ++k) h += ",water" + std::to_string(k);
  return h + "\n";
}

int RunIdealTrace(const TTraceOptions& o, std::FILE* out) {
  const TIdealParams p = IdealParamsFor(o);
  TIdealState s = IdealStart(p);
  if (o.angleSet) s.x[0] = o.startAngle;
  // Adding a full turn before fmod keeps a small negative perturbation in range: 0 - 0.001 becomes
  // 2 pi - 0.001, not a negative angle.
  if (o.perturb != 0) s.x[0] = std::fmod(s.x[0] + o.perturb + 2 * M_PI, 2 * M_PI);
  const std::string head = DescribeModel(o) + "\n" + IdealTraceHeader(p);
  if (std::fputs(head.c_str(), out) == EOF) return 1;
  std::string row;
  for (uint32_t frame = 1; frame <= o.frames; ++frame) {
    IdealFrame(p, s);
    // Skipped frames are still integrated. With 1000 frames and every 300, rows appear at 300, 600
    // and 900, not at 1000.
    if (frame % o.every != 0) continue;
    row = std::to_string(frame) + "," + std::to_string(uint64_t(frame) * 10);
    row += "," + Num(s.x[0], "%.15g") + "," + Num(s.x[1], "%.15g") + "," + Num(IdealInflowNow(p, s), "%.15g") + "," +
           Num(IdealWater(p, s), "%.15g");
    // The continuum header names only two modes after water, so x[2] is left out there; with
    // buckets, x[2] is the water0 column.
    const size_t first = p.buckets == kIdealContinuum ? 3 : 2;
    for (size_t k = first; k < s.x.size(); ++k) row += "," + Num(s.x[k], "%.15g");
    row += "\n";
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return 1;
  }
  // Buffered rows may fail to reach the file only at this flush, so its result decides success
  // too.
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
