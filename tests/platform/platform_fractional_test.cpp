// Fractional window scaling: fitting a window on a screen too small for it, full screen,
// pointer positions back to 96-dpi pixels, the filter, and the form's side of full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/Damage.h"
#include "platform/DisplayScale.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/Resample.h"

namespace {

// The client size before scaling, used by the scale and mapping tests. Expected factors are
// written as fractions of these, so they follow if the size changes.
constexpr int kW = 1119, kH = 782;

// The expected factor is the usable size less the frame, divided by the client size, taken for the
// tighter axis and limited to the range from kMinFitScale to 1.
struct FitCase {
  int usableWidth, usableHeight, frameWidth, frameHeight;
  double expected;
  const char* why;
};

// For 1024x768 the width allows (1024 - 8) / 1119 = 0.908 and the height (768 - 32) / 782 = 0.941,
// so the smaller, the width, decides. For 200x150 the height would allow only 118 / 782 = 0.15,
// and the floor applies instead.
TEST(FitDownScale, a_window_too_large_for_the_screen_with_its_frame_is_scaled_to_fit) {
  const FitCase cases[] = {
      {1920, 1080, 8, 32, 1.0, "fits"},
      {1127, 814, 8, 32, 1.0, "fits exactly with its frame"},
      {1127, 813, 8, 32, 781.0 / kH, "one pixel too low with its frame"},
      {1024, 768, 8, 32, 1016.0 / kW, "a projector: the width decides"},
      {1366, 768, 8, 32, 736.0 / kH, "a laptop: the height decides"},
      {1366, 768, 0, 0, 768.0 / kH, "no frame"},
      {0, 0, 8, 32, 1.0, "screen size unknown"},
      {200, 150, 8, 32, kMinFitScale, "never below the floor"},
  };
  for (const auto& c : cases) {
    TScaleInputs in;
    in.clientWidth = kW;
    in.clientHeight = kH;
    in.usableWidth = c.usableWidth;
    in.usableHeight = c.usableHeight;
    in.frameWidth = c.frameWidth;
    in.frameHeight = c.frameHeight;
    EXPECT_DOUBLE_EQ(FitDownScale(in), c.expected) << c.why;
  }
}

// Unlike the fit above, this may go beyond 1. On 1920x1080 the axes allow 1.716 and 1.381, and the
// smaller wins. An unknown screen size of 0 gives 1.0 rather than a zero scale.
TEST(FillScale, full_screen_takes_the_largest_scale_that_fits) {
  EXPECT_NEAR(FillScale(kW, kH, 1920, 1080), 1.381, 0.001);  // the height decides
  EXPECT_NEAR(FillScale(kW, kH, 1024, 768), 0.915, 0.001);   // the width decides
  EXPECT_DOUBLE_EQ(FillScale(kW, kH, 2238, 1564), 2.0);
  EXPECT_DOUBLE_EQ(FillScale(kW, kH, 0, 0), 1.0);
}

TEST(ScaleMapping, whole_factors_stay_blocks_and_fractions_resample) {
  const TScaleMapping two = TScaleMapping::For(kW, kH, 2.0);
  EXPECT_FALSE(two.Fractional());
  EXPECT_EQ(two.scale, 2);
  const TScaleMapping down = TScaleMapping::For(kW, kH, 1016.0 / kW);
  ASSERT_TRUE(down.Fractional());
  EXPECT_EQ(down.imageWidth, 1016);
  // The height follows the same factor: 782 * 0.908 is about 710, inside the 736 rows left under
  // the frame.
  EXPECT_LE(down.imageHeight, 768 - 32);

  // The height fills the screen and the width becomes about 1545, so the spare columns are split
  // evenly on both sides, about 187 each.
  const TScaleMapping full = TScaleMapping::Centred(kW, kH, 1920, 1080);
  ASSERT_TRUE(full.Fractional());
  EXPECT_EQ(full.imageHeight, 1080);
  EXPECT_LE(full.imageWidth, 1920);
  EXPECT_EQ(full.offsetX, (1920 - full.imageWidth) / 2);
  EXPECT_EQ(full.offsetY, 0);

  // The width allows exactly 2 and the height a little more. The 1600 - 1564 = 36 spare rows leave
  // an offset of 18 above the picture.
  const TScaleMapping exact = TScaleMapping::Centred(kW, kH, 2238, 1600);
  EXPECT_FALSE(exact.Fractional());  // a whole number in full screen is sharp too
  EXPECT_EQ(exact.scale, 2);
  EXPECT_EQ(exact.offsetY, (1600 - 2 * kH) / 2);
  EXPECT_EQ(exact.ToClient(TPoint{0, exact.offsetY}).Y, 0);
  // The last window pixel of the picture, 2237 across, must give client pixel 1118 and not run
  // past the edge.
  EXPECT_EQ(exact.ToClient(TPoint{2 * kW - 1, exact.offsetY + 2 * kH - 1}).X, kW - 1);
}

// A window pixel maps to the client pixel its centre lies on; scaled up, every client
// pixel is found again under its own centre. Positions outside the picture stay inside
// the client area.
TEST(ScaleMapping, fractional_pointer_positions_round_to_the_client_pixel_shown) {
  for (double f : {0.8, 1016.0 / kW, 1.381, 1.7}) {
    TScaleMapping m = TScaleMapping::For(kW, kH, f);
    // Two different non-zero offsets, so an offset left out or applied to the wrong axis shows up.
    m.offsetX = 37;
    m.offsetY = 5;
    ASSERT_TRUE(m.Fractional());
    // The true ratios come from the image's whole-number size, which need not match `f` exactly.
    // The bounds below would drift across a thousand pixels if they used `f`.
    const double fx = double(m.imageWidth) / kW, fy = double(m.imageHeight) / kH;
    for (int w = 0; w < m.imageWidth; ++w) {
      const int c = m.ToClient(TPoint{w + m.offsetX, m.offsetY}).X;
      // Client pixel c covers c * fx up to (c + 1) * fx in the window, and the centre w + 0.5 must
      // lie in it. At 0.8, window pixel 4 has its centre at 4.5, inside client pixel 5, which
      // covers 4.0 to 4.8. The 1e-9 absorbs floating-point error on the borders.
      ASSERT_LE(c * fx, w + 0.5 + 1e-9) << "scale " << f << ", window " << w;
      ASSERT_GT((c + 1) * fx, w + 0.5 - 1e-9) << "scale " << f << ", window " << w;
    }
    for (int w = 0; w < m.imageHeight; ++w) {
      const int c = m.ToClient(TPoint{m.offsetX, w + m.offsetY}).Y;
      ASSERT_LE(c * fy, w + 0.5 + 1e-9) << "scale " << f << ", window " << w;
      ASSERT_GT((c + 1) * fy, w + 0.5 - 1e-9) << "scale " << f << ", window " << w;
    }
    // The round trip holds only when scaling up. Scaled down, there are fewer window pixels than
    // client pixels, so some client pixels cannot be reached.
    if (f > 1) {
      for (int c = 0; c < kW; ++c)
        ASSERT_EQ(m.ToClient(TPoint{int(std::floor((c + 0.5) * fx)) + m.offsetX, m.offsetY}).X, c) << "scale " << f;
    }
    // Left of and above the picture, where plain division would give negative client positions.
    const TPoint before = m.ToClient(TPoint{m.offsetX - 30, -4});
    EXPECT_EQ(before.X, 0);
    EXPECT_EQ(before.Y, 0);
    // The row tested is the first one below the picture, so an off-by-one in the upper clamp is
    // caught.
    const TPoint after = m.ToClient(TPoint{m.offsetX + m.imageWidth + 50, m.offsetY + m.imageHeight});
    EXPECT_EQ(after.X, kW - 1);
    EXPECT_EQ(after.Y, kH - 1);
  }
}

TEST(ScaleMapping, whole_number_mapping_is_unchanged_by_the_fractional_fields) {
  TScaleMapping m{2};
  // The point and the single-value overloads must agree. Negative input matters because truncating
  // and flooring differ there: -3 / 2 is -1 or -2.
  for (int w : {-3, -1, 0, 1, 2, 2237}) EXPECT_EQ(m.ToClient(TPoint{w, w}).X, m.ToClient(w));
}

// --- the filter ---

std::vector<uint32_t> Noise(int w, int h, unsigned seed) {
  // A fixed seed gives the same picture on each run, so a failing pixel can be reproduced. The top
  // byte is cleared, leaving three colour channels.
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(size_t(w) * size_t(h));
  for (uint32_t& p : v) p = rng() & 0x00FFFFFFu;
  return v;
}

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Sizes above and below the source, since the filter differs between the two. For the 60x38
// source, 60x37 changes one axis only and 30x19 is an exact half.
const std::pair<int, int> kOutputs[] = {{48, 30}, {60, 37}, {30, 19}, {83, 52}, {112, 70}, {15, 10}};

// This holds only if each pixel's weights add up to exactly 256. With a total of 255, level 192
// would become (192 * 255 + 128) >> 8 = 191, a visible shift in plain areas.
TEST(Resampler, a_flat_colour_stays_that_colour_at_every_scale) {
  const int sw = 60, sh = 38;
  std::vector<uint32_t> src(size_t(sw) * sh, 0x00C08040u);
  for (auto [ow, oh] : kOutputs) {
    TResampler r;
    r.Configure(sw, sh, ow, oh);
    // The filler differs from the expected colour, so a pixel that was never written fails too.
    std::vector<uint32_t> out(size_t(ow) * oh, 0xDEADBEEFu);
    // Both row strides are counted in pixels, and the rectangle is in output coordinates.
    r.Render(src.data(), sw, out.data(), ow, Rect(0, 0, ow, oh));
    for (uint32_t p : out) ASSERT_EQ(p, 0x00C08040u) << ow << "x" << oh;
  }
}

TEST(Resampler, half_size_is_the_mean_of_each_two_by_two_block) {
  const int sw = 20, sh = 12;
  const std::vector<uint32_t> src = Noise(sw, sh, 7);
  TResampler r;
  r.Configure(sw, sh, sw / 2, sh / 2);
  std::vector<uint32_t> out(size_t(sw / 2) * (sh / 2));
  r.Render(src.data(), sw, out.data(), sw / 2, Rect(0, 0, sw / 2, sh / 2));
  for (int y = 0; y < sh / 2; ++y)
    for (int x = 0; x < sw / 2; ++x)
      for (int shift : {0, 8, 16}) {
        const int sum = Channel(src[size_t(2 * y) * sw + 2 * x], shift) + Channel(src[size_t(2 * y) * sw + 2 * x + 1], shift) +
                        Channel(src[size_t(2 * y + 1) * sw + 2 * x], shift) +
                        Channel(src[size_t(2 * y + 1) * sw + 2 * x + 1], shift);
        // The result is rounded once across and once down, each time by at most half a level, so
        // it may be one level off the true mean.
        ASSERT_NEAR(Channel(out[size_t(y) * (sw / 2) + x], shift), sum / 4.0, 1.0) << x << "," << y;
      }
}

// Area averaging keeps the ink of thin strokes: a one-pixel line never vanishes and the
// picture's total darkness shrinks with its area, as text needs to stay readable.
TEST(Resampler, thin_lines_keep_their_ink_when_scaled_down) {
  const int sw = 100, sh = 10;
  std::vector<uint32_t> src(size_t(sw) * sh, 0x00FFFFFFu);
  // Black columns at 3, 7, ... 99: 25 lines, one pixel wide.
  for (int x = 3; x < sw; x += 4)
    for (int y = 0; y < sh; ++y) src[size_t(y) * sw + x] = 0;
  for (int ow : {91, 80, 67, 55}) {
    TResampler r;
    // The height is unchanged, so only the horizontal filter is at work and any one row can stand
    // for all.
    r.Configure(sw, sh, ow, sh);
    std::vector<uint32_t> out(size_t(ow) * sh);
    r.Render(src.data(), sw, out.data(), ow, Rect(0, 0, ow, sh));
    long ink = 0;
    for (int x = 0; x < ow; ++x) ink += 255 - Channel(out[size_t(5) * ow + x], 8);
    // At width 80 the total should be 255 * 25 * 0.8 = 5100. The tolerance is half the ink of one
    // full line, so losing a whole line fails.
    EXPECT_NEAR(double(ink), 255.0 * 25 * ow / sw, 255.0 * 0.5) << ow;
    // Every line still shows: some pixel within its reach is at least half dark.
    for (int x = 3; x < sw; x += 4) {
      // The output pixel where the line's left edge falls. The line may straddle a pixel border,
      // so its neighbours are searched as well.
      const int o = int(x * double(ow) / sw);
      int darkest = 255;
      for (int d = -1; d <= 1; ++d)
        if (o + d >= 0 && o + d < ow) darkest = std::min(darkest, Channel(out[size_t(5) * ow + o + d], 8));
      // A line narrower than an output pixel touches at most two, so one of them holds at least
      // half its ink. At width 80 that is 102 of 204 levels, giving a limit of 255 - 102 + 2 =
      // 155.
      EXPECT_LE(darkest, 255 - 255 * ow / sw / 2 + 2) << "line at " << x << ", width " << ow;
    }
  }
}

TEST(Resampler, scaling_up_is_bilinear_between_neighbours) {
  const uint32_t src[] = {0x00000000u, 0x00FFFFFFu};
  TResampler r;
  r.Configure(2, 1, 8, 1);
  uint32_t out[8];
  r.Render(src, 2, out, 8, Rect(0, 0, 8, 1));
  EXPECT_EQ(out[0], 0u);  // beyond the outer centres: the edge pixel
  EXPECT_EQ(out[7], 0x00FFFFFFu);
  // The ramp must never step back, which rules out overshoot and swapped weights between the two
  // neighbours.
  for (int i = 1; i < 8; ++i) EXPECT_GE(Channel(out[i], 0), Channel(out[i - 1], 0));
  EXPECT_NEAR(Channel(out[3], 0), 255 * 0.375, 1.5);  // centre 3.5 / 4 - 0.5 = 0.375
}

// The filter worked out plainly in floating point, one axis's weights for each output pixel.
std::vector<std::vector<std::pair<int, double>>> PlainWeights(int source, int output) {
  // Each output pixel gets a list of source index and weight, with weights adding up to 1. This is
  // the slow reference against which the resampler is compared.
  auto all = std::vector<std::vector<std::pair<int, double>>>(size_t(output));
  const double step = double(source) / output;
  for (int o = 0; o < output; ++o) {
    if (output > source) {
      // Pixel centres are aligned, and positions beyond the outer centres are clamped to the edge.
      // Capping s at source - 2 keeps s + 1 valid: at the far edge the weights become 0 and 1.
      // This branch needs at least two source pixels.
      const double c = std::clamp((o + 0.5) * step - 0.5, 0.0, source - 1.0);
      const int s = std::min(int(c), source - 2);
      all[size_t(o)] = {{s, 1 - (c - s)}, {s + 1, c - s}};
    } else {
      // The output pixel covers a to b in the source, and each source pixel weighs by its overlap.
      // From 70 to 40 the step is 1.75, so output 1 covers 1.75 to 3.5 and takes 0.25, 1 and 0.5
      // of pixels 1, 2 and 3, each divided by 1.75. Equal sizes also come here and give each pixel
      // weight 1.
      const double a = o * step, b = (o + 1) * step;
      for (int s = int(a); s < source && s < b; ++s)
        all[size_t(o)].push_back({s, (std::min(b, s + 1.0) - std::max(a, double(s))) / step});
    }
  }
  return all;
}

// Every output pixel, through the fast paths whatever the processor takes, is within two
// levels of the plain sum: no pixel is taken from the wrong place or weighed wrongly.
TEST(Resampler, matches_the_plain_filter_at_every_scale) {
  const int sw = 70, sh = 41;
  const std::vector<uint32_t> src = Noise(sw, sh, 5);
  for (auto [ow, oh] : {std::pair{48, 30}, {61, 37}, {83, 52}, {112, 70}, {97, 56}, {40, 24}}) {
    TResampler r;
    r.Configure(sw, sh, ow, oh);
    std::vector<uint32_t> out(size_t(ow) * oh);
    r.Render(src.data(), sw, out.data(), ow, Rect(0, 0, ow, oh));
    const auto wx = PlainWeights(sw, ow), wy = PlainWeights(sh, oh);
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x)
        for (int shift : {0, 8, 16}) {
          // The two axes are independent, so a pixel's weight is its row weight times its column
          // weight. Nothing is rounded until the comparison, whose tolerance covers the integer
          // weights and the two roundings.
          double v = 0;
          for (auto [sy, fy] : wy[size_t(y)])
            for (auto [sx, fx] : wx[size_t(x)]) v += fy * fx * Channel(src[size_t(sy) * sw + sx], shift);
          ASSERT_NEAR(Channel(out[size_t(y) * ow + x], shift), v, 2.0)
              << ow << "x" << oh << " at " << x << "," << y << " shift " << shift;
        }
  }
}

