#include "platform/Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(__clang_analyzer__)
#include <immintrin.h>
#define KELVORRA_RESAMPLE_AVX2 1
#endif

namespace {

// Weighted sum of packed pixels: red and blue in one word, green in another, so a pixel
// costs two multiplications per tap. The weights add up to 256, so no lane overflows.
template <int N>
inline uint32_t Blend(const uint32_t* p, const uint16_t* w) {
  uint32_t rb = 0x00800080u, g = 0x00008000u;
  for (int i = 0; i < N; ++i) {
    rb += (p[i] & 0x00FF00FFu) * w[i];
    g += (p[i] & 0x0000FF00u) * w[i];
  }
  return ((rb >> 8) & 0x00FF00FFu) | ((g >> 8) & 0x0000FF00u);
}

// Down a column: the same weights along the whole row, so the channels of 16 bytes at a
// time are weighted in 16-bit lanes (255 * 256 fits them).
#if KELVORRA_RESAMPLE_AVX2
template <int N>
__attribute__((target("avx2"))) inline __m256i DownAt(const uint8_t* const* in, const __m256i* weight, size_t i) {
  if constexpr (N == 2) {
    // With w0 + w1 = 256, (128 + w0 a + w1 b) >> 8 is a + ((w1 (b - a) + 128) >> 8): one
    // rounding multiply by w1 * 128 (weight[1] holds it) instead of two products.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[0] + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[1] + i));
    const __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
    const __m256i lo = _mm256_add_epi16(
        alo, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), alo), weight[1]));
    const __m256i hi = _mm256_add_epi16(
        ahi, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), ahi), weight[1]));
    return _mm256_packus_epi16(lo, hi);
  }
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
  __m256i lo = half, hi = half;
  for (int k = 0; k < N; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[k] + i));
    lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), weight[k]));
    hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), weight[k]));
  }
  return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

template <int N>
__attribute__((target("avx2"))) size_t DownAvx2(const uint8_t* const* in, const uint16_t* w, uint8_t* out,
                                                size_t bytes, bool stream) {
  if (bytes < 64) return 0;
  __m256i weight[N];
  for (int k = 0; k < N; ++k) weight[k] = _mm256_set1_epi16(short(w[k]));
  if constexpr (N == 2) weight[1] = _mm256_set1_epi16(short(w[1] * 128));
  // The output is the window's picture, read next by the display and not by us: written
  // past the cache, its lines are not fetched first. A ragged start is written once
  // unaligned, then again by the first aligned store.
  if (!stream) {
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), DownAt<N>(in, weight, i));
    return i;
  }
  size_t i = size_t(-reinterpret_cast<uintptr_t>(out) & 31);
  if (i != 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), DownAt<N>(in, weight, 0));
  for (; i + 32 <= bytes; i += 32) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), DownAt<N>(in, weight, i));
  return i;
}

// Asked each time: the answer is one load from the runtime's processor record.
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

template <int N>
void Down(const uint8_t* const* in, const uint16_t* w, uint8_t* out, size_t bytes, bool stream = true) {
  size_t i = 0;
#if KELVORRA_RESAMPLE_AVX2
  if (HasAvx2()) i = DownAvx2<N>(in, w, out, bytes, stream);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  __m128i weight[N];
  for (int k = 0; k < N; ++k) weight[k] = _mm_set1_epi16(short(w[k]));
  for (; i + 16 <= bytes; i += 16) {
    __m128i lo = half, hi = half;
    for (int k = 0; k < N; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[k] + i));
      lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[k]));
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[k]));
    }
    const __m128i r = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
  }
#endif
  for (; i < bytes; ++i) {
    uint16_t acc = 128;
    for (int k = 0; k < N; ++k) acc = uint16_t(acc + uint16_t(in[k][i]) * w[k]);
    out[i] = uint8_t(acc >> 8);
  }
}

