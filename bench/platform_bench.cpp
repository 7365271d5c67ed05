// Costs of the canvas operations a frame of the machine view is made of.
//
// The figures in the comments of the SSE2 code compare this build with one configured with
// -DCMAKE_CXX_FLAGS=-U__SSE2__, which compiles the plain loops beside each intrinsic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Resample.h"

namespace {

void BM_FillRect_640x760(benchmark::State& state) {
  TBitmap b;
  b.SetSize(640, 760);
  b.Canvas().Brush.Color = RGBColor(0xFF, 0xFF, 0xF0);
  for (auto _ : state) {
    b.Canvas().FillRect(Rect(0, 0, 640, 760));
    benchmark::DoNotOptimize(b.ScanLine(0)[0]);
  }
  state.SetItemsProcessed(state.iterations() * 640 * 760);
}
BENCHMARK(BM_FillRect_640x760);

// Rows of the lengths the canvas fills: a wide pen's row (7, 12, 24 pixels), a water
// row of a bucket (39) and a whole scene row (640).
void BM_FillPixels(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<uint32_t> row(n + 64);
  size_t at = 0;
  for (auto _ : state) {
    FillPixels(row.data() + at, n, 0x00FFFFF0u);
    at = (at + 1) & 31;  // every alignment
    benchmark::DoNotOptimize(row.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_FillPixels)->Arg(7)->Arg(12)->Arg(24)->Arg(39)->Arg(640);

// A 50 x 80 sprite with a near-white background around an ellipse, like the bucket.
void MakeBucketLike(TBitmap& sprite) {
  sprite.SetSize(50, 80);
  sprite.Canvas().Brush.Color = RGBColor(0xFD, 0xFC, 0xFC);
  sprite.Canvas().FillRect(Rect(0, 0, 50, 80));
  sprite.Canvas().Brush.Color = RGBColor(0xA0, 0xA0, 0x60);
  sprite.Canvas().Ellipse(2, 2, 48, 78);
  sprite.Transparent = true;
}

// The plain transparent Draw, no record kept: it compares every pixel with the
// transparent colour, as for a picture drawn once after every change (the inlet streams).
void BM_DrawTransparentSprite_50x80(benchmark::State& state) {
  TBitmap scene, sprite;
  scene.SetSize(640, 760);
  MakeBucketLike(sprite);
  int i = 0;
  for (auto _ : state) {
    scene.Canvas().Draw(100 + (i++ & 255), 200, sprite);
    benchmark::DoNotOptimize(scene.ScanLine(200)[120]);
  }
  state.SetItemsProcessed(state.iterations() * 50 * 80);
}
BENCHMARK(BM_DrawTransparentSprite_50x80);

// The same sprite unchanged, drawn through the record of its opaque runs, as the view
// draws its sprites.
void BM_DrawSpriteThroughRuns_50x80(benchmark::State& state) {
  TBitmap scene, sprite;
  scene.SetSize(640, 760);
  MakeBucketLike(sprite);
  TOpaqueRuns runs;
  int i = 0;
  for (auto _ : state) {
    scene.Canvas().Draw(100 + (i++ & 255), 200, sprite, runs);
    benchmark::DoNotOptimize(scene.ScanLine(200)[120]);
  }
  state.SetItemsProcessed(state.iterations() * 50 * 80);
}
BENCHMARK(BM_DrawSpriteThroughRuns_50x80);

// A 640 x 760 picture presented again: nothing changed (every row compared: /0), a band
// of 40 rows changed (/1), or every pixel, two pictures taking turns (/2: the copy
// costs, the search for the changed span of a row stops at its ends); the second
// argument 1 copies with the colour mask the phase plot uses.
void BM_CopyChangedPixels_640x760(benchmark::State& state) {
  const int changed = int(state.range(0));
  const uint32_t mask = state.range(1) != 0 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  TBitmap src[2], dst;
  for (TBitmap& b : src) b.SetSize(640, 760);
  src[1].Canvas().Brush.Color = RGBColor(0xFF, 0xFF, 0xF0);
  src[1].Canvas().FillRect(Rect(0, 0, 640, 760));
  dst.SetSize(640, 760);
  CopyChangedPixels(dst.Canvas(), 0, 0, src[0], mask);
  uint32_t v = 0;
  int turn = 0;
  for (auto _ : state) {
    if (changed == 1) {
      ++v;
      for (int y = 300; y < 340; ++y) FillPixels(src[0].ScanLine(y), 640, v & 0x00FFFFFFu);
    }
    if (changed == 2) turn = 1 - turn;
    CopyChangedPixels(dst.Canvas(), 0, 0, src[turn], mask);
    benchmark::DoNotOptimize(dst.ScanLine(300)[0]);
  }
}
BENCHMARK(BM_CopyChangedPixels_640x760)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

void BM_CopyRect_640x760(benchmark::State& state) {
  TBitmap src, dst;
  src.SetSize(640, 760);
  dst.SetSize(640, 760);
  for (auto _ : state) {
    dst.Canvas().CopyRect(Rect(0, 0, 640, 760), src.Canvas(), Rect(0, 0, 640, 760));
    benchmark::DoNotOptimize(dst.ScanLine(0)[0]);
  }
  state.SetItemsProcessed(state.iterations() * 640 * 760);
}
BENCHMARK(BM_CopyRect_640x760);

// A 5-pixel line of about 200 pixels at a slant, like a connecting rod.
void BM_WideLine_5px(benchmark::State& state) {
  TBitmap b;
  b.SetSize(640, 760);
  TCanvas& c = b.Canvas();
  c.Pen.Width = 5;
  for (auto _ : state) {
    c.MoveTo(100, 500);
    c.LineTo(290, 560);
    benchmark::DoNotOptimize(b.ScanLine(530)[200]);
  }
}
BENCHMARK(BM_WideLine_5px);

void BM_WideLineSteep_5px(benchmark::State& state) {
  TBitmap b;
  b.SetSize(640, 760);
  TCanvas& c = b.Canvas();
  c.Pen.Width = 5;
  for (auto _ : state) {
    c.MoveTo(300, 280);
    c.LineTo(300 + state.range(0), 280 + state.range(1));
    benchmark::DoNotOptimize(b.ScanLine(300)[300]);
  }
}
BENCHMARK(BM_WideLineSteep_5px)->Args({60, 190})->Args({1, 0})->Args({0, 100})->Args({20, 10});

// The whole background grid of the machine view: 35 lines of width 3 across it.
void BM_GridLines_3px(benchmark::State& state) {
  TBitmap b;
  b.SetSize(640, 760);
  TCanvas& c = b.Canvas();
  c.Pen.Width = 3;
  for (auto _ : state) {
    for (int x = 0; x < 640; x += 40) {
      c.MoveTo(x, 0);
      c.LineTo(x, 760);
    }
    for (int y = 0; y < 760; y += 40) {
      c.MoveTo(0, y);
      c.LineTo(640, y);
    }
    benchmark::DoNotOptimize(b.ScanLine(40)[40]);
  }
}
BENCHMARK(BM_GridLines_3px);

void BM_TextOut_short(benchmark::State& state) {
  TBitmap b;
  b.SetSize(200, 40);
  TCanvas& c = b.Canvas();
  c.Font.Name = "arial";
  c.Font.Height = 16;
  c.Font.Bold = true;
  c.Brush.Style = bsClear;
  for (auto _ : state) {
    c.TextOut(4, 4, "running");
    benchmark::DoNotOptimize(b.ScanLine(10)[10]);
  }
}
BENCHMARK(BM_TextOut_short);

// What a present costs on a screen too small for the window (0.8) and in full screen on
// a 1920 x 1080 projector (1.38): the 1119 x 782 client area resampled into the window's
// picture, whole (arg 0) or only the machine view a running frame redraws (arg 1).
void BM_PresentResampled(benchmark::State& state, double scale) {
  constexpr int kW = 1119, kH = 782;
  TBitmap form;
  form.SetSize(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) form.ScanLine(y)[x] = uint32_t(x * 2654435761u ^ y * 40503u) & 0x00FFFFFFu;
  const int ow = int(kW * scale), oh = int(kH * scale);
  std::vector<uint32_t> window(size_t(ow) * size_t(oh));
  TResampler r;
  r.Configure(kW, kH, ow, oh);
  const TRect changed = state.range(0) == 0 ? Rect(0, 0, kW, kH) : Rect(8, 8, 648, 768);
  const TRect o = r.Affected(changed);
  for (auto _ : state) {
    r.Render(form.ScanLine(0), form.RowPitch(), window.data(), ow, o);
    benchmark::DoNotOptimize(window[size_t(oh / 2) * size_t(ow)]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(o.Width()) * o.Height());
  state.SetLabel(std::to_string(ow) + "x" + std::to_string(oh) + (state.range(0) == 0 ? " whole" : " machine view"));
}
BENCHMARK_CAPTURE(BM_PresentResampled, down_0_8, 0.8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentResampled, up_1_38, 1080.0 / 782)
    ->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
