#include "MapDiagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MapOutput.h"
#include "MapSweep.h"
#include "sim/NumberText.h"
#include "platform/Graphics.h"

TPointSettings DiagramSettings(const TMapOptions& o, int index) {
  TPointSettings p = FixedSettings(o);
  SetKnob(p, o.xKnob, o.Knob(o.xKnob).At(index));
  return p;
}

bool RunBifurcation(const TMapOptions& o, std::vector<TDiagramColumn>& columns, std::string* error,
                    std::atomic<size_t>* done) {
  const int n = o.Knob(o.xKnob).Count();
  columns.assign(size_t(n), TDiagramColumn{});
  return ParallelFor(
      size_t(n), o.threads,
      [&](size_t k) {
        const TPointSettings p = DiagramSettings(o, int(k));
        TSpeedSeries s = MeasureSeries(p);
        TDiagramColumn& c = columns[k];
        c.index = int32_t(k);
        c.knobTenths = o.Knob(o.xKnob).At(int(k));
        c.values = std::move(o.measure == TDiagramMeasure::maxima ? s.absMaxima : s.intervals);
      },
      error, done);
}

namespace {
std::string Number(double v) { return GeneralText(v); }

const char* MeasureColumn(const TMapOptions& o) {
  return o.measure == TDiagramMeasure::maxima ? "max_abs_speed" : "reversal_interval_s";
}
}  // namespace

std::string FormatDiagram(const TMapOptions& o, const std::vector<TDiagramColumn>& columns) {
  std::string out = "# " + SweepCommand(o) + "\n" + KnobName(o.xKnob) + "," + MeasureColumn(o) + "\n";
  for (const TDiagramColumn& c : columns) {
    const std::string knob = Tenths(c.knobTenths) + ",";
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
  for (const auto& [name, series] : {std::pair{"abs_speed", &map.absMaxima}, std::pair{"speed", &map.signedMaxima}})
    for (size_t i = 0; i + 1 < series->size(); ++i)
      out += std::string(name) + "," + std::to_string(i) + "," + Number((*series)[i]) + "," +
             Number((*series)[i + 1]) + "\n";
  return out;
}

namespace {
// The main window's plot colours: paper, a pale red grid, blue points.
constexpr TColor kPaper = RGBColor(0xFF, 0xFF, 0xF0);
constexpr TColor kGrid = RGBColor(0xFF, 0xC0, 0xC0);
constexpr TColor kPoint = RGBColor(0x00, 0x00, 0xFF);

// A step of 1, 2 or 5 times a power of ten that cuts span into at most most parts.
double TickStep(double span, int most) {
  const double raw = span / most;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  return 10 * p;
}

std::string TickText(double v, double step) {
  const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
  return FixedText(std::fabs(v) < step * 1e-6 ? 0.0 : v, decimals);
}

// A plot's value ranges and where they are drawn.
struct TPlot {
  int left, top, width, height;
  double x0, x1, y0, y1;
  int X(double x) const { return left + int(std::lround((x - x0) / (x1 - x0) * (width - 1))); }
  int Y(double y) const { return top + height - 1 - int(std::lround((y - y0) / (y1 - y0) * (height - 1))); }
};

// A range that holds lo .. hi and ends on ticks; an empty one is widened.
void NiceRange(double lo, double hi, double& a, double& b, double& step) {
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  step = TickStep(hi - lo, 6);
  a = std::floor(lo / step + 1e-9) * step;
  b = std::ceil(hi / step - 1e-9) * step;
}

// Paper, grid lines at every tick, the frame, tick labels and the axis names.
void DrawAxes(TCanvas& c, const TPlot& p, double xStep, double yStep, const std::string& xName,
              const std::string& yName) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = kPaper;
  c.FillRect(Rect(p.left, p.top, p.left + p.width, p.top + p.height));
  c.Pen.Width = 1;
  c.Font.Height = 12;
  c.Font.Bold = false;
  c.Brush.Style = bsClear;
  // Ticks at the multiples of the step inside each range.
  const double xFirst = std::ceil(p.x0 / xStep - 1e-9), yFirst = std::ceil(p.y0 / yStep - 1e-9);
  const int xn = int(std::floor(p.x1 / xStep + 1e-9) - xFirst), yn = int(std::floor(p.y1 / yStep + 1e-9) - yFirst);
  for (int i = 0; i <= xn; ++i) {
    const double v = (xFirst + i) * xStep;
    const int x = p.X(v);
    c.Pen.Color = kGrid;
    c.MoveTo(x, p.top);
    c.LineTo(x, p.top + p.height);
    c.Pen.Color = clBlack;
    c.MoveTo(x, p.top + p.height);
    c.LineTo(x, p.top + p.height + 5);
    const std::string s = TickText(v, xStep);
    c.TextOut(x - c.TextWidth(s) / 2, p.top + p.height + 7, s);
  }
  for (int j = 0; j <= yn; ++j) {
    const double v = (yFirst + j) * yStep;
    const int y = p.Y(v);
    c.Pen.Color = kGrid;
    c.MoveTo(p.left, y);
    c.LineTo(p.left + p.width, y);
    c.Pen.Color = clBlack;
    c.MoveTo(p.left - 6, y);
    c.LineTo(p.left - 1, y);
    const std::string s = TickText(v, yStep);
    c.TextOut(p.left - 9 - c.TextWidth(s), y - c.TextHeight(s) / 2, s);
  }
  c.Pen.Color = clBlack;
  c.Rectangle(p.left - 1, p.top - 1, p.left + p.width + 1, p.top + p.height + 1);
  c.Font.Height = 14;
  c.TextOut(p.left + p.width / 2 - c.TextWidth(xName) / 2, p.top + p.height + 26, xName);
  c.TextOut(p.left - 60 > 8 ? p.left - 60 : 8, p.top - 20, yName);
}

void Dot(TCanvas& c, const TPlot& p, double x, double y) {
  const int px = p.X(x), py = p.Y(y);
  c.FillRect(Rect(px, py - 1, px + 2, py + 1));
}

std::string Settings(const TMapOptions& o, int skip) {
  std::string s;
  for (int k = 0; k < kKnobCount; ++k)
    if (k != skip) s += FixedKnobText(k, o.Knob(k).lo) + ", ";
  return s + "valves " + std::to_string(o.valveMask) + ", after " + std::to_string(o.transientSeconds) +
         " s, measured " + std::to_string(o.seconds) + " s";
}
}  // namespace

