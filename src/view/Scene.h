// The machine view: the composition of one frame in its fixed layer order, and the
// bitmaps and caches it is composed with. It reads the model and never writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/WheelState.h"
#include "view/Plumbing.h"
#include "view/SceneBuffer.h"
#include "view/Valves.h"
#include "view/Wheel.h"

// A layer that moves within its area (the wheel, the pump engine), with where it drew in
// the last frame and in this one: the paper is laid again, and the picture presented,
// only in those column groups, which the layer leaves mostly empty.
class TMovingLayer {
 public:
  const TTouchMap& Last() const { return touched_[1 - now_]; }
  const TTouchMap& Now() const { return touched_[now_]; }
  // Runs draw with buffer recording into Now().
  template <class F>
  void Draw(TBitmap& buffer, F draw) {
    TTouchMap& now = touched_[now_];
    now.Reset(buffer.Height());
    buffer.SetTouchMap(&now);
    draw();
    buffer.SetTouchMap(nullptr);
  }
  void EndFrame() { now_ = 1 - now_; }

 private:
  TTouchMap touched_[2];
  int now_ = 0;
};

class TMachineView {
 public:
  TMachineView() = default;
  TMachineView(const TMachineView&) = delete;
  TMachineView& operator=(const TMachineView&) = delete;

  // Finds machineView and the sprite holders on the form (see TSceneCanvas::Bind).
  void Bind(TForm* form) { scene_.Bind(form); }
  // Makes the scene buffer, the stream and the pump housing, paints the housing and
  // prepares the sprites; a second call does not leak the first set.
  void CreateBitmaps();
  void FreeBitmaps();

  // Composes the whole view into the scene buffer, presents it on machineView and draws
  // the valve highlight over it.
  void Draw(const TWheelState& w);
  // The next Draw composes and presents the whole view, not only what can have changed
  // (for code that wrote into the scene buffer or the paint box behind its back).
  void ComposeWholeNext() { holdsFrame_ = false; }
  void DrawBackground(const TWheelState& w);
  // Paint handler of machineView: the last composed frame, without the hover highlight.
  void Paint();

  TSceneCanvas& Scene() { return scene_; }
  const TSceneCanvas& Scene() const { return scene_; }
  TBitmap* Buffer() const { return scene_.Buffer(); }
  TWheelLayer& Wheel() { return wheel_; }
  const TWheelLayer& Wheel() const { return wheel_; }
  TPlumbing& Plumbing() { return plumbing_; }
  TValveHover& Valves() { return valves_; }
  const TValveHover& Valves() const { return valves_; }

 private:
  // What the switching layers showed; an area is laid and presented again only when its
  // part of this changed (the streams, new random pixels every frame, whenever shown).
  struct TShown {
    int reservoirTop;
    float pumpAngle;
    bool secondValves;
    bool lampOn;
    bool streams;
    uint8_t valveMask;
  };
  // What this frame has to compose again: everything, or the areas of the switching
  // layers whose look changed and the moving layers' areas.
  struct TFrame {
    bool whole = true;
    TShown shown{};
    TRect changing[5]{};
    int changes = 0;
    bool engineMoves = false;
  };
  TFrame ThisFrame(const TWheelState& w) const;
  // Draw without the highlight: the composition and its present.
  void Compose(const TWheelState& w);
  const uint32_t* GridRow(int width, bool ruled);
  const uint32_t* PaperRow(int y, int w, int h);
  void LayPaper(const TRect& wanted);
  void LayPaper(const TTouchMap& touched, const TRect& within);
  void DrawReservoir(const TWheelState& w);
  void LayBackground(const TFrame& f, const TWheelState& w);
  void Present(const TFrame& f);

  TSceneCanvas scene_;
  TWheelLayer wheel_;
  TPlumbing plumbing_;
  TValveHover valves_;

  // A frame differs from the one before only where something moves or switches; there
  // the background is laid again and the picture presented, everywhere else the pixels
  // of the frame before already are what a composition from scratch would give (the
  // layers on top draw the same pixels at the same places every frame).
  bool holdsFrame_ = false;  // the buffer and the paint box show the last composition
  TMovingLayer wheelLayer_, engineLayer_;
  TRect lastWheelArea_{};
  TShown lastShown_{};
  // The state last drawn: on the screen the scene is composed again from it when the
  // window repaints, having no copy of its own to paint from.
  TWheelState drawn_{};
  bool hasDrawn_ = false;
  // A background row without and one on a horizontal grid line, made for gridWidth_.
  std::vector<uint32_t> gridRows_;
  int gridWidth_ = -1;
};
