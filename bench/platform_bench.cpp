// Costs of the canvas operations a frame of the machine view is made of.
#include <benchmark/benchmark.h>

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

// A 50 x 80 sprite with a near-white background around an ellipse, like the bucket.
void BM_DrawTransparentSprite_50x80(benchmark::State& state) {
  TBitmap scene, sprite;
  scene.SetSize(640, 760);
  sprite.SetSize(50, 80);
  sprite.Canvas().Brush.Color = RGBColor(0xFD, 0xFC, 0xFC);
  sprite.Canvas().FillRect(Rect(0, 0, 50, 80));
  sprite.Canvas().Brush.Color = RGBColor(0xA0, 0xA0, 0x60);
  sprite.Canvas().Ellipse(2, 2, 48, 78);
  sprite.Transparent = true;
  int i = 0;
  for (auto _ : state) {
    scene.Canvas().Draw(100 + (i++ & 255), 200, sprite);
    benchmark::DoNotOptimize(scene.ScanLine(200)[120]);
  }
  state.SetItemsProcessed(state.iterations() * 50 * 80);
}
BENCHMARK(BM_DrawTransparentSprite_50x80);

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
