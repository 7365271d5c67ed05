// The rotary knob: defaults, setters and their repaint, the rib rows of both
// orientations read as exact pixel words, dragging with its clamp, enter and leave.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "ui/RotaryKnob.h"

namespace {

// Checks the rotary knob through two pixel sources: the bitmap it composes and the form surface
// that bitmap is copied to. KnobTest puts a 38 x 97 knob on a sentinel-filled form; KnobDrag
// builds on it with a larger maximum and a list of reported steps. The tests call setters or mouse
// methods, or send events through the form, then compare position, pixelPosition and exact pixels.
// In a drag the pixel value moves and position follows as pixelPosition / pixelratio in whole
// numbers. SetPosition works the other way, from the step to the pixels, and does not report
// through onChange.
constexpr TColor kBlue = RGBColor(0x00, 0x00, 0xFF);
constexpr TColor kSentinel = RGBColor(0x12, 0x34, 0x56);
constexpr TColor kBevel1 = RGBColor(0x40, 0x40, 0x40);
constexpr TColor kBevel2 = RGBColor(0x80, 0x80, 0x80);
constexpr TColor kCylinder = RGBColor(0xC0, 0xC0, 0xC0);

// Ranges [from, to] of rows, expanded to a set of rows.
std::set<int> Rows(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> s;
  // Both ends belong to a range, so {2, 2} is the single row 2 and {4, 6} is three rows.
  for (auto [a, b] : ranges)
    for (int r = a; r <= b; ++r) s.insert(r);
  return s;
}

// Rows 2..94 of the 38 x 97 knob with a 2-pixel bevel and ribs 5 on, 5 off.
const std::set<int> kRibsAt0 = Rows({{2, 2}, {4, 6}, {9, 11}, {16, 19}, {24, 27}, {33, 37}, {43, 47}, {53, 57},
                                     {62, 66}, {72, 75}, {80, 82}, {87, 88}, {92, 93}});
// The exact complement of kRibsAt0 within rows 2..94: half a period of 5 + 5 pixels turns every
// rib into a gap. Bands are up to 5 rows high near the middle and shrink to 1 to 3 rows at the
// ends, as on a cylinder seen from the side. An edit to one set has to be mirrored in the other.
const std::set<int> kRibsAt5 = Rows({{3, 3}, {7, 8}, {12, 15}, {20, 23}, {28, 32}, {38, 42}, {48, 52}, {58, 61},
                                     {67, 71}, {76, 79}, {83, 86}, {89, 91}, {94, 94}});

// A form with one knob on it, the surface filled with a sentinel so copies show.
class KnobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetClientSize(200, 200);
    FillSurface();
    knob = new TRotaryKnob(&form);
    knob->Name = "knob";
    knob->SetBounds(kLeft, kTop, 38, 97);
    // The setters draw at once, so the picture already exists when a test body starts, and no test
    // has to paint first to read ButtonBitmap().
    knob->SetNotchColor(kBlue);
  }
  void FillSurface() {
    form.Canvas().Brush.Style = bsSolid;
    form.Canvas().Brush.Color = kSentinel;
    form.Canvas().FillRect(Rect(0, 0, 200, 200));
  }
  // Pixel of the composed picture, as a toolkit colour.
  TColor Picture(int x, int y) const { return SwapRedBlue(knob->ButtonBitmap()->ScanLine(y)[x]); }
  // Shifts knob coordinates to form coordinates: Screen(0, 0) reads surface pixel (20, 30). It
  // shows what was really copied out, where Picture shows only what was composed.
  TColor Screen(int x, int y) { return SwapRedBlue(form.Surface().ScanLine(kTop + y)[kLeft + x]); }

  // Every inner row (vertical knob) is all rib or all cylinder, as the set says.
  void ExpectRibRows(const std::set<int>& ribs) {
    const int W = knob->Width(), H = knob->Height(), b = knob->borderwidth();
    for (int j = b; j < H - b; ++j) {
      const TColor want = ribs.count(j) ? knob->notchColor() : knob->cylinderColor();
      for (int i = b; i < W - b; ++i) {
        // ASSERT leaves the helper at the first wrong pixel, so a shifted rib gives one message
        // instead of thousands. It ends only this helper; the calling test goes on.
        ASSERT_EQ(Picture(i, j), want) << "row " << j << " column " << i;
        ASSERT_EQ(Screen(i, j), want) << "screen row " << j << " column " << i;
      }
    }
  }
  // The same check turned by 90 degrees. The row sets serve as column sets because the turned knob
  // is 97 wide with the same 2-pixel bevel, so its inner columns are again 2..94.
  void ExpectRibColumns(const std::set<int>& ribs) {
    const int W = knob->Width(), H = knob->Height(), b = knob->borderwidth();
    for (int i = b; i < W - b; ++i) {
      const TColor want = ribs.count(i) ? knob->notchColor() : knob->cylinderColor();
      for (int j = b; j < H - b; ++j) ASSERT_EQ(Picture(i, j), want) << "column " << i << " row " << j;
    }
  }

  static constexpr int kLeft = 20, kTop = 30;
  TForm form;
  TRotaryKnob* knob = nullptr;
};

