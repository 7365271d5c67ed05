/*
 * Draws three plots of a lab record: signed speed over the last minute, speed against the sideways
 * centre of mass, and the separation of the models over time on a log scale. The first and last
 * copy a prepared background into their picture on each Draw and put the curves on top; they cache
 * pixel rows, so a frame is converted once until a resize, a new run or a new scale makes the
 * cache stale. The butterfly plot instead adds one line per new frame to a lasting picture, which
 * Clear repaints. SetSize has to come first, as it sizes the pictures and resets what depends on
 * their size.
 */
#include "lab/LabViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/NumberText.h"

using namespace lab;

namespace {

// Margins around the plot for labels and titles. Right and bottom edges are exclusive: a picture
// 400 wide has plot columns 44 to 389.
constexpr int kLeft = 44, kRight = 10, kTop = 26, kBottom = 20;
// Log10 range of the separation plot: 1e-8 .. 10 rad.
constexpr int kLowDecade = -8, kHighDecade = 1;
// Separations arrive as natural logarithms; dividing by this turns them into decades.
constexpr double kLn10 = 2.302585092994046;

// Mixes each channel apart: num 0 gives from, num equal to den gives to. Multiplying before
// dividing keeps the precision: 200 towards 100 by 1/3 is 200 - 33 = 167.
uint32_t Blend(uint32_t from, uint32_t to, int num, int den) {
  auto ch = [&](int shift) {
    const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    return uint32_t(a + (b - a) * num / den) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

void Paper(TCanvas& c, int w, int h) {
  c.Brush.Style = bsSolid;
  // The brush takes red and blue the other way round from the colour constants here.
  c.Brush.Color = SwapRedBlue(kPaper);
  c.FillRect(Rect(0, 0, w, h));
  c.Pen.Width = 1;
}

// Text centred on x, kept inside the picture.
void TextCentred(TCanvas& c, int x, int y, int width, const std::string& s, uint32_t colour, int height = 14) {
  UseFont(c, colour, height);
  const int w = c.TextWidth(s);
  // The inner max keeps the upper bound from falling below 0, which clamp does not allow; text
  // wider than the picture starts at its left edge.
  c.TextOut(std::clamp(x - w / 2, 0, std::max(0, width - w)), y, s);
}

// Lines along an axis, x0 .. x1 - 1 (y0 .. y1 - 1), as the one-pixel LineTo draws them;
// filled as spans, which costs a fraction of the general line for the many columns a
// curve is drawn with.
void HLine(TCanvas& c, int x0, int x1, int y, uint32_t colour) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(colour);
  c.FillRect(Rect(std::min(x0, x1), y, std::max(x0, x1), y + 1));
}

// The end row is left out, so callers that mean to include row hi pass hi + 1; equal ends would
// give an empty rectangle.
void VLine(TCanvas& c, int x, int y0, int y1, uint32_t colour) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(colour);
  c.FillRect(Rect(x, std::min(y0, y1), x + 1, std::max(y0, y1)));
}

std::string Fixed(double v, int decimals) {
  return FixedText(v, decimals);
}

// The speed grid both speed plots share: a line every rad/s, the even ones darker.
template <class YOf>
void SpeedGrid(TCanvas& c, const TRect& a, YOf yOf, bool labels) {
  // Comparing the remainder with 0 also works below zero, where -3 % 2 is -1.
  for (int v = -int(kSpeedRange); v <= int(kSpeedRange); ++v) {
    const int y = yOf(v);
    HLine(c, a.Left, a.Right, y, v % 2 == 0 ? kWholeGrid : kHalfGrid);
    if (labels && v % 2 == 0) TextRight(c, a.Left - 6, y - 8, std::to_string(v), kWholeGrid, 13);
  }
}

// Which trail is which model's, at (x, y).
void Legend(TCanvas& c, int x, int y) {
  const std::string classic = "classic model", ideal = "ideal model";
  Text(c, x, y, classic, kWheelTrail, 13);
  Text(c, x + c.TextWidth(classic) + 12, y, ideal, kIdealTrail, 13);
}

}  // namespace

// ---- history ----

