// The main window: its settings, what each control is and does, that the layout keeps them
// apart and readable, the sprite holders, and the decorations painted on its surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "instruments/PhasePlot.h"
#include "instruments/Speedometer.h"
#include "platform/HeadlessBackend.h"
#include "ui/MainWindow.h"
#include "view/SceneBuffer.h"
#include "../WindowWheel.h"

namespace {

// TColor keeps red in the low byte, the surface keeps 0xRRGGBB, so this value lands in the surface
// as 0x123456. Its red and blue differ, so a mixed-up byte order cannot go unseen. A pixel that
// still holds it after a drawing call was not touched by that call.
constexpr TColor kSentinel = SwapRedBlue(0x123456);

// A headless application with the window created as the program creates it.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // The raw pointer must be taken before the move below, which leaves b empty. Through it the
    // tests push input, move the clock and read what the window asked for.
    backend = b.get();
    backend->advancePerRead = 1000;  // every clock read moves fake time a millisecond
    app.Initialize(std::move(b));
    app.CreateForm<TMainWindow>();
    KeepWheelAtClose();
    ASSERT_NE(MainWindow(), nullptr);
  }
  // Draws through the window's own canvas, so the canvas keeps this solid brush afterwards. The
  // frame checks compare with kSentinel, so they need the default colour here.
  void FillSurface(TColor c = kSentinel) {
    TCanvas& cv = MainWindow()->Canvas();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = c;
    cv.FillRect(Rect(0, 0, MainWindow()->ClientWidth(), MainWindow()->ClientHeight()));
  }
  // Turns the stored pixel back into TColor order, so results compare directly with clBlack or
  // kSentinel: a stored 0x0000FF, blue, comes back as 0xFF0000. Code that reads ScanLine itself
  // gets the unswapped value. The coordinates are not checked here, so callers must stay inside
  // the window.
  TColor At(int x, int y) { return SwapRedBlue(MainWindow()->Surface().ScanLine(y)[x]); }

  // One-pixel ring with corners (l, t), (r, b): top row and left column (without the
  // bottom-left corner) in tl, bottom row and right column (without top-right) in br.
  void ExpectRing(int l, int t, int r, int b, TColor tl, TColor br) {
    // The asserts below leave only this helper at the first wrong pixel, and the calling test goes
    // on. The trace is what tells which ring a failure belongs to.
    SCOPED_TRACE("ring (" + std::to_string(l) + ", " + std::to_string(t) + ") - (" + std::to_string(r) + ", " +
                 std::to_string(b) + ")");
    // The four loops together visit the whole ring. For corners (0, 0) and (2, 2) they read 3 + 2
    // + 2 + 2 pixels, the top-left one twice. The top loop runs to r and the right loop starts at
    // t + 1, which gives the top-right corner to tl; the left loop stops before b, which gives the
    // bottom-left corner to br.
    for (int x = l; x <= r; ++x) ASSERT_EQ(At(x, t), tl) << "top x " << x;
    for (int y = t; y < b; ++y) ASSERT_EQ(At(l, y), tl) << "left y " << y;
    for (int x = l; x < r; ++x) ASSERT_EQ(At(x, b), br) << "bottom x " << x;
    for (int y = t + 1; y <= b; ++y) ASSERT_EQ(At(r, y), br) << "right y " << y;
  }
  // Holds only if FillSurface ran with its default colour before the drawing under test, and
  // nothing else painted here since.
  void ExpectRingUntouched(int l, int t, int r, int b) {
    SCOPED_TRACE("untouched ring (" + std::to_string(l) + ", " + std::to_string(t) + ")");
    for (int x = l; x <= r; ++x) {
      ASSERT_EQ(At(x, t), kSentinel) << "x " << x;
      ASSERT_EQ(At(x, b), kSentinel) << "x " << x;
    }
    for (int y = t; y <= b; ++y) {
      ASSERT_EQ(At(l, y), kSentinel) << "y " << y;
      ASSERT_EQ(At(r, y), kSentinel) << "y " << y;
    }
  }
  // The rings a frame of width n around c must have, and the untouched rings beside it.
  void ExpectFrame(TControl* c, TColor tl, TColor br, int n) {
    SCOPED_TRACE(c->Name + " width " + std::to_string(n));
    // R and B are the control's last pixels, not one past them, so that R + d is the ring at
    // distance d on the right just as L - d is on the left.
    const int L = c->Left(), T = c->Top(), R = L + c->Width() - 1, B = T + c->Height() - 1;
    // The ring at distance 1 belongs to the gap, so a frame of width n has n - 1 coloured rings:
    // width 3 draws at distances 2 and 3, width 5 at 2 to 5. The ring at n + 1 is checked as well,
    // to catch a frame drawn one too wide.
    for (int d = 2; d <= n; ++d) ExpectRing(L - d, T - d, R + d, B + d, tl, br);
    ExpectRingUntouched(L - 1, T - 1, R + 1, B + 1);
    ExpectRingUntouched(L - n - 1, T - n - 1, R + n + 1, B + n + 1);
  }

  TApplication app;
  // Not owned here: SetUp hands the backend itself over to app.
  THeadlessBackend* backend = nullptr;
};