// The vector paths (groups of eight across, rows streamed down, any alignment of the
// output row) give exactly what the integer filter gives worked out one pixel at a time.
TEST(Resampler, every_path_gives_the_integer_filter_exactly) {
  const int sw = 90, sh = 23;
  const std::vector<uint32_t> src = Noise(sw, sh, 9);
  auto sum = [](int taps, const uint16_t* w, auto value) {
    int acc = 128;
    for (int k = 0; k < taps; ++k) acc += w[k] * value(k);
    return acc >> 8;
  };
  for (auto [ow, oh] : {std::pair{124, 31}, {97, 40}, {90, 23}, {83, 21}, {61, 17}, {37, 12}}) {
    TResampleAxis ax, ay;
    ax.Build(sw, ow);
    ay.Build(sh, oh);
    TResampler r;
    r.Configure(sw, sh, ow, oh);
    for (const TRect& o : {Rect(0, 0, ow, oh), Rect(3, 2, ow - 1, oh - 3), Rect(5, 1, 5 + 17, oh), Rect(1, 0, ow, 4)}) {
      std::vector<uint32_t> out(size_t(ow) * oh, 0xDEADBEEFu);
      r.Render(src.data(), sw, out.data(), ow, o);
      for (int y = o.Top; y < o.Bottom; ++y)
        for (int x = o.Left; x < o.Right; ++x)
          for (int shift : {0, 8, 16}) {
            const int want = sum(ay.Taps(), ay.Weights(y), [&](int ky) {
              const uint32_t* row = &src[size_t(ay.First(y) + ky) * sw];
              return sum(ax.Taps(), ax.Weights(x), [&](int kx) { return Channel(row[ax.First(x) + kx], shift); });
            });
            ASSERT_EQ(Channel(out[size_t(y) * ow + x], shift), want)
                << ow << "x" << oh << " at " << x << "," << y << " shift " << shift;
          }
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
          if (x < o.Left || x >= o.Right || y < o.Top || y >= o.Bottom) {
            ASSERT_EQ(out[size_t(y) * ow + x], 0xDEADBEEFu);
          }
    }
  }
}

