#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "lab/LabWindow.h"
#include "ui/MapWindow.h"
#include "platform/Forms.h"
#include "ui/EndSignals.h"
#include "ui/LaunchArgs.h"
#include "ui/MainWindow.h"
#include "sim/Recording.h"
#include "sim/TextLines.h"

int main(int argc, char** argv) {
  // Before anything is written: a closed stderr is a failed write, never a kill.
  CatchEndSignals();
  // Read before anything opens, so bad input leaves no window behind.
  const TLaunchArgsResult args = ParseLaunchArgs(argc, argv);
  if (!args.ok) {
    std::fprintf(stderr, "%s\n", PrintableText(args.error).c_str());
    return 2;
  }
  if (args.options.help) {
    std::fputs(LaunchHelp().c_str(), stdout);
    return 0;
  }
  if (args.options.version) {
    std::printf("kelvorra %s\n", KELVORRA_VERSION);
    return 0;
  }
  // The window system's connection, the fonts and the files it writes each take a
  // descriptor; with too few the window would open with no text, or not at all, and say
  // something else. A soft limit below what is needed is raised as far as allowed.
  constexpr rlim_t kDescriptorsNeeded = 16;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kDescriptorsNeeded) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? kDescriptorsNeeded : std::min(files.rlim_max, kDescriptorsNeeded);
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kDescriptorsNeeded) {
      std::fprintf(stderr, "kelvorra: only %llu files may be open at once (ulimit -n); the window needs %llu\n",
                   static_cast<unsigned long long>(files.rlim_cur), static_cast<unsigned long long>(kDescriptorsNeeded));
      return 1;
    }
  }
  TApplication application;
  Application->Initialize();
  // A signal closes the window as its close button does: the run ends, a recording gets
  // its end line; the program then ends of the signal.
  Application->OnMessagesTaken = [] {
    if (PendingEndSignal() && MainWindow()) MainWindow()->Close();
  };
  TMainWindow* const mainWindow = Application->CreateForm<TMainWindow>();
  if (args.options.Any()) mainWindow->ApplyLaunchSettings(args.options);
  // A file that is refused is said in the status line (and on stderr); the wheel is left
  // as the program opens.
  const TLaunchOptions& o = args.options;
  // What a file said is shown escaped: its bytes never reach the terminal raw.
  auto refuse = [mainWindow](const std::string& reason) { mainWindow->Status(reason, true); };
  bool replaying = false;
  if (!o.statePath.empty()) {
    // A running or stopping state goes on as the loop begins.
    const std::string why = mainWindow->LoadState(o.statePath);
    if (!why.empty()) refuse(why);
  }
  if (!o.replayPath.empty()) {
    const std::string why = mainWindow->PrepareReplay(o.replayPath);
    replaying = why.empty();
    if (!replaying) refuse(why);
  }
  if (!o.recordPath.empty()) {
    std::string why;
    if (mainWindow->BeginRecording(o.recordPath, why))
      mainWindow->Status("recording to " + o.recordPath, true);
    else
      refuse(why);
  }
  if (o.fullScreen) mainWindow->SetFullScreen(true);
  if (o.lab && mainWindow->Window() != kNoWindow) {
    // The main window first, so the lab opens above it.
    mainWindow->Show();
    OpenLab(mainWindow->session);
  }
  if (!o.mapPath.empty() && mainWindow->Window() != kNoWindow) {
    mainWindow->Show();
    const std::string why = OpenMap(*mainWindow, o.mapPath);
    if (!why.empty()) refuse(why);
  }
  if (replaying && mainWindow->Window() != kNoWindow) mainWindow->PlayReplay();
  if (o.start && !replaying && mainWindow->Window() != kNoWindow) mainWindow->UserInput({inStart, 0});
  Application->Run();
  EndOfPendingSignal();
  return Application->WindowFailed() ? 1 : 0;
}
