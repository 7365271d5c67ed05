// Bitmaps and the canvas rasteriser.
//
// Every routine works in bitmap coordinates with 64-bit arithmetic, clips against the
// target's clip rectangle before touching memory, writes rows directly and reports the
// touched bounding box to the bitmap's damage list once per call.
#include "platform/Graphics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/CanvasPlace.h"
#include "platform/Fonts.h"

namespace {

constexpr uint32_t kWhitePixel = 0x00FFFFFFu;
constexpr uint32_t kColourMask = 0x00FFFFFFu;

using i64 = long long;

i64 FloorDiv2(i64 v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Fills n words. Long runs are built by doubling with memcpy, which the C library does
// with wide stores; a plain loop over 32-bit words stays scalar at this build's -O2.
// Short runs (a wide pen's row) are a few four-word stores that may overlap, so no loop
// with a length-dependent exit mispredicts on every row: 1.5 / 1.8 / 2.7 ns against
// 2.7 / 3.5 / 5.9 ns for the plain loop at 7 / 12 / 24 pixels (bench: BM_FillPixels).
inline void FillRun(uint32_t* p, size_t n, uint32_t v) {
#if defined(__SSE2__)
  if (n >= 4 && n < 32) {
    const __m128i q = _mm_set1_epi32(int(v));
    auto put = [p, q](size_t i) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), q); };
    if (n <= 8) {
      put(0);
      put(n - 4);
    } else if (n <= 16) {
      put(0);
      put(4);
      put(n - 8);
      put(n - 4);
    } else {
      for (size_t i = 0; i < 16; i += 4) put(i);
      for (size_t i = 16; i > 0; i -= 4) put(n - i);
    }
    return;
  }
#endif
  if (n < 32) {
    for (size_t i = 0; i < n; ++i) p[i] = v;
    return;
  }
  for (size_t i = 0; i < 16; ++i) p[i] = v;
  size_t done = 16;
  while (done < n) {
    const size_t k = std::min(done, n - done);
    std::memcpy(p + done, p, k * sizeof(uint32_t));
    done += k;
  }
}

// Copies the words of src whose colour is not key. Four words at a time, as a select:
// the destination is rewritten with its own value where src is transparent, which
// leaves the same pixels as a conditional store but needs no branch per pixel: 0.77 us
// against 2.1 us for the plain loop, a 50 x 80 sprite (bench: BM_DrawTransparentSprite_50x80).
void KeyedCopyRow(uint32_t* d, const uint32_t* p, size_t n, uint32_t key) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(int(kColourMask));
  const __m128i k = _mm_set1_epi32(int(key));
  for (; i + 4 <= n; i += 4) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(src, mask), k);
    const __m128i out = _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i)
    if ((p[i] & kColourMask) != key) d[i] = p[i];
}

// Copies the columns cl .. cr-1 of the runs [run, end) from the bitmap row p to the
// destination row d, where the bitmap's column 0 lands at column dx. A function of its
// own, so the loop's few values stay in registers across the copies.
void CopyRuns(uint32_t* d, i64 dx, const uint32_t* p, const TOpaqueRuns::TRun* run, const TOpaqueRuns::TRun* end,
              int cl, int cr) {
  for (; run != end; ++run) {
    const int a = std::max(run->x, cl), e = std::min(run->x + run->n, cr);
    if (a < e) std::memcpy(d + (dx + a), p + a, size_t(e - a) * sizeof(uint32_t));
  }
}

// ceil and floor without a library call (this build targets processors without a
// rounding instruction); exact, the sign of a zero result aside, which no caller sees.
constexpr double kTwoTo52 = 4503599627370496.0;
// The last step is written as a sum, so it compiles to a compare and a mask rather than a
// branch that a line's rows would mispredict half the time.
inline double Ceil(double v) {
  if (!(std::fabs(v) < kTwoTo52)) return std::ceil(v);
  const double t = double(i64(v));
  return t + double(t < v);
}
inline double Floor(double v) {
  if (!(std::fabs(v) < kTwoTo52)) return std::floor(v);
  const double t = double(i64(v));
  return t - double(t > v);
}

// The same for |v| < 2^51 (a wide pen's row ends: coordinates and pen widths are ints),
// without leaving the floating-point unit: adding and taking away 1.5 * 2^52 rounds to the
// nearest integer, and a mask corrects that by one where needed. A 5-pixel line of 200
// pixels: 0.64 us, 0.98 us with the compare and branch (bench: BM_WideLine_5px).
constexpr double kRoundShift = 6755399441055744.0;
inline double CeilNear(double v) {
  const double t = (v + kRoundShift) - kRoundShift;
#if defined(__SSE2__)
  const __m128d tt = _mm_set_sd(t);
  return _mm_cvtsd_f64(_mm_add_sd(tt, _mm_and_pd(_mm_cmplt_sd(tt, _mm_set_sd(v)), _mm_set_sd(1.0))));
#else
  return t < v ? t + 1 : t;
#endif
}
inline double FloorNear(double v) {
  const double t = (v + kRoundShift) - kRoundShift;
#if defined(__SSE2__)
  const __m128d tt = _mm_set_sd(t);
  return _mm_cvtsd_f64(_mm_sub_sd(tt, _mm_and_pd(_mm_cmpgt_sd(tt, _mm_set_sd(v)), _mm_set_sd(1.0))));
#else
  return t > v ? t - 1 : t;
#endif
}

