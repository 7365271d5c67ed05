/*
 * Draws a figure with cairo into a string in memory and hands the finished bytes to an open file.
 * The library is opened at run time, so each cairo call goes through a pointer in gCairo, and
 * those pointers may be used only after LoadCairo has returned true. WriteVectorFigure makes that
 * call first, then lends a TCairoPainter to the caller's paint function, which draws as it would
 * on a bitmap. Cairo reports trouble through a status that sticks, so errors are gathered once
 * after painting and the file gets bytes only when there were none.
 */
#include "MapVector.h"

#include <dlfcn.h>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <mutex>

#include "MapFigure.h"

namespace {
// The functions used, looked up by name in the loaded library; their types come from
// cairo's own headers.
struct TCairo {
// This one list makes both the pointer fields and their lookups in Load. A cairo function called
// through gCairo must be named here, and a name that the library lacks makes the whole load fail.
#define KELVORRA_CAIRO_FUNCTIONS(X)                                                                               \
  X(cairo_svg_surface_create_for_stream) X(cairo_pdf_surface_create_for_stream) X(cairo_surface_finish)           \
  X(cairo_surface_destroy) X(cairo_surface_status) X(cairo_create) X(cairo_destroy) X(cairo_status)              \
  X(cairo_status_to_string) X(cairo_set_source_rgba) X(cairo_rectangle) X(cairo_fill) X(cairo_stroke)            \
  X(cairo_move_to) X(cairo_line_to) X(cairo_set_line_width) X(cairo_arc) X(cairo_select_font_face)               \
  X(cairo_set_font_size) X(cairo_show_text) X(cairo_text_extents) X(cairo_font_extents) X(cairo_new_path)        \
  X(cairo_set_line_cap) X(cairo_svg_surface_restrict_to_version) X(cairo_pdf_surface_set_metadata) \
  X(cairo_debug_reset_static_data)
// decltype does not evaluate its operand, so the field gets the exact type from cairo's header
// without making the program link to the function.
#define KELVORRA_CAIRO_FIELD(name) decltype(&::name) name = nullptr;
  KELVORRA_CAIRO_FUNCTIONS(KELVORRA_CAIRO_FIELD)
#undef KELVORRA_CAIRO_FIELD
};

TCairo gCairo;
// Load returns normally on failure too, so a failed load is not tried again and later callers get
// the same gLoadError.
std::once_flag gLoadOnce;
std::string gLoadError;
bool gLoaded = false;

// Leaves at the first thing missing. gCairo may then be partly filled, which is why gLoaded is set
// last, after the final lookup.
void Load() {
  // RTLD_NOW resolves the library's own symbols here, so a broken dependency shows up as a load
  // error and not in the middle of a drawing.
  void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    gLoadError = std::string("SVG and PDF figures need the cairo library, libcairo.so.2 (Debian package libcairo2), "
                             "which could not be loaded: ") +
                 (why ? why : "not found");
    return;
  }
#define KELVORRA_CAIRO_LOOKUP(name)                                                                      \
  gCairo.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                  \
  if (!gCairo.name) {                                                                                    \
    gLoadError = "the cairo library that was loaded (libcairo.so.2) has no " #name                       \
                 "; SVG and PDF figures need cairo 1.16 or later with SVG and PDF (Debian package libcairo2)"; \
    return;                                                                                              \
  }
  KELVORRA_CAIRO_FUNCTIONS(KELVORRA_CAIRO_LOOKUP)
#undef KELVORRA_CAIRO_LOOKUP
  gLoaded = true;  // the library stays loaded until the process ends
}