TEST(Knob, construction_defaults) {
  TRotaryKnob k(nullptr);
  EXPECT_EQ(k.Width(), 30);
  EXPECT_EQ(k.Height(), 120);
  EXPECT_EQ(k.orientation(), koVertical);
  EXPECT_EQ(k.bordercolor1(), kBevel1);
  EXPECT_EQ(k.bordercolor2(), kBevel2);
  EXPECT_EQ(k.cylinderColor(), kCylinder);
  EXPECT_EQ(k.borderwidth(), 2);
  EXPECT_EQ(k.notchwidth(), 5);
  EXPECT_EQ(k.notchSpacing(), 5);
  EXPECT_EQ(k.notchColor(), clBlack);
  EXPECT_EQ(k.position(), 0);
  EXPECT_EQ(k.maximum(), 10);
  EXPECT_EQ(k.pixelratio(), 10);
  EXPECT_EQ(k.pixelPosition(), 0);
  // A number of its own: the tests of SetMaximum and SetPixelratio expect pixelratio * (maximum +
  // 1) - 1, which would be 109 here. The horizontal rib test depends on this 105 for its first
  // phase.
  EXPECT_EQ(k.pixelMaximum(), 105);
  EXPECT_FALSE(k.isDragging());
  EXPECT_EQ(k.ButtonBitmap(), nullptr) << "nothing is drawn before the first paint";
  EXPECT_FALSE(k.onChange || k.OnEnter || k.OnLeave || k.onButtonPaint);
}

TEST_F(KnobTest, rib_rows_of_the_38_by_97_example) {
  // pixelratio 1 lets position carry the pixel position directly.
  knob->SetPixelratio(1);
  knob->SetMaximum(20);
  // The pattern repeats every 5 + 5 = 10 pixels, so 10 must look like 0 and 15 like 5. Both values
  // of a pair are needed to catch a phase that is not wrapped.
  const std::vector<std::pair<int, const std::set<int>*>> cases = {
      {0, &kRibsAt0}, {5, &kRibsAt5}, {10, &kRibsAt0}, {15, &kRibsAt5}};
  for (auto [pp, ribs] : cases) {
    SCOPED_TRACE("pixelPosition " + std::to_string(pp));
    // Wipes the ribs of the previous case, so the screen half of the check cannot pass on old
    // pixels.
    FillSurface();
    knob->SetPosition(uint8_t(pp));
    ASSERT_EQ(knob->pixelPosition(), pp);
    ExpectRibRows(*ribs);
  }
}

