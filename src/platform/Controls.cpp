/*
 * Ties component lifetimes to owners, places controls on a form and paints a few standard widgets
 * in software. Ownership and parenthood are separate links: the owner deletes a component, while
 * the parent form supplies the surface it draws on. Position, visibility and parent feed one
 * canvas target, which has to be recomputed after each change so that drawing lands in the right
 * place. Repaint sets the font, calls the virtual Paint and then reports damage to the form, while
 * Invalidate leaves the work to the form. Mouse overrides update the pressed look first and then
 * call the base, which fires the user's handler.
 */
#include "platform/Controls.h"

#include <algorithm>

#include "platform/Forms.h"

// --- TComponent -------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components go first, while this one is still in its owner's list; after a derived
  // destructor has already called DestroyComponents the list is empty and this does nothing.
  DestroyComponents();
  if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
  // Each deletion takes the component out of the list through Remove, so always take
  // the newest; a destructor that creates or deletes siblings cannot derail the loop.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // With owner_ cleared, the destructor of c skips Remove, since its entry is popped here and
    // not by the destructor.
    c->owner_ = nullptr;
    components_.pop_back();
    delete c;
  }
}

void TComponent::Remove(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
}

// Looks through the direct children before descending, so a direct child wins over a deeper one of
// the same name. An empty name finds nothing, otherwise it would match the first unnamed
// component.
TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  for (TComponent* c : components_)
    if (TComponent* found = c->FindComponent(name)) return found;
  return nullptr;
}

// --- TControl ---------------------------------------------------------------------

namespace {

bool SameFont(const TFont& a, const TFont& b) {
  return a.Name == b.Name && a.Height == b.Height && a.Bold == b.Bold && a.Color == b.Color;
}

// Fills the one-pixel ring just inside r: top row and left column in tl, bottom row
// and right column in br (the top-right corner takes tl, the bottom-left br).
void Ring(TCanvas& c, const TRect& r, TColor tl, TColor br) {
  if (r.IsEmpty()) return;
  TBrush saved = c.Brush;
  c.Brush.Style = bsSolid;
  c.Brush.Color = tl;
  c.FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
  // The column stops one row short to leave the bottom-left corner to br. For a 10 by 5 rectangle
  // at the origin it covers rows 0 to 3, and the right column below covers rows 1 to 4.
  c.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
  c.Brush.Color = br;
  c.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  c.FillRect(Rect(r.Right - 1, r.Top + 1, r.Right, r.Bottom));
  c.Brush = saved;
}

// The result is inverted when r is narrower or lower than 2 * n: a 3 by 3 rectangle shrunk by 2
// gives (2, 2, 1, 1). Callers rely on later emptiness checks for that.
TRect Shrink(const TRect& r, int n) { return Rect(r.Left + n, r.Top + n, r.Right - n, r.Bottom - n); }

// The classic three-dimensional colours beside button face (#F0F0F0) and shadow.
constexpr TColor cl3DDkShadow = 0x696969;
constexpr TColor cl3DLight = 0xE3E3E3;

// Draws text into the canvas with the clip narrowed to area (control coordinates).
void TextIn(TCanvas& c, const TRect& area, int x, int y, const std::string& s) {
  TCanvasTarget saved = c.Target();
  TCanvasTarget t = saved;
  // The clip is kept in bitmap coordinates, so the area is moved by the canvas origin: with the
  // origin at (40, 20), area (2, 2, 50, 16) becomes (42, 22, 90, 36).
  TRect a = Rect(area.Left + t.originX, area.Top + t.originY, area.Right + t.originX, area.Bottom + t.originY);
  t.clip = Intersect(t.clip, a);
  c.SetTarget(t);
  if (!t.clip.IsEmpty()) {
    TBrushStyle style = c.Brush.Style;
    c.Brush.Style = bsClear;
    c.TextOut(x, y, s);
    c.Brush.Style = style;
  }
  // Without this, all later drawing of the control would stay confined to the text area.
  c.SetTarget(saved);
}

// Returns the left edge for the text; pad counts only at the side the text is set against. For an
// area from 0 to 100, a text 30 wide and pad 1, right gives 69, centre 35 and left 1. Text too
// wide for the area may start left of it, and TextIn cuts it off.
int AlignedX(TAlignment a, const TRect& area, int textWidth, int pad) {
  switch (a) {
    case taRightJustify: return area.Right - pad - textWidth;
    case taCenter: return area.Left + (area.Width() - textWidth) / 2;
    case taLeftJustify: break;
  }
  return area.Left + pad;
}

}  // namespace

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // An owner that is not a form, or a null one, leaves the control without a parent until
  // SetParent is called.
  if (auto* form = dynamic_cast<TForm*>(owner)) SetParent(form);
}

