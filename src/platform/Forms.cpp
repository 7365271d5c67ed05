#include "platform/Forms.h"

#include <algorithm>
#include <utility>

#include "platform/SysUtils.h"

TApplication* Application = nullptr;

namespace {

uint32_t ButtonBit(TMouseButton b) { return 1u << unsigned(b); }

// Beyond this many rectangles one bounding box is cheaper to present than the list.
constexpr size_t kMaxPresentRects = 96;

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
  CancelHint();  // its place may lie outside the new size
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
  // clock label every frame allocates nothing.
  std::vector<TControl*> list = std::move(spareInvalid_);
  list.clear();
  list.swap(invalid_);
  for (TControl* c : list)
    if (std::find(controls_.begin(), controls_.end(), c) != controls_.end()) c->Repaint();
  list.clear();
  spareInvalid_ = std::move(list);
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
  for (TControl*& p : pressed_)
    if (p == c) p = nullptr;
  if (hovered_ == c) hovered_ = nullptr;
  if (hintControl_ == c) CancelHint();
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
  if (Application && Application->Backend() && window_ != kNoWindow)
    Application->Backend()->SetCursor(window_, c ? c->Cursor : crDefault);
  if (old) old->MouseLeave();
  // The leave handler may have moved the pointer's target on.
  if (c && hovered_ == c) c->MouseEnter();
}

void TForm::CursorChanged(TControl* c) {
  const TControl* shown = captured_ ? captured_ : hovered_;
  if (c == shown && Application && Application->Backend() && window_ != kNoWindow)
    Application->Backend()->SetCursor(window_, c->Cursor);
}

void TForm::Close() {
  if (closed_ || destroyed_) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  CancelHint();
  if (Application && Application->MainForm == this) {
    closed_ = true;
    // Every window goes at once; Run() destroys them when it ends.
    if (IBackend* b = Application->Backend())
      for (TForm* f : Application->forms_)
        if (f->window_ != kNoWindow) b->HideWindow(f->window_);
    Application->Terminate();
    return;
  }
  closed_ = true;
  if (Application) Application->CloseWindow(this);
  if (action == caFree) freeAfterDispatch_ = true;
}

void TForm::Show() {
  if (destroyed_ || !Application) return;
  if (std::find(Application->forms_.begin(), Application->forms_.end(), this) == Application->forms_.end()) {
    Application->AdoptForm(this);
    if (destroyed_) return;
  }
  if (Application->MainForm == this) {
    if (Application->Backend() && window_ != kNoWindow) Application->Backend()->ShowWindow(window_);
    return;
  }
  closed_ = false;
  freeAfterDispatch_ = false;
  if (window_ == kNoWindow && !Application->OpenWindow(this)) return;
  Application->Backend()->ShowWindow(window_);
  Invalidate();
}

void TForm::BringToFront() {
  if (destroyed_ || !Application || !Showing() || !Application->Backend()) return;
  Application->Backend()->RaiseWindow(window_);
}

void TForm::Hide() {
  if (destroyed_ || !Application) return;
  CancelHint();
  if (Application->MainForm == this) {
    if (Application->Backend() && window_ != kNoWindow) Application->Backend()->HideWindow(window_);
    return;
  }
  Application->CloseWindow(this);
}

