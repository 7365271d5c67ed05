// The application object, the form and the headless backend: mouse routing, nesting,
// painting and presenting, start-up and shut-down order, and the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/Shell.h"

namespace {

using Log = std::vector<std::string>;

// Both the handlers and the expected logs build their entries here, so the formats cannot drift
// apart: Str("a move", 2, 2) gives "a move 2,2".
std::string Str(const char* what, int x, int y) { return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y); }

// A paint box that writes every mouse notification it gets into a log.
TPaintBox* LoggingBox(TForm* form, const std::string& name, TRect r, Log& log) {
  // The form becomes the owner, so a box needs no delete of its own. Tests make their boxes before
  // Start so that the first paint includes them.
  auto* b = new TPaintBox(form);
  b->Name = name;
  b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  // The name is captured by value because the handlers outlive this call, while the log is
  // captured by reference and must outlive every event sent to the box. Coordinates arrive
  // relative to the box: a press at 15,15 on a box placed at 10,10 is logged as 5,5.
  b->OnMouseDown = [&log, name](TObject*, TMouseButton btn, TShiftState, int x, int y) {
    log.push_back(Str((name + " down" + std::to_string(int(btn))).c_str(), x, y));
  };
  b->OnMouseMove = [&log, name](TObject*, TShiftState, int x, int y) { log.push_back(Str((name + " move").c_str(), x, y)); };
  b->OnMouseUp = [&log, name](TObject*, TMouseButton btn, TShiftState, int x, int y) {
    log.push_back(Str((name + " up" + std::to_string(int(btn))).c_str(), x, y));
  };
  b->OnClick = [&log, name](TObject*) { log.push_back(name + " click"); };
  b->OnMouseEnter = [&log, name](TObject*) { log.push_back(name + " enter"); };
  b->OnMouseLeave = [&log, name](TObject*) { log.push_back(name + " leave"); };
  return b;
}

// Drives a real application and form on a backend with a fake clock and a hand-fed event queue. A
// test adds its controls, calls Start, pushes events, then calls ProcessMessages; nothing is
// dispatched until that last call.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // The raw pointer is taken before the move, since the application owns the backend from
    // Initialize on and the tests still need to push events and read its state.
    be = b.get();
    app.Initialize(std::move(b));
    form = new TForm(nullptr);
    form->Caption = "Kelvorra";
    // Positions in the tests count on this size: x runs from 0 to 99 and y from 0 to 79.
    form->SetClientSize(100, 80);
  }
  // Adopts the form (window created, OnCreate run) and paints it once, as Run would.
  void TearDown() override {
    // Only a form that was never adopted is deleted here, as the application frees an adopted one.
    // Tests that delete the form themselves set the pointer to null, which makes this delete do
    // nothing.
    if (!adopted) delete form;
  }
  void Start() {
    // From here on the form is the application's, so TearDown must leave it alone or it would be
    // freed twice.
    adopted = true;
    app.AdoptForm(form);
    be->ShowWindow();
    app.ProcessMessages();
  }

  TApplication app;
  THeadlessBackend* be = nullptr;
  TForm* form = nullptr;
  bool adopted = false;
  Log log;
};

// --- mouse routing ---------------------------------------------------------------

struct ReleaseCase {
  const char* why;
  int x, y;     // release point, form coordinates
  bool click;   // Click expected
};

// A press captures the pointer, so the control hears of the release wherever it happens, with
// coordinates that may be negative or beyond its size: a release at -20,200 arrives as -30,190.
// The click depends on the bounds alone: 29,29 is still inside a box ending at 30, while 30,15 is
// not.
TEST_F(AppTest, release_reaches_pressed_control_and_clicks_only_inside) {
  const ReleaseCase cases[] = {
      {"inside", 12, 12, true},
      {"last pixel of the control", 29, 29, true},
      {"first pixel right of it (bounds end-exclusive)", 30, 15, false},
      {"far outside, over another control", 55, 65, false},
      {"outside the window", -20, 200, false},
  };
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  LoggingBox(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.why);
    log.clear();
    be->PushMouseDown(15, 15);
    be->PushMouseMove(c.x, c.y);
    be->PushMouseUp(c.x, c.y);
    app.ProcessMessages();
    Log want = {"a down0 5,5", Str("a move", c.x - 10, c.y - 10), Str("a up0", c.x - 10, c.y - 10)};
    if (c.click) want.push_back("a click");
    // Hover bookkeeping after the release is checked elsewhere; keep only a's events.
    Log got;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The space after the letter is part of the prefix.
    for (const std::string& s : log)
      if (s.rfind("a ", 0) == 0 && s != "a enter" && s != "a leave") got.push_back(s);
    EXPECT_EQ(got, want);
    // The pointer may end up over b once a lets go of it, so b may see enter and leave, but no
    // press, move, release or click.
    for (const std::string& s : log)
      EXPECT_TRUE(s.rfind("b ", 0) != 0 || s == "b enter" || s == "b leave") << "b got " << s;
  }
}