TEST_F(WindowTest, window_settings) {
  EXPECT_EQ(MainWindow()->Caption, "Kelvorra");
  EXPECT_EQ(MainWindow()->ClientWidth(), 1119);
  EXPECT_EQ(MainWindow()->ClientHeight(), 782);
  EXPECT_TRUE(MainWindow()->Resizable);  // the picture scales to the window
  EXPECT_TRUE(MainWindow()->Centred);
  EXPECT_EQ(MainWindow()->Color, clBtnFace);
  EXPECT_EQ(MainWindow()->Font.Name, "MS Sans Serif");
  EXPECT_EQ(MainWindow()->Font.Height, -11);
  EXPECT_EQ(MainWindow()->ActiveControl, nullptr);
  // What the desktop window was asked for.
  EXPECT_TRUE(backend->windowCreated);
  // The same values again, this time as they arrived at the backend. A form that holds the right
  // settings but does not pass them on fails here.
  EXPECT_EQ(backend->options.title, "Kelvorra");
  EXPECT_EQ(backend->options.clientWidth, 1119);
  EXPECT_EQ(backend->options.clientHeight, 782);
  EXPECT_TRUE(backend->options.resizable);
  EXPECT_TRUE(backend->options.minimizeBox);
  EXPECT_FALSE(backend->options.maximizeBox);
  EXPECT_TRUE(MainWindow()->OnCreate && MainWindow()->OnDestroy && MainWindow()->OnPaint && MainWindow()->OnClose);
}

TEST_F(WindowTest, the_timer_is_created_with_the_window_at_its_clock_rate) {
  ASSERT_NE(MainWindow()->timer, nullptr);
  EXPECT_EQ(MainWindow()->timer->ticksPerMicrosecond, double(backend->counterPerMicrosecond));
  // It reads the backend's clock, not the machine's: a jump of the backend's clock is
  // what it sees.
  const double before = MainWindow()->timer->NowUs();
  backend->Advance(123456789);
  // The second clock read moves the fake time too, by 1000 microseconds, so the difference cannot
  // be exactly the jump. The tolerance of 5000 leaves room for a few such reads and is still tiny
  // beside the jump.
  EXPECT_NEAR(MainWindow()->timer->NowUs() - before, 123456789.0, 5000.0);
}

// --- every visible control ----------------------------------------------------------

enum Kind { kPaintBox, kLabel, kImage, kSpeed, kBitBtn, kStatic, kKnob };

// The casts accept derived classes too, and a null component is of no kind. The switch has no
// default, so a compiler can warn when a new Kind is not handled.
bool IsKind(TComponent* c, Kind k) {
  switch (k) {
    case kPaintBox: return dynamic_cast<TPaintBox*>(c) != nullptr;
    case kLabel: return dynamic_cast<TLabel*>(c) != nullptr;
    case kImage: return dynamic_cast<TImage*>(c) != nullptr;
    case kSpeed: return dynamic_cast<TSpeedButton*>(c) != nullptr;
    case kBitBtn: return dynamic_cast<TBitBtn*>(c) != nullptr;
    case kStatic: return dynamic_cast<TStaticText*>(c) != nullptr;
    case kKnob: return dynamic_cast<TRotaryKnob*>(c) != nullptr;
  }
  // Reached only with a value that is none of the enumerators.
  return false;
}

// Gives the control by the name of its field, so the tables below can be plain text. An unknown
// name and a field that was never set both give null, which the callers assert against before they
// use the result.
TControl* Field(const std::string& n) {
  TMainWindow* f = MainWindow();
  // Built anew at each call, because the pointers belong to the window of the running test. A
  // control added to the window needs a line here before a table can name it.
  const std::pair<const char*, TControl*> fields[] = {
      {"machineView", f->machineView},       {"phasePlotView", f->phasePlotView},     {"speedDial", f->speedDial},
      {"startBtn", f->startBtn},         {"pauseBtn", f->pauseBtn},       {"stopBtn", f->stopBtn},
      {"leftBtn", f->leftBtn},           {"rightBtn", f->rightBtn},       {"slowBtn", f->slowBtn},
      {"clearClockBtn", f->clearClockBtn}, {"clearPlotBtn", f->clearPlotBtn}, {"helpBtn", f->helpBtn},
      {"fillWholeKnob", f->fillWholeKnob},     {"fillTenthsKnob", f->fillTenthsKnob},   {"leakWholeKnob", f->leakWholeKnob},
      {"leakTenthsKnob", f->leakTenthsKnob},     {"frictionKnob", f->frictionKnob}, {"simTimeText", f->simTimeText},
      {"angleText", f->angleText},       {"fillText", f->fillText},       {"leakText", f->leakText},
      {"frictionText", f->frictionText}, {"cycleText", f->cycleText},   {"modeText", f->modeText},
      {"procTimeText", f->procTimeText}, {"statusText", f->statusText},       {"fillRateCaption", f->fillRateCaption},
      {"leakRateCaption", f->leakRateCaption},             {"unitCaption", f->unitCaption},           {"procTimeCaption", f->procTimeCaption},
      {"statusCaption", f->statusCaption},             {"cycleCaption", f->cycleCaption},           {"modeCaption", f->modeCaption},
      {"versionCaption", f->versionCaption},             {"dynamicCaption", f->dynamicCaption},           {"frictionCaption", f->frictionCaption},
  };
  for (auto& [name, c] : fields)
    if (n == name) return c;
  return nullptr;
}