// Takes the control off the form's list, which would otherwise keep a pointer to a deleted
// control.
TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TForm* form) {
  if (form == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = form;
  if (parent_) parent_->AddControl(this);
  UpdateCanvasTarget();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The place it leaves must be repainted as well as the place it takes.
  bool shown = parent_ && visible_;
  if (shown) parent_->Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateCanvasTarget();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  UpdateCanvasTarget();
  if (parent_) parent_->Invalidate();
}

// Must run after any change of position, size, parent or visibility. A hidden or parentless
// control gets no surface, so drawing on it has no effect. The origin is not clipped: a control at
// left -5 and 20 wide keeps origin -5 but has a clip from 0 to 15.
void TControl::UpdateCanvasTarget() {
  TCanvasTarget t;
  t.originX = left_;
  t.originY = top_;
  if (parent_ && visible_) {
    TBitmap& s = parent_->Surface();
    t.bitmap = &s;
    t.clip = Intersect(BoundsRect(), Rect(0, 0, s.Width(), s.Height()));
  }
  canvas_.SetTarget(t);
}

const TFont& TControl::EffectiveFont() const {
  // Own means different from a default TFont, so a control whose Font is deliberately set to the
  // default values still follows the form while ParentFont is true.
  if (ParentFont && parent_ && SameFont(Font, TFont{})) return parent_->Font;
  return Font;
}

void TControl::Repaint() {
  if (!parent_ || !visible_ || parent_->destroyed_) return;
  // Paint overrides measure and draw with the canvas font and count on it being set here.
  canvas_.Font = EffectiveFont();
  Paint();
  TRect r = Intersect(BoundsRect(), Rect(0, 0, parent_->ClientWidth(), parent_->ClientHeight()));
  if (!r.IsEmpty()) parent_->Damage().Add(r);
}

void TControl::Invalidate() {
  if (parent_) parent_->InvalidateControl(this);
}

void TControl::SetCursor(TCursor c) {
  if (Cursor == c) return;
  // Assigning the public field directly skips the notice to the form below.
  Cursor = c;
  if (parent_) parent_->CursorChanged(this);
}

// An empty std::function throws when called, so this and the handlers below test theirs first.
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseWheel(TShiftState shift, int wheelDelta, int x, int y) {
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, x, y);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}

// --- TPaintBox --------------------------------------------------------------------

void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

// --- TLabel -----------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {}

void TLabel::SetCaption(const std::string& s) {
  if (s == caption_) return;
  caption_ = s;
  if (AutoSize) AdjustSize();
  Invalidate();
}

void TLabel::AdjustSize() {
  TCanvas& c = Canvas();
  c.Font = EffectiveFont();
  int w = caption_.empty() ? 0 : c.TextWidth(caption_);
  // An empty caption takes the height of a sample text, so the label keeps a line's height at zero
  // width.
  int h = c.TextHeight(caption_.empty() ? std::string("Ag") : caption_);
  SetBounds(Left(), Top(), w, h);
}

void TLabel::Paint() {
  // Font or caption may have changed since the last sizing; fields give no notice.
  if (AutoSize) {
    // Sizing comes before ClientRect is read, so the fill and alignment use the new size. A
    // changed size invalidates the form again, but the next pass finds the same bounds and
    // SetBounds returns early.
    AdjustSize();
    Canvas().Font = EffectiveFont();
  }
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  if (!Transparent) {
    c.Brush.Style = bsSolid;
    c.Brush.Color = Color;
    c.FillRect(r);
  }
  if (caption_.empty()) return;
  int x = AlignedX(Alignment, r, c.TextWidth(caption_), 0);
  TextIn(c, r, x, 0, caption_);
}

// --- TStaticText ------------------------------------------------------------------

TStaticText::TStaticText(TComponent* owner) : TControl(owner) {}

void TStaticText::SetCaption(const std::string& s) {
  if (s == caption_) return;
  caption_ = s;
  Invalidate();
}

void TStaticText::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  if (BevelKind == bkTile) {
    // Etched edge: a sunken ring outside a raised one.
    Ring(c, r, clBtnShadow, clBtnHighlight);
    Ring(c, Shrink(r, 1), clBtnHighlight, clBtnShadow);
    // Each edge drawn narrows r for the next one. A 100 by 20 control with bevel and sunken border
    // loses 2 and then 1 pixel per side, leaving (3, 3, 97, 17) for the fill and text.
    r = Shrink(r, 2);
  }
  if (BorderStyle == sbsSunken) {
    Ring(c, r, clBtnShadow, clBtnHighlight);
    r = Shrink(r, 1);
  } else if (BorderStyle == sbsSingle) {
    Ring(c, r, clWindowText, clWindowText);
    r = Shrink(r, 1);
  }
  if (r.IsEmpty()) return;
  c.Brush.Style = bsSolid;
  c.Brush.Color = Color;
  c.FillRect(r);
  if (caption_.empty()) return;
  int x = AlignedX(Alignment, r, c.TextWidth(caption_), 1);
  int y = r.Top + (r.Height() - c.TextHeight(caption_)) / 2;
  TextIn(c, r, x, y, caption_);
}

