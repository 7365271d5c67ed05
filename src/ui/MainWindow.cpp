/*
 * Builds the main window from one table and paints the decorations that lie on its own surface.
 * The constructor walks the table, creates each component with the form as owner, applies the
 * row's settings, ties its events to methods of the form and stores the pointer in the form's
 * field of the same name. The painting functions later read positions from those components, so
 * frames follow the controls, while the arrows and the bucket picture sit at fixed coordinates.
 * The free functions reach the form through MainWindow() and draw nothing when it gives null.
 */
#include "ui/MainWindow.h"

#include <string>
#include <type_traits>

#include "EmbeddedAssets.h"

// Null when there is no application, when it has no main form of this type, or once the form's
// destructor has begun. Callers must test the result each time and not keep it, since the form can
// go away between two calls.
TMainWindow* MainWindow() {
  TMainWindow* form = Application ? Application->Main<TMainWindow>() : nullptr;
  return form && !form->destroying ? form : nullptr;
}

namespace {

enum TKind : uint8_t { kPaintBox, kLabel, kImage, kSpeedButton, kBitBtn, kStaticText, kKnob, kSprite };

using TPaintHandler = void (TMainWindow::*)(TObject*);
using TMouseHandler = void (TMainWindow::*)(TObject*, TMouseButton, TShiftState, int, int);
using TMoveHandler = void (TMainWindow::*)(TObject*, TShiftState, int, int);
using TChangeHandler = void (TMainWindow::*)(TObject*, uint8_t);
using TSlot = void (*)(TMainWindow*, TComponent*);

// Stores a created component in the form's field of that name; a kind that does not
// match the field's type leaves it null (the window test checks every field).
template <auto Field>
void Store(TMainWindow* form, TComponent* c) {
  using T = std::remove_pointer_t<std::remove_reference_t<decltype(form->*Field)>>;
  // Each field gives its own instance of this function, but all have the same TSlot signature, so
  // a table row can hold one as a plain pointer. The cast needs a complete object, so the slot is
  // called after the component has been constructed.
  form->*Field = dynamic_cast<T*>(c);
}

// One component of the window, as the table below lists it.
struct TComponentDesc {
  // Rows in kWindow name their fields, and C++ requires those names in the order of declaration
  // here: moving a field means reordering the rows that use it.
  TKind kind;
  const char* name;
  // Must name the same field as name does; nothing compares the two, except that the sprite rows
  // get both from one macro argument.
  TSlot slot;
  const char* hint = "";  // the tooltip: what it does, its unit, its key
  // Pixels in the form's client area. Auto-sized labels leave width and height at 0 and get their
  // size from the text; sprites take theirs from the picture.
  int left = 0, top = 0, width = 0, height = 0;
  const char* caption = "";
  bool autoSize = false;  // labels sized to their text; a width given here stays fixed
  // Text controls: "Arial" in the window-text colour unless stated.
  const char* fontName = "Arial";
  // Positive here and negated by ApplyFont: 16 is stored in the font as -16. Each row with a font
  // has to give it, as the default of 0 names no size.
  int fontHeight = 0;
  bool bold = false;
  TColor fontColor = clWindowText;
  TColor color = clBtnFace;  // background; the cylinder of a knob
  TAlignment alignment = taLeftJustify;
  int tag = 0;
  TCursor cursor = crDefault;
  TBevelKind bevel = bkNone;
  int groupIndex = 0;
  bool allowAllUp = false;
  // Read for kImage rows alone; a sprite finds its asset under its component name instead.
  const char* picture = nullptr;  // embedded asset shown by a picture
  uint8_t maximum = 10;           // knobs
  uint8_t position = 0;
  TColor notchColor = clBlack;
  // Wired up for paint boxes and no other kind, as onChange is for knobs; the click and mouse
  // handlers below work for every kind but sprites.
  TPaintHandler onPaint = nullptr;
  TPaintHandler onClick = nullptr;
  TMouseHandler onMouseDown = nullptr;
  TMouseHandler onMouseUp = nullptr;
  TMoveHandler onMouseMove = nullptr;
  TPaintHandler onMouseLeave = nullptr;
  TChangeHandler onChange = nullptr;
};

// One word serves as field, component name and asset name, so renaming a sprite field also changes
// which embedded picture is looked up.
#define SPRITE(n) TComponentDesc{.kind = kSprite, .name = #n, .slot = &Store<&TMainWindow::n>}

// Rows are created in this order. Positions are absolute and must fit the client size set in the
// constructor, 1119 by 782: the phase plot ends at 664 + 440 = 1104 and the machine view at 8 +
// 760 = 768. Framed controls also need free space around them, since their frames are painted on
// the form outside the control's own rectangle.
const TComponentDesc kWindow[] = {
    // Drawing surfaces.
    {.kind = kPaintBox, .name = "machineView", .slot = &Store<&TMainWindow::machineView>, .left = 8, .top = 8, .width = 640,
     .height = 760, .onPaint = &TMainWindow::MachineViewPaint, .onMouseDown = &TMainWindow::MachineViewMouseDown,
     .onMouseUp = &TMainWindow::MachineViewMouseUp,
     .onMouseMove = &TMainWindow::MachineViewMouseMove, .onMouseLeave = &TMainWindow::MachineViewMouseLeave},
    {.kind = kPaintBox, .name = "phasePlotView", .slot = &Store<&TMainWindow::phasePlotView>, .hint = "phase plot: wheel angle across, speed up and down", .left = 664, .top = 72, .width = 440,
     .height = 440, .onPaint = &TMainWindow::PhasePlotPaint},
    {.kind = kPaintBox, .name = "speedDial", .slot = &Store<&TMainWindow::speedDial>, .hint = "wheel speed", .left = 740, .top = 530, .width = 181,
     .height = 105, .onPaint = &TMainWindow::SpeedDialPaint},

    // Run buttons: opaque labels, pressed look drawn as frames around them.
    {.kind = kLabel, .name = "startBtn", .slot = &Store<&TMainWindow::startBtn>, .hint = "start the wheel (space)", .left = 664, .top = 528, .width = 65,
     .height = 25, .caption = "start", .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0x008000),
     .color = SwapRedBlue(0xC0DCC0), .alignment = taCenter, .tag = 1, .onMouseDown = &TMainWindow::StartButtonMouseDown,
     .onMouseUp = &TMainWindow::StartButtonMouseUp},
    {.kind = kLabel, .name = "pauseBtn", .slot = &Store<&TMainWindow::pauseBtn>, .hint = "pause or resume (space)", .left = 664, .top = 568, .width = 65,
     .height = 25, .caption = "pause", .fontHeight = 16, .bold = true, .color = clInfoBk, .alignment = taCenter,
     .tag = 2, .onMouseDown = &TMainWindow::PauseButtonMouseDown, .onMouseUp = &TMainWindow::PauseButtonMouseUp},
    {.kind = kLabel, .name = "stopBtn", .slot = &Store<&TMainWindow::stopBtn>, .hint = "stop: the pump stops, the buckets drain (S)", .left = 664, .top = 608, .width = 65,
     .height = 25, .caption = "stop", .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0xFF0000),
     .color = SwapRedBlue(0xFFF0F0), .alignment = taCenter, .tag = 3, .onMouseDown = &TMainWindow::StopButtonMouseDown,
     .onMouseUp = &TMainWindow::StopButtonMouseUp},

    // Turn buttons.
    {.kind = kImage, .name = "leftBtn", .slot = &Store<&TMainWindow::leftBtn>, .hint = "hold to turn the stopped wheel anticlockwise (\u2190)", .left = 664, .top = 8, .width = 45,
     .height = 45, .tag = 1, .cursor = crHandPoint, .picture = "turnleft", .onMouseDown = &TMainWindow::LeftButtonMouseDown,
     .onMouseUp = &TMainWindow::TurnButtonMouseUp},
    {.kind = kImage, .name = "rightBtn", .slot = &Store<&TMainWindow::rightBtn>, .hint = "hold to turn the stopped wheel clockwise (\u2192)", .left = 765, .top = 8, .width = 45,
     .height = 45, .tag = 2, .cursor = crHandPoint, .picture = "turnright", .onMouseDown = &TMainWindow::RightButtonMouseDown,
     .onMouseUp = &TMainWindow::TurnButtonMouseUp},

    // Speed buttons and help.
    {.kind = kSpeedButton, .name = "slowBtn", .slot = &Store<&TMainWindow::slowBtn>, .hint = "run speed: slow is half; [ and ] step 1/2, 1, 2, 4, 8", .left = 842, .top = 16, .width = 41,
     .height = 26, .caption = "slow", .fontHeight = 13, .bold = true, .groupIndex = 1, .allowAllUp = true,
     .onClick = &TMainWindow::SlowButtonClick},
    {.kind = kSpeedButton, .name = "clearClockBtn", .slot = &Store<&TMainWindow::clearClockBtn>, .hint = "clear the clock", .left = 992, .top = 48,
     .width = 15, .height = 15, .caption = "X", .fontHeight = 13, .bold = true, .fontColor = SwapRedBlue(0xFF0000),
     .onClick = &TMainWindow::ClearClockClick},
    {.kind = kSpeedButton, .name = "clearPlotBtn", .slot = &Store<&TMainWindow::clearPlotBtn>, .hint = "clear the phase plot", .left = 1088, .top = 520,
     .width = 15, .height = 15, .caption = "X", .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0xFF0000),
     .onClick = &TMainWindow::ClearPlotClick},
    {.kind = kBitBtn, .name = "helpBtn", .slot = &Store<&TMainWindow::helpBtn>, .hint = "the help page (F1)", .left = 1048, .top = 16, .width = 57,
     .height = 25, .caption = "help", .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0x0000FF),
     .onClick = &TMainWindow::HelpButtonClick},

    // Knobs.
    {.kind = kKnob, .name = "fillWholeKnob", .slot = &Store<&TMainWindow::fillWholeKnob>, .hint = "fill rate, litres per second: drag or wheel (+ \u2212 a tenth)", .left = 928, .top = 528, .width = 38,
     .height = 97, .color = SwapRedBlue(0xC0C0C0), .tag = 1, .cursor = crHandPoint, .maximum = 20, .position = 0,
     .notchColor = SwapRedBlue(0x0000FF), .onChange = &TMainWindow::FillWholeKnobChange},
    {.kind = kKnob, .name = "fillTenthsKnob", .slot = &Store<&TMainWindow::fillTenthsKnob>, .hint = "fill rate, tenths of a litre per second (+ \u2212)", .left = 968, .top = 528, .width = 25,
     .height = 97, .color = SwapRedBlue(0xC0C0C0), .tag = 2, .cursor = crHandPoint, .maximum = 9, .position = 0,
     .notchColor = SwapRedBlue(0x0000FF), .onChange = &TMainWindow::FillTenthsKnobChange},
    {.kind = kKnob, .name = "leakWholeKnob", .slot = &Store<&TMainWindow::leakWholeKnob>, .hint = "leak of every bucket, litres per second: drag or wheel (Ctrl with + \u2212 a tenth)", .left = 928, .top = 680, .width = 38,
     .height = 89, .color = SwapRedBlue(0xC0C0C0), .tag = 3, .cursor = crHandPoint, .maximum = 10, .position = 0,
     .notchColor = SwapRedBlue(0x000000), .onChange = &TMainWindow::LeakWholeKnobChange},
    {.kind = kKnob, .name = "leakTenthsKnob", .slot = &Store<&TMainWindow::leakTenthsKnob>, .hint = "leak of every bucket, tenths of a litre per second (Ctrl with + \u2212)", .left = 968, .top = 680, .width = 25,
     .height = 89, .color = SwapRedBlue(0xC0C0C0), .tag = 4, .cursor = crHandPoint, .maximum = 9, .position = 0,
     .notchColor = SwapRedBlue(0x808080), .onChange = &TMainWindow::LeakTenthsKnobChange},
    {.kind = kKnob, .name = "frictionKnob", .slot = &Store<&TMainWindow::frictionKnob>, .hint = "dynamic friction, 0 .. 4.0 (Alt with + \u2212)", .left = 1072, .top = 680,
     .width = 30, .height = 89, .color = SwapRedBlue(0xFFFFF0), .tag = 0, .cursor = crArrow, .maximum = 40, .position = 10,
     .notchColor = SwapRedBlue(0xFF0000), .onChange = &TMainWindow::FrictionKnobChange},

    // Readouts.
    {.kind = kStaticText, .name = "simTimeText", .slot = &Store<&TMainWindow::simTimeText>, .hint = "simulated time, seconds", .left = 888, .top = 16,
     .width = 121, .height = 26, .fontName = "Courier New", .fontHeight = 19, .bold = true, .color = SwapRedBlue(0xC0C0C0),
     .bevel = bkTile},
    {.kind = kStaticText, .name = "angleText", .slot = &Store<&TMainWindow::angleText>, .hint = "wheel angle, degrees from the top", .left = 716, .top = 16,
     .width = 41, .height = 23, .fontHeight = 16, .bold = true, .alignment = taCenter},
    {.kind = kStaticText, .name = "fillText", .slot = &Store<&TMainWindow::fillText>, .hint = "fill rate, litres per second", .left = 1000, .top = 552,
     .width = 41, .height = 25, .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0x0000FF), .alignment = taCenter},
    {.kind = kStaticText, .name = "leakText", .slot = &Store<&TMainWindow::leakText>, .hint = "leak of every bucket, litres per second", .left = 1000, .top = 712,
     .width = 41, .height = 25, .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0x000000), .alignment = taCenter},
    {.kind = kStaticText, .name = "frictionText", .slot = &Store<&TMainWindow::frictionText>, .hint = "dynamic friction", .left = 1064, .top = 648,
     .width = 41, .height = 25, .caption = "1.0", .fontHeight = 16, .bold = true, .alignment = taCenter},
    {.kind = kStaticText, .name = "cycleText", .slot = &Store<&TMainWindow::cycleText>, .hint = "last half swing or turn, simulated seconds", .left = 664, .top = 744,
     .width = 65, .height = 22, .fontHeight = 16},
    {.kind = kStaticText, .name = "modeText", .slot = &Store<&TMainWindow::modeText>, .hint = "pendulum or rotation", .left = 736, .top = 744,
     .width = 97, .height = 22, .fontHeight = 16},
    {.kind = kStaticText, .name = "procTimeText", .slot = &Store<&TMainWindow::procTimeText>, .hint = "computing share of a 10 ms frame, %", .left = 840, .top = 744,
     .width = 81, .height = 22, .fontHeight = 16, .alignment = taRightJustify},
    {.kind = kLabel, .name = "statusText", .slot = &Store<&TMainWindow::statusText>, .hint = "run state; R resets, keys 1 to 6 load the presets", .left = 664, .top = 680, .width = 257,
     .height = 25, .caption = "stopped", .fontHeight = 16, .bold = true, .fontColor = SwapRedBlue(0x0000FF),
     .color = SwapRedBlue(0xA0A0A0)},

    // Captions.
    {.kind = kLabel, .name = "fillRateCaption", .slot = &Store<&TMainWindow::fillRateCaption>, .left = 928, .top = 628,
     .caption = "fillrate ", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "unitCaption", .slot = &Store<&TMainWindow::unitCaption>, .left = 928, .top = 645,
     .caption = "(L / sec)", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "leakRateCaption", .slot = &Store<&TMainWindow::leakRateCaption>, .left = 928, .top = 660,
     .caption = "leakrate", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "statusCaption", .slot = &Store<&TMainWindow::statusCaption>, .left = 664, .top = 656,
     .caption = "wheel status", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "cycleCaption", .slot = &Store<&TMainWindow::cycleCaption>, .left = 664, .top = 724, .width = 81,
     .caption = "cycle (sec)", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "modeCaption", .slot = &Store<&TMainWindow::modeCaption>, .left = 736, .top = 724,
     .caption = "modus", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "procTimeCaption", .slot = &Store<&TMainWindow::procTimeCaption>, .left = 840, .top = 724,
     .caption = "proctime %", .autoSize = true, .fontHeight = 12},
    {.kind = kLabel, .name = "dynamicCaption", .slot = &Store<&TMainWindow::dynamicCaption>, .left = 1064, .top = 616,
     .caption = "dynamic", .autoSize = true, .fontHeight = 11},
    {.kind = kLabel, .name = "frictionCaption", .slot = &Store<&TMainWindow::frictionCaption>, .left = 1064, .top = 632,
     .caption = "friction", .autoSize = true, .fontHeight = 11},
    {.kind = kLabel, .name = "versionCaption", .slot = &Store<&TMainWindow::versionCaption>, .left = 1080, .top = 48,
     .caption = "V3.0", .autoSize = true, .fontHeight = 11},

    // Sprite holders: never shown, each carries the picture of its name.
    SPRITE(pump), SPRITE(tsplit), SPRITE(vopen), SPRITE(vclosed), SPRITE(glass), SPRITE(lefttop),
    SPRITE(righttop), SPRITE(leftbottom), SPRITE(rightbottom), SPRITE(inlet), SPRITE(hpipe1), SPRITE(hpipe2),
    SPRITE(hpipe3), SPRITE(hpipe4), SPRITE(vpipe1), SPRITE(vpipe2), SPRITE(nozzle), SPRITE(longnozzle),
    SPRITE(triplecon), SPRITE(lightoff), SPRITE(lighton), SPRITE(drop1), SPRITE(openhandle),
    SPRITE(closedhandle), SPRITE(bucket),
};