TEST_F(WindowTest, every_control_of_its_kind_with_its_tag_and_cursor) {
  struct Row {
    const char* name;
    Kind kind;
    int tag;
    TCursor cursor;
  };
  const Row rows[] = {
      {"machineView", kPaintBox, 0, crDefault},
      {"phasePlotView", kPaintBox, 0, crDefault},
      {"speedDial", kPaintBox, 0, crDefault},
      {"startBtn", kLabel, 1, crDefault},
      {"pauseBtn", kLabel, 2, crDefault},
      {"stopBtn", kLabel, 3, crDefault},
      {"leftBtn", kImage, 1, crHandPoint},
      {"rightBtn", kImage, 2, crHandPoint},
      {"slowBtn", kSpeed, 0, crDefault},
      {"clearClockBtn", kSpeed, 0, crDefault},
      {"clearPlotBtn", kSpeed, 0, crDefault},
      {"helpBtn", kBitBtn, 0, crDefault},
      {"fillWholeKnob", kKnob, 1, crHandPoint},
      {"fillTenthsKnob", kKnob, 2, crHandPoint},
      {"leakWholeKnob", kKnob, 3, crHandPoint},
      {"leakTenthsKnob", kKnob, 4, crHandPoint},
      {"frictionKnob", kKnob, 0, crArrow},
      {"simTimeText", kStatic, 0, crDefault},
      {"angleText", kStatic, 0, crDefault},
      {"fillText", kStatic, 0, crDefault},
      {"leakText", kStatic, 0, crDefault},
      {"frictionText", kStatic, 0, crDefault},
      {"cycleText", kStatic, 0, crDefault},
      {"modeText", kStatic, 0, crDefault},
      {"procTimeText", kStatic, 0, crDefault},
      {"statusText", kLabel, 0, crDefault},
      {"fillRateCaption", kLabel, 0, crDefault},
      {"unitCaption", kLabel, 0, crDefault},
      {"leakRateCaption", kLabel, 0, crDefault},
      {"statusCaption", kLabel, 0, crDefault},
      {"cycleCaption", kLabel, 0, crDefault},
      {"modeCaption", kLabel, 0, crDefault},
      {"procTimeCaption", kLabel, 0, crDefault},
      {"dynamicCaption", kLabel, 0, crDefault},
      {"frictionCaption", kLabel, 0, crDefault},
      {"versionCaption", kLabel, 0, crDefault},
  };
  // The table holds the visible controls only. The hidden sprite holders have a test of their own,
  // with the opposite expectation on visibility.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TControl* c = Field(r.name);
    ASSERT_NE(c, nullptr) << "field not set";
    // The field and the component's registered name must lead to the same object; two fields
    // swapped by mistake fail here although both are set.
    EXPECT_EQ(MainWindow()->FindComponent(r.name), c) << "found by name";
    EXPECT_TRUE(IsKind(c, r.kind));
    // With the window itself as parent, Left and Top are window coordinates. The pixel checks in
    // this file rely on that when they add offsets to them.
    EXPECT_EQ(c->Parent(), MainWindow());
    EXPECT_TRUE(c->Visible());
    EXPECT_TRUE(c->Enabled);
    EXPECT_EQ(c->Tag, r.tag);
    EXPECT_EQ(c->Cursor, r.cursor);
  }
}

// Where the controls are is the e2e tests' business (they click at the real places); here,
// that none is lost outside the window or hidden under another.
TEST_F(WindowTest, every_control_inside_the_window_and_none_over_another) {
  std::vector<TControl*> shown;
  // Hidden controls are left out: the sprite holders are never shown, so their places do not
  // matter.
  for (TControl* c : MainWindow()->Controls())
    if (c->Visible()) shown.push_back(c);
  // Guards the loops below, which would pass without checking anything on an empty list. The table
  // of visible controls above has 36 rows.
  ASSERT_GT(shown.size(), 30u);
  for (TControl* c : shown) {
    SCOPED_TRACE(c->Name);
    EXPECT_GT(c->Width(), 0);
    EXPECT_GT(c->Height(), 0);
    EXPECT_GE(c->Left(), 0);
    EXPECT_GE(c->Top(), 0);
    EXPECT_LE(c->Left() + c->Width(), MainWindow()->ClientWidth());
    EXPECT_LE(c->Top() + c->Height(), MainWindow()->ClientHeight());
  }
  // A caption's box may reach past its text (one is wider than its words); its text may not
  // reach another control.
  auto box = [](TControl* c) {
    // Only a left-justified label is cut down to its text, because only there does the text begin
    // at the box's left edge. With a box 81 wide and words 60 wide, the last 21 pixels may lie
    // under a neighbour. The minimum keeps a text wider than its box from enlarging the box.
    int w = c->Width();
    if (auto* l = dynamic_cast<TLabel*>(c); l && l->Alignment == taLeftJustify)
      w = std::min(w, l->Canvas().TextWidth(l->Caption()));
    return TRect{c->Left(), c->Top(), c->Left() + w, c->Top() + c->Height()};
  };
  // Starting j after i takes each pair once and never compares a control with itself.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const TRect a = box(shown[i]), b = box(shown[j]);
      // Right and Bottom are one past the last pixel, so controls that merely touch count as
      // apart: one ending at 20 and one starting at 20 share no pixel. Being apart in one
      // direction is enough.
      const bool apart = a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top;
      EXPECT_TRUE(apart) << shown[i]->Name << " and " << shown[j]->Name << " overlap";
    }
}

// The drawing code fills its pictures edge to edge: each drawing surface is as large as the
// picture presented on it.
TEST_F(WindowTest, drawing_surfaces_have_the_size_of_their_pictures) {
  // The sizes are compared with the live pictures rather than with numbers, so a picture and its
  // paint box can only be resized together.
  const TBitmap* scene = MainWindow()->machine.Buffer();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(MainWindow()->machineView->Width(), scene->Width());
  EXPECT_EQ(MainWindow()->machineView->Height(), scene->Height());
  const TBitmap* phase = MainWindow()->instruments.phase.Bitmap();
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(MainWindow()->phasePlotView->Width(), phase->Width());
  EXPECT_EQ(MainWindow()->phasePlotView->Height(), phase->Height());
  const TBitmap* face = MainWindow()->instruments.dial.Face();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(MainWindow()->speedDial->Width(), face->Width());
  EXPECT_EQ(MainWindow()->speedDial->Height(), face->Height());
}

TEST_F(WindowTest, labels_sized_to_their_text_fit_it) {
  for (TLabel* l : {MainWindow()->fillRateCaption, MainWindow()->leakRateCaption, MainWindow()->unitCaption, MainWindow()->procTimeCaption, MainWindow()->statusCaption, MainWindow()->modeCaption,
                    MainWindow()->versionCaption, MainWindow()->dynamicCaption, MainWindow()->frictionCaption}) {
    SCOPED_TRACE(l->Name);
    EXPECT_EQ(l->Width(), l->Canvas().TextWidth(l->Caption()));
    EXPECT_EQ(l->Height(), l->Canvas().TextHeight(l->Caption()));
  }
  // This caption is the one with a set width, so only its height follows the text. That is why it
  // is missing from the loop above.
  EXPECT_EQ(MainWindow()->cycleCaption->Width(), 81);
  EXPECT_EQ(MainWindow()->cycleCaption->Height(), MainWindow()->cycleCaption->Canvas().TextHeight(MainWindow()->cycleCaption->Caption()));
}