// Calls f(g0, g1) for every run [g0, g1) of set bits in n words, across word ends.
template <class F>
void ForEachRun(const uint64_t* bits, int n, F f) {
  int start = -1;
  for (int w = 0; w < n; ++w) {
    const uint64_t b = bits[w];
    int pos = 0;
    while (pos < 64) {
      if (start < 0) {
        const uint64_t ones = b >> pos;
        if (ones == 0) break;
        pos += std::countr_zero(ones);
        start = 64 * w + pos;
      }
      const uint64_t zeros = ~b >> pos;
      if (zeros == 0) break;
      pos += std::countr_zero(zeros);
      f(start, 64 * w + pos);
      start = -1;
    }
  }
  if (start >= 0) f(start, 64 * n);
}

// Bits g0 .. g1-1 of a row of words.
inline void SetBits(uint64_t* row, int g0, int g1) {
  for (int w = g0 >> 6; w <= (g1 - 1) >> 6; ++w) {
    const int lo = w == g0 >> 6 ? (g0 & 63) : 0, hi = w == (g1 - 1) >> 6 ? ((g1 - 1) & 63) : 63;
    row[w] |= (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
  }
}

}  // namespace

void TResampleAxis::Build(int source, int output) {
  if (source == source_ && output == output_) return;
  source_ = source;
  output_ = output;
  taps_ = 1;
  first_.assign(size_t(std::max(output, 0)), 0);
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
    taps_ = std::max(taps_, taps);
    for (int i = 0; i < taps; ++i) {
      if (w[i] == 0) continue;
      outBegin_[size_t(first + i)] = std::min(outBegin_[size_t(first + i)], o);
      outEnd_[size_t(first + i)] = std::max(outEnd_[size_t(first + i)], o + 1);
    }
  }
  // The same number of taps everywhere: near the far edge the window of taps moves back
  // so it stays inside the source, its weights moving up behind zeros.
  taps_ = std::min(taps_, source);
  for (int o = 0; o < output; ++o) {
    const int shift = std::max(0, first_[size_t(o)] + taps_ - source);
    if (shift == 0) continue;
    uint16_t* w = &weights_[size_t(o) * kMaxTaps];
    for (int i = taps_ - 1; i >= 0; --i) w[i] = i >= shift ? w[i - shift] : 0;
    first_[size_t(o)] -= shift;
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
  const bool same = x_.Source() == sourceWidth && x_.Output() == outputWidth;
  x_.Build(sourceWidth, outputWidth);
  y_.Build(sourceHeight, outputHeight);
  if (!same) {
    BuildGroups();
    const size_t groups = size_t(std::max(0, (sourceWidth + 7) / 8));
    groupReachBegin_.resize(groups);
    groupReachEnd_.resize(groups);
    for (size_t g = 0; g < groups; ++g)
      x_.Affected(int(8 * g), int(8 * g + 8), &groupReachBegin_[g], &groupReachEnd_[g]);
  }
}

void TResampler::BuildGroups() {
  groups_ = narrow_ = false;
  shifted_ = 0;
  groupBase_.clear();
  groupPairs_.clear();
  groupIndex_.clear();
  groupWeights_.clear();
#if KELVORRA_RESAMPLE_AVX2
  if (!HasAvx2()) return;
  const int n = x_.Taps(), source = x_.Source(), groups = x_.Output() / 8;
  if (source < 16 || groups == 0) return;
  pairs_ = (n + 1) / 2;
  groupBase_.resize(size_t(groups));
  groupPairs_.assign(size_t(groups), 0);
  groupIndex_.assign(size_t(groups) * size_t(pairs_) * 16, 0);
  groupWeights_.assign(size_t(groups) * size_t(pairs_) * 64, 0);
  static constexpr int kLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};  // where unpacking puts each pixel
  // Scaling up, eight output pixels come from at most eight source pixels: one load.
  bool narrow = true;
  for (int g = 0; g < groups; ++g)
    if (x_.First(8 * g + 7) + n - std::min(x_.First(8 * g), source - 8) > 8) narrow = false;
  const int reach = narrow ? 8 : 16;
  for (int g = 0; g < groups; ++g) {
    const int base = std::min(x_.First(8 * g), source - reach);
    if (x_.First(8 * g + 7) + n - base > 16) return;
    groupBase_[size_t(g)] = base;
    int used0 = n, used1 = 0;
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < n; ++k)
        if (x_.Weights(8 * g + i)[k] != 0) used0 = std::min(used0, k), used1 = std::max(used1, k + 1);
    used0 = std::min(used0, used1);
    const int pairs = (used1 - used0 + 1) / 2;
    groupPairs_[size_t(g)] = uint8_t(pairs);
    for (int j = 0; j < pairs; ++j) {
      int32_t* index = &groupIndex_[(size_t(g) * size_t(pairs_) + size_t(j)) * 16];
      uint8_t* weight = &groupWeights_[(size_t(g) * size_t(pairs_) + size_t(j)) * 64];
      for (int i = 0; i < 8; ++i) {
        const uint16_t* w = x_.Weights(8 * g + i);
        const int k = used0 + 2 * j;
        int i0 = x_.First(8 * g + i) + k - base, i1 = i0 + 1;
        int w0 = w[k], w1 = k + 1 < n ? w[k + 1] : 0;
        if (k + 1 >= n) i1 = i0;
        // A byte holds at most 255: a whole weight is two halves on the same pixel.
        if (w0 == 256) w0 = w1 = 128, i1 = i0;
        if (w1 == 256) w0 = w1 = 128, i0 = i1;
        index[i] = i0;
        index[8 + i] = i1;
        for (int c = 0; c < 4; ++c) {
          weight[kLane[i] * 8 + 2 * c] = uint8_t(w0);
          weight[kLane[i] * 8 + 2 * c + 1] = uint8_t(w1);
        }
      }
    }
  }
  groups_ = true;
  narrow_ = narrow;
  if (!narrow) BuildShifted();
