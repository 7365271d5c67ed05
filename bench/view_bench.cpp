// One composed frame of the machine view, presented and with the speedometer refreshed.
#include <benchmark/benchmark.h>

#include "../tests/view/view_fixture.h"
#include "WheelCheck.h"
#include "view/Plumbing.h"

namespace {

void BM_DrawScene(benchmark::State& state) {
  view_fixture::TViewWindow window;
  view_fixture::SetMidRunState();
  DrawScene();
  for (auto _ : state) {
    DrawScene();
    benchmark::DoNotOptimize(sceneBuffer->ScanLine(0));
    // Keep the screen's damage list from growing across frames, as presenting does.
    window.form->Damage().Clear();
  }
  CheckWheel(state, wheel, wheel, false);  // the drawn state stayed a number throughout
  state.SetLabel("microseconds per frame");
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

// The layers on their own, to see where a frame's time goes.
template <void (*Layer)()>
void BM_Layer(benchmark::State& state) {
  view_fixture::TViewWindow window;
  view_fixture::SetMidRunState();
  DrawScene();
  for (auto _ : state) {
    Layer();
    benchmark::DoNotOptimize(sceneBuffer->ScanLine(0));
    window.form->Damage().Clear();
  }
  CheckWheel(state, wheel, wheel, false);
}
void Wheel() { DrawWheel(wheel.wheelAngle); }
void Engine() { DrawPumpEngine(wheel.pumpAngle); }
void Water() {
  for (int k = 0; k < BUCKET_COUNT; ++k) DrawBucketWater(k);
}
BENCHMARK(BM_Layer<DrawBackground>)->Name("DrawBackground")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Wheel>)->Name("DrawWheel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<DrawBuckets>)->Name("DrawBuckets")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Water>)->Name("DrawBucketWater")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<DrawPumpHousing>)->Name("DrawPumpHousing")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<DrawPlumbing>)->Name("DrawPlumbing")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<DrawInletStreams>)->Name("DrawInletStreams")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Engine>)->Name("DrawPumpEngine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<MachineViewPaint>)->Name("Present")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