void TForm::DispatchEvent(const TBackendEvent& e) {
  if (destroyed_) return;
  switch (e.kind) {
    case TBackendEvent::MouseDown:
    case TBackendEvent::MouseUp:
    case TBackendEvent::MouseMove:
    case TBackendEvent::MouseWheel:
      DispatchMouse(e);
      break;
    case TBackendEvent::MouseLeave:
      CancelHint();
      if (!captured_) SetHovered(nullptr);
      break;
    case TBackendEvent::KeyDown:
      CancelHint();
      if (OnKeyDown) OnKeyDown(this, e.key, e.shift, e.repeat);
      break;
    case TBackendEvent::KeyUp:
      CancelHint();
      if (OnKeyUp) OnKeyUp(this, e.key, e.shift, false);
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

void TForm::SetFullScreen(bool on) {
  if (fullScreen_ == on) return;
  fullScreen_ = on;
  IBackend* b = Application ? Application->Backend() : nullptr;
  if (!b || window_ == kNoWindow) return;
  // The window's frame buffer changes size: the pixels come back home before it goes.
  surface_.UseExternalPixels(nullptr, 0);
  CancelHint();
  b->SetFullScreen(window_, on, SwapRedBlue(Color));
  Invalidate();
}

void TForm::DispatchMouse(const TBackendEvent& e) {
  const unsigned b = unsigned(e.button) < 3 ? unsigned(e.button) : 0;
  switch (e.kind) {
    case TBackendEvent::MouseDown: {
      CancelHint();
      TControl* target = captured_;
      if (!target) {
        target = ControlAt(e.x, e.y);
        // Only the left button takes the pointer: a drag with another one must not go
        // on outside the control it began on.
        if (e.button == mbLeft) {
          captured_ = target;
          leftPressed_ = false;
        }
        if (target) SetHovered(target);
      }
      buttonsDown_ |= ButtonBit(e.button);
      pressed_[b] = target;
      if (e.button == mbLeft) leftPressed_ = captured_ != nullptr;
      // Capture is recorded before the handler runs, so the release finds it whatever the handler does.
      if (target) target->MouseDown(e.button, e.shift, e.x - target->Left(), e.y - target->Top());
      break;
    }
    case TBackendEvent::MouseUp: {
      CancelHint();
      buttonsDown_ &= ~ButtonBit(e.button);
      TControl* target = captured_ ? captured_ : pressed_[b] ? pressed_[b] : ControlAt(e.x, e.y);
      pressed_[b] = nullptr;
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
        CancelHint();
        c->MouseMove(e.shift, e.x - c->Left(), e.y - c->Top());
        break;
      }
      TControl* c = ControlAt(e.x, e.y);
      SetHovered(c);
      if (c && c->Parent() == this) c->MouseMove(e.shift, e.x - c->Left(), e.y - c->Top());
      // After the control has seen the move, so a hint that depends on the place is current.
      HintMove(buttonsDown_ == 0 && c && c->Parent() == this ? c : nullptr, e.x, e.y);
      break;
    }
    case TBackendEvent::MouseWheel: {
      CancelHint();
      if (TControl* c = ControlAt(e.x, e.y)) c->MouseWheel(e.shift, e.wheel, e.x - c->Left(), e.y - c->Top());
      break;
    }
    default:
      break;
  }
}

// --- tooltip ----------------------------------------------------------------------

namespace {

constexpr TColor clHintBorder = 0x404040;
constexpr int kHintPadX = 4, kHintPadY = 2;
// Below-right of the pointer: clear of the arrow's tip and body.
constexpr int kHintOffsetX = 2, kHintOffsetY = 20;

}  // namespace

void TForm::HintMove(TControl* c, int x, int y) {
  if (hintShown_ || hintArmed_) CancelHint();
  if (!c || c->Hint.empty() || !Application || !Application->Backend() || window_ == kNoWindow) return;
  hintControl_ = c;
  hintX_ = x;
  hintY_ = y;
  hintDue_ = Application->Backend()->TickCount() + kHintDelayMs;
  hintArmed_ = true;
  Application->hintForm_ = this;
}

void TForm::CancelHint() {
  if (hintShown_) {
    // The surface never held the tooltip: presenting its place again takes it away.
    damage_.Add(Intersect(hintRect_, Rect(0, 0, ClientWidth(), ClientHeight())));
    hintShown_ = false;
  }
  hintArmed_ = false;
  hintControl_ = nullptr;
  if (Application && Application->hintForm_ == this) Application->hintForm_ = nullptr;
}

void TForm::ShowHintNow() {
  hintArmed_ = false;
  if (Application && Application->hintForm_ == this) Application->hintForm_ = nullptr;
  TControl* c = hintControl_;
  if (!c || c->Hint.empty() || !c->Visible() || window_ == kNoWindow || destroyed_) {
    hintControl_ = nullptr;
    return;
  }
  hintText_ = c->Hint;
  TCanvas& pc = hintPicture_.Canvas();
  pc.Font = Font;
  const int w = pc.TextWidth(hintText_) + 2 * kHintPadX + 2;
  const int h = pc.TextHeight(hintText_) + 2 * kHintPadY + 2;
  const int cw = ClientWidth(), ch = ClientHeight();
  int x = hintX_ + kHintOffsetX, y = hintY_ + kHintOffsetY;
  if (y + h > ch) y = hintY_ - h - 2;  // no room below: above the pointer
  x = std::max(0, std::min(x, cw - w));
  y = std::max(0, std::min(y, ch - h));
  hintRect_ = Intersect(Rect(x, y, x + w, y + h), Rect(0, 0, cw, ch));
  if (hintRect_.IsEmpty()) return;
  hintPicture_.SetSize(w, h);
  pc.Brush.Style = bsSolid;
  pc.Brush.Color = clInfoBk;
  pc.Pen.Color = clHintBorder;
  pc.Pen.Width = 1;
  pc.Rectangle(0, 0, w, h);
  pc.Brush.Style = bsClear;
  pc.TextOut(1 + kHintPadX, 1 + kHintPadY, hintText_);
  hintShown_ = true;
  damage_.Add(hintRect_);
}

void TForm::PresentWithHint(IBackend& backend, std::vector<TRect>& rects) {
  const TRect r = hintRect_;
  const int w = r.Width();
  hintUnder_.resize(size_t(w) * size_t(r.Height()));
  // Raw rows of the surface: the overlay must not count as drawing (no damage, no marks).
  auto row = [this](int y) { return const_cast<uint32_t*>(std::as_const(surface_).ScanLine(y)); };
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t* px = row(y) + r.Left;
    std::copy(px, px + w, hintUnder_.data() + size_t(y - r.Top) * size_t(w));
    const uint32_t* tip = std::as_const(hintPicture_).ScanLine(y - r.Top);
    std::copy(tip, tip + w, px);
  }
  rects.push_back(r);
  backend.Present(window_, surface_, rects.data(), int(rects.size()));
  for (int y = r.Top; y < r.Bottom; ++y)
    std::copy(hintUnder_.data() + size_t(y - r.Top) * size_t(w), hintUnder_.data() + size_t(y - r.Top + 1) * size_t(w),
              row(y) + r.Left);
}

