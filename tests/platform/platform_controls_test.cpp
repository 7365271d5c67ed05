// The control kinds: ownership, speed-button toggling, faces and borders read as exact
// pixel words, label sizing and alignment, pictures with a transparent colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

using Log = std::vector<std::string>;

// --- ownership ---------------------------------------------------------------------

class TTracked : public TComponent {
 public:
  // The name goes into the base's Name, the same field FindComponent searches by. The log is held
  // by reference, so it has to outlive the component.
  TTracked(TComponent* owner, const std::string& name, Log& log) : TComponent(owner), log_(log) { Name = name; }
  // Name is a member of the base class, so it is still intact while this destructor body runs.
  ~TTracked() override { log_.push_back(Name); }

 private:
  Log& log_;
};

// Only root and b are kept in variables, because deleting root takes the whole tree with it. b1 is
// owned by b rather than by root, so it goes right after b and before the older sibling a: the
// deletion finishes one branch before it starts the next.
TEST(Component, owner_deletes_its_components_newest_first) {
  Log log;
  auto* root = new TTracked(nullptr, "root", log);
  new TTracked(root, "a", log);
  auto* b = new TTracked(root, "b", log);
  new TTracked(b, "b1", log);
  new TTracked(root, "c", log);
  delete root;
  // The owner's own destructor body runs first; the base then deletes what it owns.
  EXPECT_EQ(log, (Log{"root", "c", "b", "b1", "a"}));
}

// Deletes the middle one of three, so the list has to close the gap and keep the creation order of
// the others.
TEST(Component, a_component_deleted_early_leaves_its_owner) {
  // Declared before root on purpose. Locals die in reverse order, so when root deletes a and c at
  // the end of the test they can still write to the log.
  Log log;
  TComponent root(nullptr);
  new TTracked(&root, "a", log);
  auto* b = new TTracked(&root, "b", log);
  new TTracked(&root, "c", log);
  delete b;
  ASSERT_EQ(root.Components().size(), 2u);
  EXPECT_EQ(root.Components()[0]->Name, "a");
  EXPECT_EQ(root.Components()[1]->Name, "c");
  EXPECT_EQ(root.FindComponent("b"), nullptr);
  // Checked while root is still alive, so a and c have not been logged yet.
  EXPECT_EQ(log, (Log{"b"}));
}

// The label "deep" is owned by inner, which is no visual control at all. Finding it from root
// shows that the search follows ownership, not the nesting of controls on a form.
TEST(Component, find_searches_owned_components_recursively_by_name_and_type) {
  Log log;
  TComponent root(nullptr);
  auto* box = new TPaintBox(&root);
  box->Name = "machineView";
  auto* inner = new TTracked(&root, "inner", log);
  auto* deep = new TLabel(inner);
  deep->Name = "deep";
  EXPECT_EQ(root.Find<TPaintBox>("machineView"), box);
  // The name matches a component here, but it is a TPaintBox. A typed search gives null for that
  // instead of a badly cast pointer.
  EXPECT_EQ(root.Find<TLabel>("machineView"), nullptr) << "wrong type";
  EXPECT_EQ(root.Find<TLabel>("deep"), deep);
  EXPECT_EQ(root.FindComponent("missing"), nullptr);
  EXPECT_EQ(root.FindComponent(""), nullptr);
}

// --- a form to put controls on ----------------------------------------------------

constexpr TColor kSentinel = 0x00FF00;  // form background: shows where nothing drew

