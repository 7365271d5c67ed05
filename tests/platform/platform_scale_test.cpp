// Whole-number window scaling for dense screens: choosing the scale, mapping pointer
// positions back to 96-dpi pixels, the block copy that presents, and that nothing above
// the SDL backend sees a scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayScale.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

// Checks whole-number scaling in the order a window uses it. Settings and densities become a
// scale, which is then lowered until the client area fits the usable screen; TScaleMapping
// converts between window and client pixels by that scale, and ScaledCopy repeats each surface
// word as a square block. Most tests walk a table whose last text says why a row expects its
// result, printed on failure. The ScaledForm fixture supplies a really painted surface for the
// copy tests, and the closing test runs a whole application to show that the headless window
// ignores the desktop's setting.
struct DesktopCase {
  const char* gdk;
  const char* qt;
  double xftDpi;
  double displayDpi;
  int expected;
  const char* why;
  // Placed last with a default so that a row names it only when the X server's own density
  // matters; the other rows leave it at 0, which means unknown.
  double serverDpi = 0;
};

TEST(DisplayScale, desktop_scale_follows_the_first_rule_that_applies) {
  // Rows go from the strongest source to the weakest: GDK_SCALE, QT_SCALE_FACTOR, Xft.dpi, the
  // screen's density, the server's millimetres. Several rows also fill in a weaker source that
  // would give another answer, so a swapped order fails. A density is divided by 96 and rounded
  // down: 191.9 gives 1, 192 gives 2, 288 gives 3.
  const DesktopCase cases[] = {
      {nullptr, nullptr, 0, 0, 1, "nothing known: 96 dpi"},
      {"2", nullptr, 0, 0, 2, "GDK_SCALE as given"},
      {"3", nullptr, 0, 0, 3, "GDK_SCALE as given"},
      {"1", nullptr, 192, 300, 1, "GDK_SCALE decides even when the dpi says more"},
      {"1", "2", 0, 0, 1, "GDK_SCALE before QT_SCALE_FACTOR"},
      {"0", nullptr, 192, 0, 1, "GDK_SCALE below 1 is 1, as GTK takes it"},
      {"2.5", nullptr, 0, 0, 2, "GDK_SCALE is read as its leading integer"},
      {"abc", nullptr, 192, 0, 1, "a set GDK_SCALE decides, unreadable means 1"},
      {"", nullptr, 192, 0, 2, "an empty GDK_SCALE counts as unset"},
      {"99", nullptr, 0, 0, kMaxDisplayScale, "bounded"},
      {nullptr, "2", 0, 0, 2, "QT_SCALE_FACTOR whole"},
      {nullptr, "1.5", 192, 0, 1, "QT_SCALE_FACTOR 1.5 is not a whole scale of 2"},
      {nullptr, "2.75", 0, 0, 2, "QT_SCALE_FACTOR rounded down"},
      {nullptr, "x2", 192, 0, 2, "an unreadable QT_SCALE_FACTOR falls through to Xft.dpi"},
      {nullptr, "0", 192, 0, 2, "a zero QT_SCALE_FACTOR falls through too"},
      {nullptr, nullptr, 96, 300, 1, "Xft.dpi 96 is the desktop's choice, before the screen's density"},
      {nullptr, nullptr, 144, 0, 1, "150 % is not a whole scale"},
      {nullptr, nullptr, 191.9, 0, 1, "just below 192"},
      {nullptr, nullptr, 192, 0, 2, "192 dpi is scale 2"},
      {nullptr, nullptr, 288, 0, 3, "288 dpi is scale 3"},
      {nullptr, nullptr, 0, 191, 1, "screen density below 192"},
      {nullptr, nullptr, 0, 282, 2, "a dense laptop screen"},
      {nullptr, nullptr, 0, 0, 2, "only the X server's millimetres say 192 dpi", 192},
      {nullptr, nullptr, 0, 0, 1, "the X server's usual 96 dpi", 96},
      {nullptr, nullptr, 0, 96, 1, "a reported density before the server's millimetres", 192},
      {nullptr, nullptr, 96, 0, 1, "Xft.dpi before the server's millimetres", 192},
  };
  for (const auto& c : cases) {
    TScaleInputs in;
    in.gdkScale = c.gdk;
    in.qtScaleFactor = c.qt;
    in.xftDpi = c.xftDpi;
    in.displayDpi = c.displayDpi;
    in.serverDpi = c.serverDpi;
    // DesktopScale is called directly, so no window or screen size can lower the result here; the
    // fit has its own table below.
    EXPECT_EQ(DesktopScale(in), c.expected) << c.why;
  }
}

