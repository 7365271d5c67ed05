// Several windows: a form is a window with its own surface, events, cursor and close;
// secondary forms open and close while the main loop (and loops nested in it) runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

using Log = std::vector<std::string>;

// A form with one paint box filling a corner in its own colour, logging what it gets.
class TPanelForm : public TForm {
 public:
  // The handlers read Caption, paper and log when they run, not here, so a test can set them after
  // construction. A form without a log stays silent. Mouse positions arrive relative to the box,
  // whose corner is at (10, 10).
  TPanelForm(TComponent* owner) : TForm(owner) {
    SetClientSize(120, 80);
    box = new TPaintBox(this);
    box->SetBounds(10, 10, 40, 30);
    box->Cursor = crHandPoint;
    box->OnPaint = [this](TObject*) {
      box->Canvas().Brush.Color = paper;
      box->Canvas().FillRect(box->ClientRect());
    };
    box->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      if (log) log->push_back(Caption + " down " + std::to_string(x) + "," + std::to_string(y));
    };
    OnKeyDown = [this](TObject*, TKeyCode k, TShiftState, bool) {
      if (log) log->push_back(Caption + " key " + std::to_string(int(k)));
    };
    // Writes to the log while the form is being destroyed, so the log must still exist then.
    OnDestroy = [this](TObject*) {
      if (log) log->push_back(Caption + " destroyed");
    };
  }
  TPaintBox* box = nullptr;
  TColor paper = clGreen;
  Log* log = nullptr;
};

class WindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    // Keeps a plain pointer before ownership moves to the application; it is good for as long as
    // the application holds the backend.
    be = b.get();
    app.Initialize(std::move(b));
  }
  // Brings up the main form without entering Run, so each test pumps events itself with
  // ProcessMessages. The direct surface flag is set before the first form is created, so it is in
  // place for every window.
  void Start(bool direct = false) {
    be->offerDirectSurface = direct;
    app.CreateForm(main);
    main->Caption = "main";
    main->log = &log;
    main->paper = clBlue;
    be->ShowWindow(main->Window());
    app.ProcessMessages();
  }
  // Creates the form but leaves it hidden; tests call Show when they need it on screen.
  TPanelForm* Second() {
    TPanelForm* f = nullptr;
    app.CreateForm(f);
    f->Caption = "second";
    f->log = &log;
    return f;
  }
  // Builds an event by hand so that it can name its window; the plain push calls used in these
  // tests go to the main one.
  TBackendEvent At(TBackendEvent::Kind k, int x, int y, TWindowId w) {
    TBackendEvent e;
    e.kind = k;
    e.x = x;
    e.y = y;
    e.window = w;
    return e;
  }

  Log log;  // outlives the application: forms log while they are destroyed
  TApplication app;
  THeadlessBackend* be = nullptr;
  TPanelForm* main = nullptr;
};

TEST_F(WindowsTest, a_second_form_gets_a_window_of_its_own) {
  Start();
  TPanelForm* second = Second();
  ASSERT_NE(second->Window(), kNoWindow);
  EXPECT_NE(second->Window(), main->Window());
  EXPECT_EQ(main->Window(), 0) << "the main form's window is the first";
  THeadlessWindow& w = be->Window(second->Window());
  EXPECT_TRUE(w.created);
  EXPECT_FALSE(w.shown) << "hidden until shown";
  EXPECT_EQ(w.options.clientWidth, 120);
  second->Show();
  app.ProcessMessages();
  EXPECT_TRUE(w.shown);
  EXPECT_TRUE(second->Showing());
  // Each window shows its own form's pixels.
  EXPECT_EQ(w.surface.ScanLine(20)[20], SwapRedBlue(clGreen));
  // Point (20, 20) lies inside both boxes, which cover (10, 10) to (50, 40). The surface keeps red
  // and blue the other way round from TColor, hence the swap.
  EXPECT_EQ(be->Window(0).surface.ScanLine(20)[20], SwapRedBlue(clBlue));
}

TEST_F(WindowsTest, events_go_to_the_form_of_their_window) {
  Start();
  TPanelForm* second = Second();
  second->Show();
  app.ProcessMessages();
  const TWindowId w = second->Window();
  // Point (12, 12) is over the box, the control with the hand cursor.
  be->Push(At(TBackendEvent::MouseMove, 12, 12, w));
  app.ProcessMessages();
  EXPECT_EQ(be->Window(w).cursor, crHandPoint) << "the second window's cursor";
  EXPECT_EQ(be->Window(0).cursor, crDefault) << "the main window's, untouched";
  // The box starts at (10, 10), so the window point (15, 16) is logged as 5,6.
  be->Push(At(TBackendEvent::MouseDown, 15, 16, w));
  be->Push(At(TBackendEvent::MouseUp, 15, 16, w));
  be->PushMouseDown(20, 20);
  be->PushMouseUp(20, 20);
  be->PushKeyDown(vkF1, 0, false, -1, w);
  be->PushKeyDown(vkEscape);
  be->Push(At(TBackendEvent::MouseDown, 12, 12, w + 5));  // a window that never was
  app.ProcessMessages();
  // The log follows the order of the pushes, across both windows. The press for the unknown window
  // leaves no entry.
  EXPECT_EQ(log, (Log{"second down 5,6", "main down 10,10", "second key 112", "main key 27"}));
}