// Shows one form of 160 x 100 on the headless backend, already painted once when a test begins. A
// test adds controls to it, pushes input into the backend, lets ProcessMessages dispatch and
// paint, and then reads pixels back from the form's surface.
class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // The plain pointer has to be taken before the move, which leaves b empty. The application
    // owns the backend from then on.
    be = b.get();
    app.Initialize(std::move(b));
    form = new TForm(nullptr);
    form->SetClientSize(160, 100);
    // Set before the form is adopted, so that the first paint already fills the surface with this
    // colour.
    form->Color = kSentinel;
    form->Font.Name = "Arial";
    form->Font.Height = 13;
    app.AdoptForm(form);
    app.ProcessMessages();
  }
  // Reads the form's own surface, so drawing shows up here without being presented. The words hold
  // red and blue the other way round from a TColor, which is why expected colours go through
  // SwapRedBlue. The coordinates are not checked and must lie inside the form.
  uint32_t Px(int x, int y) { return form->Surface().ScanLine(y)[x]; }
  // Pixel of the control's own coordinates.
  uint32_t Px(TControl* c, int x, int y) { return Px(c->Left() + x, c->Top() + y); }
  // Every pixel of the one-pixel ring just outside the control is still background.
  void ExpectRingUntouched(TControl* c) {
    // Runs from one column left of the control to one column right of it, corners included: for
    // Left 20 and Width 41 that is x = 19 to 61. The control must therefore stay at least one
    // pixel away from the form's edges, or Px would read outside the surface.
    for (int x = c->Left() - 1; x <= c->Left() + c->Width(); ++x) {
      EXPECT_EQ(Px(x, c->Top() - 1), SwapRedBlue(kSentinel)) << x;
      EXPECT_EQ(Px(x, c->Top() + c->Height()), SwapRedBlue(kSentinel)) << x;
    }
    // The corners were covered by the rows above and below, so only the control's own height is
    // left for the two sides.
    for (int y = c->Top(); y < c->Top() + c->Height(); ++y) {
      EXPECT_EQ(Px(c->Left() - 1, y), SwapRedBlue(kSentinel)) << y;
      EXPECT_EQ(Px(c->Left() + c->Width(), y), SwapRedBlue(kSentinel)) << y;
    }
  }
  // Presses and releases at the centre, then dispatches both events in one go. Bounds of 20, 20,
  // 41, 26 give the point (40, 33). Nothing that takes the mouse may lie over that point, or the
  // click goes there instead.
  void Click(TControl* c) {
    int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    be->PushMouseDown(x, y);
    be->PushMouseUp(x, y);
    app.ProcessMessages();
  }

  TApplication app;
  // Looks into the backend that app owns; used to push input and never deleted here.
  THeadlessBackend* be = nullptr;
  TForm* form = nullptr;
};

// --- speed buttons -----------------------------------------------------------------

struct ToggleCase {
  const char* why;
  int groupIndex;
  bool allowAllUp;
  // One entry for each click, so its length also decides how often the button is clicked.
  std::vector<bool> downAfterEachClick;
};

// The handler itself records Down(), so the test sees the state at the moment of the click and not
// just the final one.
TEST_F(ControlTest, speed_button_click_flips_down_before_on_click) {
  const ToggleCase cases[] = {
      {"no group: a plain push button", 0, false, {false, false, false}},
      {"group with AllowAllUp: each click flips", 1, true, {true, false, true, false}},
      {"group without AllowAllUp: stays down once down", 1, false, {true, true, true}},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto* b = new TSpeedButton(form);
    b->SetBounds(20, 20, 41, 26);
    b->GroupIndex = c.groupIndex;
    b->AllowAllUp = c.allowAllUp;
    std::vector<bool> seen;
    b->OnClick = [&](TObject* s) { seen.push_back(static_cast<TSpeedButton*>(s)->Down()); };
    for (size_t i = 0; i < c.downAfterEachClick.size(); ++i) Click(b);
    // Comparing whole vectors also checks that OnClick runs once per click even if the state stays
    // the same: the last case expects three entries, all true.
    EXPECT_EQ(seen, c.downAfterEachClick);
    EXPECT_EQ(b->Down(), c.downAfterEachClick.back());
    // Removed before the next case puts its own button at the same place.
    delete b;
  }
}

// The button is in a group with AllowAllUp, where a single completed click would leave it down.
// Staying up therefore means that no click took place, not that the group refused it.
TEST_F(ControlTest, speed_button_press_released_outside_does_not_toggle) {
  auto* b = new TSpeedButton(form);
  b->SetBounds(20, 20, 41, 26);
  b->GroupIndex = 1;
  b->AllowAllUp = true;
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  be->PushMouseDown(30, 30);
  be->PushMouseUp(100, 90);
  app.ProcessMessages();
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(clicks, 0);
}