// --- TApplication -----------------------------------------------------------------

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  Shutdown();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize(std::unique_ptr<IBackend> backend) {
  backend_ = backend ? std::move(backend) : CreateSdlBackend();
  formatSettings = LocaleFormatSettings();
}

void TApplication::AdoptForm(TForm* form) {
  if (!form) return;
  forms_.push_back(form);
  if (!MainForm) {
    MainForm = form;
    if (backend_) windowFailed_ = !OpenWindow(form);
  } else if (backend_) {
    OpenWindow(form);
  }
  form->AfterConstruction();
}

bool TApplication::OpenWindow(TForm* form) {
  if (!backend_) return false;
  if (form->window_ != kNoWindow) return true;
  TWindowOptions o;
  o.title = form->Caption;
  o.clientWidth = form->ClientWidth();
  o.clientHeight = form->ClientHeight();
  o.resizable = form->Resizable;
  o.minimizeBox = (form->BorderIcons & biMinimize) != 0;
  o.maximizeBox = (form->BorderIcons & biMaximize) != 0;
  o.centred = form->Centred;
  if (form->BesideMain && MainForm && MainForm != form) o.beside = MainForm->window_;
  o.background = SwapRedBlue(form->Color);
  form->window_ = backend_->CreateWindow(o);
  if (form->window_ == kNoWindow) return false;
  int pitch = 0;
  if (form->fullScreen_) {
    backend_->SetFullScreen(form->window_, true, SwapRedBlue(form->Color));
  } else if (uint32_t* pixels = backend_->DirectSurface(form->window_, &pitch)) {
    form->Surface().UseExternalPixels(pixels, pitch);
  }
  form->fullPaint_ = true;
  return true;
}

void TApplication::CloseWindow(TForm* form) {
  if (form->window_ == kNoWindow) return;
  form->CancelHint();
  // The pixels come home before the memory they live in goes.
  if (form->Surface().HasExternalPixels()) form->Surface().UseExternalPixels(nullptr, 0);
  if (backend_) {
    backend_->HideWindow(form->window_);
    backend_->DestroyWindow(form->window_);
  }
  form->window_ = kNoWindow;
  form->captured_ = form->hovered_ = nullptr;
  for (TControl*& p : form->pressed_) p = nullptr;
  form->buttonsDown_ = 0;
  form->leftPressed_ = false;
  form->Damage().Clear();
}

TForm* TApplication::FormOf(TWindowId window) const {
  if (window == kNoWindow) return nullptr;
  for (TForm* f : forms_)
    if (f->window_ == window) return f;
  return nullptr;
}

void TApplication::ForgetForm(TForm* form) {
  CloseWindow(form);
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (MainForm == form) MainForm = nullptr;
  if (hintForm_ == form) hintForm_ = nullptr;
}

void TApplication::Run() {
  if (backend_ && MainForm && MainForm->window_ != kNoWindow && !Terminated) {
    backend_->ShowWindow(MainForm->window_);
    MainForm->PaintAll();
    Flush();
    while (!Terminated) RunOnce();
  }
  Shutdown();
}

void TApplication::RunOnce() {
  // Without an owner's pace the wait sleeps until input arrives, so a long timeout costs nothing.
  constexpr int64_t kIdleWaitUs = 500000;
  if (depth_ > 0) {
    ++nested_;
    return;
  }
  if (OnIdle)
    OnIdle();
  else
    WaitForEvent(kIdleWaitUs);
  ProcessMessages();
}

namespace {
// Input one call dispatches at most; what is left waits in the backend for the next call,
// which a frame's wait makes at once while its time lasts. So a burst never holds a frame
// for more than this many handlers, the frames go on while it drains, and a close behind
// it is seen at the next call.
constexpr int kInputPerDispatch = 64;
}  // namespace

