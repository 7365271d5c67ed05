#include "platform/Forms.h"
#include "ui/Unit1.h"

int main() {
  TApplication application;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->WindowFailed() ? 1 : 0;
}