// The window's own texts, each readable: in a named font, in a colour that stands off its
// background, and no wider than its control.
TEST_F(WindowTest, texts_are_the_windows_own_and_readable) {
  struct Row {
    const char* name;
    const char* caption;  // null: written by the reset at creation
  };
  // A null caption skips only the comparison of the words; the font, colour and width checks still
  // apply. An empty string is different: it demands that the text is empty.
  const Row rows[] = {
      {"startBtn", "start"},
      {"pauseBtn", "pause"},
      {"stopBtn", "stop"},
      {"slowBtn", "slow"},
      {"clearClockBtn", "X"},
      {"clearPlotBtn", "X"},
      {"helpBtn", "help"},
      {"simTimeText", nullptr},
      {"angleText", nullptr},
      {"fillText", nullptr},
      {"leakText", nullptr},
      {"frictionText", "1.0"},
      {"cycleText", ""},
      {"modeText", ""},
      {"procTimeText", ""},
      {"statusText", "stopped"},
      {"fillRateCaption", "fillrate "},
      {"unitCaption", "(L / sec)"},
      {"leakRateCaption", "leakrate"},
      {"statusCaption", "wheel status"},
      {"cycleCaption", "cycle (sec)"},
      {"modeCaption", "modus"},
      {"procTimeCaption", "proctime %"},
      {"dynamicCaption", "dynamic"},
      {"frictionCaption", "friction"},
      {"versionCaption", "V3.0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TControl* c = Field(r.name);
    ASSERT_NE(c, nullptr);
    std::string caption;
    // The control's own colour holds for labels and static texts. The button branches below
    // replace it with the face colour, since that is what their text is compared against.
    TColor background = c->Color;
    if (auto* l = dynamic_cast<TLabel*>(c)) caption = l->Caption();
    if (auto* t = dynamic_cast<TStaticText*>(c)) caption = t->Caption();
    // The comma joins both assignments into one statement, so both depend on the cast. Split into
    // two statements without braces, the second would run for every control.
    if (auto* s = dynamic_cast<TSpeedButton*>(c)) caption = s->Caption, background = clBtnFace;
    if (auto* b = dynamic_cast<TBitBtn*>(c)) caption = b->Caption, background = clBtnFace;
    if (r.caption) {
      EXPECT_EQ(caption, r.caption);
    }
    EXPECT_FALSE(c->ParentFont);
    EXPECT_FALSE(c->Font.Name.empty());
    EXPECT_LT(c->Font.Height, 0) << "a character height, not a cell height";
    EXPECT_NE(c->Font.Color, background) << "text in its background's colour";
    TCanvas& canvas = c->Canvas();
    // A width depends on the font set in the canvas, so the control's own font goes in before the
    // text is measured.
    canvas.Font = c->Font;
    // Rows with a null caption get here too, with whatever the reset wrote, so those texts must
    // fit their controls as well.
    if (!caption.empty()) {
      EXPECT_LE(canvas.TextWidth(caption), c->Width());
    }
  }
}

TEST_F(WindowTest, alignment_and_borders_and_the_run_buttons_apart_by_colour) {
  struct Row {
    const char* name;
    TAlignment alignment;
  };
  const Row rows[] = {
      {"startBtn", taCenter},
      {"pauseBtn", taCenter},
      {"stopBtn", taCenter},
      {"statusText", taLeftJustify},
      {"simTimeText", taLeftJustify},
      {"angleText", taCenter},
      {"fillText", taCenter},
      {"leakText", taCenter},
      {"frictionText", taCenter},
      {"cycleText", taLeftJustify},
      {"modeText", taLeftJustify},
      {"procTimeText", taRightJustify},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TControl* c = Field(r.name);
    if (auto* l = dynamic_cast<TLabel*>(c)) {
      EXPECT_EQ(l->Alignment, r.alignment);
      EXPECT_FALSE(l->Transparent);
      EXPECT_FALSE(l->AutoSize);
    } else {
      // Whatever is not a label in this table has to be a static text; a row naming another kind
      // stops the test here.
      auto* t = dynamic_cast<TStaticText*>(c);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->Alignment, r.alignment);
      EXPECT_EQ(t->BorderStyle, sbsSunken);
      // One side must be a std::string for the characters to be compared; two plain char pointers
      // would compare addresses. The simulation time is the one text here with a tiled bevel.
      EXPECT_EQ(t->BevelKind, r.name == std::string("simTimeText") ? bkTile : bkNone);
    }
  }
  // Start, pause and stop are told apart at a glance.
  EXPECT_NE(MainWindow()->startBtn->Color, MainWindow()->pauseBtn->Color);
  EXPECT_NE(MainWindow()->startBtn->Color, MainWindow()->stopBtn->Color);
  EXPECT_NE(MainWindow()->pauseBtn->Color, MainWindow()->stopBtn->Color);
  // In the VCL's model a speed button with a group stays down when clicked, and AllowAllUp lets a
  // second click release it, which together make a toggle. Group 0, as on clearClockBtn below,
  // gives a button that springs back.
  EXPECT_EQ(MainWindow()->slowBtn->GroupIndex, 1);
  EXPECT_TRUE(MainWindow()->slowBtn->AllowAllUp);
  EXPECT_FALSE(MainWindow()->slowBtn->Down());
  EXPECT_EQ(MainWindow()->clearClockBtn->GroupIndex, 0);
  EXPECT_FALSE(MainWindow()->helpBtn->TabStop);
}