#undef SPRITE

// An asset that is not found leaves the picture as it was and reports nothing, so a misspelt name
// shows up as a missing image and not as an error.
void LoadPicture(TBitmap& picture, const char* assetName) {
  if (const TEmbeddedAsset* a = FindEmbeddedAsset(assetName)) picture.LoadFromBmp(a->data, a->size);
}

// Shared by the kinds that show text. ParentFont is switched off so that the control keeps the
// table's font and does not take over the form's.
void ApplyFont(TControl* c, const TComponentDesc& d) {
  c->ParentFont = false;
  c->Font.Name = d.fontName;
  c->Font.Height = -d.fontHeight;  // the table holds character heights, not cell heights
  c->Font.Bold = d.bold;
  c->Font.Color = d.fontColor;
}

}  // namespace

// The form's own properties and events come first, then the components, and last the steps that
// need those components to exist. The handlers capture this, which is sound because the components
// belong to the form and their handlers go with them.
TMainWindow::TMainWindow(TComponent* owner) : TForm(owner) {
  Name = "MainWindow";
  Caption = "Kelvorra";
  // The size the table's coordinates are laid out for; it has to grow with them if a control is
  // placed further right or down.
  SetClientSize(1119, 782);
  Resizable = true;  // the picture is scaled to the window's size
  BorderIcons = biSystemMenu | biMinimize;
  Centred = true;
  Color = clBtnFace;
  Font = TFont{};  // "MS Sans Serif", window text
  Font.Height = -11;  // 11 px character height
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](TObject* s, TKeyCode k, TShiftState sh, bool r) { FormKeyDown(s, k, sh, r); };
  OnKeyUp = [this](TObject* s, TKeyCode k, TShiftState sh, bool r) { FormKeyUp(s, k, sh, r); };

  for (const TComponentDesc& d : kWindow) {
    // Every case sets one of these two: sprites set made directly, all other kinds set control,
    // which becomes made after the shared settings. A new kind without a case would leave both
    // null and crash where the name is set.
    TComponent* made = nullptr;
    TControl* control = nullptr;
    switch (d.kind) {
      case kPaintBox: {
        auto* p = new TPaintBox(this);
        // h is a copy of the member pointer, so the handler does not depend on the loop's
        // reference d after this pass.
        if (d.onPaint) p->OnPaint = [this, h = d.onPaint](TObject* s) { (this->*h)(s); };
        control = p;
        break;
      }
      case kLabel: {
        auto* l = new TLabel(this);
        ApplyFont(l, d);
        l->Transparent = false;
        l->Alignment = d.alignment;
        l->Color = d.color;
        // Labels get their bounds here and are skipped by the shared SetBounds below. The order
        // matters: position first, then AutoSize, then the caption, so that the text sets the size
        // of an auto-sized label.
        l->SetBounds(d.left, d.top, d.width, d.height);
        l->AutoSize = d.autoSize;
        l->SetCaption(d.caption);
        // For a caption that gives a width as well, as cycleCaption does with 81: the text has set
        // the size by now, then AutoSize goes off so that the fixed width is not replaced by the
        // text's.
        if (d.autoSize && d.width > 0) {
          l->AutoSize = false;
          l->SetWidth(d.width);
        }
        control = l;
        break;
      }
      case kImage: {
        auto* im = new TImage(this);
        LoadPicture(im->Picture, d.picture);
        // Shown as drawn, background included.
        im->Transparent = false;
        im->Picture.Transparent = false;
        control = im;
        break;
      }
      case kSpeedButton: {
        auto* b = new TSpeedButton(this);
        ApplyFont(b, d);
        b->Caption = d.caption;
        b->GroupIndex = d.groupIndex;
        // A group with a single button: AllowAllUp lets a second click release it, where it would
        // otherwise stay down once pressed.
        b->AllowAllUp = d.allowAllUp;
        control = b;
        break;
      }
      case kBitBtn: {
        auto* b = new TBitBtn(this);
        ApplyFont(b, d);
        b->Caption = d.caption;
        // Keeps the Tab key from moving the focus to the help button, in line with the form having
        // no active control.
        b->TabStop = false;
        control = b;
        break;
      }
      case kStaticText: {
        auto* t = new TStaticText(this);
        ApplyFont(t, d);
        t->Color = d.color;
        t->Alignment = d.alignment;
        t->BorderStyle = sbsSunken;
        t->BevelKind = d.bevel;
        t->SetCaption(d.caption);
        control = t;
        break;
      }
      case kKnob: {
        auto* k = new TRotaryKnob(this);
        // Stored settings go in after the size, in the knob's declared order.
        k->SetBounds(d.left, d.top, d.width, d.height);
        k->SetOrientation(koVertical);
        k->SetBordercolor1(SwapRedBlue(0x404040));
        k->SetBordercolor2(SwapRedBlue(0x808080));
        k->SetCylinderColor(d.color);
        k->SetBorderwidth(2);
        k->SetNotchwidth(5);
        k->SetNotchSpacing(5);
        k->SetNotchColor(d.notchColor);
        k->SetPosition(d.position);
        k->SetMaximum(d.maximum);
        k->SetPixelratio(10);
        // Attached after the position and maximum are stored, so those calls cannot reach the
        // form's handlers while the readouts, which come later in the table, are still null.
        if (d.onChange) k->onChange = [this, h = d.onChange](TObject* s, uint8_t p) { (this->*h)(s, p); };
        control = k;
        break;
      }
      case kSprite: {
        auto* im = new TImage(this);
        // A sprite is a holder for a picture that the painting code draws from. It leaves control
        // null and so gets no tag, hint or events, just its name and its slot.
        im->SetVisible(false);
        im->Transparent = true;
        LoadPicture(im->Picture, d.name);
        im->Picture.Transparent = true;
        im->Picture.TransparentMode = tmAuto;
        // Must follow LoadPicture, since the size is read from the loaded picture.
        im->SetBounds(0, 0, im->Picture.Width(), im->Picture.Height());
        made = im;
        break;
      }
    }
    if (control) {
      // A label's bounds are already final here. Setting them again from the table would shrink
      // the auto-sized captions to 0 by 0, because their rows give no width or height.
      if (d.kind != kLabel) control->SetBounds(d.left, d.top, d.width, d.height);
      // Tags repeat between kinds (startBtn, leftBtn and fillWholeKnob all have 1), so a tag
      // identifies a control only together with its kind.
      control->Tag = d.tag;
      control->Cursor = d.cursor;
      control->Hint = d.hint;
      // Events without a handler in the table are left unassigned, and a null member pointer is
      // never wrapped in a function that would call it.
      if (d.onClick) control->OnClick = [this, h = d.onClick](TObject* s) { (this->*h)(s); };
      if (d.onMouseDown)
        control->OnMouseDown = [this, h = d.onMouseDown](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
          (this->*h)(s, b, sh, x, y);
        };
      if (d.onMouseUp)
        control->OnMouseUp = [this, h = d.onMouseUp](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
          (this->*h)(s, b, sh, x, y);
        };
      if (d.onMouseMove)
        control->OnMouseMove = [this, h = d.onMouseMove](TObject* s, TShiftState sh, int x, int y) {
          (this->*h)(s, sh, x, y);
        };
      if (d.onMouseLeave) control->OnMouseLeave = [this, h = d.onMouseLeave](TObject* s) { (this->*h)(s); };
      made = control;
    }
    made->Name = d.name;
    // From here the form's field can be used; until its row has been handled, code that runs
    // during construction must not count on it.
    d.slot(this, made);
  }
  // Keeps the status line's first hint and text ("stopped") as the table gives them. This has to
  // wait until the loop is over, as statusText is created in it.
  statusHint = statusText->Hint;
  statusWhole = statusText->Caption();
  // Nothing takes the keyboard focus.
  ActiveControl = nullptr;
}