TEST_F(KnobTest, bevel_rings_and_the_ribs_stay_inside_them) {
  knob->SetBordercolor1(RGBColor(0x11, 0, 0));
  knob->SetBordercolor2(RGBColor(0, 0x22, 0));
  const TColor c1 = knob->bordercolor1(), c2 = knob->bordercolor2();
  const int W = 38, H = 97;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("ring " + std::to_string(i));
    // For ring 0 this is l = 0, t = 0, r = 37, b = 96; ring 1 lies one pixel further in on each
    // side. The loop bounds below decide who owns the shared corners: the first colour has the
    // top-right one, the second colour the bottom-left one.
    const int l = i, t = i, r = W - 1 - i, b = H - 1 - i;
    for (int x = l; x <= r; ++x) EXPECT_EQ(Picture(x, t), c1) << "top x " << x;  // top-right included
    for (int y = t; y < b; ++y) EXPECT_EQ(Picture(l, y), c1) << "left y " << y;
    for (int x = l; x < r; ++x) EXPECT_EQ(Picture(x, b), c2) << "bottom x " << x;  // bottom-left included
    for (int y = t + 1; y <= b; ++y) EXPECT_EQ(Picture(r, y), c2) << "right y " << y;
  }
  // Row 4 is a rib: it spans columns 2..35 and stops at the inner ring.
  EXPECT_EQ(Picture(2, 4), kBlue);
  EXPECT_EQ(Picture(35, 4), kBlue);
  EXPECT_EQ(Picture(36, 4), c2);
  EXPECT_EQ(Picture(1, 4), c1);
}

// A horizontal knob takes its phase from pixelMaximum - pixelPosition, where the vertical one uses
// pixelPosition itself. Raising the position therefore lowers the phase.
TEST_F(KnobTest, horizontal_ribs_run_from_the_top_step_down) {
  knob->SetOrientation(koHorizontal);
  ASSERT_EQ(knob->Width(), 97);
  ASSERT_EQ(knob->Height(), 38);
  // Defaults: pixelMaximum 105, so at pixel position 0 the phase is 105, that is 5.
  ExpectRibColumns(kRibsAt5);
  knob->SetPixelratio(1);
  // With ratio 1 pixelMaximum becomes 1 * (9 + 1) - 1 = 9, so the phase is simply 9 minus the
  // position.
  knob->SetMaximum(9);
  knob->SetPosition(9);  // phase 9 - 9 = 0
  ExpectRibColumns(kRibsAt0);
  knob->SetPosition(4);  // phase 5
  ExpectRibColumns(kRibsAt5);
}

TEST_F(KnobTest, every_setter_repaints_the_control_at_once) {
  // Each setter gets the value the knob already has, so the same four pixels hold for all of them.
  // It also pins that an unchanged value still repaints: a setter that returned early would leave
  // the sentinel on the surface.
  const std::vector<std::pair<std::string, std::function<void()>>> setters = {
      {"orientation", [&] { knob->SetOrientation(koVertical); }},
      {"bordercolor1", [&] { knob->SetBordercolor1(kBevel1); }},
      {"bordercolor2", [&] { knob->SetBordercolor2(kBevel2); }},
      {"cylinderColor", [&] { knob->SetCylinderColor(kCylinder); }},
      {"borderwidth", [&] { knob->SetBorderwidth(2); }},
      {"notchwidth", [&] { knob->SetNotchwidth(5); }},
      {"notchSpacing", [&] { knob->SetNotchSpacing(5); }},
      {"notchColor", [&] { knob->SetNotchColor(kBlue); }},
      {"position", [&] { knob->SetPosition(0); }},
      {"maximum", [&] { knob->SetMaximum(10); }},
      {"pixelratio", [&] { knob->SetPixelratio(10); }},
  };
  for (auto& [name, set] : setters) {
    SCOPED_TRACE(name);
    FillSurface();
    set();
    // No paint request was processed: the setter drew on the surface itself.
    EXPECT_EQ(Screen(0, 0), kBevel1);
    EXPECT_EQ(Screen(37, 96), kBevel2);
    EXPECT_EQ(Screen(10, 2), kBlue);      // rib row 2
    EXPECT_EQ(Screen(10, 3), kCylinder);  // gap row 3
  }
}

