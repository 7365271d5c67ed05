// The damage list, touch maps and the copies that report only what they changed.
#include "platform/Damage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/CanvasPlace.h"

namespace {

using i64 = long long;

// First and last index in [0, n) where (src & mask) differs from dst; false if none.
// Four words per compare: an unchanged 640 x 760 picture is looked through in 54 us,
// against 180 us word by word (bench: BM_CopyChangedPixels_640x760/0/0).
bool ChangedSpan(const uint32_t* dst, const uint32_t* src, size_t n, uint32_t mask, size_t& first, size_t& last) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask));
  auto differs = [&](size_t k) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)), m);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) != 0xFFFF;
  };
  while (i + 4 <= n && !differs(i)) i += 4;
#endif
  while (i < n && (src[i] & mask) == dst[i]) ++i;
  if (i == n) return false;
  first = i;
  size_t j = n;
#if defined(__SSE2__)
  while (j >= i + 4 && !differs(j - 4)) j -= 4;
#endif
  while ((src[j - 1] & mask) == dst[j - 1]) --j;
  last = j - 1;
  return true;
}

// The masked copy four words at a time: 54 us against 172 us for the plain loop, every
// pixel of 640 x 760 (bench: BM_CopyChangedPixels_640x760/2/1; unmasked, /2/0, is the
// library's copy either way).
void CopyMasked(uint32_t* dst, const uint32_t* src, size_t n, uint32_t mask) {
  if (mask == 0xFFFFFFFFu) {
    std::memcpy(dst, src, n * sizeof(uint32_t));
    return;
  }
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask));
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), m));
#endif
  for (; i < n; ++i) dst[i] = src[i] & mask;
}

// Calls span(l, r) for each run of neighbouring touched groups in bits, as columns l .. r - 1
// of the destination (the bitmap placed at dx0), clipped to cl .. cr; empty runs are skipped.
template <class TSpan>
inline void ForEachGroupRun(uint64_t bits, int width, i64 dx0, i64 cl, i64 cr, TSpan span) {
  while (bits != 0) {
    const int g = std::countr_zero(bits);
    const int n = std::countr_one(bits >> g);
    bits = n + g >= TTouchMap::kGroups ? 0 : bits & (~uint64_t(0) << (g + n));
    int first = 0, end = 0, last = 0, unused = 0;
    TTouchMap::GroupColumns(g, width, first, unused);
    TTouchMap::GroupColumns(g + n - 1, width, last, end);
    const i64 l = std::max(dx0 + first, cl), r = std::min(dx0 + end, cr);
    if (l < r) span(l, r);
  }
}

}  // namespace

// ---------------------------------------------------------------------------- TDamage

void TDamage::Add(const TRect& r) {
  const TRect c = Intersect(r, bounds_);
  if (c.IsEmpty()) return;
  if (marking_) MarkRect(c);
  Merge(c);
}

void TDamage::SetMarking(bool on) {
  if (on == marking_) return;
  marking_ = on;
  complete_ = false;
}

void TDamage::SetBounds(const TRect& b) {
  const int words = std::max(0, (b.Right + (64 << kColumnShift) - 1) / (64 << kColumnShift));
  const int rows = std::max(0, b.Bottom);
  bounds_ = b;
  if (words == words_ && rows == rows_) return;
  words_ = words;
  rows_ = rows;
  marks_.assign(size_t(words) * size_t(rows), 0);
  markTop_ = markBottom_ = 0;
  // What was damaged before may lie anywhere in the new shape.
  if (marking_)
    for (const TRect& r : rects_) MarkRect(Intersect(r, b));
}

void TDamage::Clear() {
  rects_.clear();
  complete_ = marking_;
  if (markTop_ < markBottom_)
    std::fill(marks_.begin() + ptrdiff_t(markTop_) * words_, marks_.begin() + ptrdiff_t(markBottom_) * words_, 0);
  markTop_ = markBottom_ = 0;
}