TEST_F(AppTest, non_left_buttons_reach_the_control_but_never_click) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  Start();
  for (TMouseButton b : {mbRight, mbMiddle}) {
    log.clear();
    be->PushMouseDown(20, 20, b);
    be->PushMouseUp(20, 20, b);
    app.ProcessMessages();
    std::string n = std::to_string(int(b));
    // No move comes before the press, so the press itself must bring the enter. The list is
    // compared whole, which is what proves that no click follows the release.
    EXPECT_EQ(log, (Log{"a enter", "a down" + n + " 10,10", "a up" + n + " 10,10"}));
    be->PushMouseMove(90, 5);  // away, so the next round enters again
    app.ProcessMessages();
  }
}

TEST_F(AppTest, capture_lasts_until_every_button_is_up) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  LoggingBox(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  be->PushMouseDown(15, 15, mbLeft);
  be->PushMouseDown(15, 15, mbRight);
  be->PushMouseUp(55, 65, mbLeft);   // right still held: a keeps the pointer
  be->PushMouseMove(56, 66);
  be->PushMouseUp(56, 66, mbRight);  // now free
  be->PushMouseMove(57, 67);
  app.ProcessMessages();
  // Releasing the left button at 55,65 reaches a as 45,55 and gives no click, being outside it.
  // The right button still holds the capture, so the move goes to a too. When the last button goes
  // up, the hover passes from a to b before a hears of its release, hence "a leave" and "b enter"
  // ahead of "a up1". The final move is b's own, at 57-50, 67-60.
  EXPECT_EQ(log, (Log{"a enter", "a down0 5,5", "a down1 5,5", "a up0 45,55", "a move 46,56", "a leave", "b enter",
                      "a up1 46,56", "b move 7,7"}));
}

TEST_F(AppTest, press_goes_to_the_topmost_visible_enabled_control) {
  // Creation order is stacking order: the box made later lies on top where the two overlap.
  auto* under = LoggingBox(form, "under", Rect(0, 0, 40, 40), log);
  auto* over = LoggingBox(form, "over", Rect(10, 10, 30, 30), log);
  Start();
  struct {
    bool overVisible, overEnabled;
    // The coordinates tell who was hit as well as the name: 20,20 is 10,10 inside the upper box
    // and 20,20 inside the lower one, which starts at the form's corner.
    const char* want;
  } cases[] = {{true, true, "over down0 10,10"}, {false, true, "under down0 20,20"}, {true, false, "under down0 20,20"}};
  for (auto& c : cases) {
    over->SetVisible(c.overVisible);
    over->Enabled = c.overEnabled;
    log.clear();
    be->PushMouseDown(20, 20);
    be->PushMouseUp(20, 20);
    app.ProcessMessages();
    // The entry is searched for instead of comparing the whole log, because changes of visibility
    // also bring enter and leave entries that are not the point here.
    EXPECT_NE(std::find(log.begin(), log.end(), c.want), log.end()) << c.want;
  }
  (void)under;
}

// No handler runs inside another: a handler that asks for events or waits for them (as a
// frame loop inside a handler once did) is refused and counted, and the events queued
// after its own are dispatched after it, by the call that dispatched it.
TEST_F(AppTest, a_handler_that_pumps_or_waits_is_refused_and_counted) {
  auto* a = LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  Start();
  int innerDepth = 0;
  bool waited = true;
  // Tries all three ways of running the loop from inside a handler. Each must return without
  // dispatching, which gives the count of 3 nested calls below.
  a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    log.push_back("loop begins");
    innerDepth = app.DispatchDepth();
    app.ProcessMessages();
    waited = app.WaitForEvent(10000);
    app.RunOnce();
    log.push_back("loop ends");
  };
  be->PushMouseDown(20, 20);
  // The move and the release are already queued when the handler runs. If the inner calls pumped,
  // their entries would appear between "loop begins" and "loop ends".
  be->PushMouseMove(21, 21);
  be->PushMouseUp(21, 21);
  // A wait on this backend moves the fake clock, so an unchanged time proves that the refused call
  // did not wait its 10000 microseconds.
  const int64_t before = be->Now();
  app.ProcessMessages();
  EXPECT_EQ(log, (Log{"a enter", "loop begins", "loop ends", "a move 11,11", "a up0 11,11", "a click"}));
  EXPECT_EQ(innerDepth, 1);
  EXPECT_FALSE(waited);
  EXPECT_EQ(be->Now(), before) << "the refused wait waited";
  EXPECT_EQ(app.NestedCalls(), 3);
  EXPECT_EQ(app.DeepestDispatch(), 1);
  EXPECT_EQ(app.DispatchDepth(), 0);
  EXPECT_EQ(be->Pending(), 0u);
}