#endif
}

void TResampler::BuildShifted() {
  shifted_ = 0;
  const int n = x_.Taps(), source = x_.Source(), groups = x_.Output() / 8, pairs = (n + 1) / 2;
  shiftedBase_.assign(size_t(groups), 0);
  shiftedMasks_.assign(size_t(groups) * 16, 0);
  shiftedWeights_.assign(size_t(groups) * size_t(pairs) * 64, 0);
  static constexpr int kLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int g = 0; g < groups; ++g) {
    int lo = source, hi = -source;
    for (int i = 0; i < 8; ++i) {
      lo = std::min(lo, x_.First(8 * g + i) - i);
      hi = std::max(hi, x_.First(8 * g + i) - i);
    }
    if (lo < 0 || hi - lo > 1 || lo + 2 * pairs + 8 > source) return;
    shiftedBase_[size_t(g)] = lo;
    int32_t* masks = &shiftedMasks_[size_t(g) * 16];
    uint8_t* weights = &shiftedWeights_[size_t(g) * size_t(pairs) * 64];
    for (int i = 0; i < 8; ++i) {
      const uint16_t* w = x_.Weights(8 * g + i);
      masks[i] = x_.First(8 * g + i) - i > lo ? -1 : 0;
      // A byte holds at most 255: a pixel taken whole is copied instead, which the
      // sum's rounding gives too.
      if (w[0] == 256) {
        masks[8 + i] = -1;
        continue;
      }
      for (int k = 0; k < n; ++k)
        if (w[k] > 255) return;
      for (int j = 0; j < pairs; ++j)
        for (int c = 0; c < 4; ++c) {
          weights[j * 64 + kLane[i] * 8 + 2 * c] = uint8_t(w[2 * j]);
          weights[j * 64 + kLane[i] * 8 + 2 * c + 1] = uint8_t(2 * j + 1 < n ? w[2 * j + 1] : 0);
        }
    }
    shifted_ = g + 1;
  }
}

#if KELVORRA_RESAMPLE_AVX2
namespace {

// The loaded pixels' bytes go from 0..255 to -128..127 so that they can be the signed
// side of the byte multiply-add; the weights, up to 255, are the unsigned side. The
// weights add up to 256, so the sum moves by 128 * 256 and fits 16 bits exactly.
template <bool Narrow>
__attribute__((target("avx2"))) inline __m256i Gather(__m256i a, __m256i b, __m256i ix) {
  if (Narrow) return _mm256_permutevar8x32_epi32(a, ix);
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, ix), _mm256_permutevar8x32_epi32(b, ix),
                            _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(7)));
}

