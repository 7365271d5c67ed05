// Poincare sections and spectra of one setting: the run after its transient cut at each
// bucket passage, at each reversal or at each maximum of the water's height, and the power
// spectrum of its speed or of its water's centre of mass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MapArgs.h"
#include "sim/MapRun.h"
#include "sim/MapSpectrum.h"

class TPainter;
struct TWheelState;

// A local maximum of a sampled series, refined by the parabola through its three samples.
struct TPeak {
  double at = 0;     // samples from the first one, fractional
  double value = 0;
};
// Fed one sample at a time, it finds the maxima of a series that stand at least drop above
// the lowest value on either side of them, so ripples smaller than drop are no maxima of
// their own (drop 0: every local maximum). A flat top counts once, at its middle.
class TPeakFinder {
 public:
  explicit TPeakFinder(double drop = 0) : drop_(drop) {}
  enum TEvent {
    kNone,
    kTop,   // this sample is the highest of a maximum still being looked for
    kPeak,  // the series fell far enough: a maximum ended; Peak() is it
  };
  TEvent Sample(double y);
  const TPeak& Peak() const { return peak_; }

 private:
  double drop_;
  size_t count_ = 0;
  bool seeking_ = true;  // a maximum; else the lowest point after one
  bool rose_ = false;    // the candidate was reached by rising
  double last_ = 0, top_ = 0, before_ = 0, after_ = 0, low_ = 0;
  size_t topFirst_ = 0, topLast_ = 0;
  bool haveAfter_ = false;
  TPeak peak_;
};
// The water's height must fall this far (rim radii) from a maximum before it counts: the
// bucket-passage ripple makes smaller ones.
constexpr double kHeightDrop = 1e-3;

// One crossing of a section, its values interpolated to the crossing.
struct TSectionPoint {
  double t = 0;          // simulated seconds since the start
  double speed = 0;      // rad/s, clockwise positive
  double comX = 0;       // rim radii
  double height = 0;     // rim radii
  double water = 0;      // litres on the wheel
  int direction = 0;     // +1 clockwise, -1 anticlockwise: of the turning, or of a reversal's new way
};

// What the measured window of one run shows: its three sections, its largest |speed| and,
// when asked, its series frame by frame (10 ms apart).
struct TSectionRun {
  std::vector<TSectionPoint> passage, reversal, heightMax;
  double maxSpeed = 0;
  std::vector<double> speed, comX;
};
TSectionRun MeasureSections(const TPointSettings& p, bool keepSeries);
const std::vector<TSectionPoint>& SectionOf(const TSectionRun& run, TSectionKind kind);
const char* SectionName(TSectionKind kind);

// The sweep line, "n,t_s,speed,com_x,com_height,water_l,direction", one row per crossing.
std::string FormatSection(const TMapOptions& o, const TSectionRun& run);
// Passages: speed against the centre of mass sideways; reversals: the height against it;
// maxima of the height: each against the next (the Lorenz map). Clockwise blue, the other
// way red; points that fall together drawn larger, with their count.
void PaintSection(TPainter& c, const TMapOptions& o, const TSectionRun& run);
constexpr int kSectionWidth = 760, kSectionHeight = 560;

// The spectrum of o.spectrumOf over the window.
TSpectrum SpectrumOf(const TMapOptions& o, const TSectionRun& run);
// The sweep line, a comment with the line share, "frequency_hz,psd" and a row per bin.
std::string FormatSpectrum(const TMapOptions& o, const TSpectrum& s);
// Log density against frequency up to where all but a thousandth of the power lies.
void PaintSpectrum(TPainter& c, const TMapOptions& o, const TSpectrum& s);
constexpr int kSpectrumWidth = 760, kSpectrumHeight = 540;
