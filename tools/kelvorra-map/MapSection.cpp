/*
 * Runs the wheel model for one setting and cuts its motion after the transient into three sets of
 * interpolated points, then writes or paints one set or a power spectrum. MeasureSections steps
 * the model once and fills a TSectionRun, comparing each measured frame with the one before it;
 * the peak finder carries its own state from sample to sample for the height maxima. The
 * formatting and painting functions only read that result, picking their points through SectionOf.
 * Spectra need the per-frame series, which is kept only on request, so the run must be made with
 * keepSeries before SpectrumOf is of use.
 */
#include "MapSection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "MapDiagram.h"
#include "MapFigure.h"
#include "sim/MapModel.h"
#include "sim/MapStop.h"
#include "TraceArgs.h"
#include "TraceRun.h"
#include "sim/Frame.h"
#include "sim/Measures.h"
#include "sim/NumberText.h"

namespace {
constexpr long double kPi = 3.14159265358979323846L;

// Linear mix of two samples: f = 0 gives a, f = 1 gives b. The direction is not mixed but given by
// the caller, and 0 stands in where it is set afterwards.
TSectionPoint Between(const TSectionPoint& a, const TSectionPoint& b, double f, int direction) {
  auto mix = [f](double x, double y) { return x + (y - x) * f; };
  return TSectionPoint{mix(a.t, b.t),         mix(a.speed, b.speed), mix(a.comX, b.comX),
                       mix(a.height, b.height), mix(a.water, b.water), direction};
}
}  // namespace

// Alternates between two states: looking for a top, and following the fall after one until the
// series has risen by more than drop_ again. A maximum is therefore reported late, at the sample
// that completes the fall, and its place has to be read from Peak(). One still waiting for its
// fall when the samples end is not reported.
TPeakFinder::TEvent TPeakFinder::Sample(double y) {
  const size_t i = count_++;
  const double previous = last_;
  last_ = y;
  if (i == 0) {
    top_ = low_ = y;
    topFirst_ = topLast_ = 0;
    return kNone;
  }
  if (!seeking_) {
    // The lowest value moves down with the series, so the rise is measured from the bottom of the
    // dip. With drop 0.1 and a low of 0.5, a sample of 0.58 is still ripple and 0.61 starts a new
    // candidate.
    if (y < low_) low_ = y;
    if (!(y > low_ + drop_)) return kNone;
    seeking_ = true;
    rose_ = true;
    top_ = y;
    before_ = previous;
    topFirst_ = topLast_ = i;
    haveAfter_ = false;
    return kTop;
  }
  if (y > top_) {
    rose_ = true;
    top_ = y;
    before_ = previous;
    topFirst_ = topLast_ = i;
    haveAfter_ = false;
    return kTop;
  }
  // Only an unbroken run of equal samples widens the top; a return to the same height after a dip
  // leaves it as it was.
  if (y == top_ && topLast_ == i - 1) {
    topLast_ = i;
    return kNone;
  }
  // The parabola needs the sample right beside the top, while the fall past drop_ may come many
  // samples later, so the first one is kept here.
  if (!haveAfter_) {
    after_ = y;
    haveAfter_ = true;
  }
  if (!(y < top_ - drop_)) return kNone;
  seeking_ = false;
  low_ = y;
  if (!rose_) return kNone;  // the series began falling: no maximum seen whole
  peak_.value = top_;
  peak_.at = 0.5 * double(topFirst_ + topLast_);
  // Only a single highest sample is refined. With 1, 3, 2 around the top, den is -3, d is 1/6 and
  // the value 3 + 0.25/6, about 3.04: the peak leans towards the higher neighbour. A flat top
  // keeps its middle, so samples 4 to 7 give 5.5.
  if (topFirst_ == topLast_) {
    const double den = before_ - 2 * top_ + after_;
    const double d = den < 0 ? std::clamp(0.5 * (before_ - after_) / den, -0.5, 0.5) : 0.0;
    peak_.at = double(topFirst_) + d;
    // A kink (a bucket passing, a stall nudge) is no parabola: never more than a quarter of
    // the larger step beside the top above it, which a true parabola never exceeds.
    peak_.value = std::min(top_ - 0.25 * (before_ - after_) * d, top_ + 0.25 * std::max(top_ - before_, top_ - after_));
  }
  return kPeak;
}