// A present resamples only what changed: the output rectangle a changed source rectangle
// affects, rendered alone, gives the same picture as rendering everything again.
TEST(Resampler, rendering_the_affected_rectangle_equals_rendering_everything) {
  const int sw = 64, sh = 40;
  std::mt19937 rng(3);
  for (auto [ow, oh] : kOutputs) {
    std::vector<uint32_t> src = Noise(sw, sh, 11);
    TResampler r;
    r.Configure(sw, sh, ow, oh);
    // The picture starts complete, and later rounds only patch it. A pixel missed by one round
    // stays stale and is caught by the full comparison.
    std::vector<uint32_t> shown(size_t(ow) * oh);
    r.Render(src.data(), sw, shown.data(), ow, Rect(0, 0, ow, oh));
    for (int round = 0; round < 20; ++round) {
      const int x0 = int(rng() % sw), y0 = int(rng() % sh);
      // The size is drawn from what is left of the source, so the rectangle is never empty and
      // never runs over. With x0 = 60 of 64, the right edge lies between 61 and 64.
      const TRect changed = Rect(x0, y0, x0 + 1 + int(rng() % (sw - x0)), y0 + 1 + int(rng() % (sh - y0)));
      for (int y = changed.Top; y < changed.Bottom; ++y)
        for (int x = changed.Left; x < changed.Right; ++x) src[size_t(y) * sw + x] = rng() & 0x00FFFFFFu;
      const TRect o = r.Affected(changed);
      // Even a single changed source pixel must reach some output pixel, also at strong reductions
      // such as 64 to 15.
      ASSERT_FALSE(o.IsEmpty());
      // Kept to show that the partial render leaves the rest alone. Comparing with the full render
      // alone would not reveal stray writes of correct values.
      std::vector<uint32_t> before = shown;
      r.Render(src.data(), sw, shown.data(), ow, o);
      for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
          if (x >= o.Left && x < o.Right && y >= o.Top && y < o.Bottom) continue;
          ASSERT_EQ(shown[size_t(y) * ow + x], before[size_t(y) * ow + x]) << "wrote outside at " << x << "," << y;
        }
      }
      std::vector<uint32_t> whole(size_t(ow) * oh);
      r.Render(src.data(), sw, whole.data(), ow, Rect(0, 0, ow, oh));
      ASSERT_EQ(shown, whole) << ow << "x" << oh << " round " << round;
    }
  }
}

