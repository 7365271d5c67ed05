// Costs of the canvas operations a frame of the machine view is made of.
#include <benchmark/benchmark.h>

#include "platform/Graphics.h"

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

}  // namespace

BENCHMARK_MAIN();