// Leave comes before enter when the pointer passes straight from one control to the next. The
// boxes share the edge at x = 30, which belongs to b because right edges are exclusive, so the
// move to 30,15 is b's 0,5.
TEST_F(AppTest, enter_and_leave_follow_the_pointer) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  LoggingBox(form, "b", Rect(30, 10, 50, 30), log);  // touches a
  Start();
  // Each move taken in a dispatch of its own, as moves a frame apart are.
  for (TPoint p : {TPoint{15, 15}, TPoint{16, 15} /* within a: no new enter */, TPoint{30, 15} /* straight into b */,
                   TPoint{60, 15} /* background */, TPoint{40, 20}}) {
    be->PushMouseMove(p.X, p.Y);
    app.ProcessMessages();
  }
  // The pointer can leave the window without a last move over the background, so b, still hovered
  // from 40,20, must get its leave from this event alone.
  TBackendEvent leave;
  leave.kind = TBackendEvent::MouseLeave;
  be->Push(leave);
  app.ProcessMessages();
  EXPECT_EQ(log, (Log{"a enter", "a move 5,5", "a move 6,5", "a leave", "b enter", "b move 0,5", "b leave", "b enter",
                      "b move 10,10", "b leave"}));
}

TEST_F(AppTest, a_burst_is_dispatched_a_batch_a_call_in_its_order) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  Start();
  // 100 presses, each at a place of its own to tell them apart.
  for (int i = 0; i < 100; ++i) be->PushMouseDown(10 + i % 20, 10 + i / 20);
  // Only presses are counted, since the first one also logs an enter.
  auto presses = [&] { return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find(" down") != std::string::npos; }); };
  app.ProcessMessages();
  // The batch size is left open: the test asks only that one call takes at least one press and not
  // all 100, and that none is lost between the log and the queue.
  const long first = presses();
  EXPECT_GE(first, 1);
  EXPECT_LT(first, 100) << "one call took the whole burst";
  EXPECT_EQ(long(be->Pending()), 100 - first) << "the rest waits in the backend";
  while (be->Pending()) app.ProcessMessages();
  Log downs;
  for (const std::string& l : log)
    if (l.find(" down") != std::string::npos) downs.push_back(l);
  ASSERT_EQ(downs.size(), 100u);
  // Press i lies at column i % 20 and row i / 20 of the box, so number 47 must read 7,2. A swapped
  // or repeated press would show as a wrong place.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(downs[size_t(i)], Str("a down0", i % 20, i / 20)) << "in order";
}

TEST_F(AppTest, a_close_behind_a_burst_goes_first_and_the_burst_is_dropped) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  bool closed = false;
  // The flag becomes true only if the handler runs while the log is still empty, so it checks both
  // that the close arrived and that it overtook the 1000 mouse events queued before it.
  form->OnClose = [&](TObject*, TCloseAction&) { closed = log.empty(); };
  Start();
  for (int i = 0; i < 500; ++i) {
    be->PushMouseDown(15, 15);
    be->PushMouseUp(15, 15);
  }
  be->PushClose();
  be->PushMouseDown(15, 15);
  app.ProcessMessages();
  EXPECT_TRUE(closed) << "the close came before any click";
  EXPECT_TRUE(app.Terminated);
  EXPECT_EQ(log, Log{});
  // The presses and releases before the close and the press behind it are all gone from the queue,
  // not merely left undelivered.
  EXPECT_EQ(be->Pending(), 0u);
}