// Two buttons share group 1 without AllowAllUp, and a third is alone in group 2. Setting the state
// from code has to obey the same group rules as clicking.
TEST_F(ControlTest, speed_buttons_of_one_group_take_turns) {
  auto* a = new TSpeedButton(form);
  a->SetBounds(10, 10, 20, 20);
  auto* b = new TSpeedButton(form);
  b->SetBounds(40, 10, 20, 20);
  auto* other = new TSpeedButton(form);
  other->SetBounds(70, 10, 20, 20);
  a->GroupIndex = b->GroupIndex = 1;
  other->GroupIndex = 2;
  other->AllowAllUp = true;
  // Clicked first, so that it is already down while the buttons of group 1 change places and a
  // wrong release would be noticed.
  Click(other);
  Click(a);
  EXPECT_TRUE(a->Down());
  Click(b);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  EXPECT_TRUE(other->Down()) << "another group is not touched";
  // b is the last button of its group that is down, so the request to raise it is refused.
  b->SetDown(false);
  EXPECT_TRUE(b->Down()) << "without AllowAllUp the group keeps one button down";
  // Pressing a by code raises b, just as a click on a would.
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(b->Down());
}

// Top-left and bottom-right corners of the face, and one pixel inside the bevel.
struct FaceCase {
  const char* why;
  bool pressed, down;
  // These are TColor values and are swapped before the comparison. The bare hex greys have equal
  // red and blue parts, so the swap leaves them as they are.
  TColor topLeft, bottomRight, inner;
};

TEST_F(ControlTest, speed_button_face_is_raised_and_sinks_while_pressed_or_down) {
  const FaceCase cases[] = {
      {"up: light top-left, dark bottom-right", false, false, clBtnHighlight, 0x696969, 0xE3E3E3},
      {"held", true, false, clBtnShadow, clBtnHighlight, 0x696969},
      {"down", false, true, clBtnShadow, clBtnHighlight, 0x696969},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto* b = new TSpeedButton(form);
    b->SetBounds(30, 30, 41, 26);
    b->GroupIndex = 1;
    b->AllowAllUp = true;
    b->SetDown(c.down);
    // Form coordinates: (50, 40) is (20, 10) inside the button. No release is queued, so the
    // button is still held when its pixels are read.
    if (c.pressed) be->PushMouseDown(50, 40);
    app.ProcessMessages();
    EXPECT_EQ(Px(b, 0, 0), SwapRedBlue(c.topLeft));
    EXPECT_EQ(Px(b, 40, 25), SwapRedBlue(c.bottomRight));
    EXPECT_EQ(Px(b, 1, 1), SwapRedBlue(c.inner));
    EXPECT_EQ(Px(b, 20, 2), SwapRedBlue(b->Color)) << "face colour between bevel and caption";
    ExpectRingUntouched(b);
    // The release lies outside the 160 x 100 form. It ends the capture without making a click, so
    // the button is no longer held when it is deleted.
    if (c.pressed) be->PushMouseUp(200, 200);
    app.ProcessMessages();
    delete b;
    // Deleting the button leaves its pixels on the surface. A full paint restores the background
    // that the next round's ring check relies on.
    form->PaintAll();
  }
}

// The held face differs from that of a speed button: both corners turn to the same dark grey,
// instead of shadow at the top left and highlight at the bottom right.
TEST_F(ControlTest, bit_button_clicks_and_sinks_while_held) {
  auto* b = new TBitBtn(form);
  b->SetBounds(20, 20, 57, 25);
  b->Caption = "help";
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  app.ProcessMessages();
  EXPECT_EQ(Px(b, 0, 0), SwapRedBlue(clBtnHighlight));
  be->PushMouseDown(40, 30);
  app.ProcessMessages();
  EXPECT_EQ(Px(b, 0, 0), SwapRedBlue(0x696969));
  EXPECT_EQ(Px(b, 56, 24), SwapRedBlue(0x696969));
  EXPECT_EQ(clicks, 0);
  // Released one pixel away from the press but still inside the button, which counts as a click.
  be->PushMouseUp(41, 31);
  app.ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Px(b, 0, 0), SwapRedBlue(clBtnHighlight));
  ExpectRingUntouched(b);
}

// --- static texts ------------------------------------------------------------------

struct EdgeCase {
  const char* why;
  TBevelKind bevel;
  int x, y;  // control coordinates; negative counts from the right / bottom edge
  TColor want;
};