template <bool Narrow>
__attribute__((target("avx2"))) void AcrossPairs(const uint32_t* in, uint32_t* out, const int* bases,
                                                 const uint8_t* pairsOf, const int32_t* indices,
                                                 const uint8_t* weights, int pairs, int groups) {
  const __m256i bias = _mm256_set1_epi8(char(0x80)), half = _mm256_set1_epi16(128);
  for (int g = 0; g < groups; ++g, out += 8) {
    const uint32_t* p = in + bases[g];
    const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), bias);
    const __m256i b =
        Narrow ? a : _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)), bias);
    __m256i lo = half, hi = half;
    const int32_t* index = indices + size_t(g) * size_t(pairs) * 16;
    const uint8_t* weight = weights + size_t(g) * size_t(pairs) * 64;
    for (int j = 0; j < pairsOf[g]; ++j, index += 16, weight += 64) {
      const __m256i v0 = Gather<Narrow>(a, b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index)));
      const __m256i v1 = Gather<Narrow>(a, b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + 8)));
      const __m256i wl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight));
      const __m256i wh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + 32));
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(wl, _mm256_unpacklo_epi8(v0, v1)));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(wh, _mm256_unpackhi_epi8(v0, v1)));
    }
    const __m256i r = _mm256_packs_epi16(_mm256_srai_epi16(lo, 8), _mm256_srai_epi16(hi, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(r, bias));
  }
}

__attribute__((target("avx2"))) inline __m256i LoadBiased(const uint32_t* p, __m256i bias) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), bias);
}

// Tap k of lane i is pixel base + i + k, or the one after where the blend mask is set;
// taps go in pairs into the same byte multiply-add as above.
template <int P>
__attribute__((target("avx2"))) void AcrossShifted(const uint32_t* in, uint32_t* out, const int* bases,
                                                   const int32_t* masks, const uint8_t* weights, int groups) {
  const __m256i bias = _mm256_set1_epi8(char(0x80)), half = _mm256_set1_epi16(128);
  for (int g = 0; g < groups; ++g, out += 8, masks += 16, weights += P * 64) {
    const uint32_t* p = in + bases[g];
    const __m256i shift = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks));
    __m256i lo = half, hi = half, cur = LoadBiased(p, bias), first = cur;
    for (int j = 0; j < P; ++j) {
      const __m256i a = LoadBiased(p + 2 * j + 1, bias), b = LoadBiased(p + 2 * j + 2, bias);
      const __m256i v0 = _mm256_blendv_epi8(cur, a, shift), v1 = _mm256_blendv_epi8(a, b, shift);
      if (j == 0) first = v0;
      const __m256i wl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + j * 64));
      const __m256i wh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + j * 64 + 32));
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(wl, _mm256_unpacklo_epi8(v0, v1)));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(wh, _mm256_unpackhi_epi8(v0, v1)));
      cur = b;
    }
    __m256i r = _mm256_packs_epi16(_mm256_srai_epi16(lo, 8), _mm256_srai_epi16(hi, 8));
    r = _mm256_blendv_epi8(r, first, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(r, bias));
  }
}

}  // namespace

void TResampler::AcrossGroups(const uint32_t* in, uint32_t* out, int g0, int g1, int x0) const {
  if (g0 >= g1) return;
  if (g0 < shifted_) {
    const int end = std::min(g1, shifted_), pairs = (x_.Taps() + 1) / 2;
    const size_t at = size_t(g0);
    auto run = pairs == 1 ? AcrossShifted<1> : pairs == 2 ? AcrossShifted<2> : AcrossShifted<3>;
    run(in, out + (8 * g0 - x0), &shiftedBase_[at], &shiftedMasks_[at * 16],
        &shiftedWeights_[at * size_t(pairs) * 64], end - g0);
    g0 = end;
    if (g0 >= g1) return;
  }
  const size_t at = size_t(g0);
  auto run = narrow_ ? AcrossPairs<true> : AcrossPairs<false>;
  run(in, out + (8 * g0 - x0), &groupBase_[at], &groupPairs_[at], &groupIndex_[at * size_t(pairs_) * 16],
      &groupWeights_[at * size_t(pairs_) * 64], pairs_, g1 - g0);
}
#else
void TResampler::AcrossGroups(const uint32_t*, uint32_t*, int, int, int) const {}
#endif