TEST_F(AppTest, moves_queued_in_a_row_are_one_move_to_the_last_place) {
  LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  LoggingBox(form, "b", Rect(30, 10, 50, 30), log);
  Start();
  // Over a and on into b, then a press in b, then on over a and out: the moves before the
  // press are one move into b, the press comes where it was, the last two one move out.
  for (int x = 12; x < 40; x += 2) be->PushMouseMove(x, 15);
  be->PushMouseDown(40, 15);
  be->PushMouseUp(40, 15);
  be->PushMouseMove(20, 15);
  be->PushMouseMove(70, 15);
  app.ProcessMessages();
  // The first 14 moves end at 38,15, so only b's 8,5 is seen and a is never entered, although the
  // path crossed it. Likewise 20,15 is swallowed by 70,15, which leaves b for the background. A
  // press or release between moves stops the merging, so a button event never sees a later
  // position.
  EXPECT_EQ(log, (Log{"b enter", "b move 8,5", "b down0 10,5", "b up0 10,5", "b click", "b leave"}));
}

TEST_F(AppTest, cursor_is_that_of_the_control_under_the_pointer) {
  auto* hand = LoggingBox(form, "hand", Rect(10, 10, 30, 30), log);
  hand->Cursor = crHandPoint;
  auto* arrow = LoggingBox(form, "arrow", Rect(50, 10, 70, 30), log);
  arrow->Cursor = crArrow;
  Start();
  struct Step {
    TBackendEvent::Kind kind;
    int x, y;
    TCursor want;
    const char* why;
  } steps[] = {
      {TBackendEvent::MouseMove, 20, 20, crHandPoint, "over the hand control"},
      {TBackendEvent::MouseMove, 40, 20, crDefault, "over the form"},
      {TBackendEvent::MouseMove, 60, 20, crArrow, "over the arrow control"},
      {TBackendEvent::MouseMove, 20, 20, crHandPoint, "back"},
      {TBackendEvent::MouseDown, 20, 20, crHandPoint, "pressed"},
      {TBackendEvent::MouseMove, 60, 20, crHandPoint, "dragged over another: capture keeps it"},
      {TBackendEvent::MouseUp, 60, 20, crArrow, "released there"},
  };
  // Every step is dispatched on its own, as queued moves would merge and hide the cursors between
  // them. The last step shows that a release alone updates the cursor, with no further move
  // needed.
  for (const Step& s : steps) {
    TBackendEvent e;
    e.kind = s.kind;
    e.x = s.x;
    e.y = s.y;
    be->Push(e);
    app.ProcessMessages();
    EXPECT_EQ(be->cursor, s.want) << s.why;
  }
}

// A control that changes its cursor by place (a part of it that can be dragged) shows the
// new one at once where the pointer is on it or it holds the pointer, and only there.
TEST_F(AppTest, a_cursor_changed_under_the_pointer_shows_at_once) {
  auto* box = LoggingBox(form, "box", Rect(10, 10, 30, 30), log);
  auto* other = LoggingBox(form, "other", Rect(50, 10, 70, 30), log);
  Start();
  be->PushMouseMove(20, 20);
  app.ProcessMessages();
  ASSERT_EQ(be->cursor, crDefault);
  // SetCursor is used here instead of assigning the field, because the change must reach the
  // backend without waiting for another dispatch.
  other->SetCursor(crHandPoint);
  EXPECT_EQ(be->cursor, crDefault) << "not under the pointer";
  box->SetCursor(crHandPoint);
  EXPECT_EQ(be->cursor, crHandPoint) << "under the pointer";
  be->PushMouseDown(20, 20);
  // The drag leaves the pointer over the other box while this one holds the capture, so being
  // under the pointer and holding it are now two different controls.
  be->PushMouseMove(60, 20);
  app.ProcessMessages();
  box->SetCursor(crArrow);
  EXPECT_EQ(be->cursor, crArrow) << "holding the pointer";
  other->SetCursor(crDefault);
  EXPECT_EQ(be->cursor, crArrow) << "under the pointer but not holding it";
}

TEST_F(AppTest, deleting_the_captured_control_ends_its_capture) {
  auto* a = LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  LoggingBox(form, "b", Rect(50, 60, 70, 75), log);
  Start();
  be->PushMouseDown(20, 20);
  app.ProcessMessages();
  // Deleted between press and release, while the form has it as the captured control. The capture
  // must go with it, or the next move would be sent to a dead object.
  delete a;
  EXPECT_EQ(form->FindComponent("a"), nullptr);
  EXPECT_EQ(form->Controls().size(), 1u);
  log.clear();
  be->PushMouseMove(55, 65);
  be->PushMouseUp(55, 65);
  app.ProcessMessages();
  // The release is delivered to b but makes no click, since the press was not b's.
  EXPECT_EQ(log, (Log{"b enter", "b move 5,5", "b up0 5,5"}));
}

// --- painting and presenting -------------------------------------------------------

uint32_t Px(TForm* f, int x, int y) { return f->Surface().ScanLine(y)[x]; }