// With bkNone the border is one pixel wide and the inside starts at 1. With bkTile two etched
// rings lie around it, so the border moves to 2 and the inside starts at 3. The control's bounds
// do not grow, and the ring check confirms that.
TEST_F(ControlTest, static_text_has_sunken_border_and_optional_etched_edge_outside_it) {
  const TColor face = RGBColor(0xC0, 0xC0, 0xC0);
  const EdgeCase cases[] = {
      {"sunken: shadow top-left", bkNone, 0, 0, clBtnShadow},
      {"sunken: top-right corner belongs to the top", bkNone, -1, 0, clBtnShadow},
      {"sunken: highlight bottom-right", bkNone, -1, -1, clBtnHighlight},
      {"sunken: bottom-left corner belongs to the bottom", bkNone, 0, -1, clBtnHighlight},
      {"sunken: inside is the background", bkNone, 1, 1, face},
      {"tile: etched outer ring, shadow first", bkTile, 0, 0, clBtnShadow},
      {"tile: etched inner ring, highlight", bkTile, 1, 1, clBtnHighlight},
      {"tile: then the sunken border", bkTile, 2, 2, clBtnShadow},
      {"tile: inside", bkTile, 3, 3, face},
      {"tile: outer ring bottom-right", bkTile, -1, -1, clBtnHighlight},
      {"tile: inner ring bottom-right", bkTile, -2, -2, clBtnShadow},
      {"tile: sunken border bottom-right", bkTile, -3, -3, clBtnHighlight},
      {"tile: inside bottom-right", bkTile, -4, -4, face},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto* t = new TStaticText(form);
    t->SetBounds(20, 20, 121, 26);
    t->Color = face;
    t->BevelKind = c.bevel;
    app.ProcessMessages();
    // Turns offsets from the far edge into plain coordinates: with a width of 121, -1 becomes 120,
    // and with a height of 26, -4 becomes 22.
    int x = c.x < 0 ? t->Width() + c.x : c.x;
    int y = c.y < 0 ? t->Height() + c.y : c.y;
    EXPECT_EQ(Px(t, x, y), SwapRedBlue(c.want));
    ExpectRingUntouched(t);
    delete t;
    form->PaintAll();
  }
}

// The caption is far wider than the control and centred, so it would run over the left and the
// right border alike if it were not clipped.
TEST_F(ControlTest, static_text_clips_its_text_to_the_inside_of_its_border) {
  auto* t = new TStaticText(form);
  t->SetBounds(20, 20, 41, 25);
  t->Color = clWhite;
  t->Font.Height = 19;
  t->Font.Bold = true;
  t->Font.Color = clBlack;
  t->SetCaption("WWWWWWWWWWWWWWWWWWWW");
  t->Alignment = taCenter;
  app.ProcessMessages();
  // Counts pixels inside the border that differ from the background. Without this the border
  // checks would also pass if no text had been drawn at all.
  int ink = 0;
  for (int y = 1; y < 24; ++y)
    for (int x = 1; x < 40; ++x) ink += Px(t, x, y) != SwapRedBlue(clWhite);
  EXPECT_GT(ink, 0) << "the text was drawn";
  // The top and bottom rows are checked over the full width because they own the corners: (40, 0)
  // is shadow and (0, 24) is highlight. The columns below therefore leave out rows 0 and 24.
  for (int x = 0; x < 41; ++x) {
    EXPECT_EQ(Px(t, x, 0), SwapRedBlue(clBtnShadow)) << x;
    EXPECT_EQ(Px(t, x, 24), SwapRedBlue(clBtnHighlight)) << x;
  }
  for (int y = 1; y < 24; ++y) {
    EXPECT_EQ(Px(t, 0, y), SwapRedBlue(clBtnShadow)) << y;
    EXPECT_EQ(Px(t, 40, y), SwapRedBlue(clBtnHighlight)) << y;
  }
  ExpectRingUntouched(t);
}

