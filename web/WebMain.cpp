// The program as a web page: the window program's start-up, then the browser's animation
// frames drive the application's flat loop, one turn each: the run machine's due frames,
// then the input and the picture.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lab/LabWindow.h"
#include "platform/Forms.h"
#include "platform/WebBackend.h"
#include "run/Recorder.h"
#include "ui/MainWindow.h"

namespace {

TWebBackend* backend = nullptr;

// A tab left in the background gets no frames; on its return the run goes on from then
// instead of running every missed frame at once.
constexpr int kMostFramesPerTurn = 8;

void Turn() {
  if (Application == nullptr || MainWindow() == nullptr || Application->Terminated) return;
  const double now = backend->RealMicroseconds();
  TSession& session = MainWindow()->session;
  // A picture drawn for a frame that another follows before the browser shows it is never
  // seen: the scene is drawn once, for the last frame.
  MainWindow()->holdScene = true;
  for (int frames = 0; frames < kMostFramesPerTurn; ++frames) {
    const double due = session.DueAt();
    if (!(due < now)) break;
    // Each frame reads the time it fell due (a nanosecond on), so the 10 ms spacing
    // holds whatever the display's rate; the last one the browser allows reads now.
    const double at = frames + 1 == kMostFramesPerTurn || !std::isfinite(due) ? now : std::ceil(due * 1000.0 + 1.0) / 1000.0;
    backend->PinClock(at);
    session.Tick(at);
  }
  backend->UnpinClock();
  MainWindow()->holdScene = false;
  if (MainWindow()->sceneHeld) {
    MainWindow()->sceneHeld = false;
    MainWindow()->DrawScene();
  }
  Application->ProcessMessages();
}

}  // namespace

// A state file or a recording the page was given (file chooser or drop), written into the
// page's file system first.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvorra_open_file(const char* path) {
  if (MainWindow() == nullptr) return;
  const std::string p = path;
  std::string why;
  if (p.size() > 4 && p.compare(p.size() - 4, 4, ".rec") == 0) {
    why = MainWindow()->PrepareReplay(p);
    if (why.empty()) MainWindow()->PlayReplay();
  } else {
    why = MainWindow()->LoadState(p);
  }
  if (!why.empty()) MainWindow()->Status(why, true);
  if (Application) Application->Flush();
}

// The page's F11 handler calls this at once, so the full-screen request the key makes is
// still within the key's user gesture (the browser refuses it from a later frame).
extern "C" EMSCRIPTEN_KEEPALIVE void kelvorra_process_input() {
  if (Application != nullptr && !Application->Terminated) Application->ProcessMessages();
}

// The browser left full screen by itself (Escape, the browser's own controls): the form
// follows, so that F11 enters it again.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvorra_full_screen_left(int window) {
  if (MainWindow() != nullptr && MainWindow()->Window() == window && MainWindow()->FullScreen())
    MainWindow()->SetFullScreen(false);
  if (Application) Application->Flush();
}

// True while a recording is being written: the page offers it only once it has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int kelvorra_recording() {
  return MainWindow() != nullptr && MainWindow()->session.recorder && MainWindow()->session.recorder->Recording() ? 1 : 0;
}

// What the page's test reads, as JSON: the clock, the run state, the wheel, the twin.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelvorra_page_state() {
  static char text[400];
  if (MainWindow() == nullptr) return "{}";
  const TSession& s = MainWindow()->session;
  const TWheelState& w = s.wheel;
  const std::vector<float>& separation = s.lab.LogSeparation();
  std::snprintf(text, sizeof text,
                "{\"simTimeMs\":%llu,\"runState\":%d,\"speed\":%.9g,\"angle\":%.9g,\"fill\":%.9g,"
                "\"twin\":%s,\"firstLogSeparation\":%.9g,\"lastLogSeparation\":%.9g,"
                "\"ideal\":%s,\"idealSeparations\":%zu}",
                static_cast<unsigned long long>(w.simTimeMs), int(w.runState), double(w.wheelSpeed),
                double(w.wheelAngle), double(w.fillRateSet), s.lab.TwinActive() ? "true" : "false",
                separation.empty() ? 0.0 : double(separation.front()),
                separation.empty() ? 0.0 : double(separation.back()), s.lab.IdealActive() ? "true" : "false",
                s.lab.IdealLogSeparation().size());
  return text;
}

int main() {
  auto web = CreateWebBackend();
  backend = web.get();
  // Lives as long as the page: the browser's frames call into it after main returns.
  new TApplication;
  Application->Initialize(std::move(web));
  Application->CreateForm<TMainWindow>();
  if (MainWindow()->Window() == kNoWindow) return 1;
  // The page's loop replaces the desktop's paced wait.
  Application->OnIdle = nullptr;
  Application->Backend()->ShowWindow(MainWindow()->Window());
  MainWindow()->PaintAll();
  Application->Flush();
  EM_ASM({ if (Module.kelvorraStarted) Module.kelvorraStarted(); });
  emscripten_set_main_loop(Turn, 0, false);
  return 0;
}