TEST_F(AppTest, control_canvas_draws_at_its_offset_clipped_to_its_bounds) {
  // A colour keeps red in its low byte, while a surface pixel keeps blue there, so a colour must
  // be swapped before it is compared with a pixel.
  const uint32_t bg = SwapRedBlue(form->Color);
  auto* box = new TPaintBox(form);
  box->SetBounds(10, 5, 8, 6);
  Start();
  box->Canvas().Brush.Color = clRed;
  // The fill is far larger than the 8 by 6 box, so only clipping can keep it to columns 10 to 17
  // and rows 5 to 10. The loop below looks a further two pixels out on every side.
  box->Canvas().FillRect(Rect(-50, -50, 500, 500));
  for (int y = 3; y < 13; ++y)
    for (int x = 8; x < 20; ++x) {
      bool inside = x >= 10 && x < 18 && y >= 5 && y < 11;
      EXPECT_EQ(Px(form, x, y), inside ? SwapRedBlue(clRed) : bg) << x << "," << y;
    }
  // A move takes the canvas along; the pixel (0, 0) of the control follows it.
  box->SetBounds(90, 70, 20, 20);  // hangs over the surface's corner
  box->Canvas().Brush.Color = clBlue;
  // Of the 20 by 20 box only the 10 by 10 corner from 90,70 to 99,79 lies on the surface. The
  // checks take its two opposite corners and one pixel just outside on the left and above.
  box->Canvas().FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(Px(form, 90, 70), SwapRedBlue(clBlue));
  EXPECT_EQ(Px(form, 99, 79), SwapRedBlue(clBlue));
  EXPECT_EQ(Px(form, 89, 79), bg);
  EXPECT_EQ(Px(form, 99, 69), bg);
}

TEST_F(AppTest, invisible_or_parentless_controls_draw_nowhere) {
  auto* hidden = new TPaintBox(form);
  hidden->SetBounds(0, 0, 100, 80);
  hidden->SetVisible(false);
  auto* loose = new TPaintBox(nullptr);
  loose->SetBounds(0, 0, 100, 80);
  Start();
  // Copies the whole surface as one run from row 0, which counts on its 100-pixel rows lying one
  // after another without gaps.
  std::vector<uint32_t> before(form->Surface().ScanLine(0), form->Surface().ScanLine(0) + 100 * 80);
  for (TPaintBox* b : {hidden, loose}) {
    b->Canvas().Brush.Color = clRed;
    b->Canvas().FillRect(Rect(0, 0, 100, 80));
    b->Canvas().SetPixel(5, 5, clRed);
  }
  std::vector<uint32_t> after(form->Surface().ScanLine(0), form->Surface().ScanLine(0) + 100 * 80);
  EXPECT_EQ(before, after);
  // This box was made without an owner, so nothing else frees it.
  delete loose;
}

TEST_F(AppTest, invalidate_repaints_at_the_next_process_messages_only) {
  int boxPaints = 0, formPaints = 0;
  auto* box = new TPaintBox(form);
  box->SetBounds(10, 10, 5, 5);
  box->OnPaint = [&](TObject*) { ++boxPaints; };
  form->OnPaint = [&](TObject*) { ++formPaints; };
  Start();
  ASSERT_EQ(boxPaints, 1);
  ASSERT_EQ(formPaints, 1);
  box->Invalidate();
  box->Invalidate();  // twice asked, once painted
  EXPECT_EQ(boxPaints, 1);
  app.ProcessMessages();
  EXPECT_EQ(boxPaints, 2);
  // A control's repaint leaves the form's own handler out, whereas a repaint of the form, asked
  // for below, runs the handlers of its controls again as well.
  EXPECT_EQ(formPaints, 1);
  app.ProcessMessages();
  EXPECT_EQ(boxPaints, 2);
  form->Invalidate();
  app.ProcessMessages();
  EXPECT_EQ(formPaints, 2);
  EXPECT_EQ(boxPaints, 3);
  be->PushExpose();
  app.ProcessMessages();
  EXPECT_EQ(formPaints, 3);
}

TEST_F(AppTest, full_paint_is_background_then_form_paint_then_controls_in_order) {
  // The form fills its whole area after the background is laid, so a control painted before it
  // would be wiped out. Controls then follow in the order they were created.
  Log order;
  form->Color = RGBColor(1, 2, 3);
  form->OnPaint = [&](TObject*) {
    order.push_back("form");
    // The background is already there when the form's handler runs.
    EXPECT_EQ(Px(form, 0, 0), 0x010203u);
    form->Canvas().Brush.Color = clRed;
    form->Canvas().FillRect(Rect(0, 0, 100, 80));
  };
  for (const char* n : {"first", "second"}) {
    auto* b = new TPaintBox(form);
    b->SetBounds(10, 10, 10, 10);
    b->OnPaint = [&order, n](TObject*) { order.push_back(n); };
  }
  Start();
  EXPECT_EQ(order, (Log{"form", "first", "second"}));
}