TEST(DisplayScale, density_from_the_screens_millimetres) {
  // Xvfb -dpi 192 on a 2880-pixel screen reports 381 mm: 2880 * 25.4 / 381 = 192.
  EXPECT_NEAR(DpiFromMillimetres(2880, 381), 192.0, 1e-9);
  // 1920 * 25.4 / 508 = 96; the tolerance allows for 25.4 having no exact binary form.
  EXPECT_NEAR(DpiFromMillimetres(1920, 508), 96.0, 1e-9);
  EXPECT_EQ(DpiFromMillimetres(1920, 0), 0) << "a server that does not know its size";
  EXPECT_EQ(DpiFromMillimetres(0, 300), 0);
  // The formula alone would give 4000 * 25.4 / 1 = 101600 dpi. An absurd density has to come back
  // as 0, the same answer as for an unknown size, so that it cannot pick a huge scale.
  EXPECT_EQ(DpiFromMillimetres(4000, 1), 0) << "a size no screen has";
}

struct FitCase {
  const char* gdk;
  int usableWidth, usableHeight;
  int expected;
  const char* why;
};

// The wanted scale comes from GDK_SCALE, and the result is the largest scale up to it at which
// both sides of the window fit. An exact fit counts as fitting, and a usable size of 0 sets no
// limit.
TEST(DisplayScale, chosen_scale_keeps_the_window_on_the_screen) {
  const FitCase cases[] = {
      {"2", 2400, 1700, 2, "fits at twice the size"},
      {"2", 2238, 1564, 2, "fits exactly"},
      {"2", 2237, 1564, 1, "one pixel too narrow"},
      {"2", 2238, 1563, 1, "one pixel too low"},
      {"3", 3840, 2160, 2, "3 would be 2346 high on a 2160 screen"},
      {"4", 0, 0, 4, "screen size unknown: no limit"},
      {"1", 800, 600, 1, "never below 1, even on a small screen"},
  };
  for (const auto& c : cases) {
    TScaleInputs in;
    in.gdkScale = c.gdk;
    // At scale 2 this client area needs 2238 x 1564, the edge the table probes one pixel at a
    // time. At scale 3 it needs 3357 x 2346, so on a 3840 x 2160 screen the width fits but the
    // height does not.
    in.clientWidth = 1119;
    in.clientHeight = 782;
    in.usableWidth = c.usableWidth;
    in.usableHeight = c.usableHeight;
    EXPECT_EQ(ChooseDisplayScale(in), c.expected) << c.why;
  }
}

// The whole text must be one plain number with a point as its decimal mark. Blanks and a newline
// around it are allowed; a sign, an exponent, a comma or trailing letters give no value at all,
// not the part read so far. The expected values are exact in binary, so they can be compared for
// equality.
TEST(DisplayScale, numbers_are_read_without_the_locale) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"2", 2.0},   {"1.5", 1.5},        {" 192 ", 192.0},     {"192.0", 192.0},    {"192\n", 192.0},
      {".5", 0.5},  {"", std::nullopt},  {".", std::nullopt},  {"1,5", std::nullopt}, {"-2", std::nullopt},
      {"2x", std::nullopt}, {"1.2.3", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseScaleNumber(text), expected) << '"' << text << '"';
}

struct PointCase {
  int scale;
  int window;
  int client;
};

// Mapping back divides and rounds down, also below zero, where a drag can leave the window on the
// left or top. At scale 2, window -1 is client -1 and -3 is -2; C++ integer division would cut
// these to 0 and -1, so a pointer just outside would seem to be on the first client pixel.
TEST(ScaleMapping, window_pixels_map_back_to_the_client_pixel_they_show) {
  const PointCase cases[] = {
      {1, 0, 0},    {1, 1118, 1118}, {1, -1, -1},   {1, -7, -7},
      {2, 0, 0},    {2, 1, 0},       {2, 2, 1},     {2, 3, 1},     {2, 2237, 1118}, {2, 2238, 1119},
      {2, -1, -1},  {2, -2, -1},     {2, -3, -2},   {3, 5, 1},     {3, 6, 2},       {3, -1, -1},
      {3, -3, -1},  {3, -4, -2},
  };
  for (const auto& c : cases) {
    TScaleMapping m{c.scale};
    EXPECT_EQ(m.ToClient(c.window), c.client) << "scale " << c.scale << ", window " << c.window;
  }
  TScaleMapping two{2};
  // The last window pixel of a 1119 x 782 client at scale 2 must land on its last client pixel,
  // not one past it.
  TPoint p = two.ToClient(TPoint{2237, 1563});
  EXPECT_EQ(p.X, 1118);
  EXPECT_EQ(p.Y, 781);
}