TEST_F(KnobTest, a_changed_colour_shows_in_the_new_picture) {
  knob->SetNotchColor(RGBColor(0xFF, 0, 0));
  EXPECT_EQ(Screen(10, 2), RGBColor(0xFF, 0, 0));
  knob->SetCylinderColor(RGBColor(0xFF, 0xFF, 0xF0));
  EXPECT_EQ(Screen(10, 3), RGBColor(0xFF, 0xFF, 0xF0));
}

TEST_F(KnobTest, setting_position_in_code_redraws_without_onChange_and_does_not_clamp) {
  int calls = 0;
  knob->onChange = [&](TObject*, uint8_t) { ++calls; };
  knob->SetPosition(3);
  EXPECT_EQ(knob->pixelPosition(), 30);
  knob->SetPosition(15);  // above maximum 10: kept
  EXPECT_EQ(knob->position(), 15);
  EXPECT_EQ(knob->pixelPosition(), 150);
  EXPECT_EQ(calls, 0);
}

TEST_F(KnobTest, maximum_below_position_pulls_position_down_without_onChange) {
  int calls = 0;
  knob->onChange = [&](TObject*, uint8_t) { ++calls; };
  knob->SetPosition(5);
  knob->SetMaximum(8);  // not below: untouched
  EXPECT_EQ(knob->position(), 5);
  EXPECT_EQ(knob->pixelPosition(), 50);
  // 10 * (8 + 1) - 1 = 89. The last pixel of the top step belongs to the range, so step 8 covers
  // pixel positions 80..89.
  EXPECT_EQ(knob->pixelMaximum(), 89);
  // Now position 5 lies above the maximum, so it drops to 2 and its pixel value is rebuilt as 2 *
  // 10 = 20.
  knob->SetMaximum(2);
  EXPECT_EQ(knob->position(), 2);
  EXPECT_EQ(knob->pixelPosition(), 20);
  EXPECT_EQ(knob->pixelMaximum(), 29);
  EXPECT_EQ(calls, 0);
}

TEST_F(KnobTest, pixelratio_rescales_both_pixel_values) {
  knob->SetMaximum(20);
  knob->SetPosition(3);
  // position is the value that survives a new ratio. The pixel position goes from 30 to 3 * 4 = 12
  // and is not carried over.
  knob->SetPixelratio(4);
  EXPECT_EQ(knob->pixelPosition(), 12);
  EXPECT_EQ(knob->pixelMaximum(), 83);  // 4 * 21 - 1
  EXPECT_EQ(knob->position(), 3);
}

TEST_F(KnobTest, borderwidth_must_be_below_half_the_width) {
  struct Case {
    int width;
    uint8_t value;
    uint8_t stored;
  };
  // Half the width is taken in whole numbers: 38 / 2 = 19 refuses 19 and keeps 18, and 25 / 2 = 12
  // refuses 12 and keeps 11. A refused value is stored as 0, not cut down to the largest one that
  // fits.
  const Case cases[] = {{38, 18, 18}, {38, 19, 0}, {38, 200, 0}, {25, 11, 11}, {25, 12, 0}, {38, 0, 0}};
  for (const Case& c : cases) {
    knob->SetWidth(c.width);
    knob->SetBorderwidth(c.value);
    EXPECT_EQ(knob->borderwidth(), c.stored) << "width " << c.width << " value " << int(c.value);
  }
}

TEST_F(KnobTest, a_knob_without_bevel_is_ribs_up_to_its_edges) {
  // 19 is half of 38 and so is refused, which leaves the knob with no bevel at all.
  knob->SetBorderwidth(19);
  ASSERT_EQ(knob->borderwidth(), 0);
  // Row 0 is the top of the cylinder (arc 0): a rib from column 0 to the last one.
  EXPECT_EQ(Picture(0, 0), kBlue);
  EXPECT_EQ(Picture(37, 0), kBlue);
}