// Once the flag is set, MainWindow() returns null, so BevelFrame, DrawArrow and ShowButtonStates
// return without touching a form that is being taken apart.
TMainWindow::~TMainWindow() {
  // Its members (the session, the views) go after this: nothing reaches it through the
  // application meanwhile.
  destroying = true;
}

// --- Decorations on the window surface ------------------------------------------

void BevelFrame(TControl* control, TColor topLeft, TColor bottomRight, uint8_t width) {
  // Draws on the form's canvas, around the control and not on it, so the control's position must
  // be relative to the form. A null control is skipped, which covers a field that Store left
  // empty.
  TMainWindow* const form = MainWindow();
  if (!form || !control) return;
  TCanvas& c = form->Canvas();
  const int n = width;
  // The outermost ring, in inclusive pixels. For startBtn (left 664, top 528, 65 by 25) and width
  // 5 it runs from 659, 523 to 733, 557.
  const int x1 = control->Left() - n, y1 = control->Top() - n;
  const int x2 = control->Left() + control->Width() + n - 1;
  const int y2 = control->Top() + control->Height() + n - 1;
  // Set on each call because DrawArrow leaves the shared pen at width 2, and FormPaint draws
  // frames after arrows.
  c.Pen.Width = 1;
  // n - 1 rings: the ring touching the control keeps the window background.
  for (int i = 0; i <= n - 2; ++i) {
    // Each ring lies one pixel inside the one before. In the startBtn example i runs 0 .. 3, the
    // left edges are at 659 .. 662, and column 663 stays free beside the button at 664. A width of
    // 0 or 1 draws nothing.
    const int l = x1 + i, t = y1 + i, r = x2 - i, b = y2 - i;
    // One connected path: along the top to the left and down the left side in the first colour,
    // then along the bottom and up the right side in the second. Swapping the two colours turns a
    // raised look into a pressed one.
    c.Pen.Color = topLeft;
    c.MoveTo(r, t);
    c.LineTo(l, t);
    c.LineTo(l, b);
    c.Pen.Color = bottomRight;
    c.LineTo(r, b);
    c.LineTo(r, t);
  }
}