// --- TSpeedButton -----------------------------------------------------------------

namespace {

void ButtonFace(TCanvas& c, const TRect& bounds, TColor face, bool sunken, const std::string& caption) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = face;
  c.FillRect(bounds);
  if (sunken) {
    Ring(c, bounds, clBtnShadow, clBtnHighlight);
    Ring(c, Shrink(bounds, 1), cl3DDkShadow, cl3DLight);
  } else {
    Ring(c, bounds, clBtnHighlight, cl3DDkShadow);
    Ring(c, Shrink(bounds, 1), cl3DLight, clBtnShadow);
  }
  if (caption.empty()) return;
  // A pressed face moves its caption one pixel down and right, as the eye expects.
  int shift = sunken ? 1 : 0;
  // Integer division rounds down: a face 60 wide with a caption 31 wide starts it at 14, or at 15
  // when sunken.
  int x = bounds.Left + (bounds.Width() - c.TextWidth(caption)) / 2 + shift;
  int y = bounds.Top + (bounds.Height() - c.TextHeight(caption)) / 2 + shift;
  TextIn(c, Shrink(bounds, 1), x, y, caption);
}

}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {}

void TSpeedButton::SetDown(bool d) {
  // A button outside a group cannot stay down, so any request for it becomes a request for up.
  if (GroupIndex == 0) d = false;
  if (d == down_) return;
  // A group that must keep one button down only changes by pressing another.
  if (down_ && !AllowAllUp) return;
  if (d) RaiseGroup();
  down_ = d;
  Invalidate();
}

void TSpeedButton::RaiseGroup() {
  if (!Parent()) return;
  for (TControl* c : Parent()->Controls()) {
    auto* other = dynamic_cast<TSpeedButton*>(c);
    if (other && other != this && other->GroupIndex == GroupIndex && other->down_) {
      // Written directly because SetDown refuses to raise a button when AllowAllUp is false.
      other->down_ = false;
      other->Invalidate();
    }
  }
}

void TSpeedButton::Paint() {
  ButtonFace(Canvas(), ClientRect(), Color, pressed_ || down_, Caption);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    pressed_ = true;
    Repaint();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // A release without a press on this button changes nothing in its look, though the base still
  // fires OnMouseUp.
  if (button == mbLeft && pressed_) {
    pressed_ = false;
    Repaint();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::Click() {
  // A down button without AllowAllUp stays down when clicked; only pressing another of its group
  // raises it. OnClick still fires, and last, so its handler reads the new state.
  if (GroupIndex > 0 && (AllowAllUp || !down_)) {
    if (!down_) RaiseGroup();
    down_ = !down_;
    Repaint();
  }
  TGraphicControl::Click();
}

// --- TBitBtn ----------------------------------------------------------------------

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner) {}

void TBitBtn::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  if (!pressed_) {
    ButtonFace(c, r, Color, false, Caption);
    return;
  }
  // A pushed classic button: dark frame, shadow inside it, caption nudged.
  c.Brush.Style = bsSolid;
  c.Brush.Color = Color;
  c.FillRect(r);
  Ring(c, r, cl3DDkShadow, cl3DDkShadow);
  Ring(c, Shrink(r, 1), clBtnShadow, clBtnShadow);
  if (Caption.empty()) return;
  int x = (r.Width() - c.TextWidth(Caption)) / 2 + 1;
  int y = (r.Height() - c.TextHeight(Caption)) / 2 + 1;
  // Two rings were drawn, so the clip is two pixels in and a long caption cannot cover them.
  TextIn(c, Shrink(r, 2), x, y, Caption);
}

void TBitBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    pressed_ = true;
    Repaint();
  }
  TControl::MouseDown(button, shift, x, y);
}

void TBitBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_) {
    pressed_ = false;
    Repaint();
  }
  TControl::MouseUp(button, shift, x, y);
}

// --- TImage -----------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {}

void TImage::Paint() {
  if (Picture.Width() == 0 || Picture.Height() == 0) return;
  bool saved = Picture.Transparent;
  // Either flag makes the drawing transparent. The bitmap's own flag is changed only for the Draw
  // call and put back after it.
  Picture.Transparent = saved || Transparent;
  Canvas().Draw(0, 0, Picture);
  Picture.Transparent = saved;
}