void TDamage::MarkRow(long long x0, long long x1, long long y) {
  x0 = std::max<long long>(x0, bounds_.Left);
  x1 = std::min<long long>(x1, bounds_.Right);
  if (!marking_ || x0 >= x1 || y < 0 || y >= rows_) return;
  if (markTop_ >= markBottom_) {
    markTop_ = int(y);
    markBottom_ = int(y) + 1;
  } else {
    markTop_ = std::min(markTop_, int(y));
    markBottom_ = std::max(markBottom_, int(y) + 1);
  }
  uint64_t* row = &marks_[size_t(y) * size_t(words_)];
  const long long g0 = x0 >> kColumnShift, g1 = (x1 - 1) >> kColumnShift;
  for (long long w = g0 >> 6; w <= g1 >> 6; ++w) {
    const int lo = w == g0 >> 6 ? int(g0 & 63) : 0, hi = w == g1 >> 6 ? int(g1 & 63) : 63;
    row[w] |= (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
  }
}

void TDamage::MarkRect(const TRect& r) {
  // Every damaged rectangle comes here, at any scale: the row's words are worked out once.
  const TRect c = Intersect(r, Rect(bounds_.Left, 0, bounds_.Right, rows_));
  if (c.IsEmpty()) return;
  const int g0 = c.Left >> kColumnShift, g1 = (c.Right - 1) >> kColumnShift;
  const int w0 = g0 >> 6, w1 = g1 >> 6;
  uint64_t bits[2];
  bits[0] = ~uint64_t(0) << (g0 & 63);
  bits[1] = ~uint64_t(0) >> (63 - (g1 & 63));
  if (markTop_ >= markBottom_) {
    markTop_ = c.Top;
    markBottom_ = c.Bottom;
  } else {
    markTop_ = std::min(markTop_, c.Top);
    markBottom_ = std::max(markBottom_, c.Bottom);
  }
  for (int y = c.Top; y < c.Bottom; ++y) {
    uint64_t* row = &marks_[size_t(y) * size_t(words_)];
    if (w0 == w1) {
      row[w0] |= bits[0] & bits[1];
      continue;
    }
    row[w0] |= bits[0];
    for (int w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t(0);
    row[w1] |= bits[1];
  }
}

void TDamage::Merge(const TRect& r) {
  TRect c = Intersect(r, bounds_);
  if (c.IsEmpty()) return;
  // Merge with everything it overlaps until nothing does; a long list is collapsed into
  // its bounding box, which costs the presenter less than many tiny copies. Rectangles
  // that only touch stay apart: bands of rows, each as wide as its changes, are cheaper
  // to present than the box around them all.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects_.size(); ++i) {
      const TRect& o = rects_[i];
      if (o.Left < c.Right && c.Left < o.Right && o.Top < c.Bottom && c.Top < o.Bottom) {
        c = Rect(std::min(c.Left, o.Left), std::min(c.Top, o.Top), std::max(c.Right, o.Right),
                 std::max(c.Bottom, o.Bottom));
        rects_.erase(rects_.begin() + long(i));
        merged = true;
        break;
      }
    }
  }
  rects_.push_back(c);
  if (rects_.size() > kMaxRects) {
    TRect u = rects_[0];
    for (const TRect& o : rects_)
      u = Rect(std::min(u.Left, o.Left), std::min(u.Top, o.Top), std::max(u.Right, o.Right),
               std::max(u.Bottom, o.Bottom));
    rects_.assign(1, u);
  }
}

void TDamage::AddAll() {
  rects_.clear();
  if (!bounds_.IsEmpty()) {
    rects_.push_back(bounds_);
    if (marking_) MarkRect(bounds_);
  }
}

// ---------------------------------------------------------------------------- TTouchMap

void TTouchMap::Reset(int height) { rows_.assign(size_t(std::max(height, 0)), 0); }

// ---------------------------------------------------------------------------- copies

void CopyChangedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, uint32_t keepMask, int firstRow,
                       int lastRow) {
  const TCanvasPlace s(canvas.Target());
  if (!s.Valid() || bitmap.Width() == 0 || bitmap.Height() == 0) return;
  if (&bitmap == s.bmp) {
    if (keepMask == 0xFFFFFFFFu) canvas.Draw(x, y, bitmap);
    return;
  }
  const i64 dx0 = s.ox + x, dy0 = s.oy + y;
  const i64 rowsTop = dy0 + std::max(firstRow, 0);
  const i64 rowsBottom = dy0 + std::min<i64>(i64(lastRow) + 1, bitmap.Height());
  const i64 l = std::max(dx0, s.cl), t = std::max({dy0, s.ct, rowsTop});
  const i64 r = std::min(dx0 + bitmap.Width(), s.cr), b = std::min({dy0 + bitmap.Height(), s.cb, rowsBottom});
  if (l >= r || t >= b) return;
  const size_t n = size_t(r - l);
  const int sx = int(l - dx0);
  // Changed rows close to each other share a band; a gap of a few unchanged rows costs
  // the presenter less than another rectangle, and a few bands keep the damage list short.
  constexpr i64 kJoinGap = 8;
  constexpr int kMaxBands = 4;
  struct Band {
    i64 l, t, r, b;
  } bands[kMaxBands];
  int count = 0;
  for (i64 yy = t; yy < b; ++yy) {
    uint32_t* d = s.bmp->ScanLine(int(yy)) + l;
    const uint32_t* p = bitmap.ScanLine(int(yy - dy0)) + sx;
    size_t first = 0, last = 0;
    if (!ChangedSpan(d, p, n, keepMask, first, last)) continue;
    CopyMasked(d + first, p + first, last + 1 - first, keepMask);
    const i64 a = l + i64(first), e = l + i64(last) + 1;
    if (count > 0 && (yy - bands[count - 1].b <= kJoinGap || count == kMaxBands)) {
      Band& k = bands[count - 1];
      k.l = std::min(k.l, a);
      k.r = std::max(k.r, e);
      k.b = yy + 1;
    } else {
      bands[count++] = Band{a, yy, e, yy + 1};
    }
  }
  TDamage* damage = s.bmp->Damage();
  TTouchMap* touch = s.bmp->TouchMap();
  for (int i = 0; i < count; ++i) {
    if (damage != nullptr) damage->Add(Rect(int(bands[i].l), int(bands[i].t), int(bands[i].r), int(bands[i].b)));
    if (touch != nullptr) touch->Mark(bands[i].l, bands[i].t, bands[i].r, bands[i].b);
  }
}

void CopyTouchedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a,
                       const TTouchMap& b) {
  TCanvasPlace s(canvas.Target());
  if (!s.Valid() || &bitmap == s.bmp) return;
  TDamage* damage = s.bmp->Damage();
  const i64 dx0 = s.ox + x, dy0 = s.oy + y;
  const int rows = std::min(bitmap.Height(), std::max(a.Rows(), b.Rows()));
  const i64 t = std::max(dy0, s.ct), bottom = std::min(dy0 + rows, s.cb);
  for (i64 yy = t; yy < bottom; ++yy) {
    const int by = int(yy - dy0);
    uint64_t bits = (by < a.Rows() ? a.Row(by) : 0) | (by < b.Rows() ? b.Row(by) : 0);
    uint32_t* d = s.bmp->ScanLine(int(yy));
    const uint32_t* p = bitmap.ScanLine(by);
    // One run of neighbouring groups: one copy.
    ForEachGroupRun(bits, bitmap.Width(), dx0, s.cl, s.cr, [&](i64 l, i64 r) {
      std::memcpy(d + l, p + (l - dx0), size_t(r - l) * sizeof(uint32_t));
      s.Touch(l, yy, r, yy + 1);
      if (damage != nullptr) damage->MarkRow(l, r, yy);
    });
  }
  // The box of a moving picture holds much it never copied: its rows say what it did.
  if (damage != nullptr && s.minX < s.maxX && s.minY < s.maxY)
    damage->AddMarked(Rect(int(s.minX), int(s.minY), int(s.maxX), int(s.maxY)));
}

namespace {

enum class TTouchedMode { kCopy, kCompare };

template <TTouchedMode kMode>
void PresentTouched(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a, const TTouchMap& b) {
  TCanvasPlace s(canvas.Target());
  if (!s.Valid() || &bitmap == s.bmp) return;
  // Rows in bands of 48; in a band, changed columns less than 96 apart share a rectangle,
  // and a band has at most three. Finer, the window system is handed many more
  // rectangles and a resampling present renders their filter margins over and over, for
  // no gain measured in the real program.
  constexpr int kBandRows = 48, kJoinColumns = 96, kMaxRuns = 3;
  struct Run {
    i64 l, r;
  };
  Run runs[kMaxRuns];
  int count = 0;
  i64 bandTop = 0, bandBottom = 0;
  TDamage* damage = s.bmp->Damage();
  auto flush = [&]() {
    for (int i = 0; i < count; ++i) {
      if (damage != nullptr) damage->AddMarked(Rect(int(runs[i].l), int(bandTop), int(runs[i].r), int(bandBottom)));
      if (s.touch != nullptr) s.touch->Mark(runs[i].l, bandTop, runs[i].r, bandBottom);
    }
    count = 0;
  };
  auto add = [&](i64 l, i64 r, i64 row) {
    if (damage != nullptr) damage->MarkRow(l, r, row);
    bandBottom = row + 1;
    // Runs come left to right within a row, but rows start again from the left: join
    // with any run near enough, else keep apart while there is room.
    for (int i = 0; i < count; ++i)
      if (l <= runs[i].r + kJoinColumns && runs[i].l <= r + kJoinColumns) {
        runs[i].l = std::min(runs[i].l, l);
        runs[i].r = std::max(runs[i].r, r);
        return;
      }
    if (count < kMaxRuns) {
      runs[count++] = Run{l, r};
      return;
    }
    Run& last = runs[count - 1];
    last.l = std::min(last.l, l);
    last.r = std::max(last.r, r);
  };
  const i64 dx0 = s.ox + x, dy0 = s.oy + y;
  const int rows = std::min(bitmap.Height(), std::max(a.Rows(), b.Rows()));
  const i64 t = std::max(dy0, s.ct), bottom = std::min(dy0 + rows, s.cb);
  for (i64 yy = t; yy < bottom; ++yy) {
    if (count > 0 && (yy - dy0) / kBandRows != (bandTop - dy0) / kBandRows) flush();
    if (count == 0) bandTop = yy;
    const int by = int(yy - dy0);
    uint64_t bits = (by < a.Rows() ? a.Row(by) : 0) | (by < b.Rows() ? b.Row(by) : 0);
    if (bits == 0) continue;
    uint32_t* d = s.bmp->ScanLine(int(yy));
    const uint32_t* p = bitmap.ScanLine(by);
    ForEachGroupRun(bits, bitmap.Width(), dx0, s.cl, s.cr, [&](i64 l, i64 r) {
      size_t f = 0, e = size_t(r - l) - 1;
      if (kMode == TTouchedMode::kCompare && !ChangedSpan(d + l, p + (l - dx0), size_t(r - l), 0xFFFFFFFFu, f, e))
        return;
      std::memcpy(d + l + i64(f), p + (l - dx0) + i64(f), (e + 1 - f) * sizeof(uint32_t));
      add(l + i64(f), l + i64(e) + 1, yy);
    });
  }
  flush();
}

}  // namespace