TEST(ScaleMapping, every_pixel_of_a_block_maps_to_its_client_pixel) {
  for (int scale : {2, 3}) {
    TScaleMapping m{scale};
    // Starting below zero checks that ToWindow and ToClient agree left of the origin too: at scale
    // 3, client -2 covers window -6 to -4, and all three map back to -2.
    for (int c = -5; c < 40; ++c) {
      for (int k = 0; k < scale; ++k) ASSERT_EQ(m.ToClient(m.ToWindow(c) + k), c) << "scale " << scale;
    }
  }
}

// Each edge is multiplied on its own, so the exclusive right and bottom edges stay exclusive and
// rectangles that touch in client pixels still touch in the window.
TEST(ScaleMapping, rectangles_grow_by_the_scale) {
  TScaleMapping m{2};
  TRect r = m.ToWindow(Rect(10, 20, 30, 45));
  EXPECT_EQ(r.Left, 20);
  EXPECT_EQ(r.Top, 40);
  EXPECT_EQ(r.Right, 60);
  EXPECT_EQ(r.Bottom, 90);
}

// Its top byte is set, while the test sources have a zero top byte, so an untouched word cannot
// pass for a copied one.
constexpr uint32_t kSentinel = 0xDEADBEEF;

// A source of distinct words, so a pixel copied from the wrong place shows.
std::vector<uint32_t> Numbered(int w, int h) {
  std::vector<uint32_t> v(size_t(w) * size_t(h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0x00100000u + uint32_t(i);
  return v;
}

TEST(ScaledCopy, each_pixel_becomes_a_block_and_nothing_outside_changes) {
  // The destination is larger than the scaled source (12 x 10 against 10 x 8), and the rectangle
  // leaves out the source's border, so writes too far in any direction hit sentinels.
  const int sw = 5, sh = 4, scale = 2, dw = 12, dh = 10;
  auto src = Numbered(sw, sh);
  std::vector<uint32_t> dst(size_t(dw) * dh, kSentinel);
  const TRect r = Rect(1, 1, 4, 3);
  // Both pitches count 32-bit words, not bytes. The rectangle is in source pixels, and the
  // destination pointer is the origin of the whole picture: source 1..3 by 1..2 lands at columns
  // 2..7, rows 2..5.
  ScaledCopy(src.data(), sw, dst.data(), dw, r, scale);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      uint32_t got = dst[size_t(y) * dw + x];
      bool inside = x >= r.Left * scale && x < r.Right * scale && y >= r.Top * scale && y < r.Bottom * scale;
      // Destination (7, 5) shows source (3, 2), which is word 2 * 5 + 3 = 13 of the numbered
      // source.
      uint32_t want = inside ? src[size_t(y / scale) * sw + size_t(x / scale)] : kSentinel;
      ASSERT_EQ(got, want) << "at " << x << "," << y;
    }
  }
}

TEST(ScaledCopy, scale_three_into_a_wider_row_pitch) {
  // The row pitch is 13 words but only 9 are picture. A copy that stepped by the picture's width
  // would slant the rows, and one that filled the whole pitch would overwrite the padding.
  const int sw = 3, sh = 2, scale = 3, dw = 9 + 4, dh = 6;  // 4 words of padding per row
  auto src = Numbered(sw, sh);
  std::vector<uint32_t> dst(size_t(dw) * dh, kSentinel);
  ScaledCopy(src.data(), sw, dst.data(), dw, Rect(0, 0, sw, sh), scale);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      uint32_t want = x < sw * scale ? src[size_t(y / scale) * sw + size_t(x / scale)] : kSentinel;
      ASSERT_EQ(dst[size_t(y) * dw + x], want) << "at " << x << "," << y;
    }
  }
}

TEST(ScaledCopy, empty_rectangles_copy_nothing) {
  auto src = Numbered(4, 4);
  std::vector<uint32_t> dst(64, kSentinel);
  // No width, no height, and a right edge left of the left one, whose negative width must not turn
  // into a huge count.
  for (TRect r : {Rect(2, 2, 2, 4), Rect(1, 3, 3, 3), Rect(3, 1, 1, 3)}) ScaledCopy(src.data(), 4, dst.data(), 8, r, 2);
  for (uint32_t w : dst) ASSERT_EQ(w, kSentinel);
}