// Draws an arrow pointing down from x, y: a shaft of 30 pixels, then two strokes from the tip,
// each 5 pixels sideways and 10 up. From 1025, 580 the tip is at 1025, 610 and the strokes end at
// 1020, 600 and 1030, 600.
void DrawArrow(uint16_t x, uint16_t y) {
  TMainWindow* const form = MainWindow();
  if (!form) return;
  TCanvas& c = form->Canvas();
  const int X = x, Y = y;
  c.Pen.Color = SwapRedBlue(0x0000FF);
  c.Pen.Width = 2;
  c.MoveTo(X, Y);
  c.LineTo(X, Y + 30);
  c.LineTo(X - 5, Y + 20);
  c.MoveTo(X, Y + 30);
  c.LineTo(X + 5, Y + 20);
}

// Bit 0 is start, bit 1 pause, bit 2 stop; a set bit draws the button pressed. All three are
// redrawn on every call, so mask 2 shows pause pressed and also raises the other two, and mask 0
// raises all. Higher bits have no effect.
void ShowButtonStates(uint8_t mask) {
  TMainWindow* const form = MainWindow();
  if (!form) return;
  TControl* const buttons[3] = {form->startBtn, form->pauseBtn, form->stopBtn};
  for (int i = 0; i < 3; ++i) {
    if (mask & (1u << i))
      BevelFrame(buttons[i], clBlack, clWhite, 5);  // pressed
    else
      BevelFrame(buttons[i], clWhite, clBlack, 5);  // raised
  }
}

