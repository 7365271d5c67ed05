// The machine view: the off-screen scene buffer, the sprites it is composed from, the
// static pump housing, and the composition of one frame in its fixed layer order.
//
// Scene coordinates are pixels of sceneBuffer, origin top-left, y down; they equal the
// client coordinates of machineView, so hover and clicks use them unchanged.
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
extern const char* const spriteNames[SPRITE_COUNT];

// The window's controls the view draws on or takes pictures from; null until bound (a
// missing one stays null, and what would use it is skipped).
struct TViewControls {
  TPaintBox* sceneBox = nullptr;  // machineView
  TPaintBox* dialBox = nullptr;   // speedDial, only for the size of the dial face
  TImage* holders[SPRITE_COUNT] = {};
};
extern TViewControls viewControls;

// Finds machineView, speedDial and the sprite holders by name and marks every sprite
// transparent with the colour of its bottom-left pixel.
void BindView(TForm* form);

extern TBitmap* sceneBuffer;
extern TBitmap* pumpHousing;
extern TBitmap* streamBitmap;

// The sprite's picture, or null when its holder is missing.
TBitmap* Sprite(TSpriteId id);
// Draws a sprite with its top-left corner at (x, y), honouring its transparent colour.
void DrawSprite(TCanvas& canvas, TSpriteId id, int x, int y);

// Creates sceneBuffer, pumpHousing, dialBitmap and streamBitmap, then the phase plot
// bitmap, and paints the static pictures (housing, phase plot background, dial face).
void CreateViewBitmaps();
// Marks the sprites that are converted to the scene's pixel format at start-up.
void PrepareSprites();
void BuildPumpHousing();
// Composes the whole view into sceneBuffer, presents it on machineView, draws the valve
// highlight over it and refreshes the speedometer.
void DrawScene();
// The next DrawScene composes and presents the whole view, not only what can have changed
// (for code that wrote into sceneBuffer or the paint box behind its back).
void ComposeWholeSceneNext();
void DrawBackground();
void DrawPumpHousing();
// Paint handler of machineView: the last composed frame, without the hover highlight.
void MachineViewPaint();
// Frees sceneBuffer, dialBitmap, pumpHousing and streamBitmap, then the phase plot bitmap.
void FreeViewBitmaps();
