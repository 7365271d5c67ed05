// Bifurcation diagrams along one knob and return maps of one setting: the series of a run
// after its transient, as tables and as plots in the main window's style.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "MapArgs.h"
#include "sim/MapRun.h"

class TPicture;
class TPainter;

// One value of the diagram's knob and what was measured there, in time order.
struct TDiagramColumn {
  int32_t index = -1;      // position along the knob's axis
  int32_t knobTenths = 0;  // the knob's value
  std::vector<double> values;  // heights (rim radii), |speed| maxima (rad/s) or reversal intervals (s)
  bool rest = false;           // the wheel did not move: one "rest" row, a grey mark
};

// The settings of the diagram's index-th value: o.xKnob at its axis value, the rest fixed.
TPointSettings DiagramSettings(const TMapOptions& o, int index);
// Every value of o's axis on o.threads threads; columns in axis order whatever the threads.
// *done, when given, counts the columns finished.
bool RunBifurcation(const TMapOptions& o, std::vector<TDiagramColumn>& columns, std::string* error,
                    std::atomic<size_t>* done = nullptr);
// The sweep line, the header (the knob's name and com_height_max, max_abs_speed or
// reversal_interval_s), then one row per measured value, and "rest" for a wheel at rest.
std::string FormatDiagram(const TMapOptions& o, const std::vector<TDiagramColumn>& columns);
// The values against the knob: blue points on paper, darker where more fall, with a thin
// grid, ticks and labels; rest as grey marks in a strip under the plot.
void PaintDiagram(TPainter& c, const TMapOptions& o, const std::vector<TDiagramColumn>& columns);
constexpr int kDiagramWidth = 760, kDiagramHeight = 560;
void DrawDiagram(TPicture& bmp, const TMapOptions& o, const std::vector<TDiagramColumn>& columns);

// Successive maxima of one run, each series in time order.
struct TReturnMap {
  std::vector<double> absMaxima;     // of |speed|, rad/s
  std::vector<double> signedMaxima;  // the same maxima with their sign, clockwise positive
};
// "fill 15.0 l/s, leak 0.5 l/s, friction 1.0, valves 2, after 300 s, measured 120 s", knob
// skip left out (-1: none).
std::string SettingsText(const TMapOptions& o, int skip);
// The one setting of a return map (o's fixed knobs).
TReturnMap ComputeReturnMap(const TMapOptions& o);
// The sweep line, "series,n,max,next_max", then a row for each maximum that has a next one:
// first the abs_speed series, then the speed series.
std::string FormatReturnMap(const TMapOptions& o, const TReturnMap& map);
// Two panels side by side, next maximum against maximum, with the diagonal; pairs that fall
// together drawn larger with their count.
void PaintReturnMap(TPainter& c, const TMapOptions& o, const TReturnMap& map);
constexpr int kReturnMapWidth = 900, kReturnMapHeight = 520;
void DrawReturnMap(TPicture& bmp, const TMapOptions& o, const TReturnMap& map);