// Width and height are exchanged only when the longer side does not match the orientation. Asking
// twice for the same orientation must not turn the knob back, and the bitmap has to take the new
// size too.
TEST_F(KnobTest, orientation_swaps_the_size_only_when_it_does_not_fit) {
  knob->SetOrientation(koHorizontal);
  EXPECT_EQ(knob->Width(), 97);
  EXPECT_EQ(knob->Height(), 38);
  knob->SetOrientation(koHorizontal);  // already wide
  EXPECT_EQ(knob->Width(), 97);
  knob->SetOrientation(koVertical);
  EXPECT_EQ(knob->Width(), 38);
  EXPECT_EQ(knob->Height(), 97);
  EXPECT_EQ(knob->ButtonBitmap()->Width(), 38);
  EXPECT_EQ(knob->ButtonBitmap()->Height(), 97);
}

TEST_F(KnobTest, picture_follows_a_change_of_size) {
  TBitmap* first = knob->ButtonBitmap();
  ASSERT_NE(first, nullptr);
  knob->SetBounds(kLeft, kTop, 25, 89);
  knob->PaintButton();
  // The bitmap object is kept and resized, so a pointer taken before the change still refers to
  // the current picture.
  EXPECT_EQ(knob->ButtonBitmap(), first);
  EXPECT_EQ(first->Width(), 25);
  EXPECT_EQ(first->Height(), 89);
  EXPECT_EQ(Picture(24, 88), kBevel2);
}

// --- dragging --------------------------------------------------------------------

class KnobDrag : public KnobTest {
 protected:
  // Maximum 20 at the default ratio 10 gives pixel positions 0..209. The handler checks on every
  // report that position() already holds the new step, so code called from onChange may read it
  // from the knob.
  void SetUp() override {
    KnobTest::SetUp();
    knob->SetMaximum(20);
    knob->onChange = [this](TObject* s, uint8_t p) {
      EXPECT_EQ(s, knob);
      EXPECT_EQ(knob->position(), p) << "position is updated before onChange";
      reported.push_back(p);
    };
  }
  std::vector<int> reported;
};

TEST_F(KnobDrag, ten_pixels_up_make_one_step) {
  knob->MouseDown(mbLeft, 0, 10, 50);
  EXPECT_TRUE(knob->isDragging());
  for (int k = 1; k <= 9; ++k) {
    // Moving up lowers y, so y = 50 - k puts the pointer k pixels above the press. Through k = 9
    // the step stays 9 / 10 = 0 and nothing is reported.
    knob->MouseMove(ssLeft, 10, 50 - k);
    EXPECT_EQ(knob->pixelPosition(), k);
    // The ribs follow every pixel, also without a new step.
    if (k == 5) ExpectRibRows(kRibsAt5);
  }
  EXPECT_EQ(knob->position(), 0);
  EXPECT_TRUE(reported.empty());
  knob->MouseMove(ssLeft, 10, 40);
  EXPECT_EQ(knob->position(), 1);
  EXPECT_EQ(reported, std::vector<int>{1});
  ExpectRibRows(kRibsAt0);
}

TEST_F(KnobDrag, a_long_drag_stops_at_the_top_step_and_the_first_move_back_counts) {
  knob->MouseDown(mbLeft, 0, 10, 50);
  // 1050 pixels up is cut to the last pixel, 10 * 21 - 1 = 209, which is step 20.
  knob->MouseMove(ssLeft, 10, -1000);
  EXPECT_EQ(knob->pixelPosition(), 209);
  EXPECT_EQ(knob->position(), 20);
  knob->MouseMove(ssLeft, 10, -3000);  // further beyond the end is not stored up
  EXPECT_EQ(knob->pixelPosition(), 209);
  // Motion is measured from the previous move, not from the press: 10 pixels down from -3000 gives
  // 209 - 10 = 199 and step 19. The move to -3000 left the step at 20, so it adds no report.
  knob->MouseMove(ssLeft, 10, -2990);
  EXPECT_EQ(knob->pixelPosition(), 199);
  EXPECT_EQ(knob->position(), 19);
  EXPECT_EQ(reported, (std::vector<int>{20, 19}));
}