TEST_F(WindowTest, knob_settings) {
  struct Row {
    TRotaryKnob* knob;
    uint8_t maximum, position;
  };
  const Row rows[] = {
      {MainWindow()->fillWholeKnob, 20, 0}, {MainWindow()->fillTenthsKnob, 9, 0},
      {MainWindow()->leakWholeKnob, 10, 0}, {MainWindow()->leakTenthsKnob, 9, 0},
      {MainWindow()->frictionKnob, 40, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.knob->Name);
    EXPECT_EQ(r.knob->orientation(), koVertical);
    EXPECT_EQ(r.knob->borderwidth(), 2);
    EXPECT_EQ(r.knob->notchwidth(), 5);
    EXPECT_EQ(r.knob->notchSpacing(), 5);
    EXPECT_EQ(r.knob->pixelratio(), 10);
    EXPECT_EQ(r.knob->maximum(), r.maximum);
    EXPECT_EQ(r.knob->position(), r.position);
    // Ten pixels of drag make one position, as pixelratio says. The friction knob starts at
    // position 10, so its pixel position must be 100.
    EXPECT_EQ(r.knob->pixelPosition(), 10 * r.position);
    // The last position gets its full ten pixels like the others. A maximum of 20 gives 10 * 21 -
    // 1 = 209, so pixels 200 to 209 all mean position 20.
    EXPECT_EQ(r.knob->pixelMaximum(), 10 * (r.maximum + 1) - 1);
    EXPECT_NE(r.knob->notchColor(), r.knob->cylinderColor()) << "notches must show on the cylinder";
    EXPECT_TRUE(r.knob->onChange);
  }
}

TEST_F(WindowTest, events_are_bound_where_the_window_handles_them) {
  struct Row {
    TControl* c;
    bool down, up, move, click;
  };
  const Row rows[] = {
      {MainWindow()->machineView, true, true, true, false},     {MainWindow()->phasePlotView, false, false, false, false},
      {MainWindow()->startBtn, true, true, false, false},     {MainWindow()->pauseBtn, true, true, false, false},
      {MainWindow()->stopBtn, true, true, false, false},      {MainWindow()->leftBtn, true, true, false, false},
      {MainWindow()->rightBtn, true, true, false, false},     {MainWindow()->slowBtn, false, false, false, true},
      {MainWindow()->clearClockBtn, false, false, false, true}, {MainWindow()->clearPlotBtn, false, false, false, true},
      {MainWindow()->helpBtn, false, false, false, true},     {MainWindow()->statusText, false, false, false, false},
      {MainWindow()->fillRateCaption, false, false, false, false},     {MainWindow()->fillText, false, false, false, false},
  };
  // The false entries count as much as the true ones: a handler added to one of these controls
  // fails the test until its row is changed.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c->Name);
    EXPECT_EQ(bool(r.c->OnMouseDown), r.down);
    EXPECT_EQ(bool(r.c->OnMouseUp), r.up);
    EXPECT_EQ(bool(r.c->OnMouseMove), r.move);
    EXPECT_EQ(bool(r.c->OnClick), r.click);
  }
  // A paint box shows nothing but what its OnPaint handler draws, so an unbound one would stay
  // blank without any error.
  for (TPaintBox* p : {MainWindow()->machineView, MainWindow()->phasePlotView, MainWindow()->speedDial}) {
    EXPECT_TRUE(p->OnPaint) << p->Name;
  }
}

TEST_F(WindowTest, turn_buttons_show_their_pictures_as_they_are) {
  for (TImage* im : {MainWindow()->leftBtn, MainWindow()->rightBtn}) {
    SCOPED_TRACE(im->Name);
    EXPECT_EQ(im->Picture.Width(), 45);
    EXPECT_EQ(im->Picture.Height(), 45);
    EXPECT_FALSE(im->Transparent);
    EXPECT_FALSE(im->Picture.Transparent);
  }
  // Shown opaque: the window's pixels under the pictures equal the pictures.
  MainWindow()->PaintAll();
  // Both sides are stored pixels, so no colour swap is needed. Every pixel is compared, background
  // included: were the picture drawn transparently, the window's colour would show through there
  // and differ.
  for (TImage* im : {MainWindow()->leftBtn, MainWindow()->rightBtn})
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 45; ++x)
        ASSERT_EQ(MainWindow()->Surface().ScanLine(im->Top() + y)[im->Left() + x], im->Picture.ScanLine(y)[x])
            << im->Name << " " << x << "," << y;
}

