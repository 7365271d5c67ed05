/*
 * Paints two bar charts into one kept picture, times between reversals on the left and whole turns
 * on the right. Draw compares the record's interval count and run id with those last painted and
 * returns false if both match; otherwise it clears the picture and runs DrawHistogram on each
 * half. SetSize comes first, as both plotting areas are derived from the picture's size.
 */
#include "lab/ReversalView.h"

#include <algorithm>
#include <string>

#include "lab/LabViews.h"
#include "sim/NumberText.h"

using namespace lab;

namespace {

constexpr int kLeft = 44, kRight = 12, kTop = 26, kBottom = 22;
// Fewer bins than this still take this many slots, so one bin is no wall of blue.
constexpr int kLeastSlots = 10;
constexpr uint32_t kBar = 0x006F6FFFu;  // the wheel's blue, lightened towards the paper

void TextCentred(TCanvas& c, int x, int y, const std::string& s, uint32_t colour, int height) {
  // The font is set before measuring, since TextWidth depends on it.
  UseFont(c, colour, height);
  c.TextOut(x - c.TextWidth(s) / 2, y, s);
}

void Fill(TCanvas& c, const TRect& r, uint32_t colour) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(colour);
  c.FillRect(r);
}

// A step of 1, 2 or 5 times a power of ten that divides 0 .. top into at most lines parts.
uint32_t CountStep(uint32_t top, uint32_t lines) {
  // Tries 1, 2, 5, 10, 20 and so on: for top 7 and 4 lines, 1 * 4 falls short and 2 * 4 = 8
  // reaches, so the step is 2. lines must not be 0, or the search has no end.
  for (uint32_t decade = 1;; decade *= 10) {
    for (uint32_t k : {1u, 2u, 5u}) {
      if (uint64_t(k) * decade * lines >= top) return k * decade;
    }
  }
}

// A bin edge as the axis writes it: seconds with the decimals the width needs, or turns.
std::string EdgeText(int which, uint64_t edge, uint32_t width) {
  if (which == 1) return std::to_string(edge);
  // Edges and widths are in hundredths of a second: width 50 needs one decimal, so edge 150 reads
  // 1.5.
  return FixedText(double(edge) / 100.0, width % 100 == 0 ? 0 : width % 10 == 0 ? 1 : 2);
}

}  // namespace

void TReversalView::SetSize(int width, int height) {
  picture_.SetSize(width, height);
  // No real count matches this, so the next Draw repaints at the new size.
  drawnSpells_ = ~size_t(0);
}

TRect TReversalView::PlotArea(int which) const {
  const int half = picture_.Width() / 2;
  return Rect(which * half + kLeft, kTop, (which + 1) * half - kRight, picture_.Height() - kBottom);
}

int TReversalView::Slots(size_t bins) { return std::max(int(bins), kLeastSlots); }

bool TReversalView::Draw(const TLabRecord& record) {
  const size_t spells = record.SpellFrames().size();
  if (spells == drawnSpells_ && record.RunId() == drawnRun_) return false;
  drawnSpells_ = spells;
  drawnRun_ = record.RunId();
  TCanvas& c = picture_.Canvas();
  Fill(c, Rect(0, 0, picture_.Width(), picture_.Height()), kPaper);
  c.Pen.Width = 1;
  const TReversalHistograms h = record.Histograms();
  DrawHistogram(0, h.intervals, spells);
  DrawHistogram(1, h.turns, spells);
  return true;
}

void TReversalView::DrawHistogram(int which, const THistogram& h, size_t spells) {
  TCanvas& c = picture_.Canvas();
  const TRect a = PlotArea(which);
  if (a.Width() <= 0 || a.Height() <= 0) return;
  const std::string width = which == 0 ? EdgeText(0, h.width, h.width) + " s" : std::to_string(h.width);
  Text(c, a.Left, 5,
       which == 0 ? "interval between reversals, s" : "whole turns one way between reversals", kInk, 14);
  TextRight(c, a.Right, 6,
            std::to_string(spells) + (spells == 1 ? " interval" : " intervals") + ", bins " + width, kInk, 13);

  const uint32_t most = h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
  const uint32_t step = CountStep(std::max(most, 1u), 4);
  // The axis ends on a whole step at or above the tallest bar (most 7, step 2 gives 8) and is at
  // least 1, so yOf never divides by zero.
  const uint32_t top = std::max(step, (most + step - 1) / step * step);
  auto yOf = [&](uint64_t count) { return a.Bottom - 1 - int(count * uint64_t(a.Height() - 1) / top); };
  for (uint32_t v = 0; v <= top; v += step) {
    const int y = yOf(v);
    Fill(c, Rect(a.Left, y, a.Right, y + 1), v == 0 ? kWholeGrid : kHalfGrid);
    TextRight(c, a.Left - 6, y - 7, std::to_string(v), kWholeGrid, 12);
  }
  Text(c, std::max(0, a.Left - 40), a.Top - 1 - 12, "count", kWholeGrid, 11);

  const int slots = Slots(h.counts.size());
  auto xOf = [&](int slot) { return a.Left + int(int64_t(slot) * a.Width() / slots); };
  // Edge labels as often as they fit: about 34 pixels apart.
  const int every = std::max(1, (34 * slots + a.Width() - 1) / a.Width());
  for (int k = 0; k <= slots; ++k) {
    // The last edge falls on a.Right, one past the area, so it is pulled back to the last column.
    const int x = std::min(xOf(k), int(a.Right) - 1);
    Fill(c, Rect(x, a.Bottom, x + 1, a.Bottom + 4), kWholeGrid);
    if (k % every == 0) TextCentred(c, x, a.Bottom + 5, EdgeText(which, uint64_t(k) * h.width, h.width), kWholeGrid, 12);
  }
  if (h.counts.empty()) {
    Text(c, a.Left + 12, a.Top + 12, "none yet: the first interval ends at the second reversal", kWholeGrid, 13);
    return;
  }
  const bool countsFit = a.Width() / slots >= 16;
  for (size_t k = 0; k < h.counts.size(); ++k) {
    // A bar of height zero would still paint a blue row over the base line.
    if (h.counts[k] == 0) continue;
    // Starting one pixel in leaves a gap between neighbouring bars.
    const int x0 = xOf(int(k)) + 1, x1 = xOf(int(k) + 1);
    const int y = yOf(h.counts[k]);
    Fill(c, Rect(x0, y, x1, a.Bottom), kBar);
    Fill(c, Rect(x0, y, x1, y + 1), kWheelTrail);
    Fill(c, Rect(x0, y, x0 + 1, a.Bottom), kWheelTrail);
    Fill(c, Rect(x1 - 1, y, x1, a.Bottom), kWheelTrail);
    if (countsFit) TextCentred(c, (x0 + x1) / 2, std::max(int(a.Top) - 12, y - 14), std::to_string(h.counts[k]), kInk, 11);
  }
}
