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
//     screen of 192 dpi or more is scaled.
// Then the scale is lowered until the scaled window fits the usable area of the screen,
// and is never above kMaxDisplayScale.
#pragma once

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
  int clientWidth = 0, clientHeight = 0;  // the window's 96-dpi client size
  int usableWidth = 0, usableHeight = 0;  // the screen's usable area; 0: unknown, no limit
};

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
  return 1;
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

// Between the program's 96-dpi client coordinates and the window's pixels.
struct TScaleMapping {
  int scale = 1;

  // A window pixel to the client pixel it shows. Rounds towards minus infinity, so a
  // pointer left of or above the window (during a drag) stays outside it.
  int ToClient(int windowCoordinate) const {
    int q = windowCoordinate / scale;
    return (windowCoordinate % scale != 0 && windowCoordinate < 0) ? q - 1 : q;
  }
  TPoint ToClient(TPoint p) const { return TPoint{ToClient(p.X), ToClient(p.Y)}; }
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
