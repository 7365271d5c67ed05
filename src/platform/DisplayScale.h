// Whole-number scaling of the window for high-density screens. The program lays out and
// draws in 96-dpi pixels; on a dense screen the SDL backend shows every one of them as a
// scale x scale block (sharp, nearest neighbour) and divides pointer positions back, so
// nothing above the backend knows about the scale.
//
// Choosing the scale, first rule that applies:
//  1. GDK_SCALE set and not empty: its whole part, at least 1 (as GTK reads it).
//  2. QT_SCALE_FACTOR a number: its whole part, at least 1 (1.5 stays 1).
//  3. Xft.dpi in the X resource database (what the desktop's scaling writes there):
//     dpi / 96, whole part, at least 1 (192 gives 2, 144 gives 1).
//  4. the display's own density, if the system reports one: the same, so only a
//     screen of 192 dpi or more is scaled; else the density the X server gives from
//     the screen's size in millimetres (Xvfb -dpi, a server started with -dpi).
// Then the scale is lowered until the scaled window fits the usable area of the screen,
// and is never above kMaxDisplayScale.
//
// A screen too small for the window at scale 1 with its frame (a 1366 x 768 laptop, a
// 1024 x 768 projector) gets a fractional scale below 1 instead, the picture filtered
// (Resample.h); so does full screen, at the largest scale that fits the screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Types.h"

constexpr int kMaxDisplayScale = 8;

// A decimal number as the environment and the resource database write it: digits with an
// optional point and fraction, surrounding blanks allowed. Independent of the locale.
inline std::optional<double> ParseScaleNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  double value = 0, unit = 1;
  bool digits = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        unit /= 10;
        value += (c - '0') * unit;
      } else {
        value = value * 10 + (c - '0');
        if (value > 1e6) return std::nullopt;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return value;
}

struct TScaleInputs {
  const char* gdkScale = nullptr;       // GDK_SCALE, or null when unset
  const char* qtScaleFactor = nullptr;  // QT_SCALE_FACTOR, or null when unset
  double xftDpi = 0;                    // Xft.dpi, 0 when the database has none
  double displayDpi = 0;                // the display's reported density, 0 when unknown
  double serverDpi = 0;                 // pixels per inch of the X screen's millimetres, 0 when unknown
  int clientWidth = 0, clientHeight = 0;  // the window's 96-dpi client size
  int usableWidth = 0, usableHeight = 0;  // the screen's usable area; 0: unknown, no limit
  int frameWidth = 0, frameHeight = 0;    // the window manager's frame around the client area
};

// The frame assumed while the window manager has not said (a title bar and thin borders).
constexpr int kFrameAllowanceWidth = 8;
constexpr int kFrameAllowanceHeight = 32;
// Below this the window is left larger than the screen: a quarter of it is unreadable.
constexpr double kMinFitScale = 0.25;

inline int WholeScale(double v) {
  if (!(v >= 1)) return 1;
  if (v >= kMaxDisplayScale) return kMaxDisplayScale;
  return int(v);
}

// The scale the desktop asks for, before fitting the window to the screen.
inline int DesktopScale(const TScaleInputs& in) {
  if (in.gdkScale && *in.gdkScale) {
    // GTK reads the leading integer and takes anything below 1 as 1.
    std::string_view s = in.gdkScale;
    long v = 0;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v <= kMaxDisplayScale; ++i) v = v * 10 + (s[i] - '0');
    return WholeScale(double(v));
  }
  if (in.qtScaleFactor) {
    if (auto v = ParseScaleNumber(in.qtScaleFactor); v && *v > 0) return WholeScale(*v);
  }
  if (in.xftDpi > 0) return WholeScale(in.xftDpi / 96.0);
  if (in.displayDpi > 0) return WholeScale(in.displayDpi / 96.0);
  if (in.serverDpi > 0) return WholeScale(in.serverDpi / 96.0);
  return 1;
}

// The density a screen of this many pixels across that many millimetres has; 0 when the
// server does not know its size (a width of 0 mm) or the figure is absurd.
inline double DpiFromMillimetres(int pixels, int millimetres) {
  if (pixels <= 0 || millimetres <= 0) return 0;
  const double dpi = pixels * 25.4 / millimetres;
  return dpi < 2000 ? dpi : 0;
}

// The scale the window is shown at.
inline int ChooseDisplayScale(const TScaleInputs& in) {
  int s = DesktopScale(in);
  auto fits = [&](int k) {
    return (in.usableWidth <= 0 || int64_t(in.clientWidth) * k <= in.usableWidth) &&
           (in.usableHeight <= 0 || int64_t(in.clientHeight) * k <= in.usableHeight);
  };
  while (s > 1 && !fits(s)) --s;
  return s;
}