// A canvas target resolved for one drawing call, with the fills the rasteriser builds on.
struct Surface : TCanvasPlace {
  using TCanvasPlace::TCanvasPlace;

  // Fills columns xa .. xb (inclusive, bitmap coordinates) of row y, clipped.
  void Span(i64 y, i64 xa, i64 xb, uint32_t pixel) {
    if (y < ct || y >= cb) return;
    xa = std::max(xa, cl);
    xb = std::min(xb, cr - 1);
    if (xa > xb) return;
    FillRun(bmp->ScanLine(int(y)) + xa, size_t(xb + 1 - xa), pixel);
    Touch(xa, y, xb + 1, y + 1);
  }

  // Fills the box [x0, x1) x [y0, y1), clipped.
  void Box(i64 x0, i64 y0, i64 x1, i64 y1, uint32_t pixel) {
    x0 = std::max(x0, cl);
    y0 = std::max(y0, ct);
    x1 = std::min(x1, cr);
    y1 = std::min(y1, cb);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t n = size_t(x1 - x0);
    if (n < 16) {
      // Narrow columns (wide vertical pens): stores beat a library call per row.
      for (i64 y = y0; y < y1; ++y) {
        uint32_t* row = bmp->ScanLine(int(y)) + x0;
        for (size_t i = 0; i < n; ++i) row[i] = pixel;
      }
    } else {
      const uint32_t* first = bmp->ScanLine(int(y0)) + x0;
      FillRun(bmp->ScanLine(int(y0)) + x0, n, pixel);
      for (i64 y = y0 + 1; y < y1; ++y) std::memcpy(bmp->ScanLine(int(y)) + x0, first, n * sizeof(uint32_t));
    }
    Touch(x0, y0, x1, y1);
  }
};

Surface Resolve(const TCanvasTarget& t) { return Surface(t); }

// One-pixel line from (x0, y0) towards (x1, y1), end point left out. The minor axis
// offset at step i is round(i * minor / major) with halves rounded down, which is the
// classic integer error walk; starting the walk at the first step inside the clip keeps
// the pixels identical to an unclipped walk and the work bounded by the clip size.
void ThinLine(Surface& s, i64 x0, i64 y0, i64 x1, i64 y1, uint32_t pixel) {
  const i64 adx = x1 > x0 ? x1 - x0 : x0 - x1;
  const i64 ady = y1 > y0 ? y1 - y0 : y0 - y1;
  if (adx == 0 && ady == 0) return;
  const bool xMajor = adx >= ady;
  const i64 major = xMajor ? adx : ady;
  const i64 minor = xMajor ? ady : adx;
  const i64 sMaj = xMajor ? (x1 > x0 ? 1 : -1) : (y1 > y0 ? 1 : -1);
  const i64 sMin = xMajor ? (y1 > y0 ? 1 : -1) : (x1 > x0 ? 1 : -1);
  const i64 maj0 = xMajor ? x0 : y0;
  const i64 min0 = xMajor ? y0 : x0;
  const i64 majLo = xMajor ? s.cl : s.ct, majHi = xMajor ? s.cr - 1 : s.cb - 1;
  const i64 minLo = xMajor ? s.ct : s.cl, minHi = xMajor ? s.cb - 1 : s.cr - 1;

  // Steps whose major coordinate lies inside the clip.
  i64 ia, ib;
  if (sMaj > 0) {
    ia = majLo - maj0;
    ib = majHi - maj0;
  } else {
    ia = maj0 - majHi;
    ib = maj0 - majLo;
  }
  ia = std::max<i64>(ia, 0);
  ib = std::min<i64>(ib, major - 1);
  if (ia > ib) return;

  const i64 twoMajor = 2 * major;
  const __int128 num = __int128(2) * ia * minor + major - 1;
  i64 m = i64(num / twoMajor);
  i64 r = i64(num % twoMajor);
  const i64 step = 2 * minor;
  for (i64 i = ia; i <= ib; ++i) {
    const i64 a = maj0 + sMaj * i;
    const i64 b = min0 + sMin * m;
    if (b >= minLo && b <= minHi) {
      const i64 px = xMajor ? a : b, py = xMajor ? b : a;
      s.bmp->ScanLine(int(py))[px] = pixel;
      s.Touch(px, py, px + 1, py + 1);
    }
    r += step;
    if (r >= twoMajor) {
      r -= twoMajor;
      ++m;
    }
  }
}

