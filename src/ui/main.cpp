#include <cstdio>

#include "platform/Forms.h"
#include "run/RunControl.h"
#include "ui/LaunchArgs.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  // Read before anything opens, so bad input leaves no window behind.
  const TLaunchArgsResult args = ParseLaunchArgs(argc, argv);
  if (!args.ok) {
    std::fprintf(stderr, "%s\n", args.error.c_str());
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
  TApplication application;
  Application->Initialize();
  Application->CreateForm(MainWindow);
  if (args.options.Any()) MainWindow->ApplyLaunchSettings(args.options);
  if (args.options.fullScreen) MainWindow->SetFullScreen(true);
  if (args.options.start && MainWindow->Window() != kNoWindow) {
    // The run goes on inside its frame loop until paused, stopped or closed; the usual
    // event loop takes over then.
    MainWindow->Show();
    WheelCommand(cmdStart);
  }
  Application->Run();
  return Application->WindowFailed() ? 1 : 0;
}