// The same at the sizes the program shows: the client area fitted to a 1024 x 768 screen,
// in full screen on 1920 x 1080, in a window the user resized (larger, and smaller with
// part of it cut off), and in full screen at GDK_SCALE=2 (2.30). Each round changes the
// source the way frames do (a block of new pixels, thin lines a pixel a row, a rectangle
// drawn over with what it held) and presents every damaged rectangle alone, in the kept
// picture, cut to what is visible of it: the picture must be, word for word, everything
// resampled afresh, and nothing outside the visible part is ever written.
struct DamageCase {
  const char* name;
  int sw, sh, ow, oh;
  TRect visible;
  int rounds;
};

TEST(Resampler, presenting_damaged_parts_at_the_programs_scales_equals_a_whole_resample) {
  const DamageCase cases[] = {
      {"window fitted to 1024 x 768", kW, kH, 1016, 710, Rect(0, 0, 1016, 710), 3},
      {"full screen 1920 x 1080", kW, kH, 1545, 1080, Rect(0, 0, 1545, 1080), 3},
      {"resized window, larger", 300, 210, 347, 243, Rect(0, 0, 347, 243), 12},
      {"resized window, smaller, cut", 300, 210, 241, 169, Rect(0, 0, 230, 160), 12},
      {"full screen at GDK_SCALE=2", 280, 196, 645, 451, Rect(0, 0, 645, 451), 8},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(17);
    std::vector<uint32_t> src = Noise(c.sw, c.sh, 23);
    TResampler r;
    r.Configure(c.sw, c.sh, c.ow, c.oh);
    const uint32_t kUnwritten = 0xDEADBEEFu;
    auto whole = [&] {
      std::vector<uint32_t> w(size_t(c.ow) * c.oh, kUnwritten);
      r.Render(src.data(), c.sw, w.data(), c.ow, c.visible);
      return w;
    };
    std::vector<uint32_t> shown = whole();
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < c.rounds; ++round) {
      std::vector<TRect> damaged;
      const int x0 = pick(c.sw), y0 = pick(c.sh);
      const TRect block =
          Rect(x0, y0, x0 + 1 + pick(std::min(24, c.sw - x0)), y0 + 1 + pick(std::min(24, c.sh - y0)));
      for (int y = block.Top; y < block.Bottom; ++y)
        for (int x = block.Left; x < block.Right; ++x) src[size_t(y) * c.sw + x] = rng() & 0x00FFFFFFu;
      damaged.push_back(block);
      for (int line = 0; line < 3; ++line) {
        const int top = pick(c.sh), bottom = std::min(c.sh, top + 1 + pick(40));
        int x = pick(c.sw), left = x, right = x + 1;
        for (int y = top; y < bottom; ++y, x = std::clamp(x + pick(5) - 2, 0, c.sw - 1)) {
          src[size_t(y) * c.sw + x] ^= 0x00010203u;
          left = std::min(left, x), right = std::max(right, x + 1);
        }
        damaged.push_back(Rect(left, top, right, bottom));
      }
      damaged.push_back(Rect(pick(c.sw), pick(c.sh), c.sw, c.sh));
      for (const TRect& d : damaged) {
        const TRect o = Intersect(r.Affected(d), c.visible);
        if (!o.IsEmpty()) r.Render(src.data(), c.sw, shown.data(), c.ow, o);
      }
      ASSERT_EQ(shown, whole()) << "round " << round;
    }
  }
}