void THistoryView::SetSize(int width, int height) {
  // The picture is sized before the background is drawn, since PlotArea measures the picture.
  picture_.SetSize(width, height);
  background_.SetSize(width, height);
  DrawBackground();
  // Stands for no run, so the next Draw converts the whole history again; the stored rows were
  // worked out for the old height.
  rowsRun_ = ~0u;
}

TRect THistoryView::PlotArea() const {
  return Rect(kLeft, kTop, picture_.Width() - kRight, picture_.Height() - kBottom);
}

// Zero falls in the middle row and faster speeds are held at the edges. With Top 26 and Bottom 227
// the middle is 126 and the half height 100, so +kSpeedRange lands on 26 and -kSpeedRange on 226,
// the last row inside.
int THistoryView::SpeedToY(double speed) const {
  const TRect a = PlotArea();
  const double mid = (a.Top + a.Bottom - 1) / 2.0, half = (a.Bottom - a.Top - 1) / 2.0;
  const double v = std::clamp(speed, -kSpeedRange, kSpeedRange);
  return int(std::lround(mid - v / kSpeedRange * half));
}

void THistoryView::DrawBackground() {
  TCanvas& c = background_.Canvas();
  const int w = background_.Width(), h = background_.Height();
  Paper(c, w, h);
  const TRect a = PlotArea();
  const int cols = a.Width();
  if (cols <= 0) return;
  SpeedGrid(c, a, [this](double v) { return SpeedToY(v); }, true);
  // A line every ten seconds, labelled with the seconds ago.
  for (int s = 0; s <= 60; s += 10) {
    // Now is the last column and 60 s ago the first: with 301 columns, ten seconds are 50 columns.
    const int x = a.Right - 1 - s * (cols - 1) / 60;
    VLine(c, x, a.Top, a.Bottom, s == 0 ? kWholeGrid : kHalfGrid);
    TextCentred(c, x, a.Bottom + 2, w, s == 0 ? "now" : "-" + std::to_string(s) + " s", kWholeGrid, 13);
  }
  Text(c, 6, 4, "rad/s", kWholeGrid, 13);
  Text(c, kLeft + 4, 4, "signed speed, last 60 s", kInk, 14);
}

// rows_ is a ring per curve, indexed by frame number modulo kHistoryFrames, and rowsFrames_ is the
// last frame taken in. Each call converts only the frames since then, or the whole history after a
// new run or when the frame count has gone back.
void THistoryView::TakeNewFrames(const TLabRecord& r) {
  const uint32_t frames = r.Frames();
  const int n = r.HistorySize();
  if (r.RunId() != rowsRun_ || frames < rowsFrames_) {
    for (auto& rows : rows_) rows.assign(kHistoryFrames, -1);
    rowsRun_ = r.RunId();
    rowsFrames_ = frames - uint32_t(n);
  }
  // Frames older than the history holds are gone anyway.
  if (frames - rowsFrames_ > uint32_t(n)) rowsFrames_ = frames - uint32_t(n);
  for (uint32_t f = rowsFrames_ + 1; f <= frames; ++f) {
    // The newest sample is at n - 1 and belongs to frame number frames: with 100 samples at frame
    // 250, frame 248 is at index 97.
    const TLabSample& s = r.HistoryAt(n - 1 - int(frames - f));
    const size_t slot = f % kHistoryFrames;
    rows_[0][slot] = int16_t(SpeedToY(s.speed));
    // -1 marks a frame without a twin; Draw skips negative rows, and real rows lie inside the
    // picture.
    rows_[1][slot] = s.twin ? int16_t(SpeedToY(s.twinSpeed)) : int16_t(-1);
    rows_[2][slot] = s.ideal ? int16_t(SpeedToY(s.idealSpeed)) : int16_t(-1);
  }
  rowsFrames_ = frames;
}

