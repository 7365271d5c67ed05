// Input beyond presses and moves: keys, the wheel, which buttons capture the pointer,
// and the tooltip with its timing on the fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

using Log = std::vector<std::string>;

// One log entry with a position, so At("a down0", 5, 5) gives "a down0 5,5". The expected lists
// below are written in this form.
std::string At(const std::string& what, int x, int y) { return what + " " + std::to_string(x) + "," + std::to_string(y); }

// Makes a paint box that appends each event it gets to the log. Positions are logged as the
// handler receives them, relative to the box: a press at 15,15 on a box placed at 10,10 reads 5,5.
TPaintBox* Box(TForm* form, const std::string& name, TRect r, Log& log) {
  auto* b = new TPaintBox(form);
  b->Name = name;
  b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  // The name is captured by value because the parameter may be a temporary that is gone once Box
  // returns. The log is captured by reference and has to outlive the control.
  b->OnMouseDown = [&log, name](TObject*, TMouseButton btn, TShiftState, int x, int y) {
    log.push_back(At(name + " down" + std::to_string(int(btn)), x, y));
  };
  b->OnMouseMove = [&log, name](TObject*, TShiftState, int x, int y) { log.push_back(At(name + " move", x, y)); };
  b->OnMouseUp = [&log, name](TObject*, TMouseButton btn, TShiftState, int x, int y) {
    log.push_back(At(name + " up" + std::to_string(int(btn)), x, y));
  };
  b->OnMouseWheel = [&log, name](TObject*, TShiftState s, int d, int x, int y) {
    // The notch count keeps its sign, so three notches towards the user with Ctrl held read
    // "wheel-3 ctrl".
    log.push_back(At(name + " wheel" + std::to_string(d) + (s & ssCtrl ? " ctrl" : ""), x, y));
  };
  b->OnClick = [&log, name](TObject*) { log.push_back(name + " click"); };
  b->OnMouseEnter = [&log, name](TObject*) { log.push_back(name + " enter"); };
  b->OnMouseLeave = [&log, name](TObject*) { log.push_back(name + " leave"); };
  return b;
}

// Fixture with a 200 by 150 form on the headless backend. A test first adds its boxes and
// handlers, then calls Start, then pushes events on be; they reach the handlers when
// app.ProcessMessages runs.
class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // Kept before the move below empties b. The application takes over the backend, so this
    // pointer only observes it.
    be = b.get();
    app.Initialize(std::move(b));
    form = new TForm(nullptr);
    form->SetClientSize(200, 150);
  }
  // Kept apart from SetUp so that a test can furnish the form before it is adopted and shown.
  // Messages are processed here so that what opening the window causes is over before a test
  // pushes its own events.
  void Start() {
    app.AdoptForm(form);
    be->ShowWindow();
    app.ProcessMessages();
  }

  Log log;  // outlives the application: forms log while they are destroyed
  TApplication app;
  THeadlessBackend* be = nullptr;
  TForm* form = nullptr;
};

// --- buttons and capture -----------------------------------------------------------

