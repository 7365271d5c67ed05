#include "view/SceneBuffer.h"

const char spriteNames[SPRITE_COUNT][16] = {
    "pump",      "vopen",     "vclosed",   "tsplit",     "lefttop",    "righttop",     "rightbottom",
    "leftbottom", "glass",    "inlet",     "hpipe1",     "hpipe2",     "hpipe3",       "hpipe4",
    "vpipe1",    "vpipe2",    "triplecon", "longnozzle", "nozzle",     "openhandle",   "closedhandle",
    "bucket",    "drop1",     "lighton",   "lightoff",
};

TBitmap* NewViewBitmap(int w, int h, bool transparentWhite) {
  auto* b = new TBitmap();
  b->PixelFormat = pf32bit;
  if (transparentWhite) {
    b->Transparent = true;
    b->TransparentMode = tmFixed;
    b->TransparentColor = clWhite;
  }
  b->SetSize(w, h);
  return b;
}

void FreeViewBitmap(TBitmap*& b) {
  delete b;
  b = nullptr;
}

void TSceneCanvas::Bind(TForm* form) {
  controls_ = TViewControls{};
  if (form == nullptr) return;
  controls_.sceneBox = form->Find<TPaintBox>("machineView");
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    TImage* holder = form->Find<TImage>(spriteNames[i]);
    controls_.holders[i] = holder;
    if (holder != nullptr) {
      holder->Picture.Transparent = true;
      holder->Picture.TransparentMode = tmAuto;
    }
  }
}

void TSceneCanvas::CreateBuffer(int defaultWidth, int defaultHeight) {
  FreeBuffer();
  const TPaintBox* box = controls_.sceneBox;
  buffer_ = NewViewBitmap(box ? box->Width() : defaultWidth, box ? box->Height() : defaultHeight, false);
}

TBitmap* TSceneCanvas::Sprite(TSpriteId id) const {
  TImage* holder = controls_.holders[id];
  return holder != nullptr ? &holder->Picture : nullptr;
}

void TSceneCanvas::DrawSprite(TCanvas& canvas, TSpriteId id, int x, int y) {
  if (const TBitmap* b = Sprite(id)) canvas.Draw(x, y, *b, spriteRuns_[id]);
}

void TSceneCanvas::PrepareSprites() {
  // Storage is 32-bit already; only the recorded format changes.
  static constexpr TSpriteId converted[] = {spGlass,  spVopen,       spVclosed, spTsplit, spLefttop,
                                            spRightbottom, spRighttop, spInlet,   spHpipe1, spHpipe2,
                                            spVpipe1, spVpipe2,      spNozzle,  spBucket};
  for (TSpriteId id : converted)
    if (TBitmap* b = Sprite(id)) b->PixelFormat = pf32bit;
}