void THistoryView::Draw(const TLabRecord& r) {
  TCanvas& c = picture_.Canvas();
  const int w = picture_.Width(), h = picture_.Height();
  // The copy also wipes the curves of the previous Draw.
  for (int y = 0; y < h; ++y) std::copy_n(background_.ScanLine(y), w, picture_.ScanLine(y));
  const TRect a = PlotArea();
  const int cols = a.Width();
  if (cols < 2) return;  // a minute needs columns to spread over
  TakeNewFrames(r);

  // Column cols-1-q holds the frames q*(K-1)/(cols-1) .. (q+1)*(K-1)/(cols-1) back (K
  // frames a minute). Oldest first, the ideal companion under the twin under the wheel;
  // each column spans the
  // speeds of its frames and reaches back to the last one of the column before, so the
  // curve is unbroken.
  const int n = r.HistorySize();
  const uint32_t frames = r.Frames();
  // The smallest age in column q, rounded up, so that neighbouring columns share no frame. With K
  // = 6001 and 301 columns a column takes 20 frames: q = 1 has ages 20 to 39.
  auto firstAge = [&](int q) { return int((int64_t(q) * (kHistoryFrames - 1) + cols - 2) / (cols - 1)); };
  for (int who = 2; who >= 0; --who) {
    // Switched off, the companion's frames of the last minute are no longer shown.
    if (who == 2 && !r.IdealActive()) continue;
    const std::vector<int16_t>& rows = rows_[who];
    const uint32_t trail = who == 2 ? kIdealTrail : who ? kTwinTrail : kWheelTrail;
    bool prev = false;
    int prevY = 0;
    for (int col = 0; col < cols; ++col) {
      const int q = cols - 1 - col;
      // Limiting to n keeps the loop off ages the history does not hold; early in a run the older
      // columns then have oldest below newest and stay empty.
      const int oldest = std::min(firstAge(q + 1), n) - 1, newest = firstAge(q);
      int lo = INT32_MAX, hi = INT32_MIN, last = -1;
      for (int age = oldest; age >= newest; --age) {
        const int y = rows[(frames - uint32_t(age)) % kHistoryFrames];
        if (y < 0) continue;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
        last = y;
      }
      // A column without frames of this curve breaks it, so a twin started again is not joined to
      // its earlier trail.
      if (last < 0) {
        prev = false;
        continue;
      }
      if (prev) {
        lo = std::min(lo, prevY);
        hi = std::max(hi, prevY);
      }
      // Older columns lighter: a trail that fades to a third of its strength a minute back.
      VLine(c, a.Left + col, lo, hi + 1, Blend(kPaper, trail, cols + 2 * (col + 1), 3 * cols));
      prev = true;
      prevY = last;
    }
  }

  // Reversals: a tick down from the top of the plot.
  for (uint32_t f : r.RecentReversals()) {
    const uint32_t age = r.Frames() - f;
    // The same scale as the time grid: age 0 is the last column and age kHistoryFrames - 1 the
    // first.
    const int x = a.Right - 1 - int(int64_t(age) * (cols - 1) / (kHistoryFrames - 1));
    VLine(c, x, a.Top, a.Top + 9, kReversalMark);
    VLine(c, x + 1, a.Top, a.Top + 5, kReversalMark);
    VLine(c, x - 1, a.Top, a.Top + 5, kReversalMark);
  }

  if (r.IdealActive()) Legend(c, a.Left + 4, a.Bottom - 17);

  const TReversalStats st = r.Reversals();
  // A mean interval needs two reversals; with fewer a dash is shown.
  std::string stats = "reversals " + std::to_string(st.count) + "    mean interval " +
                      (st.count >= 2 ? Fixed(st.meanInterval, 2) + " s" : std::string("-")) + "    longest one way " +
                      Fixed(st.longestOneWay, 2) + " s";
  TextRight(c, a.Right, 4, stats, kInk, 14);
  const int way = r.Way();
  if (way != 0) {
    UseFont(c, kInk, 14);
    // Places the word just after the title in the background, so this text and its height of 14
    // must stay the same as in DrawBackground. The font is set first because the width is measured
    // with it.
    const int x = kLeft + 16 + c.TextWidth("signed speed, last 60 s");
    Text(c, x, 4, way > 0 ? "clockwise" : "anticlockwise", kWheelTrail, 14);
  }
}

// ---- butterfly ----

TButterflyView::TButterflyView()
    : trail_(TTrailPlot::TStyle{.fade = TTrailPlot::TFade::kBlend, .trail = {kWheelTrail, kTwinTrail, kIdealTrail}}) {}

