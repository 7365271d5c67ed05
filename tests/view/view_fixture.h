// A headless main window for the machine view: machineView at (8, 8), 640 x 760, the
// instruments' paint boxes, and invisible sprite holders with pictures of the sizes
// the view places them by.
//
// The sprite pictures are made here: each is one flat colour of its own (SpriteColour)
// with its bottom row in its transparent background colour, so a test can tell from a
// pixel which sprite drew it and that the background was left out.
#pragma once

#include <cstdint>
#include <memory>

#include "instruments/Instruments.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "view/Scene.h"

namespace view_fixture {

struct TSpriteSize {
  int w, h;
  uint32_t background;  // pixel word of the bottom-left pixel
};

inline TSpriteSize SpriteSize(TSpriteId id) {
  constexpr uint32_t kNearWhite = 0x00FFFFFDu, kGreyWhite = 0x00FCFCFDu, kWhite = 0x00FFFFFFu;
  switch (id) {
    case spPump: return {130, 70, kNearWhite};
    case spVopen: case spVclosed: return {50, 60, kNearWhite};
    case spTsplit: return {70, 49, kNearWhite};
    case spLefttop: case spRighttop: case spRightbottom: case spLeftbottom: return {50, 50, kNearWhite};
    case spGlass: return {60, 110, kNearWhite};
    case spInlet: return {30, 100, kNearWhite};
    case spHpipe1: return {60, 30, kNearWhite};
    case spHpipe2: return {100, 30, kNearWhite};
    case spHpipe3: return {230, 30, kNearWhite};
    case spHpipe4: return {190, 30, kNearWhite};
    case spVpipe1: return {30, 170, kNearWhite};
    case spVpipe2: return {30, 160, kNearWhite};
    case spTriplecon: return {160, 35, kNearWhite};
    case spLongnozzle: return {30, 50, kNearWhite};
    case spNozzle: return {30, 40, kNearWhite};
    case spOpenhandle: return {16, 36, kWhite};
    case spClosedhandle: return {36, 16, kWhite};
    case spBucket: return {50, 80, kGreyWhite};
    case spDrop1: return {10, 10, kNearWhite};
    case spLighton: case spLightoff: return {40, 40, kGreyWhite};
    default: return {0, 0, 0};
  }
}

// Distinct, never white, never a colour the drawn layers use.
constexpr uint32_t SpriteColour(TSpriteId id) { return 0x00300000u | (uint32_t(id) << 8) | 0x21u; }

constexpr int kSceneX = 8, kSceneY = 8, kSceneW = 640, kSceneH = 760;

class TViewWindow {
 public:
  TViewWindow() {
    app = std::make_unique<TApplication>();
    auto b = std::make_unique<THeadlessBackend>();
    backend = b.get();
    app->Initialize(std::move(b));
    form = std::make_unique<TForm>(nullptr);
    form->SetClientSize(1119, 782);
    scene = AddBox("machineView", kSceneX, kSceneY, kSceneW, kSceneH);
    AddBox("phasePlotView", 664, 72, 440, 440);
    AddBox("speedDial", 740, 530, 181, 105);
    for (int i = 0; i < SPRITE_COUNT; ++i) {
      const TSpriteId id = TSpriteId(i);
      auto* holder = new TImage(form.get());
      holder->Name = spriteNames[i];
      holder->SetParent(form.get());
      holder->SetVisible(false);
      const TSpriteSize s = SpriteSize(id);
      holder->SetBounds(0, 0, s.w, s.h);
      holder->Picture.PixelFormat = pf24bit;
      holder->Picture.SetSize(s.w, s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          holder->Picture.ScanLine(y)[x] = y == s.h - 1 ? s.background : SpriteColour(id);
    }
    instruments.Bind(form.get());
    view.Bind(form.get());
    view.CreateBitmaps();
    instruments.CreateBitmaps();
  }
  ~TViewWindow() {
    view.FreeBitmaps();
    instruments.FreeBitmaps();
    view.Bind(nullptr);
    instruments.Bind(nullptr);
    form.reset();
    app.reset();
  }

  // A frame as the main window draws one: the machine view, then the speedometer.
  void DrawScene() {
    view.Draw(wheel);
    instruments.dial.Show(wheel.wheelSpeed);
  }
  void DrawBackground() { view.DrawBackground(wheel); }
  void DrawWheel(float angle) {
    TWheelState w = wheel;
    w.wheelAngle = angle;
    view.Wheel().Draw(view.Scene(), w);
  }
  TBitmap* Buffer() const { return view.Buffer(); }
  // The pointer and a press as the main window hands them on; a press sets the mask the
  // window's input would.
  void MouseMove(int x, int y) { view.Valves().MouseMove(view.Scene(), x, y, wheel.runState == rsRunning); }
  bool MouseDown() {
    if (view.Valves().Hovered() == 0) return false;
    wheel.valveMask = view.Valves().ClickedMask(wheel.valveMask);
    return true;
  }
  uint8_t Hovered() const { return view.Valves().Hovered(); }

  TPaintBox* AddBox(const char* name, int x, int y, int w, int h) {
    auto* box = new TPaintBox(form.get());
    box->Name = name;
    box->SetParent(form.get());
    box->SetBounds(x, y, w, h);
    return box;
  }
  TBitmap& Picture(TSpriteId id) { return form->Find<TImage>(spriteNames[id])->Picture; }

  uint32_t Scene(int x, int y) const { return view.Buffer()->ScanLine(y)[x]; }
  // A pixel of machineView on the window surface, in machineView coordinates.
  uint32_t Screen(int x, int y) { return form->Surface().ScanLine(kSceneY + y)[kSceneX + x]; }
  void FillScreen(uint32_t word) {
    TBitmap& s = form->Surface();
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) s.ScanLine(y)[x] = word;
  }

  std::unique_ptr<TApplication> app;
  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TForm> form;
  TPaintBox* scene = nullptr;
  TWheelState wheel = LoadTimeWheelState();
  TMachineView view;
  TInstruments instruments;
};

// Water that a bucket shows as a column of h pixels.
inline float WaterOfColumn(int h) { return float(h / 6.0L); }

// The middle of a run: water in the buckets on the right, some leaking, all three valves
// open and a strong inflow, so every layer has work.
inline void SetMidRunState(TWheelState& wheel) {
  wheel.wheelAngle = 0.7f;
  wheel.wheelSpeed = 1.3f;
  wheel.pumpAngle = 2.4f;
  wheel.fillRate = 12.0f;
  wheel.leakRate = 0.8f;
  wheel.valveMask = 7;
  wheel.runState = rsRunning;
  float total = 0;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const float water = float((k * 7) % 11);
    wheel.buckets[k].water = water;
    total += water;
  }
  wheel.reservoirLevel = 200.0f - total;
}

}  // namespace view_fixture
