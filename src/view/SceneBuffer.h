// What the machine view's layers share: the scene buffer they draw into, the sprites they
// draw with, and the window's controls the view takes them from.
//
// Scene coordinates are pixels of the scene buffer, origin top-left, y down; they equal
// the client coordinates of machineView, so hover and clicks use them unchanged.
#pragma once

#include <cstdint>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

// The sprites, by the name of the invisible picture holder that carries each one.
enum TSpriteId : uint8_t {
  spPump, spVopen, spVclosed, spTsplit, spLefttop, spRighttop, spRightbottom, spLeftbottom,
  spGlass, spInlet, spHpipe1, spHpipe2, spHpipe3, spHpipe4, spVpipe1, spVpipe2, spTriplecon,
  spLongnozzle, spNozzle, spOpenhandle, spClosedhandle, spBucket, spDrop1, spLighton, spLightoff,
  SPRITE_COUNT
};
// Kept as characters, not pointers, so the table is read-only data.
extern const char spriteNames[SPRITE_COUNT][16];

// The window's controls the view draws on or takes pictures from; null until bound (a
// missing one stays null, and what would use it is skipped).
struct TViewControls {
  TPaintBox* sceneBox = nullptr;  // machineView
  TImage* holders[SPRITE_COUNT] = {};
};

// A 32-bit bitmap of the view, white transparent when asked; and its release (null after).
TBitmap* NewViewBitmap(int w, int h, bool transparentWhite);
void FreeViewBitmap(TBitmap*& b);

// The scene buffer and the sprites drawn into it.
class TSceneCanvas {
 public:
  TSceneCanvas() = default;
  TSceneCanvas(const TSceneCanvas&) = delete;
  TSceneCanvas& operator=(const TSceneCanvas&) = delete;
  ~TSceneCanvas() { FreeBuffer(); }

  // Finds machineView and the sprite holders by name and marks every sprite transparent
  // with the colour of its bottom-left pixel.
  void Bind(TForm* form);
  const TViewControls& Controls() const { return controls_; }

  // Makes the buffer machineView's size (or the default size without one); frees it.
  void CreateBuffer(int defaultWidth, int defaultHeight);
  void FreeBuffer() {
    FreeViewBitmap(buffer_);
    sharedRow0_ = nullptr;
    sharedPitch_ = 0;
    underShown_ = false;
  }
  TBitmap* Buffer() const { return buffer_; }

  // Where the window lends its frame buffer and machineView lies wholly on it, the buffer's
  // pixels are machineView's part of that frame buffer: the scene is composed on the
  // screen and presenting it copies nothing. Binds or unbinds the buffer accordingly;
  // true when that changed, and the buffer's pixels are then to be composed afresh.
  bool FollowScreen();
  bool OnScreen() const { return buffer_ != nullptr && buffer_->HasExternalPixels(); }
  // On the screen the buffer does not keep the pixels under what is drawn over the
  // scene (the valve highlight): they are kept here before it is drawn and put back
  // before the scene is drawn again or the highlight goes. Off the screen both do nothing:
  // there the buffer itself is the clean scene.
  void SaveUnder(const TRect& r) const;
  void RestoreUnder() const;
  // The screen was painted over (the window's own repaint): what was kept is stale.
  void ForgetUnder() const { underShown_ = false; }

  // The sprite's picture, or null when its holder is missing.
  TBitmap* Sprite(TSpriteId id) const;
  // Draws a sprite with its top-left corner at (x, y), honouring its transparent colour
  // (through the record of its opaque runs kept for each sprite).
  void DrawSprite(TCanvas& canvas, TSpriteId id, int x, int y);
  // Marks the sprites that are converted to the scene's pixel format at start-up.
  void PrepareSprites();

 private:
  TViewControls controls_;
  TBitmap* buffer_ = nullptr;
  const uint32_t* sharedRow0_ = nullptr;  // the frame buffer's row the buffer starts in
  int sharedPitch_ = 0;
  mutable TBitmap under_;
  mutable TRect underRect_{};
  mutable bool underShown_ = false;
  // Every sprite is drawn many times a frame and never changes: each is copied through a
  // record of its opaque runs.
  TOpaqueRuns spriteRuns_[SPRITE_COUNT];
};