TEST_F(ControlTest, static_text_repaints_after_a_new_caption_at_the_next_dispatch) {
  auto* t = new TStaticText(form);
  t->SetBounds(20, 20, 60, 25);
  t->Color = clWhite;
  app.ProcessMessages();
  // Reads the surface anew at each call and dispatches nothing itself, so it can tell the state
  // before a repaint from the state after it.
  auto inkCount = [&] {
    int n = 0;
    for (int y = 1; y < 24; ++y)
      for (int x = 1; x < 59; ++x) n += Px(t, x, y) != SwapRedBlue(clWhite);
    return n;
  };
  EXPECT_EQ(inkCount(), 0);
  t->SetCaption("12.5");
  EXPECT_EQ(inkCount(), 0) << "painted later, not at once";
  app.ProcessMessages();
  EXPECT_GT(inkCount(), 0);
  // An empty caption has to wipe out the old text, so the repaint must fill the background as well
  // as draw.
  t->SetCaption("");
  app.ProcessMessages();
  EXPECT_EQ(inkCount(), 0);
}

// --- labels ------------------------------------------------------------------------

TEST_F(ControlTest, auto_sized_label_takes_the_size_of_its_text) {
  auto* l = new TLabel(form);
  // Starts far too small, so a label that never resized itself would fail the checks below.
  l->SetBounds(10, 10, 3, 3);
  l->Font.Name = "Arial";
  l->Font.Height = 12;
  l->SetCaption("fillrate ");
  app.ProcessMessages();
  // Measures the same text with the same font on an unrelated bitmap, which gives the expected
  // size without asking the label. The trailing space of the caption is part of the measured
  // width.
  TBitmap probe;
  probe.SetSize(10, 10);
  probe.Canvas().Font = l->Font;
  EXPECT_EQ(l->Width(), probe.Canvas().TextWidth("fillrate "));
  EXPECT_EQ(l->Height(), probe.Canvas().TextHeight("fillrate "));
  EXPECT_GT(l->Width(), 3);
}

TEST_F(ControlTest, opaque_label_fills_its_bounds_and_transparent_one_does_not) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    auto* l = new TLabel(form);
    // Turned off before the bounds are set, so that the label keeps 65 x 25 and has free space
    // around its text to look at.
    l->AutoSize = false;
    l->SetBounds(10, 10, 65, 25);
    l->Color = RGBColor(0xC0, 0xDC, 0xC0);
    l->Transparent = transparent;
    l->SetCaption("start");
    app.ProcessMessages();
    // A transparent label must leave the form's background in that free space, while an opaque one
    // must have filled it with its own colour.
    TColor want = transparent ? kSentinel : l->Color;
    // The bottom row and the right column are below and beside a short caption.
    EXPECT_EQ(Px(l, 64, 24), SwapRedBlue(want));
    EXPECT_EQ(Px(l, 0, 24), SwapRedBlue(want));
    EXPECT_EQ(Px(l, 64, 0), SwapRedBlue(want));
    ExpectRingUntouched(l);
    delete l;
    form->PaintAll();
  }
}

// Rendering the same caption left-aligned and right- or centre-aligned must give the
// same pixels, shifted by the alignment's offset.
TEST_F(ControlTest, label_alignment_shifts_the_text_by_the_free_width) {
  const int W = 97, H = 20;
  // Draws the caption once with the given alignment and returns the label's pixels row by row
  // together with the text's width. The label is gone and the form repainted before the next call,
  // so the pictures do not mix.
  auto render = [&](TAlignment a) {
    auto* l = new TLabel(form);
    l->AutoSize = false;
    l->SetBounds(20, 20, W, H);
    l->Color = clWhite;
    l->Font.Color = clBlack;
    l->Font.Height = 16;
    l->Alignment = a;
    l->SetCaption("rotation");
    app.ProcessMessages();
    std::vector<uint32_t> img;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) img.push_back(Px(l, x, y));
    // Measured while the label still exists, with the canvas it was painted on.
    int tw = l->Canvas().TextWidth("rotation");
    delete l;
    form->PaintAll();
    return std::make_pair(img, tw);
  };
  auto [left, tw] = render(taLeftJustify);
  // The text has to fit, otherwise there is no free width to share out and the shifts below would
  // not be positive.
  ASSERT_LT(tw, W);
  // For a text 50 wide in the 97 available, right alignment shifts by 47 and centring by 47 / 2 =
  // 23, rounded down.
  struct {
    TAlignment a;
    int shift;
  } cases[] = {{taRightJustify, W - tw}, {taCenter, (W - tw) / 2}};
  for (auto& c : cases) {
    auto shifted = render(c.a).first;
    int ink = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x + c.shift < W; ++x) {
        // Two blank pictures would match at any shift, so the text's own pixels are counted too.
        ink += left[size_t(y * W + x)] != SwapRedBlue(clWhite);
        ASSERT_EQ(shifted[size_t(y * W + x + c.shift)], left[size_t(y * W + x)]) << x << "," << y;
      }
    EXPECT_GT(ink, 0);
  }
}