void TResampler::AcrossRow(const uint32_t* in, uint32_t* out, int x0, int x1) const {
  int g0 = 0, g1 = 0;
  if (groups_) {
    g0 = (x0 + 7) / 8;
    g1 = std::max(g0, x1 / 8);
  }
  auto scalar = [&](int a, int b) {
    if (a >= b) return;
    switch (x_.Taps()) {
      case 1: Across<1>(in, out + (a - x0), a, b); break;
      case 2: Across<2>(in, out + (a - x0), a, b); break;
      case 3: Across<3>(in, out + (a - x0), a, b); break;
      case 4: Across<4>(in, out + (a - x0), a, b); break;
      case 5: Across<5>(in, out + (a - x0), a, b); break;
      default: Across<TResampleAxis::kMaxTaps>(in, out + (a - x0), a, b); break;
    }
  };
  if (g0 >= g1) {
    scalar(x0, x1);
    return;
  }
  scalar(x0, 8 * g0);
  AcrossGroups(in, out, g0, g1, x0);
  scalar(8 * g1, x1);
}

TRect TResampler::Affected(const TRect& r) const {
  TRect o{};
  x_.Affected(r.Left, r.Right, &o.Left, &o.Right);
  y_.Affected(r.Top, r.Bottom, &o.Top, &o.Bottom);
  if (o.Left >= o.Right || o.Top >= o.Bottom) return TRect{};
  return o;
}

template <int N>
void TResampler::Across(const uint32_t* in, uint32_t* out, int x0, int x1) const {
  for (int x = x0; x < x1; ++x) out[x - x0] = Blend<N>(in + x_.First(x), x_.Weights(x));
}