// The scale below 1 at which the client area and its frame fit the usable area; 1 when
// they fit as they are or the screen's size is unknown.
inline double FitDownScale(const TScaleInputs& in) {
  double f = 1;
  auto limit = [&f](int usable, int frame, int client) {
    if (usable <= 0 || client <= 0 || int64_t(client) + frame <= usable) return;
    f = std::min(f, double(usable - frame) / client);
  };
  limit(in.usableWidth, in.frameWidth, in.clientWidth);
  limit(in.usableHeight, in.frameHeight, in.clientHeight);
  return std::max(f, kMinFitScale);
}

// The largest scale at which a client area fits a screen (full screen); 1 when unknown.
inline double FillScale(int clientWidth, int clientHeight, int screenWidth, int screenHeight) {
  if (clientWidth <= 0 || clientHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return 1;
  return std::min(double(screenWidth) / clientWidth, double(screenHeight) / clientHeight);
}

// Between the program's 96-dpi client coordinates and the window's pixels. Either a
// whole-number scale (every client pixel a block), or a fractional one: the client area
// resampled to an image of imageWidth x imageHeight. Either picture may stand at an
// offset in the window (centred in full screen).
struct TScaleMapping {
  int scale = 1;
  int clientWidth = 0, clientHeight = 0;  // fractional only
  int imageWidth = 0, imageHeight = 0;    // fractional only; 0 for a whole-number scale
  int offsetX = 0, offsetY = 0;

  bool Fractional() const { return imageWidth > 0 && imageHeight > 0; }
  // The picture's size in window pixels.
  int PictureWidth(int client) const { return Fractional() ? imageWidth : client * scale; }
  int PictureHeight(int client) const { return Fractional() ? imageHeight : client * scale; }

  // The mapping of a client area shown at factor f (whole numbers stay blocks), at offset 0.
  static TScaleMapping For(int clientW, int clientH, double f) {
    TScaleMapping m;
    const double whole = double(int64_t(f + 0.5));
    if (whole >= 1 && std::abs(f - whole) < 1e-9) {
      m.scale = int(whole);
      return m;
    }
    m.clientWidth = clientW;
    m.clientHeight = clientH;
    m.imageWidth = std::max(1, int(clientW * f + 1e-6));
    m.imageHeight = std::max(1, int(clientH * f + 1e-6));
    return m;
  }
  // The same, the largest that fits a window of w x h, centred in it.
  static TScaleMapping Centred(int clientW, int clientH, int w, int h) {
    TScaleMapping m = For(clientW, clientH, FillScale(clientW, clientH, w, h));
    m.offsetX = std::max(0, (w - m.PictureWidth(clientW)) / 2);
    m.offsetY = std::max(0, (h - m.PictureHeight(clientH)) / 2);
    return m;
  }

  // A window pixel to the client pixel it shows. Rounds towards minus infinity, so a
  // pointer left of or above the window (during a drag) stays outside it.
  int ToClient(int windowCoordinate) const {
    int q = windowCoordinate / scale;
    return (windowCoordinate % scale != 0 && windowCoordinate < 0) ? q - 1 : q;
  }
  // A window pixel to a client pixel, whichever the scale. A fractional one takes the
  // client pixel under the window pixel's centre, kept inside the client area.
  TPoint ToClient(TPoint p) const {
    if (!Fractional()) return TPoint{ToClient(p.X - offsetX), ToClient(p.Y - offsetY)};
    auto axis = [](int w, int image, int client) {
      if (w < 0) return 0;
      return int(std::min<int64_t>(((2 * int64_t(w) + 1) * client) / (2 * int64_t(image)), client - 1));
    };
    return TPoint{axis(p.X - offsetX, imageWidth, clientWidth), axis(p.Y - offsetY, imageHeight, clientHeight)};
  }
  int ToWindow(int clientCoordinate) const { return clientCoordinate * scale; }
  TRect ToWindow(const TRect& r) const {
    return TRect{r.Left * scale, r.Top * scale, r.Right * scale, r.Bottom * scale};
  }
};

// Copies client rectangle r of src into dst, every pixel as a scale x scale block at
// (r.Left * scale, r.Top * scale). r must lie inside src and its scaled image inside dst;
// pitches are in pixel words.
inline void ScaledCopy(const uint32_t* src, int srcPitch, uint32_t* dst, int dstPitch, const TRect& r,
                       int scale) {
  const int w = r.Right - r.Left;
  if (w <= 0 || r.Bottom <= r.Top || scale < 1) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint32_t* s = src + ptrdiff_t(y) * srcPitch + r.Left;
    uint32_t* first = dst + ptrdiff_t(y) * scale * dstPitch + ptrdiff_t(r.Left) * scale;
    uint32_t* d = first;
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < scale; ++k) *d++ = s[x];
    }
    for (int k = 1; k < scale; ++k) {
      uint32_t* row = first + ptrdiff_t(k) * dstPitch;
      for (int x = 0; x < w * scale; ++x) row[x] = first[x];
    }
  }
}