// Frames before the window only advance the model. Each measured frame is then tested against prev
// and lastAngle for all three sections, and these are replaced at the very end of the pass, since
// every interpolation needs the old values.
TSectionRun MeasureSections(const TPointSettings& p, bool keepSeries) {
  TSectionRun run;
  TWheelState w = ClassicStartState(p.fillTenths, p.leakTenths, p.frictionPosition, p.valveMask);
  const uint32_t start = p.transientFrames, end = start + p.measuredFrames;
  if (keepSeries) {
    run.speed.reserve(p.measuredFrames);
    run.comX.reserve(p.measuredFrames);
  }
  TPeakFinder heights(kHeightDrop);
  TSectionPoint prev{}, zero{};
  TSectionPoint atTop[3]{};  // the samples before, at and after the highest one
  bool afterTop = false;
  bool haveZero = false;
  TTurningWay way;  // as the classes read reversals: through the map's band
  long double turned = 0;  // bucket 0's angle from the top, unwrapped, in bucket spacings
  float lastAngle = 0;
  auto sample = [&w](uint32_t frames) {
    return TSectionPoint{frames * 0.01, w.wheelSpeed, CentreOfMassX(w), CentreOfMassY(w), 200.0 - w.reservoirLevel, 0};
  };
  // The state just before the window, to interpolate from.
  auto before = [&](uint32_t frames) {
    prev = sample(frames);
    lastAngle = w.wheelAngle;
    turned = static_cast<long double>(lastAngle) / BUCKET_SPACING;
  };
  // The loop first looks at the state after one frame, so without a transient the start state must
  // be taken here.
  if (start == 0) before(0);
  for (uint32_t frame = 0; frame < end; ++frame) {
    CheckFrameStop(p.stop);
    ModelFrame(w, nullptr);
    if (frame + 1 < start) continue;
    if (frame + 1 == start) {
      before(frame + 1);
      continue;
    }
    const uint32_t n = frame - start;
    const TSectionPoint now = sample(frame + 1);
    run.maxSpeed = std::max(run.maxSpeed, std::fabs(now.speed));
    if (keepSeries) {
      run.speed.push_back(now.speed);
      run.comX.push_back(now.comX);
    }
    // Passages: the angle turned crosses a whole number of bucket spacings.
    // The model wraps the angle by its single-precision TWO_PI, so unwrap by the same.
    long double d = static_cast<long double>(w.wheelAngle) - lastAngle;
    // A step of more than half a turn is read as a wrap: from 6.27 to 0.01 rad is -6.26, which
    // becomes about +0.02. This holds while the wheel turns less than half a turn per frame.
    if (d > kPi) d -= TWO_PI;
    if (d < -kPi) d += TWO_PI;
    const long double from = turned, to = turned + d / BUCKET_SPACING;
    // Going from 2.9 to 3.1 spacings crosses 3 at f = 0.5, and a fast frame may cross several.
    // With no turning the loop does not run, so the division never meets a zero step.
    for (long double b = std::floor(std::min(from, to)) + 1; b <= std::max(from, to); b += 1) {
      if (b == from) continue;
      run.passage.push_back(Between(prev, now, double((b - from) / (to - from)), to > from ? 1 : -1));
    }
    turned = to;
    // The last zero crossing of the speed, taken as the reversal once the rest band is passed.
    if ((prev.speed > 0 && now.speed <= 0) || (prev.speed < 0 && now.speed >= 0)) {
      // A speed going from 0.3 to -0.1 crosses at f = 0.75. Later crossings overwrite this one, so
      // jitter about zero leaves just the last of them.
      zero = Between(prev, now, prev.speed / (prev.speed - now.speed), 0);
      haveZero = true;
    }
    // The point pushed is the remembered crossing, so its time may lie well before the frame that
    // confirms the reversal.
    if (way.Sample(now.speed, kMapReversalBand) && haveZero) {
      zero.direction = way.way;
      run.reversal.push_back(zero);
    }
    switch (heights.Sample(now.height)) {
      case TPeakFinder::kTop:
        atTop[0] = prev;
        atTop[1] = now;
        afterTop = false;
        break;
      case TPeakFinder::kPeak: {
        // The fall can complete on the very frame after the top, before the code below has stored
        // that frame as the right-hand neighbour.
        if (!afterTop) atTop[2] = now;
        // The refined maximum lies within half a frame of its highest sample.
        const TPeak& peak = heights.Peak();
        // The signed distance from the nearest whole sample: 12.3 gives 0.3, between the highest
        // sample and the next; 11.8 gives -0.2, so 0.8 of the way from the sample before to the
        // highest.
        const double f = peak.at - std::floor(peak.at + 0.5);
        TSectionPoint at = f < 0 ? Between(atTop[0], atTop[1], 1 + f, 0) : Between(atTop[1], atTop[2], f, 0);
        at.height = std::clamp(peak.value, -1.0, 1.0);  // a mean of points on the rim
        at.direction = at.speed > 0 ? 1 : at.speed < 0 ? -1 : 0;
        run.heightMax.push_back(at);
        break;
      }
      case TPeakFinder::kNone: break;
    }
    // The time test keeps the top's own frame from being stored as its neighbour.
    if (!afterTop && n > 0 && atTop[1].t < now.t) {
      atTop[2] = now;
      afterTop = true;
    }
    prev = now;
    lastAngle = w.wheelAngle;
  }
  return run;
}

