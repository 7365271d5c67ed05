// One composed frame of the machine view, presented and with the speedometer refreshed.
#include <benchmark/benchmark.h>

#include "../tests/view/view_fixture.h"
#include "WheelCheck.h"
#include "view/Plumbing.h"

namespace {

using view_fixture::TViewWindow;

// The scene is drawn once before the loop, so whatever a first frame has to set up stays out of
// the timing.
void BM_DrawScene(benchmark::State& state) {
  TViewWindow window;
  view_fixture::SetMidRunState(window.wheel);
  window.DrawScene();
  for (auto _ : state) {
    window.DrawScene();
    // This also acts as a compiler memory barrier, so the pixel writes of the draw cannot be
    // dropped as unused.
    benchmark::DoNotOptimize(window.Buffer()->ScanLine(0));
    // Keep the screen's damage list from growing across frames, as presenting does.
    window.form->Damage().Clear();
  }
  CheckWheel(state, window.wheel, window.wheel, false);  // the drawn state stayed a number throughout
  // The label is fixed text: change it together with the unit given at registration.
  state.SetLabel("microseconds per frame");
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

// The layers on their own, to see where a frame's time goes.
template <void (*Layer)(TViewWindow&)>
void BM_Layer(benchmark::State& state) {
  TViewWindow window;
  view_fixture::SetMidRunState(window.wheel);
  // A layer run alone starts from what a complete frame leaves behind, not from a new window.
  window.DrawScene();
  for (auto _ : state) {
    Layer(window);
    benchmark::DoNotOptimize(window.Buffer()->ScanLine(0));
    window.form->Damage().Clear();
  }
  CheckWheel(state, window.wheel, window.wheel, false);
}
// These wrappers give the layers the one signature BM_Layer's template parameter accepts. No
// physics step runs between passes.
void Background(TViewWindow& w) { w.DrawBackground(); }
void Wheel(TViewWindow& w) { w.view.Wheel().Draw(w.view.Scene(), w.wheel); }
void Buckets(TViewWindow& w) { w.view.Wheel().DrawBuckets(w.view.Scene(), w.wheel); }
// Place and water are matched by the bucket index k; the water amount goes through WaterColumn
// before it is drawn.
void Water(TViewWindow& w) {
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const TBucketPlace& p = w.view.Wheel().Place(k);
    w.view.Wheel().DrawBucketWater(w.view.Scene(), p.x, p.y, WaterColumn(w.wheel.buckets[k].water));
  }
}
void Housing(TViewWindow& w) { w.view.Plumbing().DrawPumpHousing(w.view.Scene()); }
void Plumbing(TViewWindow& w) { w.view.Plumbing().DrawPlumbing(w.view.Scene(), w.wheel); }
void Streams(TViewWindow& w) { w.view.Plumbing().DrawInletStreams(w.view.Scene(), w.wheel); }
void Engine(TViewWindow& w) { w.view.Plumbing().DrawPumpEngine(w.view.Scene(), w.wheel.pumpAngle); }
void Present(TViewWindow& w) { w.view.Paint(); }
// Name replaces the templated name in the output and in --benchmark_filter, a regular expression:
// DrawBucket selects both DrawBuckets and DrawBucketWater.
BENCHMARK(BM_Layer<Background>)->Name("DrawBackground")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Wheel>)->Name("DrawWheel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Buckets>)->Name("DrawBuckets")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Water>)->Name("DrawBucketWater")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Housing>)->Name("DrawPumpHousing")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Plumbing>)->Name("DrawPlumbing")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Streams>)->Name("DrawInletStreams")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Engine>)->Name("DrawPumpEngine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layer<Present>)->Name("Present")->Unit(benchmark::kMicrosecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which needs external linkage.
BENCHMARK_MAIN();
