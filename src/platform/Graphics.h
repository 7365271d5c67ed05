// Off-screen bitmaps and the canvas that draws on them.
//
// Coordinate rules, stated once (every drawing routine follows them, tests check them):
//  - Pixels are addressed by integer (x, y), origin top-left, y growing downwards.
//  - LineTo(x, y) draws from the current position to (x, y) WITHOUT the end point and
//    moves the current position there. One-pixel pens draw the classic integer
//    (Bresenham) line: start point drawn, end point not. Wider pens are centred on
//    the line with round ends.
//  - FillRect(r) fills columns r.Left .. r.Right-1 and rows r.Top .. r.Bottom-1 with
//    the brush colour, no outline (even when the brush is clear). An inverted r is empty.
//  - Rectangle(x1, y1, x2, y2) covers columns x1 .. x2-1 and rows y1 .. y2-1: the
//    outline with the pen (one-pixel pen: the outermost ring of that area), the
//    inside with the brush unless it is clear. A pen of width w > 1 is a band of w
//    pixels centred on that outermost ring. Swapped corners are put in order.
//  - Ellipse(x1, y1, x2, y2) is the ellipse inscribed in that same area, outlined
//    with the pen, filled with the brush unless it is clear. A pen of width w > 1 draws
//    a ring w pixels wide centred on the one-pixel outline.
//  - TextOut(x, y, s) puts the top-left of the text cell at (x, y); the cell's
//    background is filled with the brush unless it is clear. Glyph edges may be smoothed.
//    The current position moves to (x + TextWidth(s), y).
//  - Draw(x, y, bmp) copies every pixel of bmp whose colour differs from its transparent
//    colour (when bmp.Transparent); colours compare on their low 24 bits.
//  - CopyRect(dest, src, srcRect) copies pixels between canvases (stretching is not needed
//    by this program: sizes must match, otherwise the smaller size is used).
//  - All drawing is clipped to the target's clip rectangle; nothing outside it changes,
//    whatever the coordinates (huge, negative, or a negative size).
//  - Colours given to the canvas are TColor (red low); pixels written carry 0x00RRGGBB
//    with the top byte zero. Copies (Draw, CopyRect) copy whole 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Types.h"

class TBitmap;
class TDamage;

enum TBrushStyle : uint8_t { bsSolid, bsClear };
enum TPixelFormat : uint8_t { pf4bit, pf8bit, pf24bit, pf32bit };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

// Height > 0 is the text cell height in pixels (ascent + descent of the scaled face);
// Height < 0 is the character (em) height -Height, the way control fonts are sized.
// Name is looked up through fontconfig: "Arial" finds a metric twin such as
// Liberation Sans, "Courier New" a monospace twin, "MS Sans Serif" a sans.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 11;
  bool Bold = false;
  TColor Color = clWindowText;
};

// Where a canvas draws: a 32-bit pixel store, an origin (the canvas's (0,0) in the store)
// and a clip rectangle in store coordinates. A control's canvas is a clipped, offset
// view of its form's surface.
struct TCanvasTarget {
  TBitmap* bitmap = nullptr;
  int originX = 0;
  int originY = 0;
  TRect clip{};  // in bitmap coordinates; always within the bitmap
};

class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Settings persist until changed.
  TPen Pen;
  TBrush Brush;
  TFont Font;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() const { return penPos_; }

  void FillRect(const TRect& r);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);

  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);

  void Draw(int x, int y, const TBitmap& bitmap);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  // Single pixels, in canvas coordinates; reads outside the clip give clBlack.
  void SetPixel(int x, int y, TColor c);
  TColor GetPixel(int x, int y) const;

  // Binding to a target (done by TBitmap and TControl; user code rarely calls it).
  void SetTarget(const TCanvasTarget& t) { target_ = t; }
  const TCanvasTarget& Target() const { return target_; }

 private:
  TCanvasTarget target_{};
  TPoint penPos_{};
};

// Rectangles touched by drawing on a bitmap that is shown on screen (a form's surface),
// so the backend presents only what changed.
class TDamage {
 public:
  void Add(const TRect& r);
  void AddAll();
  bool Empty() const { return rects_.empty(); }
  const std::vector<TRect>& Rects() const { return rects_; }
  void Clear() { rects_.clear(); }
  void SetBounds(const TRect& b) { bounds_ = b; }

 private:
  std::vector<TRect> rects_;
  TRect bounds_{};
};

// Which groups of 16 columns of each row drawing wrote while a bitmap recorded into this:
// finer than a damage rectangle, so a picture drawn afresh every frame over a lasting
// background can be restored and shown again only where it was drawn. Group 63 also
// holds every column from 1008 on. Marks may cover more than was written, never less.
class TTouchMap {
 public:
  static constexpr int kGroupShift = 4;
  static constexpr int kGroups = 64;
  // Nothing touched; rows 0 .. height-1 recorded from now on.
  void Reset(int height);
  // Columns x0 .. x1-1 of rows y0 .. y1-1; whatever lies outside the rows is ignored.
  void Mark(long long x0, long long y0, long long x1, long long y1) {
    if (x0 >= x1 || y0 >= y1 || x1 <= 0) return;
    const long long rows = static_cast<long long>(rows_.size());
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > rows ? rows : y1;
    const long long g0 = x0 <= 0 ? 0 : (x0 >> kGroupShift < kGroups ? x0 >> kGroupShift : kGroups - 1);
    const long long g1 = (x1 - 1) >> kGroupShift < kGroups ? (x1 - 1) >> kGroupShift : kGroups - 1;
    const uint64_t bits = (~uint64_t(0) >> (kGroups - 1 - g1)) & (~uint64_t(0) << g0);
    for (long long y = y0; y < y1; ++y) rows_[static_cast<size_t>(y)] |= bits;
  }
  int Rows() const { return int(rows_.size()); }
  // Bit g set: some column of group g of row y was touched.
  uint64_t Row(int y) const { return rows_[size_t(y)]; }
  // Columns of group g in a row of width w, as [first, end); empty past the row.
  static void GroupColumns(int g, int w, int& first, int& end) {
    first = g << kGroupShift < w ? g << kGroupShift : w;
    end = g == kGroups - 1 || (g + 1) << kGroupShift > w ? w : (g + 1) << kGroupShift;
  }