// Cairo hands over the output in pieces, some of them only when the surface is finished. closure
// is the string given when the surface was made, which must outlive the surface.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Maps the bitmap painter's whole-pixel calls to cairo units, one pixel to one point. It borrows
// the context, which WriteVectorFigure destroys once painting is over.
class TCairoPainter final : public TPainter {
 public:
  explicit TCairoPainter(cairo_t* cr) : cr_(cr) {}
  void FillRect(int left, int top, int right, int bottom, TColor c) override {
    // Cairo accepts negative widths and would fill a reversed rectangle, so empty and reversed
    // ones stop here.
    if (right <= left || bottom <= top) return;
    Colour(c, 1);
    gCairo.cairo_rectangle(cr_, left, top, right - left, bottom - top);
    gCairo.cairo_fill(cr_);
  }
  void Frame(int left, int top, int right, int bottom, TColor c) override {
    Colour(c, 1);
    gCairo.cairo_set_line_width(cr_, 1);
    // A stroke lies half on each side of its path. With left 10 and right 20 the path runs from
    // 10.5 to 19.5, so the ink covers exactly 10 to 20.
    gCairo.cairo_rectangle(cr_, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    gCairo.cairo_stroke(cr_);
  }
  void Line(int x0, int y0, int x1, int y1, TColor c, int width) override {
    Colour(c, 1);
    gCairo.cairo_set_line_width(cr_, width);
    gCairo.cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // Through the middles of the pixels the bitmap would colour.
    const double half = width % 2 ? 0.5 : 0.0;
    // At x0 = 10 a vertical line of width 1 is centred on 10.5 and covers 10 to 11; one of width 2
    // is centred on 10 and covers 9 to 11.
    gCairo.cairo_move_to(cr_, x0 + half, y0 + half);
    gCairo.cairo_line_to(cr_, x1 + half, y1 + half);
    gCairo.cairo_stroke(cr_);
  }
  void Disc(double x, double y, double r, TColor c, double opacity) override {
    Colour(c, opacity);
    // cairo_arc would join an existing current point to the arc with a straight line.
    gCairo.cairo_new_path(cr_);
    gCairo.cairo_arc(cr_, x, y, r, 0, 6.283185307179586);
    gCairo.cairo_fill(cr_);
  }
  void Text(int x, int y, const std::string& s, int height, bool bold, TColor c) override {
    Font(height, bold);
    cairo_font_extents_t fe;
    gCairo.cairo_font_extents(cr_, &fe);
    Colour(c, 1);
    // y is the top of the text, while cairo places text by its baseline, one ascent lower.
    gCairo.cairo_move_to(cr_, x, y + fe.ascent);
    gCairo.cairo_show_text(cr_, s.c_str());
    // cairo_show_text leaves the current point behind the last glyph, and the next path should not
    // start from there.
    gCairo.cairo_new_path(cr_);
  }
  int TextWidth(const std::string& s, int height, bool bold) override {
    Font(height, bold);
    cairo_text_extents_t te;
    gCairo.cairo_text_extents(cr_, s.c_str(), &te);
    // Rounds up so that the text fits the width reported: 41.2 gives 42, while 41.0 stays 41.
    return int(te.x_advance + 0.999);
  }
  int TextHeight(int height) override {
    Font(height, false);
    cairo_font_extents_t fe;
    gCairo.cairo_font_extents(cr_, &fe);
    return int(fe.ascent + fe.descent + 0.999);
  }

 private:
  void Colour(TColor c, double opacity) {
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1.
    gCairo.cairo_set_source_rgba(cr_, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                                 opacity);
  }
  // The bitmap's font height is its cell height; cairo's size is the em, a little less.
  void Font(int height, bool bold) {
    gCairo.cairo_select_font_face(cr_, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                                  bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    gCairo.cairo_set_font_size(cr_, height * 0.87);
  }
  cairo_t* cr_;
};
}  // namespace

bool LoadCairo(std::string* error) {
  std::call_once(gLoadOnce, Load);
  if (!gLoaded && error) *error = gLoadError;
  return gLoaded;
}

// bytes is declared before the surface because cairo appends to it until the surface is finished.
bool WriteVectorFigure(TVectorFormat format, int width, int height, const std::function<void(TPainter&)>& paint,
                       TReplacingFile& file, std::string* error) {
  if (!LoadCairo(error)) return false;
  std::string bytes;
  cairo_surface_t* surface =
      format == TVectorFormat::svg
          ? gCairo.cairo_svg_surface_create_for_stream(Append, &bytes, width, height)
          : gCairo.cairo_pdf_surface_create_for_stream(Append, &bytes, width, height);
  if (format == TVectorFormat::svg) gCairo.cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  else gCairo.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kelvorra-map");
  cairo_t* cr = gCairo.cairo_create(surface);
  {
    TCairoPainter painter(cr);
    // The white page the bitmap starts from.
    painter.FillRect(0, 0, width, height, 0xFFFFFF);
    paint(painter);
  }
  // Read before the context is destroyed. An error in any earlier drawing call is still held here.
  cairo_status_t status = gCairo.cairo_status(cr);
  gCairo.cairo_destroy(cr);
  // Finishing writes the rest of the document through Append, so bytes is complete, and the
  // surface's status final, only after this.
  gCairo.cairo_surface_finish(surface);
  // An error from the context is kept, as it came first.
  if (status == CAIRO_STATUS_SUCCESS) status = gCairo.cairo_surface_status(surface);
  gCairo.cairo_surface_destroy(surface);
  // Drops cairo's font caches, which hold on to fontconfig patterns until the process ends.
  gCairo.cairo_debug_reset_static_data();
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error)
      *error = std::string("drawing the ") + (format == TVectorFormat::svg ? "SVG" : "PDF") + " figure failed: " +
               gCairo.cairo_status_to_string(status);
    return false;
  }
  return file.Write(bytes.data(), bytes.size(), error);
}
