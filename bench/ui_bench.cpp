// Knob drag repaint: every pointer move during a drag recomposes the whole knob
// off-screen and copies it to the window, so this is the cost a user feels per pixel.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "ui/MainWindow.h"
#include "ui/RotaryKnob.h"

namespace {

void BM_KnobDragMove(benchmark::State& state) {
  TForm form;
  form.SetClientSize(200, 200);
  auto* knob = new TRotaryKnob(&form);
  knob->SetBounds(20, 20, 38, 97);
  knob->SetMaximum(20);
  knob->MouseDown(mbLeft, 0, 19, 48);
  int y = 48, step = -1;
  for (auto _ : state) {
    // Up and down across the whole range, so steps change and onChange paths run too.
    y += step;
    if (y < -160 || y > 48) step = -step;
    knob->MouseMove(ssLeft, 19, y);
    benchmark::DoNotOptimize(knob->pixelPosition());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KnobDragMove);

// A drag as the window sees it: input queued in the backend, dispatched and presented.
void BM_WindowKnobDrag(benchmark::State& state) {
  TApplication app;
  auto b = std::make_unique<THeadlessBackend>();
  THeadlessBackend* backend = b.get();
  backend->advancePerRead = 1000;  // every clock read moves fake time a millisecond
  app.Initialize(std::move(b));
  app.CreateForm<TMainWindow>();
  TRotaryKnob* k = MainWindow()->fillWholeKnob;
  const int x = k->Left() + 19, y0 = k->Top() + 48;
  backend->PushMouseDown(x, y0);
  app.ProcessMessages();
  int y = y0, step = -1;
  for (auto _ : state) {
    y += step;
    if (y < y0 - 220 || y > y0) step = -step;
    backend->PushMouseMove(x, y);
    app.ProcessMessages();
  }
  backend->PushMouseUp(x, y);
  app.ProcessMessages();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowKnobDrag);

// The decorations of one window repaint (frames, bucket, arrows), without the controls.
void BM_FormPaintDecorations(benchmark::State& state) {
  TApplication app;
  auto b = std::make_unique<THeadlessBackend>();
  b->advancePerRead = 1000;
  app.Initialize(std::move(b));
  app.CreateForm<TMainWindow>();
  for (auto _ : state) MainWindow()->FormPaint(MainWindow());
}
BENCHMARK(BM_FormPaintDecorations);

}  // namespace

BENCHMARK_MAIN();
