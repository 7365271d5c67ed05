// Reads a readout of the running program's window from outside, for measure-real.sh:
//   kelvorra-readout <window id> clock|fill|clock-edge
// prints "<CLOCK_MONOTONIC milliseconds at the picture> <text>", the text "-" when the
// picture shows none the reader recognises. clock-edge watches the clock until its text
// changes and gives the new text with the time halfway between the last picture before
// the change and the first after it, so a pace measured between two edges is not blurred
// by the clock's tenths. The display is taken from DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"

namespace {

int Shift(unsigned long mask) {
  int n = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Take(Display* dpy, Window w, e2e::Shot& s, long& at) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  at = NowMs();
  XImage* img = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  s.width = a.width;
  s.height = a.height;
  s.pixels.resize(size_t(a.width) * size_t(a.height));
  const int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const uint32_t r = uint32_t((p & img->red_mask) >> rs), g = uint32_t((p & img->green_mask) >> gs),
                     b = uint32_t((p & img->blue_mask) >> bs);
      s.pixels[size_t(y) * size_t(a.width) + size_t(x)] = (r << 16) | (g << 8) | b;
    }
  XDestroyImage(img);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvorra-readout <window id> clock|fill|clock-edge\n");
    return 2;
  }
  const std::string what = argv[2];
  if (what != "clock" && what != "fill" && what != "clock-edge") {
    std::fprintf(stderr, "kelvorra-readout: unknown readout %s\n", argv[2]);
    return 2;
  }
  // The reader first: building its window takes a moment that must not fall between
  // the picture and its time stamp.
  e2e::TextReader& reader = e2e::TextReader::Get();
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "kelvorra-readout: cannot open the display\n");
    return 1;
  }
  const Window win = Window(std::strtoul(argv[1], nullptr, 0));
  auto read = [&](long& at) -> std::optional<std::optional<std::string>> {
    e2e::Shot shot;
    if (!Take(dpy, win, shot, at)) return std::nullopt;
    return what == "fill" ? reader.ReadRate(shot, "fillText") : reader.ReadClock(shot);
  };
  long at = 0;
  auto first = read(at);
  if (!first) {
    XCloseDisplay(dpy);
    std::fprintf(stderr, "kelvorra-readout: cannot read the window\n");
    return 1;
  }
  std::optional<std::string> text = *first;
  if (what == "clock-edge") {
    // A running clock changes ten times a second; three seconds without a change is a
    // stopped one.
    const long until = at + 3000;
    long before = at;
    for (;;) {
      long now = 0;
      auto next = read(now);
      if (!next || now > until) {
        text.reset();
        break;
      }
      if (next->has_value() && *next != text) {
        text = *next;
        at = (before + now) / 2;
        break;
      }
      before = now;
    }
  }
  XCloseDisplay(dpy);
  std::printf("%ld %s\n", at, text ? text->c_str() : "-");
  return 0;
}