void TApplication::ProcessMessages() {
  if (!backend_) return;
  if (depth_ > 0) {
    // A handler asking for events would run them inside itself.
    ++nested_;
    return;
  }
  ++depth_;
  deepest_ = std::max(deepest_, depth_);
  TBackendEvent e;
  auto dispatch = [this](const TBackendEvent& ev) {
    if (TForm* f = FormOf(ev.window)) f->DispatchEvent(ev);  // none for a window already closed
  };
  // A close waiting anywhere, however much input is queued before it, goes first.
  while (backend_ && !Terminated && MainForm && backend_->TakeClose(e)) dispatch(e);
  int taken = 0;
  bool held = false;  // a pointer move not yet dispatched: a later one may replace it
  TBackendEvent move;
  while (backend_ && taken < kInputPerDispatch && backend_->PollEvent(e)) {
    if (Terminated || !MainForm) continue;  // the windows are going away: drop the rest
    if (held && (e.kind != TBackendEvent::MouseMove || e.window != move.window)) {
      held = false;
      dispatch(move);
      ++taken;
      if (Terminated || !MainForm) continue;
    }
    // Moves in a row are one move to the last place: the path between does nothing a
    // handler needs, and a flood of them would cost a handler each.
    if (e.kind == TBackendEvent::MouseMove) {
      move = e;
      held = true;
      continue;
    }
    dispatch(e);
    ++taken;
  }
  if (held && !Terminated && MainForm) dispatch(move);
  if (TForm* f = hintForm_; f && !Terminated && int32_t(backend_->TickCount() - f->hintDue_) >= 0) f->ShowHintNow();
  if (OnMessagesTaken && !Terminated) OnMessagesTaken();
  --depth_;
  Flush();
  FreeClosedForms();
}

void TApplication::FreeClosedForms() {
  for (size_t i = 0; i < forms_.size();) {
    TForm* f = forms_[i];
    if (f->freeAfterDispatch_ && f != MainForm) {
      f->BeforeDestruction();
      delete f;  // leaves forms_ through ForgetForm
      i = 0;
      continue;
    }
    ++i;
  }
}

bool TApplication::WaitForEvent(int64_t timeoutMicroseconds) {
  if (backend_ == nullptr) return false;
  if (depth_ > 0) {
    // A handler waiting would hold every other event back.
    ++nested_;
    return false;
  }
  if (timeoutMicroseconds < 0) timeoutMicroseconds = 0;
  if (TForm* f = hintForm_) {
    const int64_t left = int64_t(int32_t(f->hintDue_ - backend_->TickCount())) * 1000;
    if (left <= 0) return true;
    if (left < timeoutMicroseconds) {
      backend_->WaitEvent(left);
      return true;
    }
  }
  return backend_->WaitEvent(timeoutMicroseconds);
}

void TApplication::Flush() {
  TForm* main = MainForm;
  if (!main || main->destroyed_) return;
  FlushForm(main);
  for (size_t i = 0; i < forms_.size(); ++i) {
    TForm* f = forms_[i];
    if (f != main && f->window_ != kNoWindow && !f->destroyed_) FlushForm(f);
  }
}

void TApplication::FlushForm(TForm* f) {
  if (f->fullPaint_)
    f->PaintAll();
  else
    f->PaintInvalidControls();
  TDamage& d = f->Damage();
  if (d.Empty()) return;
  if (backend_ && f->window_ != kNoWindow) {
    const std::vector<TRect>& rs = d.Rects();
    TRect all = Rect(0, 0, f->ClientWidth(), f->ClientHeight());
    // Filled after all painting, so one list serves every frame.
    std::vector<TRect>& clipped = clipped_;
    clipped.clear();
    TRect box{};
    bool underHint = false;
    for (const TRect& r : rs) {
      TRect c = Intersect(r, all);
      if (c.IsEmpty()) continue;
      clipped.push_back(c);
      if (f->hintShown_ && !Intersect(c, f->hintRect_).IsEmpty()) underHint = true;
      box = box.IsEmpty() ? c
                          : Rect(std::min(box.Left, c.Left), std::min(box.Top, c.Top), std::max(box.Right, c.Right),
                                 std::max(box.Bottom, c.Bottom));
    }
    if (clipped.size() > kMaxPresentRects) clipped.assign(1, box);
    if (underHint)
      f->PresentWithHint(*backend_, clipped);
    else if (!clipped.empty())
      backend_->PresentMarked(f->window_, f->Surface(), clipped.data(), int(clipped.size()), d);
    d.SetMarking(backend_->WantsMarks(f->window_));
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
  // Deleting a form destroys its window.
  for (auto it = list.rbegin(); it != list.rend(); ++it) delete *it;
  forms_.clear();
  MainForm = nullptr;
  hintForm_ = nullptr;
  // The backend itself lives on with the application: its clocks may still be read.
}
