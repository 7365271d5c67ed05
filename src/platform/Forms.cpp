#include "platform/Forms.h"

#include <algorithm>

#include "platform/SysUtils.h"

TApplication* Application = nullptr;

namespace {

uint32_t ButtonBit(TMouseButton b) { return 1u << unsigned(b); }

// Beyond this many rectangles one bounding box is cheaper to present than the list.
constexpr size_t kMaxPresentRects = 16;

}  // namespace

// --- TForm ------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TComponent(owner) {
  surface_.SetDamage(&damage_);
}

TForm::~TForm() {
  destroyed_ = true;
  // The controls still reach back into this form (control list, surface) while they
  // are deleted, so they go before the members they use.
  DestroyComponents();
  for (TControl* c : controls_) {
    c->parent_ = nullptr;
    c->UpdateCanvasTarget();
  }
  controls_.clear();
  surface_.SetDamage(nullptr);
  if (Application) Application->ForgetForm(this);
}

void TForm::SetClientSize(int w, int h) {
  surface_.SetSize(w, h);
  damage_.SetBounds(Rect(0, 0, surface_.Width(), surface_.Height()));
  for (TControl* c : controls_) c->UpdateCanvasTarget();
  fullPaint_ = true;
}

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction() {
  if (OnDestroy) OnDestroy(this);
}

void TForm::PaintAll() {
  if (destroyed_) return;
  fullPaint_ = false;
  invalid_.clear();
  // The background is not the canvas's business: its brush stays as the user left it.
  TCanvas& c = surface_.Canvas();
  TBrush saved = c.Brush;
  c.Brush.Style = bsSolid;
  c.Brush.Color = Color;
  c.FillRect(Rect(0, 0, surface_.Width(), surface_.Height()));
  c.Brush = saved;
  if (OnPaint) OnPaint(this);
  // A paint handler may add or remove controls; walk a copy and skip the removed.
  std::vector<TControl*> list = controls_;
  for (TControl* ctl : list)
    if (std::find(controls_.begin(), controls_.end(), ctl) != controls_.end() && ctl->Visible()) ctl->Repaint();
  damage_.AddAll();
}

void TForm::Invalidate() { fullPaint_ = true; }

void TForm::InvalidateControl(TControl* c) {
  if (std::find(invalid_.begin(), invalid_.end(), c) == invalid_.end()) invalid_.push_back(c);
}

void TForm::PaintInvalidControls() {
  if (invalid_.empty() || destroyed_) return;
  // The list's storage goes back and forth between invalid_ and a spare, so painting the
  // clock label every frame allocates nothing; a nested call finds no spare and makes one.
  static std::vector<TControl*> spare;
  std::vector<TControl*> list = std::move(spare);
  list.clear();
  list.swap(invalid_);
  for (TControl* c : list)
    if (std::find(controls_.begin(), controls_.end(), c) != controls_.end()) c->Repaint();
  list.clear();
  spare = std::move(list);
}

void TForm::AddControl(TControl* c) {
  controls_.push_back(c);
  if (c->Visible()) InvalidateControl(c);
}

void TForm::RemoveControl(TControl* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
  invalid_.erase(std::remove(invalid_.begin(), invalid_.end(), c), invalid_.end());
  if (captured_ == c) {
    captured_ = nullptr;
    leftPressed_ = false;
  }
  if (hovered_ == c) hovered_ = nullptr;
  if (ActiveControl == c) ActiveControl = nullptr;
  if (!destroyed_ && c->Visible()) fullPaint_ = true;
}

TControl* TForm::ControlAt(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->Visible() && c->Enabled && c->BoundsRect().Contains(x, y)) return c;
  }
  return nullptr;
}

void TForm::SetHovered(TControl* c) {
  if (c == hovered_) return;
  TControl* old = hovered_;
  hovered_ = c;
  if (Application && Application->Backend() && Application->MainForm == this)
    Application->Backend()->SetCursor(c ? c->Cursor : crDefault);
  if (old) old->MouseLeave();
  // The leave handler may have moved the pointer's target on (a nested dispatch).
  if (c && hovered_ == c) c->MouseEnter();
}

void TForm::Close() {
  if (closed_ || destroyed_) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  closed_ = true;
  if (Application && Application->MainForm == this) {
    if (Application->Backend()) Application->Backend()->HideWindow();
    Application->Terminate();
  }
}