// The same rounds told as the damage's marks: the block and a rectangle as rectangles,
// the thin lines pixel by pixel (as the machine view's copy tells what it changed), all
// presented in one marked render. The picture must again be a whole resample, every
// pixel written must lie in a rectangle it reports as shown, and a line a pixel wide
// across many columns must cost far fewer output pixels than its bounding box's reach.
TEST(Resampler, a_marked_render_at_the_programs_scales_equals_a_whole_resample) {
  const DamageCase cases[] = {
      {"window fitted to 1024 x 768", kW, kH, 1016, 710, Rect(0, 0, 1016, 710), 3},
      {"full screen 1920 x 1080", kW, kH, 1545, 1080, Rect(0, 0, 1545, 1080), 3},
      {"resized window, larger", 300, 210, 347, 243, Rect(0, 0, 347, 243), 12},
      {"resized window, smaller, cut", 300, 210, 241, 169, Rect(0, 0, 230, 160), 12},
      {"resized window, cut on the left too", 300, 210, 241, 169, Rect(13, 5, 230, 160), 12},
      {"full screen at GDK_SCALE=2", 280, 196, 645, 451, Rect(0, 0, 645, 451), 8},
  };
  const uint32_t kUnwritten = 0xDEADBEEFu;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(29);
    std::vector<uint32_t> src = Noise(c.sw, c.sh, 31);
    TResampler r;
    r.Configure(c.sw, c.sh, c.ow, c.oh);
    auto whole = [&] {
      std::vector<uint32_t> w(size_t(c.ow) * c.oh, kUnwritten);
      r.Render(src.data(), c.sw, w.data(), c.ow, c.visible);
      return w;
    };
    std::vector<uint32_t> shown = whole();
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    TDamage damage;
    damage.SetBounds(Rect(0, 0, c.sw, c.sh));
    damage.SetMarking(true);
    for (int round = 0; round < c.rounds; ++round) {
      damage.Clear();
      const bool linesOnly = round % 3 == 2;
      if (!linesOnly) {
        const int x0 = pick(c.sw), y0 = pick(c.sh);
        const TRect block =
            Rect(x0, y0, x0 + 1 + pick(std::min(24, c.sw - x0)), y0 + 1 + pick(std::min(24, c.sh - y0)));
        for (int y = block.Top; y < block.Bottom; ++y)
          for (int x = block.Left; x < block.Right; ++x) src[size_t(y) * c.sw + x] = rng() & 0x00FFFFFFu;
        damage.Add(block);
        damage.Add(Rect(pick(c.sw), pick(c.sh), c.sw, c.sh));
      }
      // Lines that wander, and in the rounds of lines alone, spokes: slanting lines whose
      // bounding box is far larger than they are.
      long long lineReach = 0;
      for (int line = 0; line < 3; ++line) {
        const int top = pick(c.sh), bottom = std::min(c.sh, top + 1 + (linesOnly ? 30 + pick(30) : pick(40)));
        int x = pick(c.sw), left = x, right = x + 1;
        auto step = [&] { return linesOnly ? 1 + pick(2) : pick(5) - 2; };
        for (int y = top; y < bottom; ++y, x = std::clamp(x + step(), 0, c.sw - 1)) {
          src[size_t(y) * c.sw + x] ^= 0x00010203u;
          damage.MarkRow(x, x + 1, y);
          left = std::min(left, x), right = std::max(right, x + 1);
        }
        damage.AddMarked(Rect(left, top, right, bottom));
        const TRect o = Intersect(r.Affected(Rect(left, top, right, bottom)), c.visible);
        lineReach += (long long)o.Width() * o.Height();
      }
      std::vector<uint32_t> written(size_t(c.ow) * c.oh, kUnwritten);
      std::vector<TRect> rects;
      const long long made = r.RenderMarked(src.data(), c.sw, written.data(), c.ow,
                                            TColumnMarks{damage.Marks(0), damage.MarkWords(), damage.MarkedRows()},
                                            c.visible, rects);
      long long count = 0;
      for (int y = 0; y < c.oh; ++y)
        for (int x = 0; x < c.ow; ++x) {
          const uint32_t v = written[size_t(y) * c.ow + x];
          if (v == kUnwritten) continue;
          ++count;
          bool inside = false;
          for (const TRect& o : rects) inside = inside || (x >= o.Left && x < o.Right && y >= o.Top && y < o.Bottom);
          ASSERT_TRUE(inside) << "written at " << x << "," << y << " but not shown, round " << round;
          shown[size_t(y) * c.ow + x] = v;
        }
      ASSERT_EQ(shown, whole()) << "round " << round;
      EXPECT_EQ(made, count) << "each pixel made once, round " << round;
      for (const TRect& o : rects)
        ASSERT_TRUE(Intersect(o, c.visible).Width() == o.Width() && Intersect(o, c.visible).Height() == o.Height())
            << "shown outside the visible part, round " << round;
      if (linesOnly) {
        EXPECT_LT(count * 2, lineReach) << "round " << round;
      }
    }
  }
}

