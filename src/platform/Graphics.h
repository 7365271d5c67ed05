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

#include "platform/Damage.h"
#include "platform/Types.h"

class TBitmap;
class TOpaqueRuns;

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

// text as it fits maxWidth pixels in font: whole when it fits, else its start and its end
// with "…" between (a path keeps its folder's start and its file name), cut only between
// characters.
std::string FitTextInMiddle(const TFont& font, const std::string& text, int maxWidth);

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
  // The same pixels, a transparent bitmap copied through the record of its opaque runs
  // (for a picture drawn again and again while it stays unchanged: a sprite).
  void Draw(int x, int y, const TBitmap& bitmap, TOpaqueRuns& runs);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  // Single pixels, in canvas coordinates; reads outside the clip give clBlack.
  void SetPixel(int x, int y, TColor c);
  TColor GetPixel(int x, int y) const;

  // Binding to a target (done by TBitmap and TControl; user code rarely calls it).
  void SetTarget(const TCanvasTarget& t) { target_ = t; }
  const TCanvasTarget& Target() const { return target_; }

 private:
  void DrawBitmap(int x, int y, const TBitmap& bitmap, TOpaqueRuns* record);
  TCanvasTarget target_{};
  TPoint penPos_{};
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

  // Row y as 32-bit pixel words (0x00RRGGBB); y must be in 0 .. Height-1. Taking a
  // writable row counts as a change (see Changes); writing through a row taken earlier,
  // after the bitmap was drawn again, is not seen: take the row again for every change.
  uint32_t* ScanLine(int y) {
    written_ = true;  // a store, not a count: drawing takes a row for every span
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
  // Takes the pixels back into the bitmap's own storage without reading the memory it was
  // lent, which may be gone already: the pixels are then whatever that storage last held.
  void ForgetExternalPixels();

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

  // Which bitmap this is and how often its pixels may have changed (a writable row
  // taken, a resize, a load, an assignment): a record made from the pixels stays good
  // while both are the same. No two bitmaps alive at once share an Id.
  uint64_t Id() const { return id_; }
  uint64_t Changes() const {
    if (written_) {
      written_ = false;
      ++changes_;
    }
    return changes_;
  }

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
  uint64_t id_ = 0;
  mutable uint64_t changes_ = 0;  // counts up to the last change Changes() saw
  mutable bool written_ = false;  // a row was taken for writing since then
};

// Sets n pixel words to v (the fill every solid span of the canvas uses).
void FillPixels(uint32_t* p, size_t n, uint32_t v);

// The opaque runs of one transparent picture, recorded on its first Draw through this
// and used while the picture stays the same (same bitmap, no change, same transparent
// colour), otherwise recorded again. Drawn from the record, the picture needs no compare
// per pixel and the pixels under its holes are not read. Kept by whoever draws the
// picture again and again (the view's sprites); a picture written afresh before every
// Draw gains nothing from it.
class TOpaqueRuns {
 public:
  struct TRun {
    int x, n;  // first column and length
  };

 private:
  friend class TCanvas;
  // The runs of bitmap without colour key, row y's from index rowStart[y] up to
  // rowStart[y + 1]; recorded again first when they were made from another picture.
  const TRun* For(const TBitmap& bitmap, uint32_t key, const uint32_t*& rowStart);
  uint64_t bitmapId_ = 0;
  uint64_t changes_ = 0;
  uint32_t key_ = 0;
  bool valid_ = false;
  std::vector<uint32_t> rowStart_;  // runs of row y: rowStart_[y] .. rowStart_[y + 1]
  std::vector<TRun> runs_;
};
