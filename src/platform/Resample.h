// Fractional scaling of pixel words 0x00RRGGBB, separable, in 8-bit fixed point. Going
// down, every output pixel is the area average of the source pixels it covers, so thin
// strokes of text keep their weight instead of dropping out; going up, bilinear. An
// output rectangle can be made alone, so a present resamples only what changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"

// One direction: for every output pixel, the source pixels it is made of and their
// weights, which add up to 256. Every output pixel of an axis has the same number of
// taps (some weights 0), so the inner loops do not branch on it.
class TResampleAxis {
 public:
  void Build(int source, int output);
  int Source() const { return source_; }
  int Output() const { return output_; }
  int Taps() const { return taps_; }
  int First(int o) const { return first_[size_t(o)]; }
  const uint16_t* Weights(int o) const { return &weights_[size_t(o) * kMaxTaps]; }
  // The output pixels [*begin, *end) that source pixels [s0, s1) take part in.
  void Affected(int s0, int s1, int* begin, int* end) const;

  static constexpr int kMaxTaps = 6;  // a scale down to 1/4 with both ends partly covered

 private:
  int source_ = 0, output_ = 0, taps_ = 1;
  std::vector<int> first_;
  std::vector<uint16_t> weights_;
  std::vector<int> outBegin_, outEnd_;  // by source pixel
};

// Which groups of 8 source columns of each source row changed: bit g of word g / 64 of
// a row. Rows past rows count as unchanged.
struct TColumnMarks {
  const uint64_t* bits = nullptr;  // rows of words words each
  int words = 0, rows = 0;
};

class TResampler {
 public:
  // Made again only when a size changes.
  void Configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);
  // The output rectangle a change of source rectangle r shows in (its filter's reach).
  TRect Affected(const TRect& r) const;
  // Output rectangle o of the whole source image, written to dst at o's place (dst
  // points at the output's origin). Pitches in pixel words; nothing is allocated once
  // the largest rectangle has been made.
  void Render(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch, const TRect& o);
  // Only the output pixels within clip that marked source pixels reach, with the same
  // values Render gives them: each output row once, each source row across only where
  // those pixels need it. Appends to shown the output rectangles written (bands of
  // rows, a few runs of columns each); returns how many output pixels it wrote.
  long long RenderMarked(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch, const TColumnMarks& marks,
                    const TRect& clip, std::vector<TRect>& shown);

 private:
  template <int N>
  void Across(const uint32_t* in, uint32_t* out, int x0, int x1) const;
  void AcrossRow(const uint32_t* in, uint32_t* out, int x0, int x1) const;
  // Eight output pixels at a time when the processor has AVX2 and the taps of every
  // eight lie within sixteen source pixels. Taps go in pairs, each pair one byte
  // multiply-add of two gathered pixels: where to load from, which loaded pixel each tap
  // of a pair takes, and the pair's weights as bytes in the order the unpacking gives.
  void BuildGroups();
  // Scaling down by less than 8/7, the eight pixels of a group start one or two source
  // pixels apart, so each tap's pixels are one of two loads a pixel apart: a blend, not
  // a gather across the register. From group 0 up to shifted_, where that holds and the
  // loads stay inside the row: where to load, the blend and copy masks (8 lanes each),
  // and the pairs' weights as above.
  void BuildShifted();
  int shifted_ = 0;
  std::vector<int> shiftedBase_;
  std::vector<int32_t> shiftedMasks_;
  std::vector<uint8_t> shiftedWeights_;
  void AcrossGroups(const uint32_t* in, uint32_t* out, int g0, int g1, int x0) const;
  bool groups_ = false;
  bool narrow_ = false;  // every group's taps within its first eight loaded pixels
  int pairs_ = 0;        // pairs of taps a group is given room for
  std::vector<int> groupBase_;
  std::vector<uint8_t> groupPairs_;     // by group: the pairs its pixels use
  std::vector<int32_t> groupIndex_;     // by group, pair: 8 indices of the first tap, 8 of the second
  std::vector<uint8_t> groupWeights_;   // by group, pair: 64 bytes (pixels 0 1 4 5, then 2 3 6 7)

  TResampleAxis x_, y_;
  // Source rows resampled across, kept in a ring of as many rows as an output row takes:
  // every source row is resampled once per render and stays in the cache.
  std::vector<uint32_t> rows_;
  std::vector<int> rowOf_;  // the source row each ring slot holds, -1 for none
  // For RenderMarked: the output columns each group of 8 source columns reaches, the
  // output groups of 16 (cache lines of the output) to make by output row, which of them
  // each ring slot holds, those a row still needs across, and those of the band of rows
  // being shown.
  std::vector<int> groupReachBegin_, groupReachEnd_;
  std::vector<uint64_t> outMarks_, slotHas_, need_, band_;
};
