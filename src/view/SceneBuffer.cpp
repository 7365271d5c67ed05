/*
 * Connects the machine view to the window's controls and gives its layers shared bitmaps and
 * sprites. BindView fills viewControls by name, and Sprite and DrawSprite look pictures up there
 * by id, so before binding a sprite is null and drawing it does nothing.
 */
#include "view/SceneBuffer.h"

// Indexed by TSpriteId, so the order must match the enum: BindView puts the holder found under
// name i into slot i.
const char* const spriteNames[SPRITE_COUNT] = {
    "pump",      "vopen",     "vclosed",   "tsplit",     "lefttop",    "righttop",     "rightbottom",
    "leftbottom", "glass",    "inlet",     "hpipe1",     "hpipe2",     "hpipe3",       "hpipe4",
    "vpipe1",    "vpipe2",    "triplecon", "longnozzle", "nozzle",     "openhandle",   "closedhandle",
    "bucket",    "drop1",     "lighton",   "lightoff",
};

TViewControls viewControls;

namespace {
// Every sprite is drawn many times a frame and never changes: each is copied through a
// record of its opaque runs.
TOpaqueRuns spriteRuns[SPRITE_COUNT];
}  // namespace

TBitmap* sceneBuffer = nullptr;
TBitmap* streamBitmap = nullptr;

TBitmap* NewViewBitmap(int w, int h, bool transparentWhite) {
  auto* b = new TBitmap();
  b->PixelFormat = pf32bit;
  if (transparentWhite) {
    b->Transparent = true;
    // Fixed mode keeps white the transparent colour whatever is later drawn into the corner pixel.
    b->TransparentMode = tmFixed;
    b->TransparentColor = clWhite;
  }
  b->SetSize(w, h);
  return b;
}

// Deleting null does nothing, so CreateViewBitmaps can call this before the first bitmaps exist.
void FreeViewBitmap(TBitmap*& b) {
  delete b;
  b = nullptr;
}

void BindView(TForm* form) {
  // Clearing first drops pointers into an earlier form, so a null form leaves everything unbound.
  viewControls = TViewControls{};
  if (form == nullptr) return;
  viewControls.sceneBox = form->Find<TPaintBox>("machineView");
  viewControls.dialBox = form->Find<TPaintBox>("speedDial");
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    TImage* holder = form->Find<TImage>(spriteNames[i]);
    viewControls.holders[i] = holder;
    if (holder != nullptr) {
      holder->Picture.Transparent = true;
      holder->Picture.TransparentMode = tmAuto;
    }
  }
}

TBitmap* Sprite(TSpriteId id) {
  TImage* holder = viewControls.holders[id];
  return holder != nullptr ? &holder->Picture : nullptr;
}

void DrawSprite(TCanvas& canvas, TSpriteId id, int x, int y) {
  if (const TBitmap* b = Sprite(id)) canvas.Draw(x, y, *b, spriteRuns[id]);
}

void PrepareSprites() {
  // Storage is 32-bit already; only the recorded format changes.
  static constexpr TSpriteId converted[] = {spGlass,  spVopen,       spVclosed, spTsplit, spLefttop,
                                            spRightbottom, spRighttop, spInlet,   spHpipe1, spHpipe2,
                                            spVpipe1, spVpipe2,      spNozzle,  spBucket};
  for (TSpriteId id : converted)
    if (TBitmap* b = Sprite(id)) b->PixelFormat = pf32bit;
}