// --- the form ---

class FullScreenForm : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // Taken before the move, so the tests can still inspect and drive the backend that the
    // application now owns.
    be = b.get();
    be->offerDirectSurface = true;
    app.Initialize(std::move(b));
    // The form is not adopted here, because the tests differ in whether full screen is requested
    // before or after AdoptForm.
    form = new TForm(nullptr);
    form->SetClientSize(40, 30);
    form->Color = RGBColor(0x12, 0x34, 0x56);
    // The rectangle contains column 4 of row 5, the pixel read back after the switch to full
    // screen.
    form->OnPaint = [this](TObject*) {
      form->Canvas().Brush.Color = clRed;
      form->Canvas().FillRect(Rect(3, 4, 17, 9));
    };
  }
  TApplication app;
  THeadlessBackend* be = nullptr;
  TForm* form = nullptr;
};

TEST_F(FullScreenForm, the_backend_is_told_with_the_form_colour_and_the_pixels_come_home) {
  app.AdoptForm(form);
  be->ShowWindow();
  app.ProcessMessages();
  // Equal row addresses mean shared memory. This must hold first, or the later check that the form
  // has left the window's surface would prove nothing.
  ASSERT_EQ(form->Surface().ScanLine(0), be->surface.ScanLine(0)) << "the form draws into the window";
  form->SetFullScreen(true);
  EXPECT_TRUE(form->FullScreen());
  EXPECT_TRUE(be->Window(0).fullScreen);
  EXPECT_EQ(be->Window(0).border, 0x00123456u);
  EXPECT_NE(form->Surface().ScanLine(0), be->surface.ScanLine(0)) << "the frame buffer is about to change size";
  // No messages are processed since the switch, so the red pixel must have been copied out of the
  // window's surface and not painted anew.
  EXPECT_EQ(form->Surface().ScanLine(5)[4], 0x00FF0000u);
  // The count is taken after the switch, so the increase must come from the message processing
  // that follows.
  const int presents = be->Window(0).presentCount;
  app.ProcessMessages();
  EXPECT_GT(be->Window(0).presentCount, presents) << "shown whole again";
  form->SetFullScreen(false);
  EXPECT_FALSE(be->Window(0).fullScreen);
}

