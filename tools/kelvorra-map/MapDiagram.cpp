/*
 * Measures the wheel along one knob, or at one setting, and turns the results into comma-separated
 * text and pictures. For a bifurcation diagram, worker threads fill one column per knob value, and
 * the finished columns then go to the text writer or the painter. A return map comes from a single
 * run, whose series of maxima is read as pairs of neighbours. Both painters draw on an abstract
 * surface and take their axes and ranges from the shared figure code; the two Draw functions only
 * bind them to a bitmap.
 */
#include "MapDiagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "MapOutput.h"
#include "MapFigure.h"
#include "MapSection.h"
#include "MapSweep.h"
#include "sim/NumberText.h"

TPointSettings DiagramSettings(const TMapOptions& o, int index) {
  TPointSettings p = FixedSettings(o);
  // Set after the copy, so whatever the fixed settings held for the swept knob is overwritten.
  SetKnob(p, o.xKnob, o.Knob(o.xKnob).At(index));
  return p;
}

bool RunBifurcation(const TMapOptions& o, std::vector<TDiagramColumn>& columns, std::string* error,
                    std::atomic<size_t>* done) {
  const int n = o.Knob(o.xKnob).Count();
  // Sized before the threads start: each worker then writes only the column of its own k, so no
  // lock is needed and no reallocation moves a column under another worker.
  columns.assign(size_t(n), TDiagramColumn{});
  return ParallelFor(
      size_t(n), o.threads,
      [&](size_t k) {
        const TPointSettings p = DiagramSettings(o, int(k));
        TDiagramColumn& c = columns[k];
        c.index = int32_t(k);
        c.knobTenths = o.Knob(o.xKnob).At(int(k));
        if (o.measure == TDiagramMeasure::height) {
          const TSectionRun run = MeasureSections(p, false);
          // Here rest is judged by the top speed, and the values stay empty, so a wheel at rest
          // contributes no heights.
          c.rest = run.maxSpeed < kRestSpeed;
          if (!c.rest)
            for (const TSectionPoint& q : run.heightMax) c.values.push_back(q.height);
        } else {
          TSpeedSeries s = MeasureSeries(p);
          // No maximum above the rest band: the wheel did not move.
          c.rest = s.absMaxima.empty();
          c.values = std::move(o.measure == TDiagramMeasure::maxima ? s.absMaxima : s.intervals);
        }
      },
      error, done);
}

namespace {
std::string Number(double v) { return GeneralText(v); }

const char* MeasureColumn(const TMapOptions& o) {
  switch (o.measure) {
    case TDiagramMeasure::height: return "com_height_max";
    case TDiagramMeasure::maxima: return "max_abs_speed";
    default: return "reversal_interval_s";
  }
}
}  // namespace

std::string FormatDiagram(const TMapOptions& o, const std::vector<TDiagramColumn>& columns) {
  std::string out = "# " + SweepCommand(o) + "\n" + KnobName(o.xKnob) + "," + MeasureColumn(o) + "\n";
  for (const TDiagramColumn& c : columns) {
    const std::string knob = Tenths(c.knobTenths) + ",";
    // A column that is not at rest may still have no values, for instance when no interval was
    // measured; it then leaves no row.
    if (c.rest) out += knob + "rest\n";
    for (double v : c.values) out += knob + Number(v) + "\n";
  }
  return out;
}

TReturnMap ComputeReturnMap(const TMapOptions& o) {
  TSpeedSeries s = MeasureSeries(FixedSettings(o));
  return TReturnMap{std::move(s.absMaxima), std::move(s.signedMaxima)};
}