// Setting height and bold on a label gives it a font of its own as a whole. The parts left unset,
// such as the name, then come from a default TFont and are not taken from the form.
TEST_F(ControlTest, a_control_uses_the_form_font_until_it_has_its_own) {
  auto* plain = new TLabel(form);
  plain->SetBounds(10, 10, 40, 20);
  auto* own = new TLabel(form);
  own->SetBounds(10, 40, 40, 20);
  own->Font.Height = 16;
  own->Font.Bold = true;
  plain->SetCaption("a");
  own->SetCaption("b");
  app.ProcessMessages();
  EXPECT_EQ(plain->Canvas().Font.Height, form->Font.Height);
  EXPECT_EQ(plain->Canvas().Font.Name, form->Font.Name);
  EXPECT_EQ(own->Canvas().Font.Height, 16);
  EXPECT_TRUE(own->Canvas().Font.Bold);
  EXPECT_EQ(own->Canvas().Font.Name, TFont{}.Name);
}

// --- pictures ----------------------------------------------------------------------

TEST_F(ControlTest, image_draws_its_picture_at_the_origin_honouring_transparent) {
  const TColor key = RGBColor(255, 0, 255);
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "as it is");
    auto* img = new TImage(form);
    // One column and one row larger than the 3 x 2 picture, so that column 3 and row 2 show
    // whether the picture is stretched or repeated.
    img->SetBounds(30, 30, 4, 3);
    img->Picture.SetSize(3, 2);
    // Bottom-left pixel is the key colour; so is one more pixel.
    const TColor pic[2][3] = {{clRed, key, clBlue}, {key, clBlack, clWhite}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) img->Picture.ScanLine(y)[x] = SwapRedBlue(pic[y][x]);
    img->Transparent = transparent;
    app.ProcessMessages();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // No transparent colour is set anywhere: it is taken from the picture's bottom-left pixel.
        // Both pixels of that colour must then show the form.
        TColor want = transparent && pic[y][x] == key ? kSentinel : pic[y][x];
        EXPECT_EQ(Px(img, x, y), SwapRedBlue(want)) << x << "," << y;
      }
    EXPECT_EQ(Px(img, 3, 0), SwapRedBlue(kSentinel)) << "no picture there";
    EXPECT_EQ(Px(img, 0, 2), SwapRedBlue(kSentinel));
    EXPECT_FALSE(img->Picture.Transparent) << "the picture's own setting is left alone";
    delete img;
    form->PaintAll();
  }
}

// The holder is created after the paint box and covers it exactly, so if it were visible it would
// hide the box and take its presses.
TEST_F(ControlTest, invisible_sprite_holder_is_neither_drawn_nor_hit) {
  auto* under = new TPaintBox(form);
  under->SetBounds(0, 0, 50, 50);
  int presses = 0;
  under->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
  auto* holder = new TImage(form);
  holder->SetVisible(false);
  holder->Transparent = true;
  holder->SetBounds(0, 0, 50, 50);
  holder->Picture.SetSize(50, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) holder->Picture.ScanLine(y)[x] = SwapRedBlue(x == 0 && y == 49 ? clWhite : clRed);
  int holderPresses = 0;
  holder->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++holderPresses; };
  // Painted on purpose with the picture filled in. Nearly all of it is red and only the
  // bottom-left pixel is white, so a drawn holder would show red at (10, 10).
  form->PaintAll();
  app.ProcessMessages();
  EXPECT_EQ(Px(10, 10), SwapRedBlue(kSentinel));
  be->PushMouseDown(10, 10);
  be->PushMouseUp(10, 10);
  app.ProcessMessages();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(holderPresses, 0);
}

}  // namespace