TEST_F(InputTest, a_right_drag_does_not_follow_the_pointer_out_of_its_control) {
  // The window point 55,65 used below is 45,55 seen from a and 5,5 seen from b, so the numbers in
  // the log tell whose coordinates an event was given in.
  Box(form, "a", Rect(10, 10, 30, 30), log);
  Box(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  for (TMouseButton btn : {mbRight, mbMiddle}) {
    log.clear();
    const std::string n = std::to_string(int(btn));
    be->PushMouseDown(15, 15, btn);
    be->PushMouseMove(55, 65);  // onto b, the button still held
    be->PushMouseUp(55, 65, btn);
    be->PushMouseMove(100, 5);  // away from both, for the next round
    app.ProcessMessages();
    // The move belongs to b; the release still tells a that its press is over.
    EXPECT_EQ(log, (Log{"a enter", "a down" + n + " 5,5", "a leave", "b enter", "b move 5,5", "a up" + n + " 45,55",
                        "b leave"}))
        << "button " << n;
  }
}

// Unlike the right and middle buttons, the left one captures: the move over b is logged by a as
// 45,55. The leave and enter wait for the release and come just before a's up, and no click is
// expected because the release is outside a.
TEST_F(InputTest, a_left_drag_still_follows_the_pointer) {
  Box(form, "a", Rect(10, 10, 30, 30), log);
  Box(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  be->PushMouseDown(15, 15);
  be->PushMouseMove(55, 65);
  be->PushMouseUp(55, 65);
  app.ProcessMessages();
  EXPECT_EQ(log, (Log{"a enter", "a down0 5,5", "a move 45,55", "a leave", "b enter", "a up0 45,55"}));
}

// --- the wheel ---------------------------------------------------------------------

TEST_F(InputTest, the_wheel_turns_for_the_topmost_control_under_the_pointer) {
  // The boxes overlap from 20 to 40 both ways. Point 25,30 lies in both and is 5,10 inside the
  // upper one; point 5,50 lies only in the lower one.
  Box(form, "under", Rect(0, 0, 60, 60), log);
  Box(form, "over", Rect(20, 20, 40, 40), log);
  Start();
  struct {
    const char* why;
    int x, y, notches;
    TShiftState shift;
    Log expected;
  } cases[] = {
      {"over both: the one put on last", 25, 30, 1, 0, {"over wheel1 5,10"}},
      {"towards the user, with Ctrl", 25, 30, -3, ssCtrl, {"over wheel-3 ctrl 5,10"}},
      {"only the lower one", 5, 50, 2, 0, {"under wheel2 5,50"}},
      {"over no control", 150, 100, 1, 0, {}},
  };
  for (const auto& c : cases) {
    log.clear();
    // No enter is expected in any case: a wheel event goes to the control under its position
    // without counting as the pointer moving there.
    be->PushMouseWheel(c.x, c.y, c.notches, c.shift);
    app.ProcessMessages();
    EXPECT_EQ(log, c.expected) << c.why;
  }
}

TEST_F(InputTest, the_wheel_during_a_left_drag_goes_under_the_pointer_and_keeps_the_capture) {
  Box(form, "a", Rect(10, 10, 30, 30), log);
  Box(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  be->PushMouseDown(15, 15);
  be->PushMouseWheel(55, 65, 1);
  // This move shows that the capture survived the wheel: it is logged by a as 46,56 although it
  // lies over b.
  be->PushMouseMove(56, 66);
  be->PushMouseUp(56, 66);
  app.ProcessMessages();
  EXPECT_EQ(log, (Log{"a enter", "a down0 5,5", "b wheel1 5,5", "a move 46,56", "a leave", "b enter", "a up0 46,56"}));
}

// --- keys --------------------------------------------------------------------------

TEST_F(InputTest, keys_reach_the_form_with_their_modifiers_and_repeat_flag) {
  form->OnKeyDown = [this](TObject* s, TKeyCode k, TShiftState sh, bool rep) {
    log.push_back("down " + std::to_string(int(k)) + " " + std::to_string(sh) + (rep ? " repeat" : "") +
                  (s == form ? "" : " wrong sender"));
  };
  // The repeat flag is logged for releases too, so a release that wrongly carried it would not
  // match the expected "up" entry.
  form->OnKeyUp = [this](TObject*, TKeyCode k, TShiftState sh, bool rep) {
    log.push_back("up " + std::to_string(int(k)) + " " + std::to_string(sh) + (rep ? " repeat" : ""));
  };
  Start();
  // The number is spelled out beside the enumerator, so renumbering a key fails here. Space held
  // down, for example, must log "down 32 0 repeat" and then "up 32 0".
  struct {
    TKeyCode key;
    TShiftState shift;
    bool repeat;
    int code;  // the key's number, as later handlers will compare it
  } cases[] = {
      {vkA, 0, false, 'A'},          {vkZ, ssShift, false, 'Z'},   {vk0, 0, false, '0'},
      {vk9, ssCtrl, false, '9'},     {vkSpace, 0, true, 0x20},     {vkLeft, 0, true, 0x25},
      {vkDown, ssAlt, false, 0x28},  {vkOemPlus, ssShift, false, 0xBB}, {vkAdd, 0, false, 0x6B},
      {vkOemMinus, 0, false, 0xBD},  {vkSubtract, 0, false, 0x6D}, {vkOemOpenBracket, 0, false, 0xDB},
      {vkOemCloseBracket, 0, false, 0xDD}, {vkF1, 0, false, 0x70}, {vkF11, 0, false, 0x7A},
      {vkEscape, 0, false, 0x1B},    {vkReturn, ssCtrl | ssShift, false, 0x0D},
  };
  for (const auto& c : cases) {
    log.clear();
    be->PushKeyDown(c.key, c.shift, c.repeat);
    be->PushKeyUp(c.key, c.shift);
    app.ProcessMessages();
    const std::string tail = std::to_string(c.code) + " " + std::to_string(c.shift);
    EXPECT_EQ(log, (Log{"down " + tail + (c.repeat ? " repeat" : ""), "up " + tail})) << c.code;
  }
}

TEST_F(InputTest, keys_reach_no_control) {
  // Fills the whole form, so the pointer is over a control when the keys arrive.
  Box(form, "a", Rect(0, 0, 200, 150), log);
  Start();
  be->PushMouseMove(10, 10);
  be->PushKeyDown(vkA);
  be->PushKeyUp(vkA);
  app.ProcessMessages();  // no handler on the form: nothing happens, nothing breaks
  EXPECT_EQ(log, (Log{"a enter", "a move 10,10"}));
}

// --- tooltip -----------------------------------------------------------------------

class HintTest : public InputTest {
 protected:
  // The paint handlers are set before Start, so the first picture already shows them. Tests take
  // that picture as the state to which the screen must return.
  void SetUp() override {
    InputTest::SetUp();
    // Two halves of different colours, so a restore from the wrong place shows.
    form->OnPaint = [this](TObject*) {
      TCanvas& c = form->Canvas();
      c.Brush.Color = RGBColor(0x20, 0x60, 0xA0);
      c.FillRect(Rect(0, 0, 200, 75));
      c.Brush.Color = RGBColor(0xC0, 0x80, 0x40);
      c.FillRect(Rect(0, 75, 200, 150));
    };
    box = Box(form, "box", Rect(20, 20, 100, 100), log);
    box->Hint = "Fill level";
    box->OnPaint = [this](TObject*) {
      // Read at each paint, so a test can change boxColor and invalidate the box to get a
      // different picture.
      box->Canvas().Brush.Color = boxColor;
      box->Canvas().FillRect(Rect(10, 10, 70, 70));
    };
    Start();
  }
  // Copies the bitmap row by row into one array, where pixel x,y is at y * Width + x.
  std::vector<uint32_t> Pixels(const TBitmap& b) const {
    std::vector<uint32_t> v;
    for (int y = 0; y < b.Height(); ++y) v.insert(v.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
    return v;
  }
  // Rests the pointer at (x, y) and waits as the idle loop does, twice: each idle wait
  // is shorter than the rest.
  void Rest(int x, int y) {
    be->PushMouseMove(x, y);
    app.ProcessMessages();
    // Taken after the move is handled, so the difference later counts only the two idle waits:
    // 1,000,000 microseconds if both run in full, less if something wakes the loop early.
    waitedBefore = be->waitedMicroseconds;
    for (int k = 0; k < 2; ++k) {
      app.WaitForEvent(500000);
      app.ProcessMessages();
    }
  }
  int64_t waitedBefore = 0;
  TPaintBox* box = nullptr;
  TColor boxColor = clGreen;
};

TEST_F(HintTest, shows_after_resting_and_the_idle_wait_wakes_for_it) {
  const std::vector<uint32_t> before = Pixels(be->surface);
  be->PushMouseMove(40, 40);
  app.ProcessMessages();
  EXPECT_FALSE(form->HintShowing()) << "not at once";
  Rest(41, 40);
  ASSERT_TRUE(form->HintShowing());
  // The first idle wait runs its 500 ms, the second ends at the due time.
  EXPECT_EQ(be->waitedMicroseconds - waitedBefore, int64_t(kHintDelayMs) * 1000) << "woke at the due time";
  EXPECT_EQ(form->HintText(), "Fill level");
  const TRect r = form->HintRect();
  EXPECT_GT(r.Left, 41) << "right of the pointer";
  EXPECT_GT(r.Top, 40) << "below it";
  EXPECT_GT(r.Width(), 30);
  EXPECT_GT(r.Height(), 10);
  // On the screen: a pale paper inside a thin dark frame; the form's own pixels unchanged.
  const uint32_t* top = be->surface.ScanLine(r.Top);
  // The screen's pixels hold red and blue the other way round from TColor, so each colour is
  // swapped before it is compared.
  EXPECT_EQ(top[r.Left], SwapRedBlue(0x404040));
  EXPECT_EQ(be->surface.ScanLine(r.Bottom - 1)[r.Right - 1], SwapRedBlue(0x404040));
  EXPECT_EQ(be->surface.ScanLine(r.Top + 1)[r.Left + 1], SwapRedBlue(clInfoBk));
  int ink = 0;
  // Counts the pixels inside the one-pixel frame that are not paper; each comparison adds 0 or 1.
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
    for (int x = r.Left + 1; x < r.Right - 1; ++x) ink += be->surface.ScanLine(y)[x] != SwapRedBlue(clInfoBk);
  EXPECT_GT(ink, 20) << "the text is drawn";
  // There are two pictures: the form's surface, which holds what the program painted, and the
  // backend's, which is the screen with the tooltip laid over it.
  EXPECT_EQ(Pixels(form->Surface()), before) << "the form's surface never holds the tooltip";
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (r.Contains(x, y)) continue;
      // An assertion that stops at the first wrong pixel, as there are up to 30,000 to report.
      ASSERT_EQ(be->surface.ScanLine(y)[x], before[size_t(y) * 200 + size_t(x)]) << x << "," << y;
    }
  }
}

TEST_F(HintTest, goes_with_the_next_move_press_wheel_or_key_leaving_the_pixels_as_before) {
  const std::vector<uint32_t> before = Pixels(be->surface);
  const TBackendEvent::Kind kinds[] = {TBackendEvent::MouseMove, TBackendEvent::MouseDown, TBackendEvent::MouseWheel,
                                       TBackendEvent::KeyDown, TBackendEvent::MouseLeave};
  for (TBackendEvent::Kind k : kinds) {
    Rest(50, 50);
    ASSERT_TRUE(form->HintShowing()) << int(k);
    // One event is filled in for all the kinds. The position is one pixel from the resting place,
    // so even the smallest move has to take the tooltip away.
    TBackendEvent e;
    e.kind = k;
    e.x = 51;
    e.y = 50;
    e.key = vkA;
    e.wheel = 1;
    be->Push(e);
    app.ProcessMessages();
    EXPECT_FALSE(form->HintShowing()) << int(k);
    EXPECT_EQ(Pixels(be->surface), before) << "restored exactly after event " << int(k);
    // A button left down would keep the pointer captured, and no tooltip would appear in the next
    // round.
    if (k == TBackendEvent::MouseDown) be->PushMouseUp(51, 50);
    be->PushMouseMove(150, 140);  // off the control: no new rest starts
    app.ProcessMessages();
  }
}

TEST_F(HintTest, a_repaint_beneath_it_is_what_shows_when_it_goes) {
  Rest(50, 50);
  ASSERT_TRUE(form->HintShowing());
  const TRect r = form->HintRect();
  // The box repaints under the tooltip, and the program draws there directly as well.
  boxColor = clRed;
  box->Invalidate();
  app.ProcessMessages();
  form->Canvas().Brush.Color = clBlue;
  // Five rows across the tooltip's lower edge: three lie beneath it and two below it, so the
  // drawing is partly hidden and partly in view.
  form->Canvas().FillRect(Rect(r.Left, r.Bottom - 3, r.Left + 4, r.Bottom + 2));
  app.ProcessMessages();
  ASSERT_TRUE(form->HintShowing());
  EXPECT_EQ(be->surface.ScanLine(r.Top + 1)[r.Left + 1], SwapRedBlue(clInfoBk)) << "still on top";
  EXPECT_EQ(form->Surface().ScanLine(r.Top + 1)[r.Left + 1], SwapRedBlue(clRed)) << "the surface has the repaint";
  be->PushMouseMove(150, 140);
  app.ProcessMessages();
  EXPECT_FALSE(form->HintShowing());
  // Holds only if the area is refilled from the form's present surface. Pixels saved when the
  // tooltip appeared would bring back the green box and lose the blue.
  EXPECT_EQ(Pixels(be->surface), Pixels(form->Surface())) << "no stale pixels put back";
  EXPECT_EQ(be->surface.ScanLine(r.Top + 1)[r.Left + 1], SwapRedBlue(clRed));
  EXPECT_EQ(be->surface.ScanLine(r.Bottom - 1)[r.Left + 1], SwapRedBlue(clBlue));
}

TEST_F(HintTest, stays_inside_the_window_near_its_edges) {
  auto* corner = Box(form, "corner", Rect(150, 110, 200, 150), log);
  corner->Hint = "A rather long hint for a small corner";
  // At 198,148 only two pixels are left to the right and below, so the usual place does not fit
  // and the tooltip must go elsewhere without covering the pointer.
  for (TPoint p : {TPoint{198, 148}, TPoint{160, 115}, TPoint{199, 120}}) {
    Rest(p.X, p.Y);
    ASSERT_TRUE(form->HintShowing());
    const TRect r = form->HintRect();
    EXPECT_GE(r.Left, 0);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Right, 200);
    EXPECT_LE(r.Bottom, 150);
    EXPECT_FALSE(r.Contains(p.X, p.Y)) << "never under the pointer";
    be->PushMouseMove(5, 5);
    app.ProcessMessages();
  }
}

TEST_F(HintTest, a_resize_takes_it_away_before_its_place_leaves_the_window) {
  Rest(90, 90);
  ASSERT_TRUE(form->HintShowing());
  form->SetClientSize(60, 60);
  // Checked before any messages are processed: the resize itself must remove the tooltip, which
  // lay right of and below 90,90 and so outside the new 60 by 60 window.
  EXPECT_FALSE(form->HintShowing());
  app.ProcessMessages();  // presenting must not touch pixels that are no longer there
  EXPECT_TRUE(form->Damage().Empty());
}

TEST_F(HintTest, nothing_shows_where_nothing_rests) {
  box->Hint.clear();
  Rest(50, 50);
  EXPECT_FALSE(form->HintShowing()) << "no hint";
  // Both waits of 500 ms run in full, since no tooltip is due that could end one early.
  EXPECT_EQ(be->waitedMicroseconds - waitedBefore, 1000000) << "no early wake without a hint";
  box->Hint = "Fill level";
  be->PushMouseDown(60, 60);
  Rest(61, 60);  // the pointer is captured
  EXPECT_FALSE(form->HintShowing()) << "button held";
  be->PushMouseUp(61, 60);
  be->PushMouseMove(62, 60);
  // The last argument is the time on the fake clock at which the event arrives. The press comes
  // 300 ms after the move, before the tooltip is due.
  be->PushMouseDown(62, 60, mbRight, be->Now() + 300000);
  be->PushMouseUp(62, 60, mbRight, be->Now() + 310000);
  app.ProcessMessages();
  app.WaitForEvent(500000);
  app.ProcessMessages();
  app.WaitForEvent(500000);
  app.ProcessMessages();
  EXPECT_FALSE(form->HintShowing()) << "pressed before the time was up";
}

// A loop like the running wheel's: frames of 10 ms, each ending in waits and dispatches.
TEST_F(HintTest, shows_while_the_loop_runs_frames_within_a_frame_of_its_time) {
  int64_t shownAt = -1;
  auto* start = Box(form, "start", Rect(150, 10, 190, 30), log);
  int frames = -1;  // none until the click
  int64_t frameEnd = 0;
  // Replaces the logging handler from Box. The first frame ends 10 ms after the click.
  start->OnClick = [&](TObject*) {
    frames = 0;
    frameEnd = be->Now() + 10000;
  };
  // 10 ms frames paced by the application's loop, as the run machine's are.
  app.OnIdle = [&] {
    // Before the click and after the last frame this is a plain idle loop. The 150 frames last 1.5
    // s, which leaves about 1.3 s after the pointer comes to rest for the tooltip to appear.
    if (frames < 0 || frames >= 150) {
      app.WaitForEvent(500000);
      return;
    }
    // A true result means there is something to dispatch, so the frame is left unfinished and the
    // loop comes back to it afterwards.
    if (be->Now() < frameEnd && app.WaitForEvent(frameEnd - be->Now())) return;  // input or the hint first
    if (be->Now() < frameEnd) return;
    ++frames;
    // Counted from the planned end and not from the present time, so a late frame does not push
    // back those after it: one ending 3 ms late leaves 7 ms for the next.
    frameEnd += 10000;
  };
  const int64_t t0 = be->Now();
  be->PushMouseDown(160, 20);
  be->PushMouseUp(160, 20);  // the click starts the frames
  // With the click at t0, this falls in the middle of the frame that runs from 200 to 210 ms.
  be->PushMouseMove(50, 50, t0 + 205000);
  app.ProcessMessages();
  while (frames < 150) {
    app.RunOnce();
    // Only the first sighting is kept. It is looked for once per pass of the loop, hence the
    // allowance of one 10 ms frame in the upper bound below.
    if (shownAt < 0 && form->HintShowing()) shownAt = be->Now();
  }
  // The handler refers to local variables of this test, while the application lives until the
  // fixture is destroyed, so it is dropped before they go.
  app.OnIdle = nullptr;
  ASSERT_GE(shownAt, 0);
  EXPECT_GE(shownAt, t0 + 205000 + int64_t(kHintDelayMs) * 1000);
  EXPECT_LE(shownAt, t0 + 205000 + int64_t(kHintDelayMs) * 1000 + 10000);
}

}  // namespace