// A painted form, as the program presents it.
class ScaledForm : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // The raw pointer is taken before the move hands the backend to the application; the tests
    // read the surface through it while app lives.
    be = b.get();
    app.Initialize(std::move(b));
    form = new TForm(nullptr);
    form->SetClientSize(40, 30);
    // The handler is set before the window is shown, so that the ProcessMessages call at the end
    // of SetUp paints this picture into the surface.
    form->OnPaint = [this](TObject*) {
      TCanvas& c = form->Canvas();
      c.Brush.Color = clRed;
      c.FillRect(Rect(3, 4, 17, 9));
      c.Pen.Color = clBlue;
      c.MoveTo(0, 29);
      c.LineTo(39, 0);
    };
    app.AdoptForm(form);
    be->ShowWindow();
    app.ProcessMessages();
  }

  TApplication app;
  THeadlessBackend* be = nullptr;
  TForm* form = nullptr;
};

TEST_F(ScaledForm, scale_one_presents_the_surface_word_for_word) {
  const TBitmap& s = be->surface;
  ASSERT_EQ(s.Width(), 40);
  std::vector<uint32_t> out(size_t(s.Width()) * s.Height(), kSentinel);
  // The source steps by RowPitch, which need not equal the width, while the output is packed to
  // the width.
  ScaledCopy(s.ScanLine(0), s.RowPitch(), out.data(), s.Width(), Rect(0, 0, s.Width(), s.Height()), 1);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) ASSERT_EQ(out[size_t(y) * s.Width() + x], s.ScanLine(y)[x]) << x << "," << y;
  }
}

TEST_F(ScaledForm, scale_two_shows_the_surface_in_sharp_blocks) {
  const TBitmap& s = be->surface;
  const int w = s.Width() * 2, h = s.Height() * 2;
  std::vector<uint32_t> out(size_t(w) * h, kSentinel);
  ScaledCopy(s.ScanLine(0), s.RowPitch(), out.data(), w, Rect(0, 0, s.Width(), s.Height()), 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(out[size_t(y) * w + x], s.ScanLine(y / 2)[x / 2]) << x << "," << y;
  }
  // The red block and the line are really in the picture, so the comparison saw content.
  EXPECT_EQ(out[size_t(4 * 2) * w + 3 * 2], 0x00FF0000u);
  // The line starts at client (0, 29). This reads the lower right pixel of its 2 x 2 block, so the
  // block must be filled, not just its first pixel.
  EXPECT_EQ(out[size_t(29 * 2 + 1) * w + 1], 0x000000FFu);
}

// The desktop's scale belongs to the SDL backend alone: with GDK_SCALE=2 the form, its
// surface and its pointer positions stay in 96-dpi pixels.
TEST(HeadlessScale, desktop_scale_leaves_the_headless_window_at_its_client_size) {
  const char* old = std::getenv("GDK_SCALE");
  // Copied at once, because setenv may invalidate the text that getenv returned.
  std::string saved = old ? old : "";
  // Set before the application and its backend exist, so a scale read at any point of their
  // start-up would show.
  setenv("GDK_SCALE", "2", 1);
  {
    TApplication app;
    auto b = std::make_unique<THeadlessBackend>();
    THeadlessBackend* be = b.get();
    app.Initialize(std::move(b));
    auto* form = new TForm(nullptr);
    form->SetClientSize(1119, 782);
    std::vector<TPoint> downs;
    auto* box = new TPaintBox(form);
    // The box fills the bottom right corner, ending exactly at 1119 x 782.
    box->SetBounds(1100, 770, 19, 12);
    box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { downs.push_back(TPoint{x, y}); };
    app.AdoptForm(form);
    be->ShowWindow();
    app.ProcessMessages();
    EXPECT_EQ(be->options.clientWidth, 1119);
    EXPECT_EQ(be->options.clientHeight, 782);
    EXPECT_EQ(be->surface.Width(), 1119);
    EXPECT_EQ(be->surface.Height(), 782);
    // The last client pixel. Halved by a scale of 2 it would be (559, 390), outside the box, and
    // no press would arrive. Unscaled, the box gets it relative to its own corner: 1118 - 1100 =
    // 18 and 781 - 770 = 11.
    be->PushMouseDown(1118, 781);
    be->PushMouseUp(1118, 781);
    app.ProcessMessages();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].X, 18);
    EXPECT_EQ(downs[0].Y, 11);
  }
  // Here old only tells whether the variable was set, so one that was unset is removed again, not
  // left behind as an empty string.
  if (old) setenv("GDK_SCALE", saved.c_str(), 1); else unsetenv("GDK_SCALE");
}

}  // namespace
