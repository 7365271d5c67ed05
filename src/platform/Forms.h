// The window (TForm) and the application object with its event loop.
//
// Event model: one thread. The backend queues input; ProcessMessages takes a close
// waiting anywhere first, then the waiting events in order, a bounded batch of them with
// pointer moves in a row taken as the last, dispatches each to the form of the window it
// is for, paints what was invalidated, and hands the changed parts of every form's surface
// to the backend. What the batch left waits for the next call. No handler dispatches or
// waits: a ProcessMessages or WaitForEvent from inside a dispatch is refused and counted
// (NestedCalls). Run() loops the owner's idle work (OnIdle: wait for input or for its own
// next step, then do that step) and ProcessMessages until the main form is closed.
//
// Windows: every form shown has a window of its own. Closing a secondary form destroys
// just its window (the form lives on and can be shown again); closing the main form
// hides every window and ends Run().
//
// Mouse routing: a press goes to the topmost visible, enabled control under the pointer
// (the last one put on the form wins). A left press captures the pointer for it: moves
// and the releases go to that control, in its coordinates, until every button is up, and
// a release of the left button inside it also calls its Click(). Other buttons do not
// capture: their release goes to the control that saw the press, but moves go to the
// control under the pointer. Without capture, the form tracks the control under the
// pointer for MouseEnter/MouseLeave and sets the window's cursor to its Cursor. The
// wheel turns for the control under the pointer.
//
// Keys go to the form of the window with the keyboard focus (OnKeyDown, OnKeyUp); no
// control takes the focus.
//
// Tooltips: when the pointer rests kHintDelayMs on a control with a Hint, without a
// button held, the hint shows below-right of the pointer, inside the window, until the
// next move, press, wheel turn or key. It is laid over the picture only on its way to
// the screen: the form's surface never holds it, so what the program draws or reads
// there is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Damage.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"

using TCloseEvent = std::function<void(TObject* source, TCloseAction& Action)>;
// Repeat: a key down made by the key's auto-repeat (always false for a key up).
using TKeyEvent = std::function<void(TObject* source, TKeyCode Key, TShiftState Shift, bool Repeat)>;

// Rest of the pointer before a hint shows, in milliseconds.
constexpr uint32_t kHintDelayMs = 600;

enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  std::string Caption;
  TColor Color = clBtnFace;
  TFont Font;  // default font of controls with ParentFont; "MS Sans Serif" 11 px
  uint8_t BorderIcons = biSystemMenu | biMinimize;
  bool Resizable = false;
  bool Centred = true;
  bool BesideMain = false;  // opens beside the main form's window where the screen has room

  int ClientWidth() const { return surface_.Width(); }
  int ClientHeight() const { return surface_.Height(); }
  void SetClientSize(int w, int h);

  // The window's client pixels; controls draw into it through their canvases.
  TBitmap& Surface() { return surface_; }
  TCanvas& Canvas() { return surface_.Canvas(); }
  TDamage& Damage() { return damage_; }

  // Controls on this form, in the order they were put on it.
  const std::vector<TControl*>& Controls() const { return controls_; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

  // Fires OnCreate; called once after construction, when every control exists.
  virtual void AfterConstruction();
  // Fires OnDestroy; called once before deletion, while every control still exists.
  virtual void BeforeDestruction();

  // Paints the whole client area now: background, OnPaint, then every visible control.
  virtual void PaintAll();
  // Asks for PaintAll at the next ProcessMessages.
  void Invalidate();
  bool NeedsFullPaint() const { return fullPaint_; }

  // Asks to close: OnClose decides (caNone keeps the window); otherwise the window is
  // hidden at once and, for the main form, the application is told to terminate. A
  // secondary form's window is destroyed; with caFree the form is deleted once the
  // dispatch that closed it has ended.
  void Close();
  bool Closed() const { return closed_; }
  // Opens the form's window (making the form known to the application first, which
  // fires OnCreate once) and paints it; a closed secondary form opens again.
  void Show();
  // Takes a secondary form's window away without asking OnClose; the main form's is hidden.
  void Hide();
  // An open window brought over the others; nothing for one that is not open.
  void BringToFront();
  // Full screen: the window covers the screen, the client area shown centred at the
  // largest scale that fits, the rest in Color. Client coordinates do not change. Asked
  // for before the window exists, it applies when the window is made.
  void SetFullScreen(bool on);
  bool FullScreen() const { return fullScreen_; }
  // The form's window in the backend, kNoWindow while it has none.
  TWindowId Window() const { return window_; }
  bool Showing() const { return window_ != kNoWindow && !closed_; }

  // The tooltip on show, if any: its place (client coordinates) and text.
  bool HintShowing() const { return hintShown_; }
  TRect HintRect() const { return hintRect_; }
  const std::string& HintText() const { return hintText_; }

  // No control of this program takes the keyboard focus; kept for the handlers that clear it.
  TControl* ActiveControl = nullptr;

  // Input from the backend, in client coordinates (used by TApplication).
  void DispatchEvent(const TBackendEvent& e);

 private:
  friend class TControl;
  void AddControl(TControl* c);
  void RemoveControl(TControl* c);
  void InvalidateControl(TControl* c);
  void PaintInvalidControls();
  TControl* ControlAt(int x, int y) const;
  void SetHovered(TControl* c);
  void CursorChanged(TControl* c);
  void DispatchMouse(const TBackendEvent& e);
  // Tooltip: a move over c at (x, y) starts its rest; anything else ends it.
  void HintMove(TControl* c, int x, int y);
  void CancelHint();
  void ShowHintNow();
  // Lays the tooltip over the surface, presents, and puts the pixels back.
  void PresentWithHint(IBackend& backend, std::vector<TRect>& rects);
  friend class TApplication;

  TBitmap surface_;
  TDamage damage_;
  std::vector<TControl*> controls_;
  std::vector<TControl*> invalid_;
  std::vector<TControl*> spareInvalid_;  // invalid_'s other storage while painting
  TControl* captured_ = nullptr;
  TControl* hovered_ = nullptr;
  bool leftPressed_ = false;  // the left button went down on captured_ (a Click may follow)
  TControl* pressed_[3] = {};  // the control each button went down on (a release goes there)
  uint32_t buttonsDown_ = 0;
  bool fullPaint_ = true;
  bool closed_ = false;
  bool fullScreen_ = false;
  bool destroyed_ = false;
  bool freeAfterDispatch_ = false;  // closed with caFree
  TWindowId window_ = kNoWindow;
  // Tooltip.
  TControl* hintControl_ = nullptr;  // resting over it, or showing its hint
  int hintX_ = 0, hintY_ = 0;        // the pointer, client coordinates
  uint32_t hintDue_ = 0;             // tick count the hint shows at, while armed
  bool hintArmed_ = false;
  bool hintShown_ = false;
  std::string hintText_;
  TRect hintRect_{};
  TBitmap hintPicture_;
  std::vector<uint32_t> hintUnder_;  // the surface's pixels beneath, while presenting
};

