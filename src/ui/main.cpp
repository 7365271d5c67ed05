#include "platform/Forms.h"
#include "ui/MainWindow.h"

int main() {
  TApplication application;
  Application->Initialize();
  Application->CreateForm(MainWindow);
  Application->Run();
  return Application->WindowFailed() ? 1 : 0;
}
