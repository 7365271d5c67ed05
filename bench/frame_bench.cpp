// One complete running frame of the real main window, without its wait, against the
// least any frame could cost: copying the bytes it must put on the screen.
//
// The frame is the running loop's body as the window wires it (ten physics steps, the
// ramp, the machine view with the valve highlight and the dial, the phase plot's present
// and fade, the clock readout, every 41st frame the computing-time readout), followed by
// the event dispatch that ends every frame: invalidated labels are painted and the
// damaged rectangles are handed to the backend. As the window backend does at scale 1,
// the headless one lends the form its picture of the screen, so the frame puts its bytes
// there itself and presenting copies nothing in the program (the window system's copy to
// the display is its own work). BM_RunningFrameCopyingPresent is the same frame with a
// backend that copies every presented rectangle, as the window backend does when it
// scales the picture for a dense screen; BM_RunningFrameResampled resamples it as on a
// small screen or in full screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WheelCheck.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/HeadlessBackend.h"
#include "platform/Resample.h"
#include "platform/SysUtils.h"
#include "run/RunControl.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "lab/LabWindow.h"
#include "ui/MainWindow.h"
#include "view/Valves.h"

namespace {
// The window's wheel, which its session owns.
TWheelState& TheWheel() { return MainWindow()->session.wheel; }
}  // namespace

namespace {

// The main window, built once: the timer's calibration runs on the backend's fake clock.
struct TRunningWindow {
  TRunningWindow() {
    auto b = std::make_unique<THeadlessBackend>();
    backend = b.get();
    backend->offerDirectSurface = true;
    backend->advancePerRead = 1000;
    app.Initialize(std::move(b));
    app.CreateForm<TMainWindow>();
    app.ProcessMessages();
    backend->advancePerRead = 0;
  }
  TApplication app;
  THeadlessBackend* backend = nullptr;
};

TRunningWindow& Window() {
  static TRunningWindow w;
  return w;
}

// A run at fill 5 with all valves open, well past the ramp, the pointer on the middle
// valve so the highlight is drawn every frame. Empty buckets each time: with the water of
// earlier runs kept, the wheel comes to rest and the frames time a resting wheel.
void StartRunningAtFill5() {
  Window();
  ApplyOpeningState(TheWheel());
  ApplyReset(TheWheel());
  TheWheel().fillRateSet = RateFromKnobs(5, 0);
  TheWheel().valveMask = 7;
  ApplyStart(TheWheel());
  EnterRunLoop(TheWheel());
  MainWindow()->machine.Valves().SetHovered(2);
  for (int frame = 0; frame < 2000; ++frame) ModelFrame(TheWheel(), nullptr);
}

// The frame loop's own frame, then what the window does to show it.
void Frame(uint8_t& /*frameCounter*/) {
  MainWindow()->session.run.RunningFrame();
  Application->ProcessMessages();
}

void BM_RunningFrame(benchmark::State& state) {
  StartRunningAtFill5();
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  for (auto _ : state) {
    Frame(frameCounter);
    benchmark::ClobberMemory();
  }
  CheckWheel(state, before, TheWheel(), true);
  state.SetLabel("complete frame without its wait");
}
BENCHMARK(BM_RunningFrame)->Unit(benchmark::kMicrosecond);

void BM_RunningFrameCopyingPresent(benchmark::State& state) {
  StartRunningAtFill5();
  TBitmap& screen = MainWindow()->Surface();
  screen.UseExternalPixels(nullptr, 0);
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  for (auto _ : state) {
    Frame(frameCounter);
    benchmark::ClobberMemory();
  }
  THeadlessBackend& b = *Window().backend;
  screen.UseExternalPixels(b.surface.ScanLine(0), b.surface.RowPitch());
  CheckWheel(state, before, TheWheel(), true);
  state.SetLabel("complete frame, present copying");
}
BENCHMARK(BM_RunningFrameCopyingPresent)->Unit(benchmark::kMicrosecond);

// The frame on a screen too small for the window (1024 x 768: 0.91) and in full screen
// on a 1920 x 1080 projector (1.38): what the damage's marks say it changed is resampled
// into a window-sized picture, as the window backend does, filter margins included. Scaled, the window lends
// the form no frame buffer: the form draws into its own pixels, as here.
void BM_RunningFrameResampled(benchmark::State& state, double scale) {
  StartRunningAtFill5();
  TBitmap& form = MainWindow()->Surface();
  form.UseExternalPixels(nullptr, 0);
  const int ow = int(form.Width() * scale), oh = int(form.Height() * scale);
  std::vector<uint32_t> window(size_t(ow) * size_t(oh));
  TResampler r;
  r.Configure(form.Width(), form.Height(), ow, oh);
  THeadlessBackend& b = *Window().backend;
  b.wantsMarks = true;
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  int64_t pixels = 0;
  THeadlessWindow& w = b.Window(0);
  std::vector<TRect> shown;
  for (auto _ : state) {
    b.presented.clear();
    std::fill(w.presentedMarks.begin(), w.presentedMarks.end(), 0);
    Frame(frameCounter);
    shown.clear();
    pixels += r.RenderMarked(form.ScanLine(0), form.RowPitch(), window.data(), ow,
                             TColumnMarks{w.presentedMarks.data(), w.presentedMarkWords,
                                          w.presentedMarkWords > 0 ? int(w.presentedMarks.size()) / w.presentedMarkWords : 0},
                             Rect(0, 0, ow, oh), shown);
    benchmark::ClobberMemory();
  }
  CheckWheel(state, before, TheWheel(), true);
  b.wantsMarks = false;
  form.UseExternalPixels(b.surface.ScanLine(0), b.surface.RowPitch());
  state.counters["window_px_per_frame"] = double(pixels) / double(state.iterations());
  state.SetLabel("complete frame, present resampled to " + std::to_string(ow) + "x" + std::to_string(oh));
}
BENCHMARK_CAPTURE(BM_RunningFrameResampled, small_screen_0_91, 1016.0 / 1119)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RunningFrameResampled, full_screen_1_38, 1080.0 / 782)->Unit(benchmark::kMicrosecond);