// Repaints everything that lies on the form itself and not inside a control. The frames of width 3
// have two rings, those of width 5 have four.
void TMainWindow::FormPaint(TObject*) {
  BevelFrame(machineView, clBlack, SwapRedBlue(0x808080), 3);
  BevelFrame(phasePlotView, clBlack, SwapRedBlue(0x808080), 3);
  BevelFrame(speedDial, clBlack, SwapRedBlue(0x808080), 3);
  // The bucket between the fill and leak readouts, with its inflow and outflow.
  if (bucket) Canvas().Draw(1000, 600, bucket->Picture);
  // Drawn after the bucket, because this arrow's tip at y 610 lies below the picture's top edge at
  // 600. The second arrow ends at 710, just above the leak readout, which starts at 712.
  DrawArrow(1025, 580);
  DrawArrow(1025, 680);
  // The casts give the list one element type, since the fields point to different control classes.
  // The turn buttons are framed here too; ShowButtonStates handles just the three run buttons.
  for (TControl* b : {static_cast<TControl*>(startBtn), static_cast<TControl*>(pauseBtn),
                      static_cast<TControl*>(stopBtn), static_cast<TControl*>(leftBtn),
                      static_cast<TControl*>(rightBtn)})
    BevelFrame(b, clWhite, clBlack, 5);  // raised, as a start or a turn release draws them
  BevelFrame(statusText, SwapRedBlue(0xFFA000), SwapRedBlue(0xFFC000), 3);
}