TEST_F(KnobDrag, dragging_down_at_zero_stays_at_zero_silently) {
  knob->MouseDown(mbLeft, 0, 10, 50);
  knob->MouseMove(ssLeft, 10, 60);
  knob->MouseMove(ssLeft, 10, 500);
  EXPECT_EQ(knob->pixelPosition(), 0);
  EXPECT_EQ(knob->position(), 0);
  EXPECT_TRUE(reported.empty());
  // The reference point follows the pointer even while the value is held at 0, so a single pixel
  // back up counts immediately.
  knob->MouseMove(ssLeft, 10, 499);  // one up from the clamp
  EXPECT_EQ(knob->pixelPosition(), 1);
}

TEST_F(KnobDrag, moves_without_a_press_or_after_the_release_do_nothing) {
  knob->MouseMove(0, 10, 10);
  EXPECT_EQ(knob->pixelPosition(), 0);
  knob->MouseDown(mbRight, 0, 10, 50);  // any button starts a drag
  // The shift state is empty, yet the move counts: the knob goes by its own drag flag, set on
  // press and cleared on release. From y = 50 to 30 is 20 pixels, that is step 2.
  knob->MouseMove(0, 10, 30);
  EXPECT_EQ(knob->position(), 2);
  knob->MouseUp(mbRight, 0, 10, 30);
  EXPECT_FALSE(knob->isDragging());
  knob->MouseMove(0, 10, 0);
  EXPECT_EQ(knob->pixelPosition(), 20);
  EXPECT_EQ(reported, std::vector<int>{2});
}

TEST_F(KnobDrag, a_position_above_maximum_is_clamped_by_the_next_move) {
  // Setting in code does not clamp, so the pixel position is 300 here. The move adds 0 and clamps
  // to 209, and the step goes from 30 to 20, which is reported as a change.
  knob->SetPosition(30);  // maximum 20
  knob->MouseDown(mbLeft, 0, 10, 50);
  knob->MouseMove(ssLeft, 10, 50);  // no motion, still a move
  EXPECT_EQ(knob->pixelPosition(), 209);
  EXPECT_EQ(knob->position(), 20);
  EXPECT_EQ(reported, std::vector<int>{20});
}

TEST_F(KnobDrag, horizontal_knob_follows_the_pointer_to_the_right) {
  knob->SetOrientation(koHorizontal);
  knob->MouseDown(mbLeft, 0, 50, 10);
  knob->MouseMove(ssLeft, 60, 0);  // vertical motion is ignored
  EXPECT_EQ(knob->pixelPosition(), 10);
  EXPECT_EQ(knob->position(), 1);
  // 25 pixels to the left of 60 would give 10 - 25 = -15, held at 0. The step falls from 1 to 0
  // and is reported.
  knob->MouseMove(ssLeft, 35, 0);
  EXPECT_EQ(knob->pixelPosition(), 0);
  EXPECT_EQ(reported, (std::vector<int>{1, 0}));
}

TEST_F(KnobDrag, a_handler_that_sets_another_knob_fires_nothing_more) {
  auto* other = new TRotaryKnob(&form);
  other->SetBounds(100, 30, 25, 97);
  other->SetPosition(5);
  int otherCalls = 0;
  other->onChange = [&](TObject*, uint8_t) { ++otherCalls; };
  // Knobs can be linked through their handlers without a loop, because a position set in code
  // fires no onChange.
  knob->onChange = [&](TObject*, uint8_t) { other->SetPosition(0); };
  knob->MouseDown(mbLeft, 0, 10, 50);
  knob->MouseMove(ssLeft, 10, 40);
  EXPECT_EQ(other->position(), 0);
  EXPECT_EQ(otherCalls, 0);
}