// A pen of width w > 1: every pixel whose centre lies within w/2 of the segment (a
// capsule, so ends are round). Even widths are centred half a pixel up and left, so
// they cover exactly w rows or columns of a straight line.
void WideLine(Surface& s, i64 ix0, i64 iy0, i64 ix1, i64 iy1, int w, uint32_t pixel) {
  const double off = (w % 2 == 0) ? -0.5 : 0.0;
  const double x0 = double(ix0) + off, y0 = double(iy0) + off;
  const double x1 = double(ix1) + off, y1 = double(iy1) + off;
  const double r = w / 2.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double len2 = dx * dx + dy * dy;
  const double rl = r * std::sqrt(len2);
  const double invDx = dx != 0 ? 1 / dx : 0, invDy = dy != 0 ? 1 / dy : 0;
  constexpr double eps = 1e-9;

  const double top = std::min(y0, y1) - r, bottom = std::max(y0, y1) + r;
  i64 ya = std::max<i64>(s.ct, i64(Ceil(top - eps)));
  i64 yb = std::min<i64>(s.cb - 1, i64(Floor(bottom + eps)));
  // A vertical line's rows between its end points all have the same span.
  const bool vertical = dx == 0;
  const double vlo = Ceil(x0 - r - eps), vhi = Floor(x0 + r + eps);
  const double ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  if (vertical && vlo <= double(s.cr - 1) && vhi >= double(s.cl)) {
    const i64 l = i64(std::max(vlo, double(s.cl))), r = i64(std::min(vhi, double(s.cr - 1)));
    s.Box(l, i64(Floor(ymin)) + 1, r + 1, i64(Ceil(ymax)), pixel);
  }
  // The two strip conditions are linear in the row: c1 and c2 below move by dy and -dx
  // from one row to the next, exactly (they are multiples of a quarter far below 2^53).
  const double inf = std::numeric_limits<double>::infinity();
  const bool body = len2 > 0;
  const double along0 = dx >= 0 ? 0 : len2, along1 = dx >= 0 ? len2 : 0;
  const double across0 = dy >= 0 ? -rl : rl, across1 = dy >= 0 ? rl : -rl;
  double c1 = (double(ya) - y0) * dy - x0 * dx;
  double c2 = -x0 * dy - (double(ya) - y0) * dx;
  for (i64 y = ya; y <= yb; ++y, c1 += dy, c2 -= dx) {
    const double Y = double(y);
    if (vertical && Y > ymin && Y < ymax) continue;
    double lo = inf, hi = -inf;
    // Round ends: only the rows within r of an end point.
    for (int k = 0; k < 2; ++k) {
      const double cx = k ? x1 : x0, cy = k ? y1 : y0;
      const double d = Y - cy;
      if (std::fabs(d) <= r) {
        const double h = std::sqrt(r * r - d * d);
        lo = std::min(lo, cx - h);
        hi = std::max(hi, cx + h);
      }
    }
    if (body) {
      // Along the segment: 0 <= (P - P0).d <= |d|^2; across it: |(P - P0) x d| <= r |d|.
      double xmin = -inf, xmax = inf;
      if (dx != 0) {
        xmin = (along0 - c1) * invDx;
        xmax = (along1 - c1) * invDx;
      } else if (c1 < 0 || c1 > len2) {
        xmin = inf;
      }
      if (dy != 0) {
        xmin = std::max(xmin, (across0 - c2) * invDy);
        xmax = std::min(xmax, (across1 - c2) * invDy);
      } else if (c2 < -rl || c2 > rl) {
        xmin = inf;
      }
      if (xmin <= xmax) {
        lo = std::min(lo, xmin);
        hi = std::max(hi, xmax);
      }
    }
    if (lo > hi) continue;
    const double fa = CeilNear(lo - eps), fb = FloorNear(hi + eps);
    if (fa > fb || fb < double(s.cl) || fa > double(s.cr - 1)) continue;
    s.Span(y, i64(std::max(fa, double(s.cl))), i64(std::min(fb, double(s.cr - 1))), pixel);
  }
}

