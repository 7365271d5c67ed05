// Basic value types of the toolkit layer: colours, rectangles, mouse and cursor kinds.
#pragma once

#include <cstdint>

// A toolkit colour keeps red in the low byte: 0x00BBGGRR. Pen, brush, font and
// control colours are TColor. A pixel word of a 32-bit bitmap keeps blue in the
// low byte instead (0x00RRGGBB); the canvas converts when it writes a pixel.
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
// The one conversion between the two byte orders: swaps red and blue and clears the top
// byte. A toolkit colour becomes the pixel word of a 32-bit bitmap; a pixel word, or a
// colour written #RRGGBB, becomes a toolkit colour.
constexpr uint32_t SwapRedBlue(uint32_t v) { return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
// The system colours of the roles the window uses (a classic light desktop scheme).
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor clWindowText = 0x000000;
constexpr TColor clInfoBk = 0xE1FFFF;  // tooltip background #FFFFE1
constexpr TColor clBtnShadow = 0xA0A0A0;
constexpr TColor clBtnHighlight = 0xFFFFFF;

struct TPoint {
  int X = 0;
  int Y = 0;
};

// Left/Top inclusive, Right/Bottom exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

constexpr TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
constexpr TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
          a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
  if (r.IsEmpty()) return TRect{};
  return r;
}

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Modifier keys and held buttons of a mouse event; the handlers of this program ignore them.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

// Keys the toolkit reports, by the key's meaning on the user's layout (not by the character
// it types: Shift+'=' is vkOemPlus with ssShift). Letters and digits use their ASCII
// capitals. The keypad's + and - are keys of their own; its Enter is vkReturn.
enum TKeyCode : uint16_t {
  vkNone = 0,
  vkReturn = 0x0D,
  vkEscape = 0x1B,
  vkSpace = 0x20,
  vkLeft = 0x25,
  vkUp = 0x26,
  vkRight = 0x27,
  vkDown = 0x28,
  vk0 = '0', vk1, vk2, vk3, vk4, vk5, vk6, vk7, vk8, vk9,
  vkA = 'A', vkB, vkC, vkD, vkE, vkF, vkG, vkH, vkI, vkJ, vkK, vkL, vkM,
  vkN, vkO, vkP, vkQ, vkR, vkS, vkT, vkU, vkV, vkW, vkX, vkY, vkZ,
  vkAdd = 0x6B,       // keypad +
  vkSubtract = 0x6D,  // keypad -
  vkF1 = 0x70, vkF2, vkF3, vkF4, vkF5, vkF6, vkF7, vkF8, vkF9, vkF10, vkF11, vkF12,
  vkOemPlus = 0xBB,          // the = / + key
  vkOemMinus = 0xBD,         // the - / _ key
  vkOemOpenBracket = 0xDB,   // [
  vkOemCloseBracket = 0xDD,  // ]
};

enum TCursor : uint8_t { crDefault, crArrow, crHandPoint };

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TCloseAction : uint8_t { caNone, caHide, caFree };