TEST_F(AppTest, damage_is_presented_once_and_then_cleared) {
  auto* box = new TPaintBox(form);
  box->SetBounds(20, 30, 10, 10);
  Start();
  ASSERT_GE(be->presentCount, 1);
  const int shown = be->presentCount;
  app.ProcessMessages();
  EXPECT_EQ(be->presentCount, shown) << "nothing changed, nothing presented";

  be->presented.clear();
  box->Canvas().Brush.Color = clGreen;
  // In form coordinates this covers columns 22 to 24 and rows 33 to 36, which is where the checks
  // below look.
  box->Canvas().FillRect(Rect(2, 3, 5, 7));
  // Drawing changes only the form's surface and records damage; the backend's picture gets the
  // pixels when the next dispatch presents them.
  EXPECT_NE(be->surface.ScanLine(33)[22], SwapRedBlue(clGreen)) << "not on screen before the next dispatch";
  app.ProcessMessages();
  EXPECT_EQ(be->presentCount, shown + 1);
  ASSERT_FALSE(be->presented.empty());
  for (const TRect& r : be->presented) {
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_GE(r.Left, 0);
    EXPECT_LE(r.Right, 100);
  }
  bool covered = false;
  // One rectangle has to contain both the first and the last pixel of the fill, so damage split
  // into pieces would not pass.
  for (const TRect& r : be->presented) covered = covered || (r.Contains(22, 33) && r.Contains(24, 36));
  EXPECT_TRUE(covered);
  for (int y = 33; y < 37; ++y)
    for (int x = 22; x < 25; ++x) EXPECT_EQ(be->surface.ScanLine(y)[x], SwapRedBlue(clGreen));
  EXPECT_TRUE(form->Damage().Empty());
}

// Like the window at scale 1: the form draws into the backend's own picture, and a
// present hands over the rectangles without copying.
TEST_F(AppTest, a_lent_surface_is_drawn_into_directly_and_presented_by_rectangles) {
  // Has to be set before Start, during which the form takes its surface.
  be->offerDirectSurface = true;
  auto* box = new TPaintBox(form);
  box->SetBounds(20, 30, 10, 10);
  Start();
  ASSERT_TRUE(form->Surface().HasExternalPixels());
  // Compares addresses, not pixels: both bitmaps must be the same memory.
  EXPECT_EQ(form->Surface().ScanLine(0), std::as_const(be->surface).ScanLine(0));
  be->presented.clear();
  const int shown = be->presentCount;
  box->Canvas().Brush.Color = clGreen;
  box->Canvas().FillRect(Rect(2, 3, 5, 7));
  app.ProcessMessages();
  EXPECT_EQ(be->presentCount, shown + 1);
  bool covered = false;
  for (const TRect& r : be->presented) covered = covered || (r.Contains(22, 33) && r.Contains(24, 36));
  EXPECT_TRUE(covered);
  for (int y = 33; y < 37; ++y)
    for (int x = 22; x < 25; ++x) EXPECT_EQ(be->surface.ScanLine(y)[x], SwapRedBlue(clGreen));
  EXPECT_EQ(be->surface.ScanLine(32)[22], form->Surface().ScanLine(32)[22]);
}

// --- start-up and shut-down --------------------------------------------------------

// A form that builds its controls in its constructor, as the main window does.
class TLifeForm : public TForm {
 public:
  TLifeForm(Log& log, THeadlessBackend* be) : TForm(nullptr), log_(log) {
    Caption = "Kelvorra";
    SetClientSize(120, 90);
    for (const char* n : {"machineView", "phasePlotView"}) {
      auto* b = new TTracked(this, log);
      b->Name = n;
      b->SetBounds(5, 5, 10, 10);
      b->OnPaint = [this, n](TObject*) { log_.push_back(std::string("paint ") + n); };
    }
    OnCreate = [this, be](TObject*) {
      // "hidden" is logged only if the window exists, is not yet shown and nothing has been
      // presented, so OnCreate can finish its work before the user sees anything.
      log_.push_back("create with " + std::to_string(Controls().size()) + " controls, window " +
                     (be->windowCreated && !be->windowShown && be->presentCount == 0 ? "hidden" : "wrong"));
    };
    OnClose = [this](TObject*, TCloseAction&) { log_.push_back("close"); };
    // Looks both controls up by name, proving that a destroy handler may still use them; their
    // deletion is logged only afterwards.
    OnDestroy = [this](TObject*) {
      bool found = Find<TPaintBox>("machineView") && Find<TPaintBox>("phasePlotView");
      log_.push_back(std::string("destroy, controls ") + (found ? "alive" : "gone"));
    };
  }