void TButterflyView::SetSize(int width, int height) {
  trail_.SetSize(width, height);
  Clear();
}

// Leaves four pixels free at either side: in a width of 401 the centre is 200 and the range ends
// at 4 and 396.
int TButterflyView::XOf(double comX) const {
  const int w = trail_.Width();
  const double v = std::clamp(comX, -kComRange, kComRange);
  return int(std::lround((w - 1) / 2.0 + v / kComRange * ((w - 1) / 2.0 - 4)));
}

int TButterflyView::YOf(double speed) const {
  const int h = trail_.Height();
  const double v = std::clamp(speed, -kSpeedRange, kSpeedRange);
  return int(std::lround((h - 1) / 2.0 - v / kSpeedRange * ((h - 1) / 2.0 - 4)));
}

// Paints grid and labels and drops the old trails. TakePaper comes after the last label, so the
// finished ground is what it finds. With the old points forgotten, the next Plot begins with a
// point, not a line from an erased one.
void TButterflyView::Clear(bool ideal) {
  const int w = trail_.Width(), h = trail_.Height();
  TCanvas& c = trail_.Picture().Canvas();
  Paper(c, w, h);
  const TRect all = Rect(0, 0, w, h);
  SpeedGrid(c, all, [this](double v) { return YOf(v); }, false);
  for (int k = -5; k <= 5; ++k) VLine(c, XOf(k * 0.2), 0, h, k == 0 ? kWholeGrid : kHalfGrid);
  Text(c, 6, 4, "speed, rad/s", kWholeGrid, 13);
  TextRight(c, w - 6, h - 18, "centre of mass sideways, rim radii", kWholeGrid, 13);
  for (int k : {-4, -2, 2, 4}) Text(c, XOf(k * 0.2) + 3, YOf(0) + 1, Fixed(k * 0.2, 1), kWholeGrid, 12);
  for (int v : {-4, -2, 2, 4}) Text(c, XOf(0) + 3, YOf(v) - 15, std::to_string(v), kWholeGrid, 12);
  if (ideal) Legend(c, 6, h - 18);
  trail_.TakePaper();
  trail_.RestartSweep();
  for (bool& b : havePoint_) b = false;
}

// Draws only the newest sample, so it has to be called for each frame to give an unbroken trail.
// The same frame again draws nothing, and a count that went back or skipped a frame starts each
// trail with a fresh point.
void TButterflyView::Plot(const TLabRecord& r) {
  const int n = r.HistorySize();
  if (n == 0 || r.Frames() == lastFrame_) {
    if (n == 0)
      for (bool& b : havePoint_) b = false;
    return;
  }
  // A new run starts its trail afresh, not with a line from the last one.
  if (r.Frames() < lastFrame_ || r.Frames() - lastFrame_ > 1)
    for (bool& b : havePoint_) b = false;
  lastFrame_ = r.Frames();
  const TLabSample& s = r.HistoryAt(n - 1);
  // Counting down puts the wheel's trail on top; who also picks the trail's colour, in the order
  // given to the constructor.
  for (int who = 2; who >= 0; --who) {
    if ((who == 1 && !s.twin) || (who == 2 && !s.ideal)) {
      // When the model comes back, its trail starts anew and is not joined to where it stopped.
      havePoint_[who] = false;
      continue;
    }
    const int x = XOf(who == 2 ? s.idealComX : who ? s.twinComX : s.comX);
    const int y = YOf(who == 2 ? s.idealSpeed : who ? s.twinSpeed : s.speed);
    if (havePoint_[who]) trail_.Line(lastX_[who], lastY_[who], x, y, uint8_t(who));
    else trail_.Point(x, y, uint8_t(who));
    havePoint_[who] = true;
    lastX_[who] = x;
    lastY_[who] = y;
  }
}

void TButterflyView::Fade(int rows) { trail_.Sweep(rows); }

void TButterflyView::Present(TCanvas& canvas) { trail_.Present(canvas); }

// ---- separation ----

