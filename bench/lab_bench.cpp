// The lab's two trail pictures on the same chaotic run with a twin, one model frame per
// iteration: what the flat butterfly and the turning 3-D view each add to a frame (the
// model frames and the record are stepped outside the timing).
#include <benchmark/benchmark.h>

#include <cmath>

#include "run/LabRecord.h"
#include "lab/LabViews.h"
#include "lab/SpaceView.h"
#include "platform/Damage.h"
#include "sim/Frame.h"
#include "sim/Measures.h"
#include "sim/Rates.h"

namespace {

// Fill 15, leak 0.5, the twin a millionth of a radian apart, some reversals in.
struct TChaoticRun {
  TChaoticRun() {
    wheel = LoadTimeWheelState();
    ApplyReset(wheel);
    wheel.fillRateSet = RateFromKnobs(15, 0);
    wheel.leakRate = RateFromKnobs(0, 5);
    ApplyStart(wheel);
    record.AfterWheelStep(wsStart, 0, wheel);
    EnterRunLoop(wheel);
    for (int i = 0; i < 3000; ++i) Step();
    record.StartTwin(wheel, kDefaultTwinOffset);
  }
  void Step() {
    ModelFrame(wheel, nullptr);
    record.AfterWheelStep(wsFrame, 0, wheel);
  }
  TWheelState wheel{};
  TLabRecord record;
};

// The lab window's surface the pictures are presented onto.
struct TScreen {
  TScreen() {
    surface.SetSize(1310, 620);
    surface.SetDamage(&damage);
  }
  TBitmap surface;
  TDamage damage;
};

template <class View>
void Run(benchmark::State& state, View&& frame) {
  TChaoticRun run;
  TScreen screen;
  for (int i = 0; i < 3000; ++i) {
    run.Step();
    frame(run, screen.surface.Canvas());
  }
  for (auto _ : state) {
    state.PauseTiming();
    run.Step();
    screen.damage.Clear();
    state.ResumeTiming();
    frame(run, screen.surface.Canvas());
    benchmark::ClobberMemory();
  }
  if (!std::isfinite(run.wheel.wheelSpeed) || !run.record.TwinActive()) state.SkipWithError("the run broke down");
}

void BM_ButterflyFrame(benchmark::State& state) {
  TButterflyView butterfly;
  butterfly.SetSize(440, 330);
  Run(state, [&](TChaoticRun& run, TCanvas& canvas) {
    butterfly.Plot(run.record);
    butterfly.Fade(2);
    butterfly.Present(canvas);
  });
  state.SetLabel("plot, fade and present of one frame");
}
BENCHMARK(BM_ButterflyFrame)->Unit(benchmark::kMicrosecond);

void BM_SpaceFrame(benchmark::State& state) {
  TSpaceView space;
  space.SetSize(400, 570);
  Run(state, [&](TChaoticRun& run, TCanvas& canvas) {
    space.Frame(run.wheel, &run.record.Twin(), run.record.HistoryAt(run.record.HistorySize() - 1));
    space.Present(canvas);
  });
  state.SetLabel("one frame, its centre of mass, the turn and the fade averaged");
}
BENCHMARK(BM_SpaceFrame)->Unit(benchmark::kMicrosecond);

// The timing's own share: the same loop with nothing drawn.
void BM_NoView(benchmark::State& state) {
  Run(state, [&](TChaoticRun&, TCanvas&) {});
  state.SetLabel("what the two above take beside their pictures");
}
BENCHMARK(BM_NoView)->Unit(benchmark::kMicrosecond);

// The wheel's model frame and the record's step of it, without and with the ideal
// companion (15 point buckets, RK4 at 1 ms): what the companion adds to a frame.
void BM_RecordFrame(benchmark::State& state) {
  TChaoticRun run;
  if (state.range(0) && !run.record.StartIdeal(run.wheel)) state.SkipWithError("no ideal model in this build");
  for (auto _ : state) {
    run.Step();
    benchmark::ClobberMemory();
  }
  if (!std::isfinite(run.wheel.wheelSpeed) || (state.range(0) && !std::isfinite(run.record.Ideal().x[1])))
    state.SkipWithError("the run broke down");
  state.SetLabel(state.range(0) ? "wheel, twin and ideal companion" : "wheel and twin");
}
BENCHMARK(BM_RecordFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A picture drawn afresh (as after a drag), presented.
void BM_SpaceRender(benchmark::State& state) {
  TChaoticRun run;
  TScreen screen;
  TSpaceView space;
  space.SetSize(400, 570);
  for (int i = 0; i < 3000; ++i) {
    run.Step();
    space.Frame(run.wheel, &run.record.Twin());
  }
  space.Present(screen.surface.Canvas());
  double yaw = 0;
  for (auto _ : state) {
    yaw += 0.01;
    space.SetAngles(space::TAngles{yaw, 0.35});
    space.Present(screen.surface.Canvas());
    screen.damage.Clear();
  }
}
BENCHMARK(BM_SpaceRender)->Unit(benchmark::kMicrosecond);

// The centre of mass's height of one wheel of the run: the measures' sum of a cosine a
// bucket (0) against the 3-D view's angle sum (1).
void BM_ComHeight(benchmark::State& state) {
  TChaoticRun run;
  const TComHeight height;
  const bool sum = state.range(0) == 1;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    run.Step();
    state.ResumeTiming();
    total += sum ? height(run.wheel) : CentreOfMassY(run.wheel);
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel(sum ? "angle sum" : "a cosine a bucket");
}
BENCHMARK(BM_ComHeight)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