void TResampler::Render(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch, const TRect& o) {
  const int x0 = std::max(o.Left, 0), x1 = std::min(o.Right, x_.Output());
  const int y0 = std::max(o.Top, 0), y1 = std::min(o.Bottom, y_.Output());
  if (x0 >= x1 || y0 >= y1) return;
  const size_t width = size_t(x1 - x0);
  // Rows are resampled across in whole groups of eight: the few pixels more cost less
  // than a ragged end done one by one.
  const int rx0 = groups_ ? x0 / 8 * 8 : x0;
  const int rx1 = groups_ ? std::min((x1 + 7) / 8 * 8, x_.Output()) : x1;
  const size_t rowWidth = size_t(rx1 - rx0);
  const int ny = y_.Taps();
  if (rows_.size() < size_t(ny) * rowWidth) rows_.resize(size_t(ny) * rowWidth);
  rowOf_.assign(size_t(ny), -1);
  const uint8_t* in[TResampleAxis::kMaxTaps];
  for (int y = y0; y < y1; ++y) {
    const int first = y_.First(y);
    for (int k = 0; k < ny; ++k) {
      const int s = first + k;
      const size_t slot = size_t(s % ny);
      uint32_t* row = &rows_[slot * rowWidth];
      if (rowOf_[slot] != s) {
        // The next source row is asked for while this one is worked: drawn a while
        // before, it has left the nearest caches, and waiting for it was most of the cost.
        if (s + 1 < y_.Source()) {
          const char* next = reinterpret_cast<const char*>(src + ptrdiff_t(s + 1) * srcPitch + x_.First(rx0));
          const char* end = reinterpret_cast<const char*>(src + ptrdiff_t(s + 1) * srcPitch + x_.First(rx1 - 1) + x_.Taps());
          for (; next < end; next += 64) __builtin_prefetch(next);
        }
        AcrossRow(src + ptrdiff_t(s) * srcPitch, row, rx0, rx1);
        rowOf_[slot] = s;
      }
      in[k] = reinterpret_cast<const uint8_t*>(row + (x0 - rx0));
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(dst + ptrdiff_t(y) * dstPitch + x0);
    const uint16_t* w = y_.Weights(y);
    const size_t bytes = width * sizeof(uint32_t);
    // Rows of weight 0 at either end (most rows of a mild scale down) are left out.
    int k0 = 0, k1 = ny;
    while (k1 > 1 && w[k1 - 1] == 0) --k1;
    while (k0 < k1 - 1 && w[k0] == 0) ++k0;
    const uint8_t* const* used = in + k0;
    w += k0;
    switch (k1 - k0) {
      case 1: std::memcpy(out, used[0], bytes); break;
      case 2: Down<2>(used, w, out, bytes); break;
      case 3: Down<3>(used, w, out, bytes); break;
      case 4: Down<4>(used, w, out, bytes); break;
      case 5: Down<5>(used, w, out, bytes); break;
      default: Down<TResampleAxis::kMaxTaps>(used, w, out, bytes); break;
    }
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows are seen whole by whoever shows them
#endif
}

long long TResampler::RenderMarked(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch,
                                   const TColumnMarks& marks, const TRect& clip, std::vector<TRect>& shown) {
  const int outW = x_.Output(), outH = y_.Output();
  const TRect c = Intersect(clip, Rect(0, 0, outW, outH));
  if (c.IsEmpty() || marks.bits == nullptr) return 0;
  // An output row is made in groups of 16 pixels that are whole cache lines of it (each
  // row has its own phase), so its pieces are written past the cache a line at a time: a
  // line written in part that way costs more than fetching it. The rows resampled across
  // and the bands shown keep groups of 16 from column 0.
  const uintptr_t origin = reinterpret_cast<uintptr_t>(dst) / sizeof(uint32_t);
  auto phaseOf = [&](int y) { return int((origin + uintptr_t(ptrdiff_t(y) * dstPitch)) & 15); };
  const int words = (outW + 15 + 1023) / 1024;
  outMarks_.assign(size_t(words) * size_t(outH), 0);
  int top = outH, bottom = 0;
  const int sourceRows = std::min(marks.rows, y_.Source());
  const int sourceGroups = int(groupReachBegin_.size());
  for (int s = 0; s < sourceRows; ++s) {
    const uint64_t* row = marks.bits + size_t(s) * size_t(marks.words);
    uint64_t any = 0;
    for (int i = 0; i < marks.words; ++i) any |= row[i];
    if (any == 0) continue;
    int o0 = 0, o1 = 0;
    y_.Affected(s, s + 1, &o0, &o1);
    o0 = std::max(o0, c.Top);
    o1 = std::min(o1, c.Bottom);
    if (o0 >= o1) continue;
    top = std::min(top, o0);
    bottom = std::max(bottom, o1);
    ForEachRun(row, marks.words, [&](int g0, int g1) {
      g1 = std::min(g1, sourceGroups);
      int b = outW, e = 0;
      for (int g = g0; g < g1; ++g) {
        b = std::min(b, groupReachBegin_[size_t(g)]);
        e = std::max(e, groupReachEnd_[size_t(g)]);
      }
      b = std::max(b, c.Left);
      e = std::min(e, c.Right);
      if (b >= e) return;
      for (int o = o0; o < o1; ++o) {
        const int p = phaseOf(o);
        SetBits(&outMarks_[size_t(o) * size_t(words)], (b + p) >> 4, ((e - 1 + p) >> 4) + 1);
      }
    });
  }
  if (top >= bottom) return 0;

  const int ny = y_.Taps();
  if (rows_.size() < size_t(ny) * size_t(outW)) rows_.resize(size_t(ny) * size_t(outW));
  rowOf_.assign(size_t(ny), -1);
  slotHas_.assign(size_t(ny) * size_t(words), 0);
  // Output columns of a run of groups of a row of phase p, within the clip.
  auto columns = [&](int g0, int g1, int p, int& x0, int& x1) {
    x0 = std::max(16 * g0 - p, c.Left);
    x1 = std::min(16 * g1 - p, c.Right);
    return x0 < x1;
  };
  // Shown in bands of rows: the runs of a band's groups, joined across short gaps.
  constexpr int kBandRows = 32, kJoinGroups = 6, kMaxRuns = 4;
  band_.assign(size_t(words), 0);
  need_.assign(size_t(words), 0);
  uint64_t* bandBits = band_.data();
  uint64_t* need = need_.data();
  int bandTop = -1, bandBottom = -1;
  auto flush = [&]() {
    if (bandTop < 0) return;
    int runs[kMaxRuns][2];
    int count = 0;
    ForEachRun(bandBits, words, [&](int g0, int g1) {
      if (count > 0 && (g0 - runs[count - 1][1] <= kJoinGroups || count == kMaxRuns)) {
        runs[count - 1][1] = g1;
      } else {
        runs[count][0] = g0;
        runs[count][1] = g1;
        ++count;
      }
    });
    for (int i = 0; i < count; ++i) {
      int x0 = 0, x1 = 0;
      if (columns(runs[i][0], runs[i][1], 0, x0, x1)) shown.push_back(Rect(x0, bandTop, x1, bandBottom));
    }
    std::fill(bandBits, bandBits + words, 0);
    bandTop = -1;
  };

  const uint8_t* in[TResampleAxis::kMaxTaps];
  long long written = 0;
  for (int y = top; y < bottom; ++y) {
    if (bandTop >= 0 && y / kBandRows != bandTop / kBandRows) flush();
    const uint64_t* om = &outMarks_[size_t(y) * size_t(words)];
    uint64_t any = 0;
    for (int i = 0; i < words; ++i) any |= om[i];
    if (any == 0) continue;
    if (bandTop < 0) bandTop = y;
    bandBottom = y + 1;
    const int p = phaseOf(y);
    // The row's groups in the groups from column 0: what it needs across, what it shows.
    std::fill(need, need + words, 0);
    ForEachRun(om, words, [&](int g0, int g1) {
      int x0 = 0, x1 = 0;
      if (columns(g0, g1, p, x0, x1)) SetBits(need, x0 >> 4, ((x1 - 1) >> 4) + 1);
    });
    for (int i = 0; i < words; ++i) bandBits[i] |= need[i];

    const uint16_t* w = y_.Weights(y);
    int k0 = 0, k1 = ny;
    while (k1 > 1 && w[k1 - 1] == 0) --k1;
    while (k0 < k1 - 1 && w[k0] == 0) ++k0;
    const int first = y_.First(y);
    for (int k = k0; k < k1; ++k) {
      const int s = first + k;
      const size_t slot = size_t(s % ny);
      uint32_t* row = &rows_[slot * size_t(outW)];
      uint64_t* has = &slotHas_[slot * size_t(words)];
      if (rowOf_[slot] != s) {
        std::fill(has, has + words, 0);
        rowOf_[slot] = s;
      }
      const uint32_t* sourceRow = src + ptrdiff_t(s) * srcPitch;
      for (int i = 0; i < words; ++i) {
        const uint64_t missing = need[i] & ~has[i];
        if (missing == 0) continue;
        has[i] |= missing;
        ForEachRun(&missing, 1, [&](int g0, int g1) {
          int x0 = 0, x1 = 0;
          if (columns(64 * i + g0, 64 * i + g1, 0, x0, x1)) AcrossRow(sourceRow, row + x0, x0, x1);
        });
      }
      in[k - k0] = reinterpret_cast<const uint8_t*>(row);
    }
    uint32_t* outRow = dst + ptrdiff_t(y) * dstPitch;
    w += k0;
    ForEachRun(om, words, [&](int g0, int g1) {
      int x0 = 0, x1 = 0;
      if (!columns(g0, g1, p, x0, x1)) return;
      const uint8_t* at[TResampleAxis::kMaxTaps];
      for (int k = 0; k < k1 - k0; ++k) at[k] = in[k] + size_t(x0) * sizeof(uint32_t);
      uint8_t* out = reinterpret_cast<uint8_t*>(outRow + x0);
      const size_t bytes = size_t(x1 - x0) * sizeof(uint32_t);
      written += x1 - x0;
      // Cut by the clip, a piece may begin or end inside a line: that one goes through the cache.
      const bool stream = (x0 + p) % 16 == 0 && (x1 + p) % 16 == 0;
      switch (k1 - k0) {
        case 1: std::memcpy(out, at[0], bytes); break;
        case 2: Down<2>(at, w, out, bytes, stream); break;
        case 3: Down<3>(at, w, out, bytes, stream); break;
        case 4: Down<4>(at, w, out, bytes, stream); break;
        case 5: Down<5>(at, w, out, bytes, stream); break;
        default: Down<TResampleAxis::kMaxTaps>(at, w, out, bytes, stream); break;
      }
    });
  }
  flush();
#if defined(__SSE2__)
  _mm_sfence();
#endif
  return written;
}