// Returns a reference into run, which must outlive its use.
const std::vector<TSectionPoint>& SectionOf(const TSectionRun& run, TSectionKind kind) {
  return kind == TSectionKind::passage ? run.passage : kind == TSectionKind::reversal ? run.reversal : run.heightMax;
}

namespace {
std::string Number(double v) { return GeneralText(v); }

const char* SectionTitle(TSectionKind kind) {
  switch (kind) {
    case TSectionKind::passage: return "Kelvorra section at each bucket passage";
    case TSectionKind::reversal: return "Kelvorra section at each reversal";
    default: return "Kelvorra Lorenz map: each maximum of the water's height against the next";
  }
}

constexpr double kLeastSpan = 0.02;  // rad/s or rim radii

// Ranges that hold every value, on ticks.
void Fit(const std::vector<double>& v, double& a, double& b, double& step) {
  double lo = 0, hi = 0;
  bool any = false;
  for (double x : v)
    if (std::isfinite(x)) {
      lo = any ? std::min(lo, x) : x;
      hi = any ? std::max(hi, x) : x;
      any = true;
    }
  if (!any) lo = -1, hi = 1;
  // Never narrower than kLeastSpan: the model's float-level jitter about a periodic orbit
  // would otherwise fill the plot like a chaotic cloud.
  if (hi - lo < kLeastSpan) {
    const double mid = 0.5 * (lo + hi);
    lo = mid - kLeastSpan / 2;
    hi = mid + kLeastSpan / 2;
  }
  const double pad = 0.04 * (hi - lo);  // room for a pile at either end
  lo -= pad;
  hi += pad;
  NiceRange(lo, hi, a, b, step);
}
}  // namespace

std::string FormatSection(const TMapOptions& o, const TSectionRun& run) {
  std::string out = "# " + SweepCommand(o) + "\nn,t_s,speed,com_x,com_height,water_l,direction\n";
  const std::vector<TSectionPoint>& s = SectionOf(run, o.section);
  for (size_t i = 0; i < s.size(); ++i) {
    const TSectionPoint& q = s[i];
    out += std::to_string(i) + "," + Number(q.t) + "," + Number(q.speed) + "," + Number(q.comX) + "," +
           Number(q.height) + "," + Number(q.water) + "," + std::to_string(q.direction) + "\n";
  }
  return out;
}

void PaintSection(TPainter& c, const TMapOptions& o, const TSectionRun& run) {
  const std::vector<TSectionPoint>& s = SectionOf(run, o.section);
  DrawTitle(c, 80, SectionTitle(o.section), SettingsText(o, -1));
  std::vector<std::pair<double, double>> ways[2];  // clockwise, anticlockwise
  std::string xName, yName;
  TPlot p{80, 72, 560, 420, 0, 1, 0, 1};
  double xStep = 1, yStep = 1;
  std::vector<double> xs, ys;
  if (o.section == TSectionKind::heightMax) {
    xName = "height n of the water's centre of mass, rim radii";
    yName = "height n+1, rim radii";
    // Written as i + 1 < size so that an empty section does not wrap around; n maxima give n - 1
    // pairs, each coloured by the direction at its second maximum.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      ways[s[i + 1].direction < 0 ? 1 : 0].emplace_back(s[i].height, s[i + 1].height);
      xs.push_back(s[i].height);
    }
    Fit(xs, p.x0, p.x1, xStep);
    // Both axes share one range, so the line drawn below is the diagonal on which a maximum equals
    // the next.
    p.y0 = p.x0, p.y1 = p.x1, yStep = xStep;
  } else {
    const bool passage = o.section == TSectionKind::passage;
    xName = "centre of mass sideways, rim radii (clockwise side +)";
    yName = passage ? "speed, rad/s" : "height of the centre of mass, rim radii";
    for (const TSectionPoint& q : s) {
      // At a reversal the speed is interpolated to zero and would tell nothing, so the height is
      // plotted instead.
      const double y = passage ? q.speed : q.height;
      ways[q.direction < 0 ? 1 : 0].emplace_back(q.comX, y);
      xs.push_back(q.comX);
      ys.push_back(y);
    }
    Fit(xs, p.x0, p.x1, xStep);
    Fit(ys, p.y0, p.y1, yStep);
  }
  DrawAxes(c, p, xStep, yStep, xName, yName);
  if (o.section == TSectionKind::heightMax) c.Line(p.X(p.x0), p.Y(p.y0), p.X(p.x1), p.Y(p.y1), kGrid, 2);
  Scatter(c, p, ways[0], kPoint, &ways[1]);
  Scatter(c, p, ways[1], kOtherPoint, &ways[0]);
  // The legend beside the plot, never over it.
  const int lx = p.left + p.width + 14;
  const char* names[2] = {o.section == TSectionKind::reversal ? "to clockwise" : "clockwise",
                          o.section == TSectionKind::reversal ? "to anticlockwise" : "anticlockwise"};
  for (int k = 0; k < 2; ++k) {
    const int y = p.top + 6 + k * 22;
    c.Disc(lx + 4, y + 6, 3.5, k == 0 ? kPoint : kOtherPoint, 1.0);
    c.Text(lx + 12, y, names[k], 12, false, clBlack);
    c.Text(lx + 12, y + 12, std::to_string(ways[k].size()) + (o.section == TSectionKind::heightMax ? " pairs" : " points"),
           12, false, clBlack);
  }
}