// What a form presents comes with its damage's marks: a compared copy marks the groups
// of 8 columns it changed and not the unchanged ones between, a plain fill all of its own.
TEST_F(FullScreenForm, a_present_hands_the_backend_the_marks_of_what_changed) {
  be->wantsMarks = true;
  app.AdoptForm(form);
  be->ShowWindow();
  app.ProcessMessages();
  ASSERT_TRUE(form->Damage().MarksComplete()) << "the backend's wish is heard by the next frame";
  TBitmap picture;
  picture.SetSize(40, 30);
  picture.Canvas().CopyRect(Rect(0, 0, 40, 30), form->Canvas(), Rect(0, 0, 40, 30));
  picture.ScanLine(20)[2] ^= 0x00010101u;
  picture.ScanLine(22)[33] ^= 0x00010101u;
  TTouchMap touched, none;
  touched.Reset(30);
  none.Reset(30);
  touched.Mark(0, 0, 40, 30);
  std::fill(be->Window(0).presentedMarks.begin(), be->Window(0).presentedMarks.end(), 0);
  CopyTouchedChanges(form->Canvas(), 0, 0, picture, touched, none, true);
  form->Canvas().Brush.Color = clBlue;
  form->Canvas().FillRect(Rect(17, 2, 25, 4));
  app.ProcessMessages();
  const THeadlessWindow& w = be->Window(0);
  ASSERT_GT(w.presentedMarkWords, 0);
  ASSERT_EQ(w.presentedMarks.size(), size_t(w.presentedMarkWords) * 30);
  auto marked = [&](int x, int y) { return (w.presentedMarks[size_t(y) * w.presentedMarkWords] >> (x / 8)) & 1; };
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; x += 8) {
      const bool want = (y == 20 && x == 0) || (y == 22 && x == 32) || (y >= 2 && y < 4 && (x == 16 || x == 24));
      EXPECT_EQ(marked(x, y), want) << "group at " << x << "," << y;
    }
}

TEST_F(FullScreenForm, asked_before_the_window_exists_it_applies_when_the_window_opens) {
  // There is no window to tell yet, so the form has to remember the request until it is adopted.
  form->SetFullScreen(true);
  app.AdoptForm(form);
  EXPECT_TRUE(be->Window(0).fullScreen);
  // The backend offers its surface here too, yet the form must keep its own memory from the start.
  EXPECT_NE(form->Surface().ScanLine(0), be->surface.ScanLine(0)) << "no frame buffer of the old size is used";
}

}  // namespace