TEST_F(WindowTest, sprite_holders_carry_their_pictures_invisibly) {
  struct Row {
    const char* name;
    // A pointer to member names the field without needing a window, and is applied to the running
    // test's window in the loop.
    TImage* TMainWindow::*field;
    int width, height;
    uint32_t background;  // #RRGGBB of the bottom-left pixel
  };
  const Row rows[] = {
      {"pump", &TMainWindow::pump, 130, 70, 0xFFFFFD},           {"vopen", &TMainWindow::vopen, 50, 60, 0xFFFFFD},
      {"vclosed", &TMainWindow::vclosed, 50, 60, 0xFFFFFD},       {"tsplit", &TMainWindow::tsplit, 70, 49, 0xFFFFFD},
      {"lefttop", &TMainWindow::lefttop, 50, 50, 0xFFFFFD},       {"righttop", &TMainWindow::righttop, 50, 50, 0xFFFFFD},
      {"rightbottom", &TMainWindow::rightbottom, 50, 50, 0xFFFFFD}, {"leftbottom", &TMainWindow::leftbottom, 50, 50, 0xFFFFFD},
      {"glass", &TMainWindow::glass, 60, 110, 0xFFFFFD},          {"inlet", &TMainWindow::inlet, 30, 100, 0xFFFFFD},
      {"hpipe1", &TMainWindow::hpipe1, 60, 30, 0xFFFFFD},         {"hpipe2", &TMainWindow::hpipe2, 100, 30, 0xFFFFFD},
      {"hpipe3", &TMainWindow::hpipe3, 230, 30, 0xFFFFFD},        {"hpipe4", &TMainWindow::hpipe4, 190, 30, 0xFFFFFD},
      {"vpipe1", &TMainWindow::vpipe1, 30, 170, 0xFFFFFD},        {"vpipe2", &TMainWindow::vpipe2, 30, 160, 0xFFFFFD},
      {"triplecon", &TMainWindow::triplecon, 160, 35, 0xFFFFFD},  {"longnozzle", &TMainWindow::longnozzle, 30, 50, 0xFFFFFD},
      {"nozzle", &TMainWindow::nozzle, 30, 40, 0xFFFFFD},         {"openhandle", &TMainWindow::openhandle, 16, 36, 0xFFFFFF},
      {"closedhandle", &TMainWindow::closedhandle, 36, 16, 0xFFFFFF}, {"bucket", &TMainWindow::bucket, 50, 80, 0xFCFCFD},
      {"drop1", &TMainWindow::drop1, 10, 10, 0xFFFFFD},           {"lighton", &TMainWindow::lighton, 40, 40, 0xFCFCFD},
      {"lightoff", &TMainWindow::lightoff, 40, 40, 0xFCFCFD},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TImage* im = MainWindow()->*r.field;
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(MainWindow()->FindComponent(r.name), im);
    EXPECT_FALSE(im->Visible());
    EXPECT_TRUE(im->Transparent);
    EXPECT_TRUE(im->Picture.Transparent);
    EXPECT_EQ(im->Picture.TransparentMode, tmAuto);
    ASSERT_EQ(im->Picture.Width(), r.width);
    ASSERT_EQ(im->Picture.Height(), r.height);
    // The transparent colour must be the bottom-left pixel itself, so the two checks expect the
    // same value. The colours are close to white but differ between pictures: where the background
    // is 0xFCFCFD, a pixel of 0xFFFFFF is part of the picture. An edited picture has to keep the
    // exact colour in that corner.
    EXPECT_EQ(im->Picture.ScanLine(r.height - 1)[0], r.background);
    EXPECT_EQ(im->Picture.TransparentPixel(), r.background);
  }
}

// --- decorations ----------------------------------------------------------------------

TEST_F(WindowTest, bevel_frames_are_exact_rings_leaving_the_one_next_to_the_control) {
  struct Row {
    TControl* c;
    // Written as 0xRRGGBB and swapped at each use. Pairs such as 0xFFA000 and 0xFFC000 differ only
    // in green, so the check tells even close colours apart.
    uint32_t tl, br;
    int width;
  };
  const Row rows[] = {
      {MainWindow()->machineView, 0x000000, 0x808080, 3}, {MainWindow()->speedDial, 0x000000, 0x808080, 3},
      {MainWindow()->startBtn, 0xF0F0F0, 0x000000, 5},  {MainWindow()->statusText, 0xFFA000, 0xFFC000, 3},
      {MainWindow()->leftBtn, 0x00FF00, 0xFF00FF, 2},   {MainWindow()->helpBtn, 0x0000FF, 0xFFFF00, 6},
  };
  for (const Row& r : rows) {
    // Filled anew for each row, because the untouched rings are recognised by the sentinel and an
    // earlier frame could lie in them.
    FillSurface();
    BevelFrame(r.c, SwapRedBlue(r.tl), SwapRedBlue(r.br), uint8_t(r.width));
    ExpectFrame(r.c, SwapRedBlue(r.tl), SwapRedBlue(r.br), r.width);
  }
}

// Fixed coordinates, where ExpectFrame computes its own from the control's place. A mistake shared
// by the helper and the drawing code would show here; moving either control means working these
// numbers out again.
TEST_F(WindowTest, the_worked_corner_examples) {
  FillSurface();
  // The view covers (8, 8) to (647, 767). At distance 3 that gives (5, 5) and (650, 770), at
  // distance 2 (6, 6) and (649, 769), and the gap lies at 7 and 648 across, 7 and 768 down.
  BevelFrame(MainWindow()->machineView, clBlack, SwapRedBlue(0x808080), 3);
  // Outer ring (5, 5)-(650, 770), inner (6, 6)-(649, 769).
  EXPECT_EQ(At(5, 5), clBlack);
  EXPECT_EQ(At(650, 5), clBlack);  // top-right takes the top-left colour
  EXPECT_EQ(At(5, 770), SwapRedBlue(0x808080));  // bottom-left the bottom-right colour
  EXPECT_EQ(At(650, 770), SwapRedBlue(0x808080));
  EXPECT_EQ(At(6, 6), clBlack);
  EXPECT_EQ(At(649, 769), SwapRedBlue(0x808080));
  for (int x : {7, 648}) EXPECT_EQ(At(x, 300), kSentinel) << x;
  for (int y : {7, 768}) EXPECT_EQ(At(300, y), kSentinel) << y;
  EXPECT_EQ(At(4, 4), kSentinel);
  EXPECT_EQ(At(8, 8), kSentinel) << "the control itself is not drawn on";

  FillSurface();
  // The button covers (664, 528) to (728, 552). Width 5 puts the outermost ring at 664 - 5 = 659
  // and 728 + 5 = 733, the innermost at 662 and 730, and leaves the gap at 663 and 729.
  BevelFrame(MainWindow()->startBtn, SwapRedBlue(0xF0F0F0), clBlack, 5);
  EXPECT_EQ(At(659, 523), SwapRedBlue(0xF0F0F0));
  EXPECT_EQ(At(733, 523), SwapRedBlue(0xF0F0F0));
  EXPECT_EQ(At(659, 557), clBlack);
  EXPECT_EQ(At(733, 557), clBlack);
  EXPECT_EQ(At(662, 526), SwapRedBlue(0xF0F0F0));
  EXPECT_EQ(At(730, 554), clBlack);
  EXPECT_EQ(At(663, 527), kSentinel);
  EXPECT_EQ(At(729, 553), kSentinel);
}