  class TTracked : public TPaintBox {
   public:
    TTracked(TComponent* o, Log& l) : TPaintBox(o), log(l) {}
    ~TTracked() override { log.push_back("delete " + Name); }
    // The box holds its own reference to the log, so its destructor can write there without going
    // through the form's log_ while the form is being torn down.
    Log& log;
  };

 private:
  Log& log_;
};

TEST_F(AppTest, start_up_and_shut_down_run_in_order) {
  delete form;  // this test makes its own main form
  // With a null pointer and the adopted flag still false, TearDown has nothing to free.
  form = nullptr;
  auto* f = new TLifeForm(log, be);
  app.AdoptForm(f);
  EXPECT_TRUE(be->windowCreated);
  EXPECT_FALSE(be->windowShown) << "the window stays hidden until Run";
  EXPECT_EQ(be->options.title, "Kelvorra");
  EXPECT_EQ(be->options.clientWidth, 120);
  EXPECT_EQ(be->options.clientHeight, 90);
  EXPECT_FALSE(be->options.resizable);
  EXPECT_FALSE(be->options.maximizeBox);
  EXPECT_EQ(be->presentCount, 0);

  bool shownAtClose = false;
  // Run calls this hook once it has nothing left to dispatch and goes to wait. Pushing the close
  // from here ends the loop, and by then the window must have been shown.
  be->onWait = [&] {
    shownAtClose = be->windowShown;
    be->PushClose();
  };
  app.Run();  // shows, paints, waits, takes the close, shuts down
  EXPECT_TRUE(shownAtClose);
  EXPECT_TRUE(app.Terminated);
  EXPECT_EQ(app.MainForm, nullptr);
  EXPECT_FALSE(be->windowCreated);  // the window is gone; the backend's clocks stay readable
  // The controls die in the reverse of the order they were created in, and only after the destroy
  // handler. The form is gone when Run returns, so nothing below may touch it.
  EXPECT_EQ(log, (Log{"create with 2 controls, window hidden", "paint machineView", "paint phasePlotView", "close",
                      "destroy, controls alive", "delete phasePlotView", "delete machineView"}));
  app.Shutdown();  // a second call finds nothing to do
}

struct CloseCase {
  const char* why;
  TCloseAction action;
  bool closes;
};