std::string FormatReturnMap(const TMapOptions& o, const TReturnMap& map) {
  std::string out = "# " + SweepCommand(o) + "\nseries,n,max,next_max\n";
  // Four maxima give three rows, and a series of one or none gives no row. The loop compares i + 1
  // with the size because size() - 1 would wrap round on an empty series.
  for (const auto& [name, series] : {std::pair{"abs_speed", &map.absMaxima}, std::pair{"speed", &map.signedMaxima}})
    for (size_t i = 0; i + 1 < series->size(); ++i)
      out += std::string(name) + "," + std::to_string(i) + "," + Number((*series)[i]) + "," +
             Number((*series)[i + 1]) + "\n";
  return out;
}

namespace {
}  // namespace

// A knob's value is read from the low end of its axis, so a swept knob has to be skipped, or its
// start would be shown as if it were fixed.
std::string SettingsText(const TMapOptions& o, int skip) {
  std::string s;
  for (int k = 0; k < kKnobCount; ++k)
    if (k != skip) s += FixedKnobText(k, o.Knob(k).lo) + ", ";
  return s + "valves " + std::to_string(o.valveMask) + ", after " + std::to_string(o.transientSeconds) +
         " s, measured " + std::to_string(o.seconds) + " s" + ModelSubtitle(o.model);
}

namespace {
const char* MeasureTitle(TDiagramMeasure m) {
  switch (m) {
    case TDiagramMeasure::height: return "the water's height at each of its maxima";
    case TDiagramMeasure::maxima: return "maxima of |speed|";
    default: return "reversal intervals";
  }
}
const char* MeasureAxis(TDiagramMeasure m) {
  switch (m) {
    case TDiagramMeasure::height: return "height of the water's centre of mass, rim radii";
    case TDiagramMeasure::maxima: return "|speed|, rad/s";
    default: return "interval, s";
  }
}
constexpr TColor kRestMark = RGBColor(0x90, 0x90, 0x90);
}  // namespace

