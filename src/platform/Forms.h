// The window (TForm) and the application object with its event loop.
//
// Event model: one thread. The backend queues input; ProcessMessages takes every
// waiting event, dispatches it (a handler may start a nested loop that calls
// ProcessMessages again), paints what was invalidated, and hands the changed parts of
// the surface to the backend. Run() loops WaitEvent + ProcessMessages until the main
// form is closed.
//
// Mouse routing: a press goes to the topmost visible, enabled control under the pointer
// (the last one put on the form wins) and captures the pointer for it: moves and the
// release go to that control, in its coordinates, until every button is up. A release of
// the left button inside the captured control also calls its Click(). Without capture,
// moves go to the control under the pointer; the form tracks that control for
// MouseEnter/MouseLeave and sets the backend's cursor to its Cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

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
  // hidden at once and, for the main form, the application is told to terminate.
  void Close();
  bool Closed() const { return closed_; }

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
  friend class TApplication;

  TBitmap surface_;
  TDamage damage_;
  std::vector<TControl*> controls_;
  std::vector<TControl*> invalid_;
  TControl* captured_ = nullptr;
  TControl* hovered_ = nullptr;
  bool leftPressed_ = false;  // the left button went down on captured_ (a Click may follow)
  uint32_t buttonsDown_ = 0;
  bool fullPaint_ = true;
  bool closed_ = false;
  bool destroyed_ = false;
};

class TApplication {
 public:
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
  void AdoptForm(TForm* form);
  TForm* MainForm = nullptr;

  // Shows the main form, then loops until it is closed; finally destroys every form
  // (OnDestroy first, then deletion) and the window.
  void Run();
  // Dispatches every waiting event, paints what was invalidated, presents what changed.
  void ProcessMessages();
  // Blocks in the backend until an event is waiting or the timeout has passed; false
  // when the time ran out with nothing to dispatch.
  bool WaitForEvent(int64_t timeoutMicroseconds);
  // Paints and presents what changed, without taking events.
  void Flush();

  bool Terminated = false;
  void Terminate() { Terminated = true; }

  // Depth of ProcessMessages calls in progress (nested loops raise it).
  int DispatchDepth() const { return depth_; }

  // Deletes every form (OnDestroy first) and destroys the window; Run() ends with it.
  // The backend is released with the application object.
  void Shutdown();

 private:
  friend class TForm;
  void ForgetForm(TForm* form);  // a form deleted by its user leaves the list

  std::unique_ptr<IBackend> backend_;
  std::vector<TForm*> forms_;
  int depth_ = 0;
  bool windowCreated_ = false;
};

// The application object; created by TApplication's constructor, cleared by its destructor.
extern TApplication* Application;