// floor(a / b) for b > 0.
inline i64 FloorDiv(i64 a, i64 b) {
  const i64 q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Largest s with s * s <= v, for 0 <= v < 2^52.
inline i64 ISqrt(i64 v) {
  i64 s = i64(std::sqrt(double(v)));
  while (s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return s;
}

// floor((n + k * step) / den) for the rows k = 0, 1, 2, ...: one addition and one compare a
// row instead of a division.
struct TFloorWalk {
  i64 q = 0, r = 0, dq = 0, dr = 0, den = 1;
  void Start(i64 n, i64 step, i64 d) {
    den = d;
    q = FloorDiv(n, d);
    r = n - q * d;
    dq = FloorDiv(step, d);
    dr = step - dq * d;
  }
  // k rows on at once.
  void Jump(i64 k) {
    r += k * dr;
    const i64 carry = FloorDiv(r, den);
    q += k * dq + carry;
    r -= carry * den;
  }
  // Without a branch: the carry comes in an irregular pattern a predictor misses.
  void Next() {
    r += dr;
    const i64 carry = i64(r >= den);
    q += dq + carry;
    r -= den & -carry;
  }
};

// The lines WideSpans draws: there every pixel centre is far enough from the capsule's edge,
// unless on it, that WideLine's tolerance and rounding decide nothing, and the integers
// below stay far from overflow.
bool WideSpansFit(i64 x0, i64 y0, i64 x1, i64 y1, int w) {
  constexpr i64 kCoord = i64(1) << 20, kLength = 1024;
  auto in = [](i64 v, i64 m) { return v > -m && v < m; };
  return w >= 2 && w <= 15 && in(x0, kCoord) && in(y0, kCoord) && in(x1, kCoord) && in(y1, kCoord) &&
         in(x1 - x0, kLength + 1) && in(y1 - y0, kLength + 1);
}

// WideLine's pixels in exact integers, each row's span from bounds that move by a fixed
// step from one row to the next. In doubled coordinates (pixel centres on even numbers,
// an even pen's half-pixel shift an odd offset) the pen's radius is w and every test is
// one of integers: along the segment 0 <= (P - A).D <= |D|^2, across it
// |(P - A) x D| <= floor(w |D|), round ends |P - C|^2 <= w^2. A row's pixels are the
// union of the body's and the ends' intervals, which lie in one run: the capsule is convex.
void WideSpans(Surface& s, i64 ix0, i64 iy0, i64 ix1, i64 iy1, int w, uint32_t pixel) {
  const i64 o = w % 2 == 0 ? -1 : 0;
  const i64 ax = 2 * ix0 + o, ay = 2 * iy0 + o, bx = 2 * ix1 + o, by = 2 * iy1 + o;
  const i64 dx = bx - ax, dy = by - ay;
  const i64 len2 = dx * dx + dy * dy;
  const i64 pen = w, pen2 = i64(w) * w;
  const i64 across = ISqrt(pen2 * len2);
  const i64 ya = std::max<i64>(s.ct, -FloorDiv(-(std::min(ay, by) - pen), 2));
  const i64 yb = std::min<i64>(s.cb - 1, FloorDiv(std::max(ay, by) + pen, 2));
  if (ya > yb) return;
  constexpr i64 kNone = std::numeric_limits<i64>::max();
  const bool body = len2 > 0;
  // Along: p <= 2x dx <= p + len2 with p = ax dx - (Y - ay) dy, stepping by -2 dy a row.
  // Across: q - across <= 2x dy <= q + across with q = ax dy + (Y - ay) dx, by +2 dx.
  // Each bound is a walk of floor(n / den) with den > 0; a lower bound ceil(n / den) is
  // walked as -floor(-n / den).
  TFloorWalk alongLo, alongHi, acrossLo, acrossHi;
  const i64 y0 = 2 * ya;
  const i64 p = ax * dx - (y0 - ay) * dy, q = ax * dy + (y0 - ay) * dx;
  if (dx > 0) {
    alongLo.Start(-p, 2 * dy, 2 * dx);
    alongHi.Start(p + len2, -2 * dy, 2 * dx);
  } else if (dx < 0) {
    alongLo.Start(p + len2, -2 * dy, -2 * dx);
    alongHi.Start(-p, 2 * dy, -2 * dx);
  }
  if (dy > 0) {
    acrossLo.Start(across - q, -2 * dx, 2 * dy);
    acrossHi.Start(q + across, 2 * dx, 2 * dy);
  } else if (dy < 0) {
    acrossLo.Start(q + across, 2 * dx, -2 * dy);
    acrossHi.Start(across - q, -2 * dx, -2 * dy);
  }
  // The spans are written here rather than through Surface::Span: the wide stores may
  // alias anything, which would make the compiler reload every value it keeps in memory
  // after each row. Locals keep theirs in registers.
  const i64 cl = s.cl, cr = s.cr - 1;
  uint32_t* const row0 = s.bmp->ScanLine(int(ya));
  const i64 pitch = s.bmp->RowPitch();
  TTouchMap* const touch = s.touch;
  i64 minX = kNone, maxX = -kNone, minY = kNone, maxY = -kNone;
  auto put = [&](i64 y, i64 lo, i64 hi) __attribute__((always_inline)) {
    lo = std::max(lo, cl);
    hi = std::min(hi, cr);
    if (lo > hi) return;
    FillRun(row0 + (y - ya) * pitch + lo, size_t(hi + 1 - lo), pixel);
    minX = std::min(minX, lo);
    maxX = std::max(maxX, hi + 1);
    minY = std::min(minY, y);
    maxY = y + 1;
    if (touch != nullptr) touch->MarkRow(lo, hi + 1, y);
  };
  // Any row: the body's four bounds and both round ends.
  auto anyRow = [&](i64 y) __attribute__((always_inline)) {
    const i64 Y = 2 * y;
    i64 lo = kNone, hi = -kNone;
    if (body) {
      i64 l = -kNone, h = kNone;
      bool in = true;
      if (dx != 0) {
        l = -alongLo.q;
        h = alongHi.q;
      } else {
        const i64 g = (Y - ay) * dy;
        in = g >= 0 && g <= len2;
      }
      if (dy != 0) {
        l = std::max(l, -acrossLo.q);
        h = std::min(h, acrossHi.q);
      } else {
        const i64 k = (Y - ay) * dx;
        in = in && k >= -across && k <= across;
      }
      if (in && l <= h) {
        lo = l;
        hi = h;
      }
    }
    for (int k = 0; k < 2; ++k) {
      const i64 cx = k ? bx : ax, d = Y - (k ? by : ay);
      if (d < -pen || d > pen) continue;
      const i64 h = ISqrt(pen2 - d * d);
      lo = std::min(lo, -FloorDiv(h - cx, 2));
      hi = std::max(hi, FloorDiv(cx + h, 2));
    }
    if (lo <= hi) put(y, lo, hi);
  };
  // Rows more than the radius below the upper end point and above the lower one reach no
  // round end, and there the body's along bounds hold for every point of the across strip
  // (a point of it before the segment's start lies at most the radius past the start
  // point's row): only the two across bounds are walked.
  const i64 lowY = std::min(ay, by), highY = std::max(ay, by);
  const i64 fastFrom = std::max(ya, FloorDiv(lowY + pen, 2) + 1);
  const i64 fastEnd = std::min(yb + 1, -FloorDiv(pen - highY, 2));  // first row past them
  i64 y = ya;
  for (; y <= yb && (y < fastFrom || y >= fastEnd); ++y) {
    anyRow(y);
    alongLo.Next();
    alongHi.Next();
    acrossLo.Next();
    acrossHi.Next();
  }
  if (y < fastEnd) {
    for (; y < fastEnd; ++y) {
      put(y, -acrossLo.q, acrossHi.q);
      acrossLo.Next();
      acrossHi.Next();
    }
    alongLo.Jump(fastEnd - fastFrom);
    alongHi.Jump(fastEnd - fastFrom);
    for (; y <= yb; ++y) {
      anyRow(y);
      alongLo.Next();
      alongHi.Next();
      acrossLo.Next();
      acrossHi.Next();
    }
  }
  if (minY < maxY) {
    s.minX = std::min(s.minX, minX);
    s.maxX = std::max(s.maxX, maxX);
    s.minY = std::min(s.minY, minY);
    s.maxY = std::max(s.maxY, maxY);
  }
}

void DrawLine(Surface& s, i64 x0, i64 y0, i64 x1, i64 y1, int w, uint32_t pixel) {
  if (w <= 1)
    ThinLine(s, x0, y0, x1, y1, pixel);
  else if (WideSpansFit(x0, y0, x1, y1, w))
    WideSpans(s, x0, y0, x1, y1, w, pixel);
  else
    WideLine(s, x0, y0, x1, y1, w, pixel);
}

// Columns of row y inside the ellipse with centre (cx, cy) and semi-axes (a, b), as an
// inclusive range; empty when lo > hi. The middle row(s) always reach the full width and
// every row at least the centre column(s), so even thin ellipses touch all four sides.
struct Span {
  i64 lo = 1, hi = 0;
  bool Empty() const { return lo > hi; }
};

Span EllipseSpan(double cx, double cy, double a, double b, i64 y) {
  Span sp;
  if (a <= 0 || b <= 0) return sp;
  constexpr double eps = 1e-9;
  const double d = double(y) - cy;
  if (std::fabs(d) > b - 0.5 + eps) return sp;
  const double t = d / b;
  double h = a * std::sqrt(std::max(0.0, 1 - t * t));
  if (std::fabs(d) <= 0.5 + eps) h = std::max(h, a - 0.5);
  sp.lo = i64(Ceil(cx - h - eps));
  sp.hi = i64(Floor(cx + h + eps));
  if (sp.lo > sp.hi) {
    sp.lo = i64(Floor(cx));
    sp.hi = i64(Ceil(cx));
  }
  return sp;
}

// Pixels of the ellipse whose four neighbours are all in it.
Span Interior(const Span& up, const Span& mid, const Span& down) {
  Span sp;
  if (up.Empty() || mid.Empty() || down.Empty()) return sp;
  sp.lo = std::max({mid.lo + 1, up.lo, down.lo});
  sp.hi = std::min({mid.hi - 1, up.hi, down.hi});
  return sp;
}

}  // namespace

// ---------------------------------------------------------------------------- TBitmap

namespace {
std::atomic<uint64_t> lastBitmapId{0};
}

TBitmap::TBitmap() : id_(lastBitmapId.fetch_add(1, std::memory_order_relaxed) + 1) { Resize(0, 0); }
TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int w) { Resize(w, height_); }
void TBitmap::SetHeight(int h) { Resize(width_, h); }
void TBitmap::SetSize(int w, int h) { Resize(w, h); }