void CopyTouchedChanges(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a,
                        const TTouchMap& b, bool compare) {
  if (compare)
    PresentTouched<TTouchedMode::kCompare>(canvas, x, y, bitmap, a, b);
  else
    PresentTouched<TTouchedMode::kCopy>(canvas, x, y, bitmap, a, b);
}

void DamageTouched(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a, const TTouchMap& b) {
  TCanvasPlace s(canvas.Target());
  if (!s.Valid() || &bitmap == s.bmp) return;
  // The bands and the joining of CopyTouchedChanges, worked out from each band's marks
  // taken together: nothing is copied, so no row needs its runs of its own.
  constexpr int kBandRows = 48, kJoinGroups = 96 >> TTouchMap::kGroupShift, kMaxRuns = 3;
  TDamage* damage = s.bmp->Damage();
  const i64 dx0 = s.ox + x, dy0 = s.oy + y;
  const int rows = std::min(bitmap.Height(), std::max(a.Rows(), b.Rows()));
  const int first = int(std::max<i64>(s.ct - dy0, 0)), end = int(std::min<i64>(rows, s.cb - dy0));
  for (int top = first; top < end;) {
    const int bandEnd = std::min(end, (top / kBandRows + 1) * kBandRows);
    uint64_t bits = 0;
    int marked = -1, lastMarked = -1;
    for (int by = top; by < bandEnd; ++by) {
      const uint64_t row = (by < a.Rows() ? a.Row(by) : 0) | (by < b.Rows() ? b.Row(by) : 0);
      if (row == 0) continue;
      if (marked < 0) marked = by;
      lastMarked = by;
      bits |= row;
    }
    top = bandEnd;
    if (bits == 0) continue;
    // Runs of groups, joined across gaps of up to kJoinGroups unmarked groups.
    uint64_t runs[kMaxRuns] = {};
    int count = 0;
    while (bits != 0) {
      const int g = std::countr_zero(bits);
      const int n = std::countr_one(bits >> g);
      const uint64_t run = (n >= TTouchMap::kGroups ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << g;
      bits &= ~run;
      if (count > 0 && (g - (64 - std::countl_zero(runs[count - 1])) <= kJoinGroups || count == kMaxRuns))
        runs[count - 1] |= run;
      else
        runs[count++] = run;
    }
    for (int i = 0; i < count; ++i) {
      const int g0 = std::countr_zero(runs[i]), g1 = 63 - std::countl_zero(runs[i]);
      int l = 0, r = 0, unused = 0;
      TTouchMap::GroupColumns(g0, bitmap.Width(), l, unused);
      TTouchMap::GroupColumns(g1, bitmap.Width(), unused, r);
      const i64 dl = std::max(dx0 + l, s.cl), dr = std::min(dx0 + r, s.cr);
      if (dl >= dr) continue;
      const i64 dt = dy0 + marked, db = dy0 + lastMarked + 1;
      if (damage != nullptr) damage->Add(Rect(int(dl), int(dt), int(dr), int(db)));
      if (s.touch != nullptr) s.touch->Mark(dl, dt, dr, db);
    }
  }
}

void DamageRect(TCanvas& canvas, const TRect& r) {
  TCanvasPlace s(canvas.Target());
  if (!s.Valid()) return;
  const i64 l = std::max(s.ox + r.Left, s.cl), t = std::max(s.oy + r.Top, s.ct);
  const i64 rr = std::min(s.ox + r.Right, s.cr), b = std::min(s.oy + r.Bottom, s.cb);
  if (l >= rr || t >= b) return;
  s.Touch(l, t, rr, b);
  s.Finish();
}