 private:
  std::vector<uint64_t> rows_;
};

// Pixel rows start on cache-line boundaries: copies between two bitmaps then never
// run with the destination a few bytes ahead of the source modulo a page, a case in
// which a processor stalls every store on a false dependence with the next load.
template <class T>
struct TCacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  TCacheLineAllocator() = default;
  template <class U>
  TCacheLineAllocator(const TCacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const TCacheLineAllocator<U>&) const { return true; }
};

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Sizes change only when set. Pixels that stay inside both sizes keep their value;
  // new pixels are white. Negative sizes are taken as 0.
  void SetWidth(int w);
  void SetHeight(int h);
  void SetSize(int w, int h);

  // Row y as 32-bit pixel words (0x00RRGGBB); y must be in 0 .. Height-1. Writing
  // through a row taken earlier, after the bitmap was drawn again, is not seen by Draw's
  // record of its transparent pixels: take the row again for every change.
  uint32_t* ScanLine(int y) {
    unchangedDraws_ = 0;
    return data_ + size_t(y) * size_t(pitch_);
  }
  const uint32_t* ScanLine(int y) const { return data_ + size_t(y) * size_t(pitch_); }
  // Distance in pixel words from one row to the next.
  int RowPitch() const { return pitch_; }

  // Keeps the pixels in memory owned elsewhere (a window system's frame buffer, so showing
  // them needs no copy): Width x Height words, rows pitchWords apart, valid until
  // UseExternalPixels(nullptr, 0), which takes them back into the bitmap's own storage.
  // The current pixels are copied over either way. A resize or a load takes them back too.
  void UseExternalPixels(uint32_t* pixels, int pitchWords);
  bool HasExternalPixels() const { return external_; }

  // Storage is always 32-bit; the format only records what was loaded or asked for.
  TPixelFormat PixelFormat = pf32bit;

  bool Transparent = false;
  TTransparentMode TransparentMode = tmAuto;
  TColor TransparentColor = clWhite;  // used with tmFixed
  // The colour left out by Draw: TransparentColor (tmFixed) or the colour of the
  // bottom-left pixel (tmAuto), as a pixel word 0x00RRGGBB.
  uint32_t TransparentPixel() const;

  TCanvas& Canvas() { return canvas_; }

  // Loads a Windows BMP held in memory: 4-bit palette, 8-bit palette, 24-bit or 32-bit,
  // uncompressed, bottom-up or top-down. On failure the bitmap is unchanged, *error
  // (if given) says why, and false is returned; never reads outside [data, data+size).
  bool LoadFromBmp(const void* data, size_t size, std::string* error = nullptr);

  void Assign(const TBitmap& other);

  // Drawing on this bitmap reports touched rectangles here (screen surfaces only).
  // The damage's bounds follow the bitmap's size from then on.
  void SetDamage(TDamage* d);
  TDamage* Damage() const { return damage_; }
  // While set, every drawing call on this bitmap also marks what it wrote there.
  void SetTouchMap(TTouchMap* m) { touchMap_ = m; }
  TTouchMap* TouchMap() const { return touchMap_; }

 private:
  void Resize(int w, int h);
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t, TCacheLineAllocator<uint32_t>> pixels_;
  uint32_t* data_ = nullptr;  // row 0: pixels_ or the external memory
  int pitch_ = 0;
  bool external_ = false;
  TCanvas canvas_;
  TDamage* damage_ = nullptr;
  TTouchMap* touchMap_ = nullptr;

  // A transparent picture drawn again and again unchanged (a sprite) is copied as its
  // opaque runs: no compare per pixel, and the pixels under the holes are not read.
  friend class TCanvas;
  struct TRun {
    int x, n;
  };
  const TRun* OpaqueRuns(uint32_t key, const uint32_t*& rowStart) const;
  mutable int unchangedDraws_ = 0;  // Draws since the pixels last changed, up to 2
  mutable bool runsValid_ = false;
  mutable uint32_t runsKey_ = 0;
  mutable std::vector<uint32_t> runRows_;  // runs of row y: runRows_[y] .. runRows_[y + 1]
  mutable std::vector<TRun> runs_;
};

// Sets n pixel words to v (the fill every solid span of the canvas uses).
void FillPixels(uint32_t* p, size_t n, uint32_t v);

// Draw of an opaque bitmap for pictures shown again every frame: copies bitmap onto the
// canvas at (x, y), each word ANDed with keepMask, and reports as damaged only the few
// bands of rows whose pixels changed, so presenting a mostly unchanged picture stays cheap.
// The pixels written are exactly those of Draw (with keepMask all ones). Only the bitmap's
// rows firstRow .. lastRow are looked at.
void CopyChangedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, uint32_t keepMask = 0xFFFFFFFFu,
                       int firstRow = 0, int lastRow = 0x7FFFFFFF);

// Copies onto the canvas, with bitmap placed at (x, y), the pixels of every column group
// marked in either map (rows of the bitmap; rows past a map's end count as unmarked), and
// reports the bounding box of what it copied as damaged.
void CopyTouchedPixels(TCanvas& canvas, int x, int y, const TBitmap& bitmap, const TTouchMap& a,
                       const TTouchMap& b);