TEST_F(WindowsTest, closing_a_second_form_closes_only_its_window_and_it_opens_again) {
  Start();
  TPanelForm* second = Second();
  second->Show();
  app.ProcessMessages();
  const TWindowId w = second->Window();
  be->PushClose(-1, w);
  app.ProcessMessages();
  EXPECT_FALSE(be->Window(w).created) << "its window is gone";
  // The form object outlives its window here: no OnClose handler asks for it to be freed, so the
  // pointer can still be used and shown again.
  EXPECT_EQ(second->Window(), kNoWindow);
  EXPECT_TRUE(second->Closed());
  EXPECT_FALSE(app.Terminated) << "the program goes on";
  EXPECT_TRUE(be->Window(0).shown);
  // Events still on their way to the closed window are dropped.
  be->Push(At(TBackendEvent::MouseDown, 15, 16, w));
  app.ProcessMessages();
  EXPECT_EQ(log, Log{});
  // A new colour tells a fresh painting from pixels kept from before the close.
  second->paper = clRed;
  second->Show();
  app.ProcessMessages();
  // The number is asked for again, since the reopened form need not get its old one.
  ASSERT_NE(second->Window(), kNoWindow);
  EXPECT_TRUE(be->Window(second->Window()).shown);
  EXPECT_FALSE(second->Closed());
  EXPECT_EQ(be->Window(second->Window()).surface.ScanLine(20)[20], SwapRedBlue(clRed)) << "painted afresh";
}

// A form that opens beside the main one asks for it every time its window is made (the
// main window may have moved meanwhile); others, and the main form itself, ask for no
// place. Each window's background is its form's colour, for a resized window's bands.
TEST_F(WindowsTest, a_form_asks_to_open_beside_the_main_window_each_time_it_opens) {
  Start();
  EXPECT_EQ(be->Window(0).options.beside, kNoWindow);
  auto* beside = new TPanelForm(nullptr);
  beside->BesideMain = true;
  beside->Color = clRed;
  beside->Show();
  app.ProcessMessages();
  ASSERT_NE(beside->Window(), kNoWindow);
  EXPECT_EQ(be->Window(beside->Window()).options.beside, main->Window());
  EXPECT_EQ(be->Window(beside->Window()).options.background, SwapRedBlue(clRed));
  EXPECT_EQ(be->Window(0).options.background, SwapRedBlue(main->Color));
  beside->Close();
  app.ProcessMessages();
  beside->Show();
  app.ProcessMessages();
  ASSERT_NE(beside->Window(), kNoWindow);
  EXPECT_EQ(be->Window(beside->Window()).options.beside, main->Window()) << "opened again";
  TPanelForm* plain = Second();
  EXPECT_EQ(be->Window(plain->Window()).options.beside, kNoWindow);
}

TEST_F(WindowsTest, closing_the_main_form_closes_every_window_and_ends_run) {
  Start();
  TPanelForm* second = Second();
  second->Show();
  app.ProcessMessages();
  const TWindowId w = second->Window();
  be->PushClose();
  app.ProcessMessages();
  EXPECT_TRUE(app.Terminated);
  // Closing only hides the windows at first; they are still created until Run has cleaned up, as
  // the checks after it show.
  EXPECT_FALSE(be->Window(0).shown);
  EXPECT_FALSE(be->Window(w).shown);
  app.Run();  // ends at once and destroys everything
  EXPECT_FALSE(be->Window(0).created);
  EXPECT_FALSE(be->Window(w).created);
  // Forms are destroyed in the order they were created.
  EXPECT_EQ(log, (Log{"main destroyed", "second destroyed"}));
  EXPECT_EQ(app.MainForm, nullptr);
}

