// Per-frame costs of the instruments: the ten points a frame plots, presenting the phase
// plot, ageing one row, and showing the speed on the dial.
#include <benchmark/benchmark.h>

#include <memory>

#include "instruments/Instruments.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

// Stands in for the main window on the headless backend. Member order matters: app is declared
// first, so it is destroyed last, after the form and the instruments.
struct TInstrumentsWindow {
  TInstrumentsWindow() {
    app.Initialize(std::make_unique<THeadlessBackend>());
    form = std::make_unique<TForm>(nullptr);
    form->SetClientSize(1119, 782);
    auto* plot = new TPaintBox(form.get());
    plot->Name = "phasePlotView";
    plot->SetParent(form.get());
    plot->SetBounds(664, 72, 440, 440);
    auto* dial = new TPaintBox(form.get());
    dial->Name = "speedDial";
    dial->SetParent(form.get());
    dial->SetBounds(740, 530, 181, 105);
    instruments.Bind(form.get());
    instruments.CreateBitmaps();
  }
  ~TInstrumentsWindow() {
    // The bitmaps are freed and the binding replaced while the form still exists; resetting the
    // form here destroys it ahead of instruments, which reverse member order would otherwise
    // destroy first.
    instruments.FreeBitmaps();
    instruments.Bind(nullptr);
    form.reset();
  }
  TApplication app;
  std::unique_ptr<TForm> form;
  TInstruments instruments;
};

// Built on the first call and shared, so points plotted by one benchmark are still there for the
// next. Each benchmark calls it before its loop to keep construction out of the timing.
TInstrumentsWindow& Window() {
  static TInstrumentsWindow w;
  return w;
}

void BM_PlotTenPhasePoints(benchmark::State& state) {
  Window();
  float angle = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      Window().instruments.phase.Plot(angle, 3.0f + 0.001f * i);
      angle += 0.003f;
    }
    // Checked once per ten points: an iteration adds 0.03, so after about 210 of them 6.30 wraps
    // to 0.02.
    if (angle > 6.28f) angle -= 6.28f;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PlotTenPhasePoints)->Unit(benchmark::kNanosecond);

// Nothing is plotted between the calls, so this times presenting without new points.
void BM_PresentPhasePlot(benchmark::State& state) {
  Window();
  for (auto _ : state) {
    Window().instruments.phase.Present();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentPhasePlot)->Unit(benchmark::kMicrosecond);

// The trail is laid before the timed loop: speed climbs from 0.2 to about 4.2 while the angle runs
// to about 140 radians, some 22 turns.
void BM_FadePhaseRow(benchmark::State& state) {
  Window();
  // A dense trail, so most rows have points to age.
  for (int i = 0; i < 200000; ++i) Window().instruments.phase.Plot(0.0007f * i, 0.2f + 0.00002f * i);
  for (auto _ : state) {
    Window().instruments.phase.FadeRow();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FadePhaseRow)->Unit(benchmark::kMicrosecond);

void BM_ShowSpeed(benchmark::State& state) {
  Window();
  float speed = 0.0f;
  for (auto _ : state) {
    Window().instruments.dial.Show(speed);
    speed += 0.01f;
    // A sweep takes about 500 iterations, and each call gets a speed different from the last.
    if (speed > 5.0f) speed = 0.0f;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShowSpeed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