TEST_F(KnobDrag, through_the_form_the_drag_goes_on_outside_the_control) {
  TBackendEvent e;
  e.kind = TBackendEvent::MouseDown;
  e.x = kLeft + 10;
  e.y = kTop + 50;
  form.DispatchEvent(e);
  e.kind = TBackendEvent::MouseMove;
  // The form keeps sending moves to the pressed knob, in the knob's own coordinates. There y is
  // -20, so the pointer has risen 50 + 20 = 70 pixels, which is step 7; x plays no part.
  e.x = kLeft + 150;  // beside the knob and above it
  e.y = kTop - 20;
  form.DispatchEvent(e);
  EXPECT_EQ(knob->pixelPosition(), 70);
  EXPECT_EQ(knob->position(), 7);
  e.kind = TBackendEvent::MouseUp;
  form.DispatchEvent(e);
  EXPECT_FALSE(knob->isDragging());
}

// --- notifications ----------------------------------------------------------------

TEST_F(KnobTest, enter_and_leave_are_reported_except_in_design_state) {
  for (bool designing : {false, true}) {
    std::vector<std::string> log;
    knob->ComponentStateDesigning = designing;
    // Both handlers are assigned anew in each pass because they capture that pass's log by
    // reference.
    knob->OnEnter = [&](TObject* s) { log.push_back(s == knob ? "enter" : "?"); };
    knob->OnLeave = [&](TObject* s) { log.push_back(s == knob ? "leave" : "?"); };
    knob->MouseEnter();
    knob->MouseLeave();
    const std::vector<std::string> want = designing ? std::vector<std::string>{} : std::vector<std::string>{"enter", "leave"};
    EXPECT_EQ(log, want);
  }
}

TEST_F(KnobTest, entering_or_leaving_does_not_end_a_drag) {
  knob->MouseDown(mbLeft, 0, 10, 50);
  knob->MouseLeave();
  knob->MouseEnter();
  EXPECT_TRUE(knob->isDragging());
}

TEST_F(KnobTest, onButtonPaint_draws_on_the_picture_before_it_is_shown) {
  bool sawRibs = false;
  // The order is compose, call the handler, copy to the form. The handler must find rib row 2
  // already drawn, and the pixel it sets must reach the surface.
  knob->onButtonPaint = [&](TObject* s) {
    EXPECT_EQ(s, knob);
    TBitmap* pic = knob->ButtonBitmap();
    sawRibs = SwapRedBlue(pic->ScanLine(2)[10]) == kBlue;
    pic->Canvas().SetPixel(19, 50, RGBColor(0xFF, 0, 0xFF));
  };
  FillSurface();
  knob->PaintButton();
  EXPECT_TRUE(sawRibs);
  EXPECT_EQ(Screen(19, 50), RGBColor(0xFF, 0, 0xFF));
}

TEST_F(KnobTest, paint_request_draws_through_the_form) {
  FillSurface();
  form.PaintAll();
  EXPECT_EQ(Screen(0, 0), kBevel1);
  EXPECT_EQ(Screen(10, 2), kBlue);
  // Nothing beyond the control's rectangle.
  EXPECT_EQ(SwapRedBlue(form.Surface().ScanLine(kTop - 1)[kLeft]), form.Color);
  // The knob covers columns 0..37, so 38 is the first one beside it. PaintAll has replaced the
  // sentinel with the form's own colour there, and a knob drawing too wide would show.
  EXPECT_EQ(SwapRedBlue(form.Surface().ScanLine(kTop)[kLeft + 38]), form.Color);
}

}  // namespace