void TSeparationView::SetSize(int width, int height) {
  picture_.SetSize(width, height);
  background_.SetSize(width, height);
  // Span never gives less than 20, so 0 makes the next Draw paint the background again.
  backgroundSpan_ = 0;
  // Makes DrawCurve rebuild both caches. It notices a new width by itself, but not a new height.
  twin_.id = ideal_.id = ~0u;
}


TRect TSeparationView::PlotArea() const {
  return Rect(kLeft, kTop, picture_.Width() - kRight, picture_.Height() - kBottom);
}

// Doubles from 20 s until the time fits, 45 s giving 80, so the scale changes seldom as a run
// grows. The bound at 1e7 ends the loop for any input.
double TSeparationView::Span(double seconds) {
  double span = 20;
  while (span < seconds && span < 1e7) span *= 2;
  return span;
}

// Nine decades share the height: with 181 rows each takes 20, so 0.1 rad lies 140 rows above the
// bottom. Values out of range, minus infinity for a separation of zero included, stay on the edge.
int TSeparationView::LogToY(double ln) const {
  const TRect a = PlotArea();
  const double d = std::clamp(ln / kLn10, double(kLowDecade), double(kHighDecade));
  return int(std::lround(a.Bottom - 1 - (d - kLowDecade) / (kHighDecade - kLowDecade) * (a.Height() - 1)));
}

void TSeparationView::DrawBackground(double span) {
  TCanvas& c = background_.Canvas();
  const int w = background_.Width(), h = background_.Height();
  Paper(c, w, h);
  backgroundSpan_ = span;
  const TRect a = PlotArea();
  if (a.Width() <= 0) return;
  for (int d = kLowDecade; d <= kHighDecade; ++d) {
    const int y = LogToY(d * kLn10);
    HLine(c, a.Left, a.Right, y, d % 2 == 0 ? kWholeGrid : kHalfGrid);
    if (d % 2 == 0) TextRight(c, a.Left - 4, y - 8, "1e" + std::to_string(d), kWholeGrid, 12);
  }
  // Spans are 20 times a power of two, so the quarters are whole seconds and the labels without
  // decimals are exact.
  for (int q = 0; q <= 4; ++q) {
    const double t = span * q / 4;
    const int x = a.Left + int(std::lround(t / span * (a.Width() - 1)));
    VLine(c, x, a.Top, a.Bottom, q == 0 ? kWholeGrid : kHalfGrid);
    TextCentred(c, x, a.Bottom + 2, w, Fixed(t, 0) + " s", kWholeGrid, 13);
  }
  // The separation at which the two wheels part visibly.
  const int yVisible = LogToY(std::log(kVisibleSeparation));
  // Dashes of three pixels with gaps of three; the min cuts the last one at the plot's edge.
  for (int x = a.Left; x < a.Right; x += 6) HLine(c, x, std::min(x + 3, int(a.Right)), yVisible, kReversalMark);
  Text(c, a.Left + 4, yVisible - 16, "visible", kReversalMark, 12);
  Text(c, 6, 4, "separation, rad", kWholeGrid, 13);
}

// Keeps for each column the lowest, highest and last row, and reads only the entries past k.taken.
// A new id, span or width, or a log that became shorter, starts the columns over, as the old
// entries would fall elsewhere.
void TSeparationView::DrawCurve(TColumns& k, const std::vector<float>& logs, uint32_t id, double span,
                                uint32_t colour) {
  const TRect a = PlotArea();
  const int cols = a.Width();
  // Frame i falls in column i * (cols - 1) / (frames across the plot).
  if (id != k.id || span != k.span || logs.size() < k.taken || k.lo.size() != size_t(cols)) {
    // INT32_MAX in lo marks a column that has had no frame yet.
    k.lo.assign(size_t(cols), INT32_MAX);
    k.hi.assign(size_t(cols), INT32_MIN);
    k.last.assign(size_t(cols), 0);
    k.taken = 0;
    k.id = id;
    k.span = span;
  }
  // The log has one entry per 10 ms frame, so a second is 100 entries.
  const int64_t spanFrames = int64_t(std::lround(span * 100));
  for (; k.taken < logs.size(); ++k.taken) {
    // With 401 columns and a span of 20 s, entry 1000 of 2000 lands in column 200. The min holds
    // entries past the span in the last column.
    const size_t col = size_t(std::min<int64_t>(int64_t(k.taken) * (cols - 1) / spanFrames, cols - 1));
    const int y = LogToY(logs[k.taken]);
    k.lo[col] = std::min(k.lo[col], y);
    k.hi[col] = std::max(k.hi[col], y);
    k.last[col] = y;
  }
  TCanvas& c = picture_.Canvas();
  int prevY = 0;
  bool prev = false;
  for (int col = 0; col < cols; ++col) {
    // Unlike in the history, an empty column does not break the curve: on a short span there can
    // be more columns than frames, and the next filled one still reaches back to prevY.
    if (k.lo[size_t(col)] == INT32_MAX) continue;
    int lo = k.lo[size_t(col)], hi = k.hi[size_t(col)];
    if (prev) {
      lo = std::min(lo, prevY);
      hi = std::max(hi, prevY);
    }
    VLine(c, a.Left + col, lo, hi + 1, colour);
    prev = true;
    prevY = k.last[size_t(col)];
  }
}

