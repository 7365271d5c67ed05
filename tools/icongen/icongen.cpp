// Draws the program's icons. From the repository root:
//   build/tools/icongen/icongen packaging/icons src/platform/WindowIcon.inc
// writes hicolor/<N>x<N>/apps/kelvorra.png for every theme size into the first folder, and
// the picture the program gives its window into the second file (the window toolkit's own,
// so the toolkit reads nothing of the packaging).
#include <cstdio>
#include <filesystem>
#include <string>

#include "IconArt.h"
#include "io/PngWrite.h"
#include "io/ReplacingFile.h"
#include "platform/Graphics.h"

namespace {

constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;

bool WriteInclude(const TBitmap& bmp, const std::string& path) {
  std::string text = "// Drawn by icongen; do not edit. Width, height, then rows top to bottom (0x00RRGGBB).\n";
  text += std::to_string(bmp.Width()) + ", " + std::to_string(bmp.Height()) + ",\n";
  char word[16];
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) {
      std::snprintf(word, sizeof word, "0x%08x,", unsigned(bmp.ScanLine(y)[x]));
      text += word;
      text += (x % 8 == 7) ? '\n' : ' ';
    }
  }
  FILE* f = std::fopen((path + ".tmp").c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(path + ".tmp", path, ec);
  return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icongen ICON-DIRECTORY WINDOW-ICON-FILE\n");
    return 2;
  }
  const std::string root = argv[1];
  for (int size : kThemeSizes) {
    TBitmap icon;
    DrawIcon(icon, size);
    std::string dir = root + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error;
    if (ec || !WritePngFile(PixelsOf(icon), dir + "/kelvorra.png", &error)) {
      std::fprintf(stderr, "icongen: %s: %s\n", dir.c_str(), ec ? ec.message().c_str() : error.c_str());
      return 1;
    }
  }
  TBitmap window;
  DrawIcon(window, kWindowIconSize);
  if (!WriteInclude(window, argv[2])) {
    std::fprintf(stderr, "icongen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