// The same frame as the running program meets it: after the wait of a frame, in which the
// processor's caches have gone cold for this process. Costs more than the back-to-back
// frame above, and is what the processor use of the real program follows.
void BM_RunningFrameAfterWait(benchmark::State& state) {
  StartRunningAtFill5();
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(9000));
    state.ResumeTiming();
    Frame(frameCounter);
    benchmark::ClobberMemory();
  }
  CheckWheel(state, before, TheWheel(), true);
  state.SetLabel("complete frame after a 9 ms wait");
}
BENCHMARK(BM_RunningFrameAfterWait)->Unit(benchmark::kMicrosecond);

// The same frame with the lab window open and a twin running: both windows' complete
// frame, the twin's model frame, the lab's pictures and their present included. Its
// history and separation are drawn afresh every few frames, so a run of frames is timed
// and the cost per frame averaged over it. With ideal, the ideal companion runs as well.
void RunningFrameWithLab(benchmark::State& state, bool ideal) {
  StartRunningAtFill5();
  OpenLab(MainWindow()->session);
  Application->ProcessMessages();
  MainWindow()->session.lab.StartTwin(TheWheel(), MainWindow()->session.twinOffset);
  if (ideal && !MainWindow()->session.lab.StartIdeal(TheWheel())) state.SkipWithError("no ideal model in this build");
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  for (auto _ : state) {
    Frame(frameCounter);
    benchmark::ClobberMemory();
  }
  CheckWheel(state, before, TheWheel(), true);
  CloseLab();
  MainWindow()->session.lab.StopTwin();
  MainWindow()->session.lab.StopIdeal();
  Application->ProcessMessages();
  state.SetLabel(ideal ? "complete frame of both windows, twin and ideal companion running"
                       : "complete frame of both windows, twin running");
}
void BM_RunningFrameWithLab(benchmark::State& state) { RunningFrameWithLab(state, false); }
BENCHMARK(BM_RunningFrameWithLab)->Unit(benchmark::kMicrosecond);
void BM_RunningFrameWithLabIdeal(benchmark::State& state) { RunningFrameWithLab(state, true); }
BENCHMARK(BM_RunningFrameWithLabIdeal)->Unit(benchmark::kMicrosecond);

// The frame's parts on the same window, to see where its time goes.
void BM_FramePart(benchmark::State& state, int part) {
  StartRunningAtFill5();
  uint8_t frameCounter = 0;
  for (int i = 0; i < 50; ++i) Frame(frameCounter);
  const TWheelState before = TheWheel();
  TRunWindow& win = MainWindow()->session.run.Window();
  int sinceStart = 0;
  for (auto _ : state) {
    switch (part) {
      case 0:
        for (int i = 0; i < STEPS_PER_FRAME; ++i) {
          TStepReport step;
          PhysicsStep(TheWheel(), &step);
          win.PlotPhasePoint(step.angle, step.speed);
        }
        if (++sinceStart == 5000) {  // well before this wheel comes to rest (about 8000 frames in)
          state.PauseTiming();
          StartRunningAtFill5();
          sinceStart = 0;
          state.ResumeTiming();
        }
        break;
      case 1: win.DrawScene(); break;
      case 2: win.PresentPhasePlot(); break;
      case 3:
        // A label repaint and the present of what one frame damaged.
        TheWheel().simTimeMs += 10;
        win.ShowSimTime();
        break;
    }
    Application->ProcessMessages();
    benchmark::ClobberMemory();
  }
  CheckWheel(state, before, TheWheel(), part == 0);
}
BENCHMARK_CAPTURE(BM_FramePart, physics_and_present, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, scene_and_present, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, phase_plot_and_present, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, clock_and_present, 3)->Unit(benchmark::kMicrosecond);

// The physical limit: one memcpy of every pixel word a running frame shows, the machine
// view (640 x 760), the phase plot (440 x 440) and the dial (181 x 105), between
// cache-line aligned buffers as the bitmaps are.
void BM_LimitKernel(benchmark::State& state) {
  using Words = std::vector<uint32_t, TCacheLineAllocator<uint32_t>>;
  constexpr size_t kSizes[3] = {640 * 760, 440 * 440, 181 * 105};
  Words src[3], dst[3];
  for (int i = 0; i < 3; ++i) {
    src[i].assign(kSizes[i], 0x00FFFFF0u + uint32_t(i));
    dst[i].assign(kSizes[i], 0);
  }
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) std::memcpy(dst[i].data(), src[i].data(), kSizes[i] * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  for (int i = 0; i < 3; ++i)
    if (dst[i] != src[i]) state.SkipWithError("the copy did not arrive");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(uint32_t)) *
                          int64_t(kSizes[0] + kSizes[1] + kSizes[2]));
}
BENCHMARK(BM_LimitKernel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