void TBitmap::UseExternalPixels(uint32_t* pixels, int pitchWords) {
  written_ = true;  // the owner of the memory may write it
  if (pixels != nullptr && pitchWords >= width_) {
    for (int y = 0; y < height_; ++y)
      std::memcpy(pixels + size_t(y) * size_t(pitchWords), ScanLine(y), size_t(width_) * sizeof(uint32_t));
    data_ = pixels;
    pitch_ = pitchWords;
    external_ = true;
  } else if (external_) {
    for (int y = 0; y < height_; ++y)
      std::memcpy(pixels_.data() + size_t(y) * size_t(width_), ScanLine(y), size_t(width_) * sizeof(uint32_t));
    data_ = pixels_.data();
    pitch_ = width_;
    external_ = false;
  }
}

void TBitmap::ForgetExternalPixels() {
  if (!external_) return;
  written_ = true;
  data_ = pixels_.data();
  pitch_ = width_;
  external_ = false;
}

void TBitmap::Resize(int w, int h) {
  written_ = true;
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (external_ && (w != width_ || h != height_)) UseExternalPixels(nullptr, 0);
  if (w != width_ || h != height_) {
    decltype(pixels_) next(size_t(w) * size_t(h), kWhitePixel);
    const int cw = std::min(w, width_), ch = std::min(h, height_);
    for (int y = 0; y < ch; ++y)
      std::memcpy(next.data() + size_t(y) * size_t(w), pixels_.data() + size_t(y) * size_t(width_),
                  size_t(cw) * sizeof(uint32_t));
    pixels_.swap(next);
    width_ = w;
    height_ = h;
  }
  if (!external_) {
    data_ = pixels_.data();
    pitch_ = width_;
  }
  canvas_.SetTarget(TCanvasTarget{this, 0, 0, Rect(0, 0, w, h)});
  if (damage_ != nullptr) damage_->SetBounds(Rect(0, 0, w, h));
}

