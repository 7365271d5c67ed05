// Writes the main window's start-up picture as the desktop program shows it (its form's
// surface, on the headless backend) as a binary PPM, for the page's test to compare with
// the canvas.
#include <cstdio>
#include <memory>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvorra-startpicture OUTPUT.ppm\n");
    return 2;
  }
  TApplication application;
  Application->Initialize(std::make_unique<THeadlessBackend>());
  Application->CreateForm<TMainWindow>();
  Application->Backend()->ShowWindow(MainWindow()->Window());
  MainWindow()->PaintAll();
  Application->Flush();
  const TBitmap& s = MainWindow()->Surface();
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", s.Width(), s.Height());
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t p = s.ScanLine(y)[x];
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  const bool ok = std::fclose(out) == 0;
  Application->Shutdown();
  return ok ? 0 : 1;
}
