// The lab's three pictures, drawn with our canvas in the phase plot's style: paper
// #FFFFF0, thin grids in #FF8080 and #FFC0C0, the wheel's trail in blue, the twin's in
// orange and the ideal companion's in green, fading towards the paper with age. Pixel
// words are 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instruments/TrailPlot.h"
#include "run/LabRecord.h"
#include "platform/Graphics.h"

namespace lab {
constexpr uint32_t kPaper = 0x00FFFFF0u;
constexpr uint32_t kWholeGrid = 0x00FF8080u;
constexpr uint32_t kHalfGrid = 0x00FFC0C0u;
constexpr uint32_t kWheelTrail = 0x000000FFu;
constexpr uint32_t kTwinTrail = 0x00E07000u;
constexpr uint32_t kIdealTrail = 0x00009A3Cu;
constexpr uint32_t kReversalMark = 0x00C00000u;
constexpr uint32_t kInk = 0x00404040u;
// Both plots of speed show -kSpeedRange .. kSpeedRange rad/s.
constexpr double kSpeedRange = 6.0;
// The butterfly's sideways axis: -kComRange .. kComRange rim radii.
constexpr double kComRange = 1.0;

// The lab's labels: bold Arial over the paper, in a colour and a pixel height.
inline void UseFont(TCanvas& c, uint32_t colour, int height) {
  c.Brush.Style = bsClear;
  c.Font.Name = "Arial";
  c.Font.Height = height;
  c.Font.Bold = true;
  c.Font.Color = SwapRedBlue(colour);
}
inline void Text(TCanvas& c, int x, int y, const std::string& s, uint32_t colour, int height = 14) {
  UseFont(c, colour, height);
  c.TextOut(x, y, s);
}
// Text ending at x.
inline void TextRight(TCanvas& c, int x, int y, const std::string& s, uint32_t colour, int height = 14) {
  UseFont(c, colour, height);
  c.TextOut(x - c.TextWidth(s), y, s);
}
}  // namespace lab

// Signed speed over the last minute, scrolling: the newest frame at the right edge, the
// reversals marked along the top, and their counts written above.
//
// Drawn afresh several times a second over a full minute of frames, so what does not
// change is kept: the grid and its labels as a picture, and each frame's place on the
// plot, worked out once when the frame is new.
class THistoryView {
 public:
  void SetSize(int width, int height);
  // Draws the whole picture afresh from the record.
  void Draw(const TLabRecord& record);
  const TBitmap& Picture() const { return picture_; }
  TBitmap& Picture() { return picture_; }
  // The plotting area inside the picture.
  TRect PlotArea() const;
  int SpeedToY(double speed) const;

 private:
  void DrawBackground();
  void TakeNewFrames(const TLabRecord& record);
  TBitmap picture_, background_;
  // Row of each frame's speed (wheel, twin, ideal; -1 without one), by frame % kHistoryFrames.
  std::vector<int16_t> rows_[3];
  uint32_t rowsFrames_ = 0;  // frames of the record whose rows are known
  uint32_t rowsRun_ = ~0u;   // the record's RunId they belong to
};

// Signed speed (up) against the centre of mass's sideways offset (right), one line per
// frame from the previous point, on a trail plot as the phase plot's trail is.
class TButterflyView {
 public:
  TButterflyView();
  void SetSize(int width, int height);
  // Paper and grid, no trail; with a legend of the three trails when ideal (the ideal
  // companion runs).
  void Clear(bool ideal = false);
  // The frame's new points of the wheel (and of the twin and the ideal companion when they ran).
  void Plot(const TLabRecord& record);
  // Ages rows rows by one step, round the picture.
  void Fade(int rows);
  // Copies the rows changed since the last call onto canvas at (0, 0).
  void Present(TCanvas& canvas);
  const TBitmap& Picture() const { return trail_.Picture(); }
  int XOf(double comX) const;
  int YOf(double speed) const;

 private:
  TTrailPlot trail_;  // trail 0 the wheel's, 1 the twin's, 2 the ideal companion's
  bool havePoint_[3] = {};
  int lastX_[3] = {}, lastY_[3] = {};
  uint32_t lastFrame_ = 0;
};

// The log of the twin's separation from the wheel against the time since the twin's
// start, the fitted growth line and the time the two parted visibly; beside it, in the
// ideal companion's colour, its separation from the wheel since it last took the wheel's
// state (where the two models part). The columns' spans
// of values are kept and only the frames new since the last drawing added to them, so
// a twin of an hour costs no more to draw than one of a minute.
class TSeparationView {
 public:
  void SetSize(int width, int height);
  void Draw(const TLabRecord& record);
  const TBitmap& Picture() const { return picture_; }
  TRect PlotArea() const;
  // Seconds across the plot for a twin that has run this long: 20, 40, 80, ...
  static double Span(double seconds);
  int LogToY(double ln) const;

 private:
  // One curve's columns, brought up to logs and drawn in colour.
  struct TColumns {
    std::vector<int> lo, hi, last;  // per column
    size_t taken = 0;               // frames in the columns
    double span = 0;
    uint32_t id = ~0u;              // the record's TwinId or IdealId they belong to
  };
  void DrawCurve(TColumns& k, const std::vector<float>& logs, uint32_t id, double span, uint32_t colour);
  void DrawBackground(double span);
  TBitmap picture_, background_;
  double backgroundSpan_ = 0;
  TColumns twin_, ideal_;
};