void TBitmap::SetDamage(TDamage* d) {
  damage_ = d;
  if (d != nullptr) d->SetBounds(Rect(0, 0, width_, height_));
}

const TOpaqueRuns::TRun* TOpaqueRuns::For(const TBitmap& bitmap, uint32_t key, const uint32_t*& rowStart) {
  if (!valid_ || bitmapId_ != bitmap.Id() || changes_ != bitmap.Changes() || key_ != key) {
    valid_ = true;
    bitmapId_ = bitmap.Id();
    changes_ = bitmap.Changes();
    key_ = key;
    const int w = bitmap.Width(), h = bitmap.Height();
    rowStart_.assign(size_t(h) + 1, 0);
    runs_.clear();
    for (int y = 0; y < h; ++y) {
      const uint32_t* p = bitmap.ScanLine(y);
      for (int x = 0; x < w;) {
        if ((p[x] & kColourMask) == key) {
          ++x;
          continue;
        }
        const int from = x;
        while (x < w && (p[x] & kColourMask) != key) ++x;
        runs_.push_back(TRun{from, x - from});
      }
      rowStart_[size_t(y) + 1] = uint32_t(runs_.size());
    }
  }
  rowStart = rowStart_.data();
  return runs_.data();
}

uint32_t TBitmap::TransparentPixel() const {
  if (TransparentMode == tmAuto && width_ > 0 && height_ > 0)
    return ScanLine(height_ - 1)[0] & kColourMask;
  return SwapRedBlue(TransparentColor);
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  written_ = true;
  if (external_) UseExternalPixels(nullptr, 0);
  pixels_.assign(size_t(other.width_) * size_t(other.height_), 0u);
  for (int y = 0; y < other.height_; ++y)
    std::memcpy(pixels_.data() + size_t(y) * size_t(other.width_), other.ScanLine(y),
                size_t(other.width_) * sizeof(uint32_t));
  width_ = other.width_;
  height_ = other.height_;
  data_ = pixels_.data();
  pitch_ = width_;
  PixelFormat = other.PixelFormat;
  Transparent = other.Transparent;
  TransparentMode = other.TransparentMode;
  TransparentColor = other.TransparentColor;
  canvas_.SetTarget(TCanvasTarget{this, 0, 0, Rect(0, 0, width_, height_)});
  if (damage_ != nullptr) {
    damage_->SetBounds(Rect(0, 0, width_, height_));
    damage_->AddAll();
  }
}

// ---------------------------------------------------------------------------- TCanvas

void TCanvas::MoveTo(int x, int y) { penPos_ = TPoint{x, y}; }

void TCanvas::LineTo(int x, int y) {
  Surface s = Resolve(target_);
  if (s.Valid())
    DrawLine(s, s.ox + penPos_.X, s.oy + penPos_.Y, s.ox + x, s.oy + y, Pen.Width,
             SwapRedBlue(Pen.Color));
  s.Finish();
  penPos_ = TPoint{x, y};
}