TEST_F(AppTest, close_asks_on_close_and_ends_the_application) {
  const CloseCase cases[] = {
      {"default action: the close goes ahead", caHide, true},
      {"caFree closes the main form as well", caFree, true},
      {"caNone keeps the window", caNone, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case needs an application of its own, because a close that goes ahead ends it for good.
    TApplication a;
    auto b = std::make_unique<THeadlessBackend>();
    THeadlessBackend* hb = b.get();
    a.Initialize(std::move(b));
    auto* f = new TForm(nullptr);
    f->SetClientSize(30, 20);
    Log l;
    LoggingBox(f, "box", Rect(0, 0, 10, 10), l);
    int asked = 0;
    f->OnClose = [&](TObject* sender, TCloseAction& act) {
      ++asked;
      EXPECT_EQ(sender, f);
      // The action arrives preset to caHide, so a handler that leaves it alone lets the close go
      // ahead; only caNone refuses it.
      EXPECT_EQ(act, caHide);
      act = c.action;
    };
    a.AdoptForm(f);
    hb->ShowWindow();
    hb->PushClose();
    hb->PushMouseDown(5, 5);  // comes after the close
    a.ProcessMessages();
    EXPECT_EQ(asked, 1);
    // The form can still be asked after the close, as closing ends the application but does not
    // delete the form.
    EXPECT_EQ(f->Closed(), c.closes);
    EXPECT_EQ(a.Terminated, c.closes);
    EXPECT_EQ(hb->windowShown, !c.closes);
    bool pressed = std::find(l.begin(), l.end(), "box down0 5,5") != l.end();
    EXPECT_EQ(pressed, !c.closes) << "events after the end are dropped";
  }
  // The fixture's form was never adopted in this test.
  delete form;
  form = nullptr;
}

TEST_F(AppTest, shutdown_inside_a_dispatch_waits_for_the_loop) {
  auto* a = LoggingBox(form, "a", Rect(10, 10, 30, 30), log);
  Start();
  a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { app.Shutdown(); };
  be->PushMouseDown(20, 20);
  app.ProcessMessages();
  EXPECT_TRUE(app.Terminated);
  // The handler belongs to a control of this form and is still running when it asks for the
  // shutdown. The call therefore only marks the application as terminated, and the form is freed
  // by the second call, made outside any dispatch.
  EXPECT_EQ(app.MainForm, form) << "the form must outlive its own dispatch";
  app.Shutdown();
  EXPECT_EQ(app.MainForm, nullptr);
}

// --- the clock and the wait --------------------------------------------------------

TEST_F(AppTest, wait_advances_the_fake_clock_to_the_due_event_or_the_timeout) {
  struct {
    const char* why;
    int64_t due;      // -1: no event queued, -2: an event already waiting
    int64_t timeout;
    int64_t nowAfter;
    bool delivered;
  } cases[] = {
      {"event due before the timeout", 5000, 1000000, 5000, true},
      {"timeout before the event", 5000, 2000, 2000, false},
      {"nothing queued: the whole timeout", -1, 7000, 7000, false},
      {"an event waiting: no time passes", -2, 7000, 0, true},
      {"zero timeout only checks", 5000, 0, 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    THeadlessBackend hb;
    // Starts at a value the clock never has, so a hook that was not called shows up. It must run
    // in every case, even where no time passes.
    int64_t nowInHook = -1;
    hb.onWait = [&] { nowInHook = hb.Now(); };
    TBackendEvent e;
    if (c.due == -2) hb.PushMouseMove(1, 1);
    // The last argument is the time at which the event falls due. With 5000 due and a timeout of
    // 2000, the wait stops at 2000 and the poll below must still find nothing.
    if (c.due >= 0) hb.PushMouseMove(1, 1, c.due);
    EXPECT_EQ(hb.WaitEvent(c.timeout), c.delivered) << "says whether something came";
    EXPECT_EQ(nowInHook, 0) << "the hook runs before the clock moves";
    EXPECT_EQ(hb.Now(), c.nowAfter);
    EXPECT_EQ(hb.waitedMicroseconds, c.nowAfter);
    EXPECT_EQ(hb.PollEvent(e), c.delivered);
  }
}

TEST_F(AppTest, clocks_derive_from_the_fake_time) {
  // This is 16 below the 32-bit limit, so a tick count 20 ms later has gone round once.
  be->tickBase = 0xFFFFFFF0u;  // wraps soon
  be->Advance(20000);
  EXPECT_EQ(be->TickCount(), 4u) << "0xFFFFFFF0 + 20 ms wraps to 4";
  EXPECT_EQ(be->Counter(), 20000u * 1000u);
  be->advancePerRead = 1500;
  uint32_t t1 = be->TickCount();
  uint32_t t2 = be->TickCount();
  // A read takes the time first and advances it afterwards: the two reads see 20000 and 21500
  // microseconds, which are 20 and 21 whole milliseconds, and leave the clock at 23000.
  EXPECT_EQ(t2 - t1, 1u) << "1.5 ms per read";
  EXPECT_EQ(be->Now(), 23000);
}

TEST(SystemClock, both_clocks_run_forwards_together) {
  // The counter is read before the first tick and again after the last, so its interval encloses
  // the tick interval and cannot come out shorter. Differences are taken unsigned, which keeps the
  // tick loop right even if the count wraps.
  uint64_t c0 = SystemCounter();
  uint32_t t0 = SystemTickCount();
  uint32_t t1 = t0;
  while (uint32_t(t1 - t0) < 3) t1 = SystemTickCount();
  uint64_t c1 = SystemCounter();
  // Three tick edges took at least 2 ms of the nanosecond counter, and not absurdly more.
  EXPECT_GE(c1 - c0, 2000000u);
  EXPECT_LT(c1 - c0, 60000000000u);
}

TEST_F(AppTest, shell_open_goes_through_the_backend) {
  // ShellOpen takes no backend, so it depends on the one SetUp gave to the application. No window
  // is needed, and the fake backend only records the address.
  EXPECT_TRUE(ShellOpen("http://example.invalid/math/waterwheel.html"));
  EXPECT_EQ(be->openedUrls, (std::vector<std::string>{"http://example.invalid/math/waterwheel.html"}));
}

TEST(UrlOpener, an_empty_address_starts_nothing) { EXPECT_FALSE(LaunchUrlOpener("")); }

}  // namespace