// Frames of 10 ms paced by the application's loop (its idle work), as the run machine's
// are: a form opened by a click between them takes its input and its close there.
TEST_F(WindowsTest, a_form_opened_while_the_loop_runs_frames_works_and_closes_there) {
  Start();
  TPanelForm* second = nullptr;
  bool sawSecondPress = false;
  int frames = -1;  // none until the click
  int64_t frameEnd = 0;
  main->box->OnClick = [&](TObject*) {
    second = new TPanelForm(nullptr);
    second->Caption = "late";
    second->log = &log;
    second->Show();  // made known to the application and opened, between frames
    frames = 0;
    frameEnd = be->Now() + 10000;
  };
  app.OnIdle = [&] {
    if (frames < 0 || frames >= 40) {
      app.WaitForEvent(500000);
      return;
    }
    if (be->Now() < frameEnd && app.WaitForEvent(frameEnd - be->Now())) return;  // input first
    if (be->Now() < frameEnd) return;
    ++frames;
    frameEnd += 10000;
    sawSecondPress = sawSecondPress || !log.empty();
  };
  const int64_t t0 = be->Now();
  be->PushMouseDown(20, 20);
  be->PushMouseUp(20, 20);
  // The second window is number 1: the first free after the main one.
  TBackendEvent down = At(TBackendEvent::MouseDown, 30, 30, 1);
  be->Push(down, t0 + 100000);
  TBackendEvent up = At(TBackendEvent::MouseUp, 30, 30, 1);
  be->Push(up, t0 + 110000);
  TBackendEvent close = At(TBackendEvent::Close, 0, 0, 1);
  be->Push(close, t0 + 200000);
  app.ProcessMessages();
  while (frames < 40 || be->Pending()) app.RunOnce();
  app.OnIdle = nullptr;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(sawSecondPress);
  EXPECT_EQ(log, (Log{"main down 10,10", "late down 20,20"}));
  EXPECT_TRUE(second->Closed());
  EXPECT_FALSE(be->Window(1).created);
  EXPECT_FALSE(app.Terminated);
  EXPECT_EQ(app.DeepestDispatch(), 1);
  EXPECT_EQ(app.NestedCalls(), 0);
}

TEST_F(WindowsTest, a_form_closed_with_cafree_is_deleted_once_its_handlers_are_done) {
  Start();
  TPanelForm* second = Second();
  second->Show();
  app.ProcessMessages();
  bool afterClose = false;
  // Asks for the form itself to be deleted, not just its window.
  second->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  // The close comes from the form's own handler: it must still be alive when it returns.
  second->box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    // This lambda is stored in a box that belongs to the form, so deleting the form inside Close
    // would also destroy the code's captures while it runs. It replaces the logging handler, which
    // is why no press is logged for this form.
    second->Close();
    afterClose = second->Caption == "second";
  };
  be->Push(At(TBackendEvent::MouseDown, 15, 15, second->Window()));
  app.ProcessMessages();
  EXPECT_TRUE(afterClose);
  // The form was deleted before ProcessMessages returned, so the pointer must not be used from
  // here on.
  EXPECT_EQ(log, (Log{"second destroyed"}));
  be->PushMouseDown(20, 20);
  app.ProcessMessages();
  EXPECT_EQ(log, (Log{"second destroyed", "main down 10,10"}));
}

TEST_F(WindowsTest, every_window_can_lend_its_pixels_and_takes_them_back_on_close) {
  Start(true);
  TPanelForm* second = Second();
  second->Show();
  app.ProcessMessages();
  const TWindowId w = second->Window();
  EXPECT_TRUE(main->Surface().HasExternalPixels());
  ASSERT_TRUE(second->Surface().HasExternalPixels());
  // Compares addresses, not colours: the form draws straight into the window's own memory.
  EXPECT_EQ(second->Surface().ScanLine(0), std::as_const(be->Window(w).surface).ScanLine(0));
  EXPECT_EQ(be->Window(w).surface.ScanLine(20)[20], SwapRedBlue(clGreen));
  second->Close();
  // The window's memory goes away with it, so the form must have its own copy of the pixels by
  // now.
  EXPECT_FALSE(second->Surface().HasExternalPixels());
  EXPECT_EQ(second->Surface().ScanLine(20)[20], SwapRedBlue(clGreen)) << "the pixels came home";
  EXPECT_TRUE(main->Surface().HasExternalPixels()) << "the main window keeps its fast path";
}

TEST_F(WindowsTest, a_tooltip_belongs_to_the_window_the_pointer_rests_in) {
  Start();
  TPanelForm* second = Second();
  // Both boxes get a hint, so a tooltip in the wrong window would show up.
  second->box->Hint = "second's";
  main->box->Hint = "main's";
  second->Show();
  app.ProcessMessages();
  be->Push(At(TBackendEvent::MouseMove, 20, 20, second->Window()));
  app.ProcessMessages();
  // Lets up to a second pass with no events, so the pointer counts as resting; the next
  // ProcessMessages then brings up the hint.
  app.WaitForEvent(1000000);
  app.ProcessMessages();
  EXPECT_TRUE(second->HintShowing());
  EXPECT_FALSE(main->HintShowing());
  EXPECT_EQ(second->HintText(), "second's");
  const TRect r = second->HintRect();
  // Looks one pixel in from the tooltip's corner, where its background colour is expected.
  EXPECT_EQ(be->Window(second->Window()).surface.ScanLine(r.Top + 1)[r.Left + 1], SwapRedBlue(clInfoBk));
  second->Close();
  EXPECT_FALSE(second->HintShowing()) << "gone with its window";
}

}  // namespace
