#include <cstring>

#include "lab/LabWindow.h"
#include "platform/Forms.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  TApplication application;
  Application->Initialize();
  Application->CreateForm(MainWindow);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--lab") == 0) {
      // The main window first, so the lab opens above it.
      MainWindow->Show();
      OpenLab();
    }
  Application->Run();
  return Application->WindowFailed() ? 1 : 0;
}