void TCanvas::FillRect(const TRect& r) {
  Surface s = Resolve(target_);
  if (!s.Valid() || r.IsEmpty()) return;
  s.Box(s.ox + r.Left, s.oy + r.Top, s.ox + r.Right, s.oy + r.Bottom, SwapRedBlue(Brush.Color));
  s.Finish();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return;
  Surface s = Resolve(target_);
  if (!s.Valid()) return;
  const i64 l = s.ox + x1, t = s.oy + y1, r = s.ox + x2, b = s.oy + y2;
  if (Brush.Style != bsClear) s.Box(l + 1, t + 1, r - 1, b - 1, SwapRedBlue(Brush.Color));
  // The pen band of width w is centred on the one-pixel outline (columns l and r-1).
  const i64 w = std::max(Pen.Width, 1);
  const i64 lo = -FloorDiv2(w), hi = lo + w;  // band offsets [lo, hi) around an edge pixel
  const uint32_t pen = SwapRedBlue(Pen.Color);
  s.Box(l + lo, t + lo, r - 1 + hi, t + hi, pen);          // top
  s.Box(l + lo, b - 1 + lo, r - 1 + hi, b - 1 + hi, pen);  // bottom
  s.Box(l + lo, t + lo, l + hi, b - 1 + hi, pen);          // left
  s.Box(r - 1 + lo, t + lo, r - 1 + hi, b - 1 + hi, pen);  // right
  s.Finish();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return;
  Surface s = Resolve(target_);
  if (!s.Valid()) return;
  // Pixel centres inside the ellipse through the box's outer edges; the one-pixel
  // outline is its border ring, a wider pen a ring of that width centred on it.
  const double cx = (double(s.ox + x1) + double(s.ox + x2) - 1) / 2;
  const double cy = (double(s.oy + y1) + double(s.oy + y2) - 1) / 2;
  const double a = (double(x2) - double(x1)) / 2, b = (double(y2) - double(y1)) / 2;
  const int w = std::max(Pen.Width, 1);
  const double grow = (w - 1) / 2.0;
  const double ao = a + grow, bo = b + grow, ai = a - grow, bi = b - grow;
  const uint32_t pen = SwapRedBlue(Pen.Color), brush = SwapRedBlue(Brush.Color);
  const bool fill = Brush.Style != bsClear;

  const i64 ya = std::max<i64>(s.ct, i64(std::floor(cy - bo)) - 1);
  const i64 yb = std::min<i64>(s.cb - 1, i64(std::ceil(cy + bo)) + 1);
  Span innerUp = EllipseSpan(cx, cy, ai, bi, ya - 1);
  Span innerMid = EllipseSpan(cx, cy, ai, bi, ya);
  for (i64 y = ya; y <= yb; ++y) {
    const Span innerDown = EllipseSpan(cx, cy, ai, bi, y + 1);
    const Span outer = EllipseSpan(cx, cy, ao, bo, y);
    const Span in = Interior(innerUp, innerMid, innerDown);
    if (!outer.Empty()) {
      if (in.Empty()) {
        s.Span(y, outer.lo, outer.hi, pen);
      } else {
        if (fill) s.Span(y, in.lo, in.hi, brush);
        s.Span(y, outer.lo, in.lo - 1, pen);
        s.Span(y, in.hi + 1, outer.hi, pen);
      }
    }
    innerUp = innerMid;
    innerMid = innerDown;
  }
  s.Finish();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Surface s = Resolve(target_);
  const int width = TextWidth(text);
  if (s.Valid()) {
    const i64 bx = s.ox + x, by = s.oy + y;
    if (Brush.Style != bsClear && width > 0)
      s.Box(bx, by, bx + width, by + Font.Height, SwapRedBlue(Brush.Color));
    TRect clip = Rect(int(s.cl), int(s.ct), int(s.cr), int(s.cb));
    TRect touched{};
    if (bx > std::numeric_limits<int>::min() / 2 && bx < std::numeric_limits<int>::max() / 2 &&
        by > std::numeric_limits<int>::min() / 2 && by < std::numeric_limits<int>::max() / 2)
      kelvorra_fonts::DrawText(*s.bmp, clip, int(bx), int(by), Font, text, &touched);
    if (!touched.IsEmpty()) s.Touch(touched.Left, touched.Top, touched.Right, touched.Bottom);
    s.Finish();
  }
  penPos_ = TPoint{int(std::min<i64>(i64(x) + width, std::numeric_limits<int>::max())), y};
}

int TCanvas::TextWidth(const std::string& text) { return kelvorra_fonts::TextWidth(Font, text); }

int TCanvas::TextHeight(const std::string& text) { return kelvorra_fonts::TextHeight(Font, text); }

std::string FitTextInMiddle(const TFont& font, const std::string& text, int maxWidth) {
  if (kelvorra_fonts::TextWidth(font, text) <= maxWidth) return text;
  // The starts of the characters, so no cut falls inside one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const size_t n = starts.size();
  auto keep = [&](size_t k) {
    // k characters kept, the extra one at the start.
    const size_t head = (k + 1) / 2, tail = k / 2;
    return text.substr(0, head < n ? starts[head] : text.size()) + "\u2026" +
           text.substr(tail > 0 ? starts[n - tail] : text.size());
  };
  size_t lo = 0, hi = n;  // keep(lo) fits (or is the least there is), keep(hi) does not
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (kelvorra_fonts::TextWidth(font, keep(mid)) <= maxWidth)
      lo = mid;
    else
      hi = mid;
  }
  return keep(lo);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) { DrawBitmap(x, y, bitmap, nullptr); }

void TCanvas::Draw(int x, int y, const TBitmap& bitmap, TOpaqueRuns& runs) { DrawBitmap(x, y, bitmap, &runs); }