void TSeparationView::Draw(const TLabRecord& r) {
  TCanvas& c = picture_.Canvas();
  const int w = picture_.Width(), h = picture_.Height();
  const TRect a = PlotArea();
  const bool twin = r.TwinActive(), ideal = r.IdealActive();
  const std::vector<float>& logs = r.LogSeparation();
  const std::vector<float>& idealLogs = r.IdealLogSeparation();
  // The first entry is at time 0, so 101 entries make one second. An empty log is caught first,
  // since size() - 1 would wrap round.
  auto secondsOf = [](const std::vector<float>& v) { return v.empty() ? 0 : (v.size() - 1) * 0.01; };
  // Both curves share one time scale, set by the longer of those switched on.
  const double seconds = std::max(twin ? secondsOf(logs) : 0.0, ideal ? secondsOf(idealLogs) : 0.0);
  const double span = Span(seconds);
  if (span != backgroundSpan_) DrawBackground(span);
  for (int y = 0; y < h; ++y) std::copy_n(background_.ScanLine(y), w, picture_.ScanLine(y));
  if (a.Width() <= 0) return;
  auto xOf = [&](double t) { return a.Left + int(std::lround(t / span * (a.Width() - 1))); };
  const int yVisible = LogToY(std::log(kVisibleSeparation));

  // Under the twin's: where the models part is the slower story.
  if (ideal) {
    DrawCurve(ideal_, idealLogs, r.IdealId(), span, kIdealTrail);
    std::string info = "ideal model";
    // A negative time means the models have not parted yet.
    if (r.IdealPartedAt() >= 0) {
      VLine(c, xOf(r.IdealPartedAt()), yVisible - 6, yVisible + 7, kIdealTrail);
      info += " parted at " + Fixed(r.IdealPartedAt(), 1) + " s";
    } else {
      info += " not parted yet";
    }
    TextRight(c, a.Right - 4, a.Bottom - 17, info, kIdealTrail, 13);
  }
  if (!twin) {
    // The hint appears only when the plot is empty; with the ideal curve shown it would lie over
    // it.
    if (!ideal) Text(c, a.Left + 20, (a.Top + a.Bottom) / 2 - 8, "T starts a twin a hair apart", kInk, 15);
    return;
  }
  DrawCurve(twin_, logs, r.TwinId(), span, kTwinTrail);
  // The offset as the floats hold it; the growth as the map measures each twin pair.
  std::string info = "offset " + TwinOffsetText(r.FloatOffset()) + " rad";
  const double rate = r.GrowthRate();
  // False only for NaN, so the rate is left out when there is none to show.
  if (rate == rate) info += "   FSLE " + Fixed(rate, 2) + " /s";
  if (r.PartedAt() >= 0) {
    const int x = xOf(r.PartedAt());
    VLine(c, x, yVisible - 6, yVisible + 7, kReversalMark);
    info += "   parted at " + Fixed(r.PartedAt(), 1) + " s";
  } else {
    info += "   not parted yet";
  }
  TextRight(c, w - kRight, 4, info, kInk, 14);
}
