// Components and controls: the small subset of a classic desktop toolkit this program uses.
//
// A control lives on a form (its Parent) and draws onto the form's surface through its
// own Canvas(), a clipped, offset view of that surface: drawing on a control outside a
// paint event is exactly drawing on the screen there. The form owns what it creates
// (every component is owned by the component passed to its constructor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Types.h"

class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* source)>;
using TMouseEvent = std::function<void(TObject* source, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* source, TShiftState Shift, int X, int Y)>;
// WheelDelta in notches, positive when the wheel turns away from the user.
using TMouseWheelEvent = std::function<void(TObject* source, TShiftState Shift, int WheelDelta, int X, int Y)>;

class TComponent : public TObject {
 public:
  // The owner (may be null) deletes this component when it is destroyed.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  int Tag = 0;

  TComponent* Owner() const { return owner_; }
  // Direct and indirect owned components, in creation order.
  const std::vector<TComponent*>& Components() const { return components_; }
  // Owned component (searched recursively) with that Name, or null.
  TComponent* FindComponent(const std::string& name) const;
  template <class T>
  T* Find(const std::string& name) const { return dynamic_cast<T*>(FindComponent(name)); }

  // True while the component is edited in a designer; this program never sets it.
  bool ComponentStateDesigning = false;

 protected:
  // Deletes the owned components, newest first. A derived destructor that must outlive
  // its components (the form, whose control list they touch) calls it itself.
  void DestroyComponents();

 private:
  void Remove(TComponent* c);
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
};

// A control whose owner is a form is put on that form at construction (SetParent
// changes that). Its Font counts as its own, whatever ParentFont says, once any field
// of it differs from the defaults (as setting a font clears ParentFont elsewhere).
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // Puts the control on a form (null takes it off); the form paints and dispatches to it.
  void SetParent(TForm* form);
  TForm* Parent() const { return parent_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Rect(left_, top_, left_ + width_, top_ + height_); }
  TRect ClientRect() const { return Rect(0, 0, width_, height_); }

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled = true;
  TCursor Cursor = crDefault;
  // Cursor changed while the pointer may be on the control: the window shows it at once.
  void SetCursor(TCursor c);

  // Clipped, offset view of the parent's surface (draws nowhere without a parent).
  TCanvas& Canvas() { return canvas_; }

  // Paints the control now (onto the surface) if it is visible and has a parent.
  void Repaint();
  // Asks for a repaint at the next ProcessMessages.
  void Invalidate();
  virtual void Paint() {}

  // Mouse input, in control coordinates. The defaults fire the On... events.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseWheel(TShiftState shift, int wheelDelta, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Click();

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  // Fonts of controls that have none of their own follow the form's.
  TFont Font;
  bool ParentFont = true;
  TColor Color = clBtnFace;

  // Shown in a tooltip when the pointer rests on the control; empty: none.
  std::string Hint;

 protected:
  // Recomputes the canvas target after a move, resize or re-parenting.
  void UpdateCanvasTarget();
  // The font to draw text with: the form's when ParentFont, else Font.
  const TFont& EffectiveFont() const;

 private:
  friend class TForm;
  TForm* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  TCanvas canvas_;
};

// Windowless control; the base of paint boxes, labels, pictures and the rotary knob.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

class TPaintBox : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  TNotifyEvent OnPaint;
  void Paint() override;
};

// A caption on the form. Opaque unless Transparent; text at the top, aligned horizontally.
// With AutoSize the control takes the size of its text.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& s);
  TAlignment Alignment = taLeftJustify;
  bool Transparent = false;
  bool AutoSize = true;
  void AdjustSize();
  void Paint() override;

 private:
  std::string caption_;
};

enum TStaticBorderStyle : uint8_t { sbsNone, sbsSingle, sbsSunken };
enum TBevelKind : uint8_t { bkNone, bkTile };

// A single-line text with an optional sunken border (and an etched tile edge outside it).
class TStaticText : public TControl {
 public:
  explicit TStaticText(TComponent* owner);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& s);  // repaints at the next ProcessMessages
  TAlignment Alignment = taLeftJustify;
  TStaticBorderStyle BorderStyle = sbsSunken;
  TBevelKind BevelKind = bkNone;
  void Paint() override;

 private:
  std::string caption_;
};

// A flat push button; with GroupIndex > 0 and AllowAllUp each click flips Down.
class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  std::string Caption;
  int GroupIndex = 0;
  bool AllowAllUp = false;
  bool Down() const { return down_; }
  void SetDown(bool d);
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Click() override;  // flips Down where it toggles, then fires OnClick

 private:
  void RaiseGroup();  // puts up every other button of this GroupIndex on the form
  bool down_ = false;
  bool pressed_ = false;  // drawn sunken while the button is held
};

// A push button with a caption (no glyph in this program).
class TBitBtn : public TControl {
 public:
  explicit TBitBtn(TComponent* owner);
  std::string Caption;
  bool TabStop = true;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  bool pressed_ = false;
};

// A picture: shown at (0, 0) of the control, or an invisible holder of a sprite.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  TBitmap Picture;
  bool Transparent = false;  // draw Picture with its transparent colour left out
  void Paint() override;
};