TEST_F(WindowTest, show_button_states_by_mask) {
  struct Row {
    uint8_t mask;
    bool pressed[3];
  };
  // Bit 0 is start, bit 1 pause and bit 2 stop, so mask 3 presses the first two. 0xF8 has only
  // higher bits set and must press nothing.
  const Row rows[] = {
      {0, {false, false, false}}, {1, {true, false, false}}, {3, {true, true, false}},
      {4, {false, false, true}},  {7, {true, true, true}},   {0xF8, {false, false, false}},
  };
  // The order has to follow the bits of the mask, since the index i picks both the button and its
  // expected state.
  TControl* buttons[3] = {MainWindow()->startBtn, MainWindow()->pauseBtn, MainWindow()->stopBtn};
  for (const Row& r : rows) {
    SCOPED_TRACE("mask " + std::to_string(r.mask));
    FillSurface();
    ShowButtonStates(r.mask);
    // The surface was just filled, so a raised frame found here was drawn by this very call: each
    // call draws all three frames, not only the pressed ones. Pressed means the same rings with
    // black and white exchanged.
    for (int i = 0; i < 3; ++i) {
      if (r.pressed[i])
        ExpectFrame(buttons[i], clBlack, clWhite, 5);
      else
        ExpectFrame(buttons[i], clWhite, clBlack, 5);
    }
    // The turn buttons are not touched.
    EXPECT_EQ(At(MainWindow()->leftBtn->Left() - 5, MainWindow()->leftBtn->Top() - 5), kSentinel);
  }
}

TEST_F(WindowTest, arrows_point_down_from_their_tail) {
  for (int y0 : {580, 680}) {
    SCOPED_TRACE("arrow at y " + std::to_string(y0));
    FillSurface();
    DrawArrow(1025, uint16_t(y0));
    const TColor blue = SwapRedBlue(0x0000FF);
    // A line two pixels wide has no middle pixel, so which column it falls on is left open: blue
    // within one pixel in any direction counts.
    auto near = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (At(x + dx, y + dy) == blue) return true;
      return false;
    };
    // Shaft from the tail down, barbs from the tip up to 10 pixels higher.
    for (int y = y0 + 1; y <= y0 + 29; ++y) {
      EXPECT_TRUE(near(1025, y)) << "shaft y " << y;
    }
    EXPECT_TRUE(near(1021, y0 + 22)) << "left barb";
    EXPECT_TRUE(near(1029, y0 + 22)) << "right barb";
    EXPECT_FALSE(near(1018, y0 + 10)) << "no barb beside the shaft's upper half";
    // Nothing beyond the arrow's box, so neither arrow reaches fillText (to y 577)
    // nor leakText (from y 712).
    for (int y = y0 - 40; y <= y0 + 40; ++y)
      for (int x = 1010; x <= 1040; ++x) {
        // The box is six pixels to each side of the shaft and from y0 - 1 to y0 + 31. For 580 that
        // is rows 579 to 611, starting below row 577; for 680 it is 679 to 711, ending just above
        // row 712.
        const bool inside = x >= 1019 && x <= 1031 && y >= y0 - 1 && y <= y0 + 31;
        if (!inside) {
          ASSERT_NE(At(x, y), blue) << x << "," << y;
        }
      }
    // Whoever draws next on this canvas finds the changed pen and must set the width it needs.
    EXPECT_EQ(MainWindow()->Canvas().Pen.Width, 2) << "the pen keeps the arrow's settings";
  }
}

TEST_F(WindowTest, form_paint_draws_frames_bucket_and_arrows) {
  FillSurface();
  // Called directly, not through a full repaint, so only the form's own drawing lands on the
  // sentinel and the gaps around the frames can still be checked.
  MainWindow()->FormPaint(MainWindow());
  ExpectFrame(MainWindow()->machineView, clBlack, SwapRedBlue(0x808080), 3);
  ExpectFrame(MainWindow()->phasePlotView, clBlack, SwapRedBlue(0x808080), 3);
  ExpectFrame(MainWindow()->speedDial, clBlack, SwapRedBlue(0x808080), 3);
  // The buttons are of different classes, and a braced list in a for loop needs one common type,
  // hence the casts.
  for (TControl* b : {static_cast<TControl*>(MainWindow()->startBtn), static_cast<TControl*>(MainWindow()->pauseBtn),
                      static_cast<TControl*>(MainWindow()->stopBtn), static_cast<TControl*>(MainWindow()->leftBtn),
                      static_cast<TControl*>(MainWindow()->rightBtn)})
    ExpectFrame(b, clWhite, clBlack, 5);  // raised in white, not in the face colour
  ExpectFrame(MainWindow()->statusText, SwapRedBlue(0xFFA000), SwapRedBlue(0xFFC000), 3);
  // The bucket: its own pixels where they are not its background, the window elsewhere.
  const TBitmap& pic = MainWindow()->bucket->Picture;
  ASSERT_EQ(pic.Width(), 50);
  const uint32_t clear = pic.TransparentPixel();
  // Counts the pixels really compared with the picture. Without it the loop would also pass if the
  // picture were nothing but background.
  int drawn = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 50; ++x) {
      const uint32_t p = pic.ScanLine(y)[x];
      // The bucket's corner is at (1000, 600), so columns 19 to 31 are the arrows' box at x 1019
      // to 1031. Rows up to 11 are the inflow arrow's, down to y 611, and row 79 is y 679, where
      // the outflow arrow's box begins.
      const uint32_t s = MainWindow()->Surface().ScanLine(600 + y)[1000 + x];
      // The inflow arrow covers the top rows (to y 610), the outflow starts at y 680.
      if (x >= 19 && x <= 31 && (y <= 11 || y >= 79)) continue;
      if (p == clear) {
        // The pixel was read from the surface directly, so the sentinel is swapped back to its
        // stored form, 0x123456.
        ASSERT_EQ(s, SwapRedBlue(kSentinel)) << x << "," << y;
      } else {
        ASSERT_EQ(s, p) << x << "," << y;
        ++drawn;
      }
    }
  EXPECT_GT(drawn, 500) << "the bucket picture shows";
  // The inflow arrow overlaps the bucket's top 10 rows.
  EXPECT_TRUE(At(1025, 595) == SwapRedBlue(0x0000FF) || At(1024, 595) == SwapRedBlue(0x0000FF));
}

