#include "platform/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace {

// The start of a span of length size moved inside [lo, hi); a span longer than that
// keeps its start at lo.
int Inside(int start, int size, int lo, int hi) {
  if (start + size > hi) start = hi - size;
  return std::max(start, lo);
}

int64_t Overlap(int a0, int a1, int b0, int b1) { return std::max(0, std::min(a1, b1) - std::max(a0, b0)); }

}  // namespace

TPoint PlaceBeside(const TRect& workArea, const TRect& anchor, int width, int height) {
  const TPoint wanted[] = {
      {anchor.Right, anchor.Top},
      {anchor.Left - width, anchor.Top},
      {anchor.Left, anchor.Bottom},
  };
  const bool bounded = !workArea.IsEmpty();
  // A later side must cover clearly less to win: a pixel column of difference (a main
  // window centred by rounding) is no reason to leave the right.
  const int64_t clearly = int64_t(anchor.Width()) * anchor.Height() / 100;
  TPoint best{};
  int64_t bestCover = -1;
  for (TPoint p : wanted) {
    if (bounded) {
      p.X = Inside(p.X, width, workArea.Left, workArea.Right);
      p.Y = Inside(p.Y, height, workArea.Top, workArea.Bottom);
    }
    const int64_t cover = Overlap(p.X, p.X + width, anchor.Left, anchor.Right) *
                          Overlap(p.Y, p.Y + height, anchor.Top, anchor.Bottom);
    if (bestCover < 0 || cover + clearly < bestCover || (cover == 0 && bestCover > 0)) {
      best = p;
      bestCover = cover;
    }
    if (cover == 0) break;
  }
  return best;
}