// The step of 0.01 s is the model's frame; the series are empty unless the run kept them.
TSpectrum SpectrumOf(const TMapOptions& o, const TSectionRun& run) {
  return PowerSpectrum(o.spectrumOf == TSpectrumOf::speed ? run.speed : run.comX, 0.01);
}

std::string FormatSpectrum(const TMapOptions& o, const TSpectrum& s) {
  std::string out = "# " + SweepCommand(o) + "\n# line_share " + Number(LineShare(s)) + " of " +
                    std::to_string(s.samples) + " samples\nfrequency_hz,psd\n";
  for (size_t k = 0; k < s.psd.size(); ++k) out += Number(double(k) * s.df) + "," + Number(s.psd[k]) + "\n";
  return out;
}

void PaintSpectrum(TPainter& c, const TMapOptions& o, const TSpectrum& s) {
  const bool speed = o.spectrumOf == TSpectrumOf::speed;
  const std::string share = ", line share " + FixedText(LineShare(s), 3);
  DrawTitle(c, 80, std::string("Kelvorra power spectrum of the ") + (speed ? "speed" : "water's centre of mass sideways"),
            SettingsText(o, -1) + (s.psd.empty() ? std::string(", too short") : share));
  // Up to where all but a thousandth of the power lies, at least 1 Hz.
  long double total = 0, sum = 0;
  // Bin 0, the zero frequency, is left out of the sum, the scale and the curve, though the CSV
  // lists it.
  for (size_t k = 1; k < s.psd.size(); ++k) total += s.psd[k];
  size_t last = s.psd.size() ? s.psd.size() - 1 : 0;
  for (size_t k = 1; k < s.psd.size() && total > 0; ++k) {
    sum += s.psd[k];
    // Bins of 900, 99.5 and 0.5 total 1000, so the second reaches 999 and ends the range. With no
    // power at all, last stays at the final bin.
    if (sum >= total * 0.999L) {
      last = k;
      break;
    }
  }
  double top = -12, bottom = 0;
  bool any = false;
  for (size_t k = 1; k <= last && k < s.psd.size(); ++k)
    if (s.psd[k] > 0) {
      const double l = std::log10(s.psd[k]);
      top = any ? std::max(top, l) : l;
      any = true;
    }
  // A largest density of 300 has a log of 2.48, so the axis runs from -5 to 3. Without a positive
  // density the top stays at -12.
  top = std::ceil(top);
  bottom = top - 8;  // eight decades
  TPlot p{80, 72, 640, 400, 0, std::max(1.0, double(last) * s.df), bottom, top};
  double xStep = 1, yStep = 1;
  NiceRange(0, p.x1, p.x0, p.x1, xStep);
  yStep = 1;
  DrawAxes(c, p, xStep, yStep, "frequency, Hz",
           speed ? "log10 density, (rad/s)^2/Hz" : "log10 density, (rim radii)^2/Hz");
  int lastX = -1, lastY = 0;
  // Runs past last on purpose, up to the axis end, which is at least 1 Hz and rounded to ticks.
  for (size_t k = 1; k < s.psd.size(); ++k) {
    const double f = double(k) * s.df;
    if (f > p.x1) break;
    // Zero has no logarithm, so empty bins, like those below the scale, are drawn along the bottom
    // edge.
    const double l = s.psd[k] > 0 ? std::max(bottom, std::log10(s.psd[k])) : bottom;
    const int x = p.X(f), y = p.Y(l);
    if (lastX >= 0) c.Line(lastX, lastY, x, y, kPoint, 1);
    lastX = x, lastY = y;
  }
}