class TApplication {
 public:
  // How numbers are shown, from the user's locale when the application starts.
  TFormatSettings formatSettings;
  TApplication();
  ~TApplication();

  // Chooses the backend: the given one (tests), or SDL. Reads the locale's number format.
  void Initialize(std::unique_ptr<IBackend> backend = nullptr);
  IBackend* Backend() const { return backend_.get(); }

  // Creates the form (all its controls come from its constructor), makes the first
  // created form the main form, creates its window (hidden) and fires OnCreate.
  template <class F>
  void CreateForm(F*& ref) {
    ref = new F(nullptr);
    AdoptForm(ref);
  }
  template <class F>
  F* CreateForm() {
    F* form = new F(nullptr);
    AdoptForm(form);
    return form;
  }
  void AdoptForm(TForm* form);
  TForm* MainForm = nullptr;
  // The main form as its own type; null when there is none or it is of another type.
  template <class F>
  F* Main() const {
    return dynamic_cast<F*>(MainForm);
  }
  // The first form of that type the application holds (the forms are the application's:
  // it deletes them), or null.
  template <class F>
  F* FindForm() const {
    for (TForm* f : forms_)
      if (F* typed = dynamic_cast<F*>(f)) return typed;
    return nullptr;
  }

  // Shows the main form, then loops until it is closed: OnIdle (or a wait for input),
  // then ProcessMessages; finally destroys every form (OnDestroy first, then deletion) and
  // the windows.
  void Run();
  // One turn of Run's loop.
  void RunOnce();
  // The owner's work between dispatches: returns once input is waiting or after doing
  // what fell due, sleeping in WaitForEvent meanwhile. Never dispatches.
  std::function<void()> OnIdle;
  // True when the main form should have had a window and the backend could not make it.
  bool WindowFailed() const { return windowFailed_; }
  // Dispatches every waiting event, paints what was invalidated, presents what changed.
  void ProcessMessages();
  // Blocks in the backend until an event is waiting or the timeout has passed; false
  // when the time ran out with nothing to dispatch. A tooltip's due time ends the wait
  // too (true: ProcessMessages shows it).
  bool WaitForEvent(int64_t timeoutMicroseconds);
  // Paints and presents what changed, without taking events.
  void Flush();

  bool Terminated = false;
  void Terminate() { Terminated = true; }
  // Called at the end of every ProcessMessages: a look at what the event queue does not
  // carry (a signal's flag).
  std::function<void()> OnMessagesTaken;

  // 1 while ProcessMessages dispatches, else 0; and the most it has been.
  int DispatchDepth() const { return depth_; }
  int DeepestDispatch() const { return deepest_; }
  // ProcessMessages and WaitForEvent calls refused because a dispatch was in progress.
  int NestedCalls() const { return nested_; }

  // Deletes every form (OnDestroy first) and destroys the windows; Run() ends with it.
  // The backend is released with the application object.
  void Shutdown();

 private:
  friend class TForm;
  void ForgetForm(TForm* form);  // a form deleted by its user leaves the list
  bool OpenWindow(TForm* form);
  void CloseWindow(TForm* form);
  TForm* FormOf(TWindowId window) const;
  void FlushForm(TForm* f);
  void FreeClosedForms();

  std::unique_ptr<IBackend> backend_;
  std::vector<TRect> clipped_;  // a form's damage clipped to it, kept between frames
  std::vector<TForm*> forms_;
  int depth_ = 0, deepest_ = 0, nested_ = 0;
  bool windowFailed_ = false;
  TForm* hintForm_ = nullptr;  // the form whose tooltip is due
};

// The application object; created by TApplication's constructor, cleared by its destructor.
extern TApplication* Application;