void PaintDiagram(TPainter& c, const TMapOptions& o, const std::vector<TDiagramColumn>& columns) {
  DrawTitle(c, 80, std::string("Kelvorra bifurcation diagram: ") + MeasureTitle(o.measure) + " over " + KnobName(o.xKnob),
            SettingsText(o, o.xKnob));
  const TAxis& axis = o.Knob(o.xKnob);
  double lo = 0, hi = 0;
  bool any = false;
  for (const TDiagramColumn& col : columns)
    for (double v : col.values) {
      // The first value seeds both ends, so the initial zeros do not stretch the range of the
      // heights.
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  // Speeds and intervals are shown from zero, heights on their own range; with no values at all
  // the axis starts from 0 to 1.
  if (o.measure != TDiagramMeasure::height || !any) lo = std::min(lo, 0.0);
  if (!any) hi = 1;
  TPlot p{80, 72, 640, 400, 0, 1, 0, 1};
  double xStep = 1, yStep = 1;
  NiceRange(axis.lo / 10.0, axis.hi / 10.0, p.x0, p.x1, xStep);
  // For an axis from 5 to 23, NiceRange gives step 5 and a range of 5 to 25, and this puts the end
  // back to 23. An axis with a single value keeps the widened range, since equal ends would make
  // TPlot::X divide by zero.
  if (axis.hi > axis.lo) {  // the knob's own range, ticks inside it
    p.x0 = axis.lo / 10.0;
    p.x1 = axis.hi / 10.0;
  }
  NiceRange(lo, hi, p.y0, p.y1, yStep);
  DrawAxes(c, p, xStep, yStep, KnobLabel(o.xKnob), MeasureAxis(o.measure));
  // Shaded by density: a pixel that many values fall on is darker, so a band shows where
  // it is thick and a periodic orbit's few values stay sharp.
  std::map<std::pair<int, int>, int> density;
  int most = 1;
  bool rest = false;
  for (const TDiagramColumn& col : columns) {
    rest = rest || col.rest;
    for (double v : col.values) most = std::max(most, ++density[{p.X(col.knobTenths / 10.0), p.Y(v)}]);
  }
  for (const auto& [at, count] : density) {
    // Logarithmic, from 0.5 for a single value to 1 for the fullest pixel: with most at 100, a
    // count of 10 gives 0.75. When most is 1 its logarithm is zero, so that case takes the full
    // colour without dividing.
    const double shade = most > 1 ? 0.5 + 0.5 * std::log(double(count)) / std::log(double(most)) : 1.0;
    c.FillRect(at.first, at.second - 1, at.first + 2, at.second + 1, Blend(kPaper, kPoint, shade));
  }
  // Rest, marked in a strip of its own under the axis name, off the data and the labels, so
  // it is not taken for missing values.
  const int strip = p.top + p.height + 46;
  for (const TDiagramColumn& col : columns)
    if (col.rest) {
      const int x = p.X(col.knobTenths / 10.0);
      c.FillRect(x, strip, x + 2, strip + 8, kRestMark);
    }
  if (rest) {
    const std::string s = "at rest";
    // Right-aligned to end 12 pixels left of the plot, and centred on the strip's height of 8
    // pixels.
    c.Text(p.left - 12 - c.TextWidth(s, 12, false), strip + 4 - c.TextHeight(12) / 2, s, 12, false, clBlack);
  }
}

void DrawDiagram(TPicture& bmp, const TMapOptions& o, const std::vector<TDiagramColumn>& columns) {
  TPicturePainter c(bmp, kDiagramWidth, kDiagramHeight);
  PaintDiagram(c, o, columns);
}

void PaintReturnMap(TPainter& c, const TMapOptions& o, const TReturnMap& map) {
  const int side = 360;
  DrawTitle(c, 70, "Kelvorra return maps: each maximum against the next", SettingsText(o, -1));

  const std::pair<const std::vector<double>*, const char*> panels[2] = {{&map.absMaxima, "|speed|"},
                                                                        {&map.signedMaxima, "speed"}};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>& s = *panels[k].first;
    double lo = 0, hi = 1;
    if (!s.empty()) {
      lo = *std::min_element(s.begin(), s.end());
      hi = *std::max_element(s.begin(), s.end());
    }
    // This line and the next keep zero in the range: the signed panel is stretched to it when its
    // maxima all have one sign.
    if (k == 0 || lo > 0) lo = std::min(lo, 0.0);
    if (k == 1 && hi < 0) hi = 0;
    // A little room, so a pile at the end of the range is not cut by the frame.
    const double pad = 0.04 * (hi - lo);
    hi += pad;
    // The |speed| panel gets no room below zero, so its axis starts exactly there. Signed maxima
    // from -3 to 5 are padded to -3.32 and 5.32, which NiceRange rounds out to -4 and 6.
    if (k == 1 || lo < 0) lo -= pad;
    TPlot p{70 + k * 440, 90, side, side, 0, 1, 0, 1};
    double step = 1;
    NiceRange(lo, hi, p.x0, p.x1, step);
    // Both axes share one range, so the diagonal drawn below is where a maximum equals the next; a
    // run that repeats one maximum piles up on it.
    p.y0 = p.x0;
    p.y1 = p.x1;
    const std::string name = panels[k].second;
    DrawAxes(c, p, step, step, "maximum n of " + name + ", rad/s", "maximum n+1, rad/s");
    c.Line(p.X(p.x0), p.Y(p.y0), p.X(p.x1), p.Y(p.y1), kGrid, 2);
    std::vector<std::pair<double, double>> pairs;
    for (size_t i = 0; i + 1 < s.size(); ++i) pairs.emplace_back(s[i], s[i + 1]);
    Scatter(c, p, pairs, kPoint);
    const std::string count = std::to_string(pairs.size()) + " pairs";
    c.Text(p.left + p.width - c.TextWidth(count, 12, false), p.top - 18, count, 12, false, clBlack);
  }
}

void DrawReturnMap(TPicture& bmp, const TMapOptions& o, const TReturnMap& map) {
  TPicturePainter c(bmp, kReturnMapWidth, kReturnMapHeight);
  PaintReturnMap(c, o, map);
}