void TCanvas::DrawBitmap(int x, int y, const TBitmap& bitmap, TOpaqueRuns* record) {
  Surface s = Resolve(target_);
  if (!s.Valid() || bitmap.Width() == 0 || bitmap.Height() == 0) return;
  const i64 dx0 = s.ox + x, dy0 = s.oy + y;
  const i64 l = std::max(dx0, s.cl), t = std::max(dy0, s.ct);
  const i64 r = std::min(dx0 + bitmap.Width(), s.cr), b = std::min(dy0 + bitmap.Height(), s.cb);
  if (l >= r || t >= b) return;
  const size_t n = size_t(r - l);
  const int sx = int(l - dx0);
  if (&bitmap == s.bmp) {
    // Drawing a bitmap onto itself: go through a copy so overlapping rows stay intact.
    TBitmap copy;
    copy.Assign(bitmap);
    Draw(x, y, copy);
    return;
  }
  if (!bitmap.Transparent) {
    for (i64 yy = t; yy < b; ++yy)
      std::memcpy(s.bmp->ScanLine(int(yy)) + l, bitmap.ScanLine(int(yy - dy0)) + sx,
                  n * sizeof(uint32_t));
  } else if (record != nullptr) {
    const uint32_t* rowStart = nullptr;
    const TOpaqueRuns::TRun* runs = record->For(bitmap, bitmap.TransparentPixel(), rowStart);
    const int cl = int(l - dx0), cr = int(r - dx0);  // the visible columns, in the bitmap
    for (i64 yy = t; yy < b; ++yy) {
      const int by = int(yy - dy0);
      CopyRuns(s.bmp->ScanLine(int(yy)), dx0, bitmap.ScanLine(by), runs + rowStart[by], runs + rowStart[by + 1], cl,
               cr);
    }
  } else {
    const uint32_t key = bitmap.TransparentPixel();
    for (i64 yy = t; yy < b; ++yy)
      KeyedCopyRow(s.bmp->ScanLine(int(yy)) + l, bitmap.ScanLine(int(yy - dy0)) + sx, n, key);
  }
  s.Touch(l, t, r, b);
  s.Finish();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  Surface d = Resolve(target_);
  Surface sr = Resolve(source.target_);
  if (!d.Valid() || !sr.Valid()) return;
  i64 w = std::min<i64>(i64(dest.Right) - dest.Left, i64(sourceRect.Right) - sourceRect.Left);
  i64 h = std::min<i64>(i64(dest.Bottom) - dest.Top, i64(sourceRect.Bottom) - sourceRect.Top);
  if (w <= 0 || h <= 0) return;
  // Both rectangles in bitmap coordinates, then shrunk together by either clip.
  i64 dl = d.ox + dest.Left, dt = d.oy + dest.Top;
  i64 sl = sr.ox + sourceRect.Left, st = sr.oy + sourceRect.Top;
  auto shrink = [&](i64 clipLo, i64 clipHi, i64& a, i64& other, i64& len) {
    if (a < clipLo) {
      const i64 k = clipLo - a;
      a += k;
      other += k;
      len -= k;
    }
    if (a + len > clipHi) len = clipHi - a;
  };
  shrink(d.cl, d.cr, dl, sl, w);
  shrink(d.ct, d.cb, dt, st, h);
  shrink(sr.cl, sr.cr, sl, dl, w);
  shrink(sr.ct, sr.cb, st, dt, h);
  if (w <= 0 || h <= 0) return;
  const size_t bytes = size_t(w) * sizeof(uint32_t);
  // Same bitmap with overlap: walk rows away from the overlap; memmove handles columns.
  const bool upward = d.bmp == sr.bmp && dt > st;
  for (i64 k = 0; k < h; ++k) {
    const i64 row = upward ? h - 1 - k : k;
    // The source is only read: taking its rows as writable would count a change of it.
    std::memmove(d.bmp->ScanLine(int(dt + row)) + dl, std::as_const(*sr.bmp).ScanLine(int(st + row)) + sl, bytes);
  }
  d.Touch(dl, dt, dl + w, dt + h);
  d.Finish();
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  Surface s = Resolve(target_);
  if (!s.Valid()) return;
  const i64 bx = s.ox + x, by = s.oy + y;
  if (bx < s.cl || bx >= s.cr || by < s.ct || by >= s.cb) return;
  s.bmp->ScanLine(int(by))[bx] = SwapRedBlue(c);
  s.Touch(bx, by, bx + 1, by + 1);
  s.Finish();
}

TColor TCanvas::GetPixel(int x, int y) const {
  Surface s = Resolve(target_);
  if (!s.Valid()) return clBlack;
  const i64 bx = s.ox + x, by = s.oy + y;
  if (bx < s.cl || bx >= s.cr || by < s.ct || by >= s.cb) return clBlack;
  return SwapRedBlue(std::as_const(*s.bmp).ScanLine(int(by))[bx]);  // a read is no change
}

// ------------------------------------------------------------------ FillPixels

void FillPixels(uint32_t* p, size_t n, uint32_t v) { FillRun(p, n, v); }