void TForm::DispatchEvent(const TBackendEvent& e) {
  if (destroyed_) return;
  switch (e.kind) {
    case TBackendEvent::MouseDown: {
      if (!captured_) {
        captured_ = ControlAt(e.x, e.y);
        leftPressed_ = false;
        if (captured_) SetHovered(captured_);
      }
      buttonsDown_ |= ButtonBit(e.button);
      if (e.button == mbLeft) leftPressed_ = captured_ != nullptr;
      // Capture is recorded before the handler runs: a handler that starts a loop
      // dispatches the release itself, nested.
      if (TControl* c = captured_) c->MouseDown(e.button, e.shift, e.x - c->Left(), e.y - c->Top());
      break;
    }
    case TBackendEvent::MouseUp: {
      buttonsDown_ &= ~ButtonBit(e.button);
      TControl* target = captured_ ? captured_ : ControlAt(e.x, e.y);
      bool click = e.button == mbLeft && leftPressed_ && target == captured_;
      if (e.button == mbLeft) leftPressed_ = false;
      if (buttonsDown_ == 0) {
        captured_ = nullptr;
        leftPressed_ = false;
        SetHovered(ControlAt(e.x, e.y));
      }
      if (!target) break;
      int x = e.x - target->Left(), y = e.y - target->Top();
      target->MouseUp(e.button, e.shift, x, y);
      // The up handler may have taken the control off the form.
      if (click && target->Parent() == this && target->ClientRect().Contains(x, y)) target->Click();
      break;
    }
    case TBackendEvent::MouseMove: {
      if (TControl* c = captured_) {
        c->MouseMove(e.shift, e.x - c->Left(), e.y - c->Top());
        break;
      }
      TControl* c = ControlAt(e.x, e.y);
      SetHovered(c);
      if (c && c->Parent() == this) c->MouseMove(e.shift, e.x - c->Left(), e.y - c->Top());
      break;
    }
    case TBackendEvent::MouseLeave:
      if (!captured_) SetHovered(nullptr);
      break;
    case TBackendEvent::Expose:
      Invalidate();
      break;
    case TBackendEvent::Close:
      Close();
      break;
    case TBackendEvent::SurfaceLost:
      surface_.UseExternalPixels(nullptr, 0);
      Invalidate();
      break;
  }
}

// --- TApplication -----------------------------------------------------------------

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  Shutdown();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize(std::unique_ptr<IBackend> backend) {
  backend_ = backend ? std::move(backend) : CreateSdlBackend();
  LoadLocaleFormatSettings();
}

void TApplication::AdoptForm(TForm* form) {
  if (!form) return;
  forms_.push_back(form);
  if (!MainForm) {
    MainForm = form;
    if (backend_) {
      TWindowOptions o;
      o.title = form->Caption;
      o.clientWidth = form->ClientWidth();
      o.clientHeight = form->ClientHeight();
      o.resizable = form->Resizable;
      o.minimizeBox = (form->BorderIcons & biMinimize) != 0;
      o.maximizeBox = (form->BorderIcons & biMaximize) != 0;
      o.centred = form->Centred;
      windowCreated_ = backend_->CreateWindow(o);
      int pitch = 0;
      if (windowCreated_)
        if (uint32_t* pixels = backend_->DirectSurface(&pitch)) form->Surface().UseExternalPixels(pixels, pitch);
    }
  }
  form->AfterConstruction();
}

void TApplication::ForgetForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (MainForm == form) MainForm = nullptr;
}

void TApplication::Run() {
  if (backend_ && windowCreated_ && MainForm && !Terminated) {
    backend_->ShowWindow();
    MainForm->PaintAll();
    Flush();
    // The wait sleeps until input arrives; the frame loops pace themselves inside
    // the handlers, so a long timeout costs nothing.
    constexpr int64_t kIdleWaitUs = 500000;
    while (!Terminated) {
      WaitForEvent(kIdleWaitUs);
      ProcessMessages();
    }
  }
  Shutdown();
}

void TApplication::ProcessMessages() {
  if (!backend_) return;
  ++depth_;
  TBackendEvent e;
  while (backend_ && backend_->PollEvent(e)) {
    if (Terminated || !MainForm) continue;  // the window is going away: drop the rest
    MainForm->DispatchEvent(e);
  }
  --depth_;
  Flush();
}

bool TApplication::WaitForEvent(int64_t timeoutMicroseconds) {
  return backend_ != nullptr && backend_->WaitEvent(timeoutMicroseconds < 0 ? 0 : timeoutMicroseconds);
}

void TApplication::Flush() {
  TForm* f = MainForm;
  if (!f || f->destroyed_) return;
  if (f->fullPaint_)
    f->PaintAll();
  else
    f->PaintInvalidControls();
  TDamage& d = f->Damage();
  if (d.Empty()) return;
  if (backend_ && windowCreated_) {
    const std::vector<TRect>& rs = d.Rects();
    TRect all = Rect(0, 0, f->ClientWidth(), f->ClientHeight());
    // Filled after all painting (which may flush nested), so one list serves every frame.
    static std::vector<TRect> clipped;
    clipped.clear();
    TRect box{};
    for (const TRect& r : rs) {
      TRect c = Intersect(r, all);
      if (c.IsEmpty()) continue;
      clipped.push_back(c);
      box = box.IsEmpty() ? c
                          : Rect(std::min(box.Left, c.Left), std::min(box.Top, c.Top), std::max(box.Right, c.Right),
                                 std::max(box.Bottom, c.Bottom));
    }
    if (clipped.size() > kMaxPresentRects) clipped.assign(1, box);
    if (!clipped.empty()) backend_->Present(f->Surface(), clipped.data(), int(clipped.size()));
  }
  d.Clear();
}

void TApplication::Shutdown() {
  if (depth_ > 0) {
    // Never pull a form from under its own dispatch; Run finishes the job.
    Terminate();
    return;
  }
  std::vector<TForm*> list = forms_;
  for (TForm* f : list) f->BeforeDestruction();
  for (auto it = list.rbegin(); it != list.rend(); ++it) delete *it;
  forms_.clear();
  MainForm = nullptr;
  // The backend itself lives on with the application: its clocks may still be read.
  if (backend_ && windowCreated_) backend_->DestroyWindow();
  windowCreated_ = false;
}
