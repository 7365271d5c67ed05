#include "platform/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Weighted sum of packed pixels: red and blue in one word, green in another, so a pixel
// costs two multiplications per tap. The weights add up to 256, so no lane overflows.
inline uint32_t Blend(const uint32_t* p, ptrdiff_t step, const uint16_t* w, int taps) {
  uint32_t rb = 0x00800080u, g = 0x00008000u;
  for (int i = 0; i < taps; ++i) {
    const uint32_t v = p[i * step];
    rb += (v & 0x00FF00FFu) * w[i];
    g += (v & 0x0000FF00u) * w[i];
  }
  return ((rb >> 8) & 0x00FF00FFu) | ((g >> 8) & 0x0000FF00u);
}

inline uint32_t Blend2(uint32_t a, uint32_t b, uint32_t wb) {
  const uint32_t wa = 256 - wb;
  const uint32_t rb = (a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u;
  const uint32_t g = (a & 0x0000FF00u) * wa + (b & 0x0000FF00u) * wb + 0x00008000u;
  return ((rb >> 8) & 0x00FF00FFu) | ((g >> 8) & 0x0000FF00u);
}

}  // namespace

void TResampleAxis::Build(int source, int output) {
  if (source == source_ && output == output_) return;
  source_ = source;
  output_ = output;
  first_.assign(size_t(std::max(output, 0)), 0);
  taps_.assign(first_.size(), 0);
  weights_.assign(first_.size() * kMaxTaps, 0);
  outBegin_.assign(size_t(std::max(source, 0)), output);
  outEnd_.assign(outBegin_.size(), 0);
  if (source <= 0 || output <= 0) return;
  const double step = double(source) / output;  // source pixels per output pixel
  for (int o = 0; o < output; ++o) {
    uint16_t* w = &weights_[size_t(o) * kMaxTaps];
    int first = 0, taps = 0;
    if (output > source) {
      // Bilinear between the two source pixels around the output pixel's centre.
      const double c = (o + 0.5) * step - 0.5;
      int s = int(std::floor(c));
      int t = int(std::lround((c - s) * 256));
      if (s < 0) s = 0, t = 0;
      if (s >= source - 1) s = source - 1, t = 0;
      if (t == 256) ++s, t = 0;
      first = s;
      w[0] = uint16_t(256 - t);
      taps = 1;
      if (t > 0) w[taps++] = uint16_t(t);
    } else {
      // The share of [o, o + 1) * step each source pixel covers, rounded so that the
      // running total is exact and the shares add up to 256.
      const double a = o * step, b = std::min(double(source), (o + 1) * step);
      first = std::min(int(std::floor(a)), source - 1);
      int given = 0;
      for (int s = first; s < source && s < b && taps < kMaxTaps; ++s) {
        const double covered = std::min(b, s + 1.0) - a;
        const int total = taps + 1 == kMaxTaps || s + 1 >= b ? 256 : int(std::lround(covered / step * 256));
        w[taps++] = uint16_t(total - given);
        given = total;
      }
      while (taps > 1 && w[taps - 1] == 0) --taps;
    }
    first_[size_t(o)] = first;
    taps_[size_t(o)] = uint8_t(taps);
    for (int i = 0; i < taps; ++i) {
      if (w[i] == 0) continue;
      outBegin_[size_t(first + i)] = std::min(outBegin_[size_t(first + i)], o);
      outEnd_[size_t(first + i)] = std::max(outEnd_[size_t(first + i)], o + 1);
    }
  }
}

void TResampleAxis::Affected(int s0, int s1, int* begin, int* end) const {
  s0 = std::max(s0, 0);
  s1 = std::min(s1, source_);
  *begin = output_;
  *end = 0;
  for (int s = s0; s < s1; ++s) {
    *begin = std::min(*begin, outBegin_[size_t(s)]);
    *end = std::max(*end, outEnd_[size_t(s)]);
  }
  if (*end < *begin) *end = *begin;
}

void TResampler::Configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  x_.Build(sourceWidth, outputWidth);
  y_.Build(sourceHeight, outputHeight);
}

TRect TResampler::Affected(const TRect& r) const {
  TRect o{};
  x_.Affected(r.Left, r.Right, &o.Left, &o.Right);
  y_.Affected(r.Top, r.Bottom, &o.Top, &o.Bottom);
  if (o.Left >= o.Right || o.Top >= o.Bottom) return TRect{};
  return o;
}

void TResampler::Render(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch, const TRect& o) {
  const int x0 = std::max(o.Left, 0), x1 = std::min(o.Right, x_.Output());
  const int y0 = std::max(o.Top, 0), y1 = std::min(o.Bottom, y_.Output());
  if (x0 >= x1 || y0 >= y1) return;
  const int width = x1 - x0;
  const int s0 = y_.First(y0);
  const int s1 = y_.First(y1 - 1) + y_.Taps(y1 - 1);
  const size_t need = size_t(s1 - s0) * size_t(width);
  if (rows_.size() < need) rows_.resize(need);
  // Across: every source row the output rows need, once.
  for (int s = s0; s < s1; ++s) {
    const uint32_t* in = src + ptrdiff_t(s) * srcPitch;
    uint32_t* out = &rows_[size_t(s - s0) * size_t(width)];
    for (int x = x0; x < x1; ++x) {
      const int taps = x_.Taps(x);
      const uint16_t* w = x_.Weights(x);
      const uint32_t* p = in + x_.First(x);
      out[x - x0] = taps == 1 ? p[0] : taps == 2 ? Blend2(p[0], p[1], w[1]) : Blend(p, 1, w, taps);
    }
  }
  // Down: the weights are the same along a row, so each row is a plain loop.
  for (int y = y0; y < y1; ++y) {
    const int taps = y_.Taps(y);
    const uint16_t* w = y_.Weights(y);
    const uint32_t* in = &rows_[size_t(y_.First(y) - s0) * size_t(width)];
    uint32_t* out = dst + ptrdiff_t(y) * dstPitch + x0;
    if (taps == 1) {
      std::memcpy(out, in, size_t(width) * sizeof(uint32_t));
    } else if (taps == 2) {
      const uint32_t* next = in + width;
      for (int x = 0; x < width; ++x) out[x] = Blend2(in[x], next[x], w[1]);
    } else {
      for (int x = 0; x < width; ++x) out[x] = Blend(in + x, width, w, taps);
    }
  }
}
