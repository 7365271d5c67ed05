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
// weights, which add up to 256.
class TResampleAxis {
 public:
  void Build(int source, int output);
  int Source() const { return source_; }
  int Output() const { return output_; }
  int First(int o) const { return first_[size_t(o)]; }
  int Taps(int o) const { return taps_[size_t(o)]; }
  const uint16_t* Weights(int o) const { return &weights_[size_t(o) * kMaxTaps]; }
  // The output pixels [*begin, *end) that source pixels [s0, s1) take part in.
  void Affected(int s0, int s1, int* begin, int* end) const;

  static constexpr int kMaxTaps = 6;  // a scale down to 1/4 with both ends partly covered

 private:
  int source_ = 0, output_ = 0;
  std::vector<int> first_;
  std::vector<uint8_t> taps_;
  std::vector<uint16_t> weights_;
  std::vector<int> outBegin_, outEnd_;  // by source pixel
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

 private:
  TResampleAxis x_, y_;
  std::vector<uint32_t> rows_;  // source rows resampled across, for the rows o needs
};