TEST_F(WindowTest, a_repaint_raises_the_pressed_frames_again) {
  // The pressed look is only paint: a full repaint draws the frames raised whatever was shown
  // before, so code that wants them pressed has to call ShowButtonStates again after it.
  ShowButtonStates(7);
  MainWindow()->PaintAll();
  for (TControl* b : {static_cast<TControl*>(MainWindow()->startBtn), static_cast<TControl*>(MainWindow()->pauseBtn),
                      static_cast<TControl*>(MainWindow()->stopBtn)}) {
    const int l = b->Left() - 5, t = b->Top() - 5;
    EXPECT_EQ(At(l, t), clWhite) << b->Name;
    // The outermost ring lies 5 beyond the last pixel, and the last pixel is Left + Width - 1,
    // which makes Left + Width + 4.
    EXPECT_EQ(At(b->Left() + b->Width() + 4, b->Top() + b->Height() + 4), clBlack) << b->Name;
  }
}

// A repaint of the whole window paints the dial's whole face under the needle again,
// as painting the dial alone does, whether or not the speed moved since.
TEST_F(WindowTest, a_repaint_shows_the_whole_dial_face) {
  TPaintBox* dial = MainWindow()->speedDial;
  // Copies the dial's pixels out, so that the state after the full repaint survives the second
  // painting it is compared with.
  auto area = [&] {
    std::vector<TColor> v;
    for (int y = dial->Top(); y < dial->Top() + dial->Height(); ++y)
      for (int x = dial->Left(); x < dial->Left() + dial->Width(); ++x) v.push_back(At(x, y));
    return v;
  };
  // Each speed comes twice: the first pass paints after a change or at the start, the second with
  // the speed unchanged. A dial that skipped work for an unchanged speed would fail on the second
  // pass.
  for (float speed : {0.0f, 0.0f, 2.5f, 2.5f}) {
    TheWheel().wheelSpeed = speed;
    MainWindow()->PaintAll();
    const std::vector<TColor> repainted = area();
    MainWindow()->instruments.dial.Paint(TheWheel());
    EXPECT_EQ(repainted, area()) << "speed " << speed;
  }
  // Leaves the wheel at rest instead of at the last speed tried.
  TheWheel().wheelSpeed = 0.0f;
}

TEST_F(WindowTest, the_first_paint_shows_start_texts_and_knobs) {
  MainWindow()->PaintAll();
  // The friction knob's cylinder is its pale yellow; its bevel the dark grey.
  TRotaryKnob* k = MainWindow()->frictionKnob;
  EXPECT_EQ(At(k->Left(), k->Top()), SwapRedBlue(0x404040));
  bool cylinder = false, ribs = false;
  // Starts and ends two pixels inside, past the bevel. The knob turns vertically, so one column
  // crosses both the notches and the cylinder between them.
  for (int y = k->Top() + 2; y < k->Top() + k->Height() - 2; ++y) {
    cylinder |= At(k->Left() + 10, y) == SwapRedBlue(0xFFFFF0);
    ribs |= At(k->Left() + 10, y) == SwapRedBlue(0xFF0000);
  }
  EXPECT_TRUE(cylinder && ribs);
  // statusText's grey field holds some text pixels of "stopped".
  int textPixels = 0;
  // Counts the pixels that are not the field's grey instead of comparing letter shapes, so the
  // exact form of the glyphs does not matter.
  for (int y = 680; y < 705; ++y)
    for (int x = 664; x < 921; ++x) textPixels += At(x, y) != SwapRedBlue(0xA0A0A0);
  EXPECT_GT(textPixels, 20);
}

TEST_F(WindowTest, knobs_drag_through_the_window) {
  TRotaryKnob* k = MainWindow()->fillWholeKnob;
  const int x = k->Left() + 19, y = k->Top() + 48;
  backend->PushMouseDown(x, y);
  // Only the upward part counts on a vertical knob: 35 pixels up give pixel position 35, and 35 /
  // 10 gives position 3. The 60 pixels sideways change nothing.
  backend->PushMouseMove(x + 60, y - 35);  // the drag goes on outside the knob
  // Pushed events only wait in the backend; nothing reaches the knob before this call.
  app.ProcessMessages();
  EXPECT_EQ(k->pixelPosition(), 35);
  EXPECT_EQ(k->position(), 3);
  backend->PushMouseUp(x + 60, y - 35);
  // Were the knob still being dragged, 100 pixels up would bring it to position 10. The point also
  // lies above the knob, so the cursor must go back to the default.
  backend->PushMouseMove(x, y - 100);
  app.ProcessMessages();
  EXPECT_EQ(k->position(), 3) << "released: no more dragging";
  EXPECT_EQ(backend->cursor, crDefault);
  backend->PushMouseMove(x, y);
  app.ProcessMessages();
  EXPECT_EQ(backend->cursor, crHandPoint) << "hand cursor over a rate knob";
}

TEST_F(WindowTest, the_window_is_the_global_until_destroyed) {
  EXPECT_EQ(app.MainForm, MainWindow());
  // Shutting down destroys the window and clears the global with it, so nothing after this line
  // may use MainWindow() without checking it for null.
  app.Shutdown();
  EXPECT_EQ(MainWindow(), nullptr);
}

}  // namespace