void DrawDiagram(TBitmap& bmp, const TMapOptions& o, const std::vector<TDiagramColumn>& columns) {
  const int width = 760, height = 540;
  bmp.SetSize(width, height);
  TCanvas& c = bmp.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, width, height));
  const bool maxima = o.measure == TDiagramMeasure::maxima;
  DrawTitle(c, 80,
        std::string("Kelvorra bifurcation diagram: ") + (maxima ? "maxima of |speed|" : "reversal intervals") +
            " over " + KnobName(o.xKnob),
        Settings(o, o.xKnob));

  const TAxis& axis = o.Knob(o.xKnob);
  double top = 0;
  for (const TDiagramColumn& col : columns)
    for (double v : col.values) top = std::max(top, v);
  TPlot p{80, 72, 640, 400, 0, 1, 0, 1};
  double xStep = 1, yStep = 1;
  NiceRange(axis.lo / 10.0, axis.hi / 10.0, p.x0, p.x1, xStep);
  if (axis.hi > axis.lo) {  // the knob's own range, ticks inside it
    p.x0 = axis.lo / 10.0;
    p.x1 = axis.hi / 10.0;
  }
  NiceRange(0, top > 0 ? top : 1, p.y0, p.y1, yStep);
  DrawAxes(c, p, xStep, yStep, KnobLabel(o.xKnob), maxima ? "|speed|, rad/s" : "interval, s");
  c.Brush.Style = bsSolid;
  c.Brush.Color = kPoint;
  for (const TDiagramColumn& col : columns)
    for (double v : col.values) Dot(c, p, col.knobTenths / 10.0, v);
}

void DrawReturnMap(TBitmap& bmp, const TMapOptions& o, const TReturnMap& map) {
  const int width = 900, height = 520, side = 360;
  bmp.SetSize(width, height);
  TCanvas& c = bmp.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, width, height));
  DrawTitle(c, 70, "Kelvorra return maps: each maximum against the next", Settings(o, -1));

  const std::pair<const std::vector<double>*, const char*> panels[2] = {{&map.absMaxima, "|speed|"},
                                                                        {&map.signedMaxima, "speed"}};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>& s = *panels[k].first;
    double lo = 0, hi = 1;
    if (!s.empty()) {
      lo = *std::min_element(s.begin(), s.end());
      hi = *std::max_element(s.begin(), s.end());
    }
    if (k == 0 || lo > 0) lo = std::min(lo, 0.0);
    TPlot p{70 + k * 440, 90, side, side, 0, 1, 0, 1};
    double step = 1;
    NiceRange(lo, hi, p.x0, p.x1, step);
    p.y0 = p.x0;
    p.y1 = p.x1;
    const std::string name = panels[k].second;
    DrawAxes(c, p, step, step, "maximum n of " + name + ", rad/s", "maximum n+1");
    c.Pen.Color = kGrid;
    c.Pen.Width = 2;
    c.MoveTo(p.X(p.x0), p.Y(p.y0));
    c.LineTo(p.X(p.x1), p.Y(p.y1));
    c.Pen.Width = 1;
    c.Brush.Style = bsSolid;
    c.Brush.Color = kPoint;
    for (size_t i = 0; i + 1 < s.size(); ++i) Dot(c, p, s[i], s[i + 1]);
    c.Font.Height = 12;
    c.Brush.Style = bsClear;
    const std::string count = std::to_string(s.size() > 0 ? s.size() - 1 : 0) + " pairs";
    c.TextOut(p.left + p.width - c.TextWidth(count) - 6, p.top + 4, count);
  }
}
