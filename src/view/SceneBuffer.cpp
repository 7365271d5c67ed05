/*
 * Connects the view to the form's controls and manages the memory the scene is composed in. Bind
 * comes first, since CreateBuffer takes its size from the paint box found there. FollowScreen then
 * decides whether the buffer keeps its own pixels or uses the window's frame buffer. That choice
 * also governs SaveUnder and RestoreUnder, which act only while the scene lies on the screen.
 */
#include "view/SceneBuffer.h"

#include <algorithm>
#include <utility>

// Indexed by TSpriteId, so the order must match the enum; a name may have at most 15 characters
// plus the terminating zero.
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
    // A fixed colour is needed because the stream's bottom-left pixel is random: taken from there,
    // the transparent colour could turn out blue.
    b->TransparentMode = tmFixed;
    b->TransparentColor = clWhite;
  }
  b->SetSize(w, h);
  return b;
}

// Deleting null does nothing, so this also works on a bitmap never made or already freed.
void FreeViewBitmap(TBitmap*& b) {
  delete b;
  b = nullptr;
}

void TSceneCanvas::Bind(TForm* form) {
  // Cleared first, so that binding again, or to null, leaves no pointers to an earlier form's
  // controls.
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

bool TSceneCanvas::FollowScreen() {
  if (buffer_ == nullptr) return false;
  uint32_t* row0 = nullptr;
  int pitch = 0;
  if (TPaintBox* box = controls_.sceneBox) {
    const TCanvasTarget& t = box->Canvas().Target();
    const TRect whole = Rect(t.originX, t.originY, t.originX + buffer_->Width(), t.originY + buffer_->Height());
    // Sharing needs the whole view visible: if a 640 wide view is clipped at 600, seen differs
    // from whole and row0 stays null.
    const TRect seen = Intersect(whole, t.clip);
    if (t.bitmap != nullptr && t.bitmap != buffer_ && t.bitmap->HasExternalPixels() && seen.Left == whole.Left &&
        seen.Top == whole.Top && seen.Right == whole.Right && seen.Bottom == whole.Bottom && !whole.IsEmpty()) {
      row0 = const_cast<uint32_t*>(std::as_const(*t.bitmap).ScanLine(t.originY)) + t.originX;
      pitch = t.bitmap->RowPitch();
    }
  }
  // The last test also catches a buffer whose actual state no longer agrees with the remembered
  // row.
  if (row0 == sharedRow0_ && pitch == sharedPitch_ && (row0 != nullptr) == buffer_->HasExternalPixels()) return false;
  // The memory lent before may be gone with an old frame buffer.
  buffer_->ForgetExternalPixels();
  if (row0 != nullptr) buffer_->UseExternalPixels(row0, pitch);
  sharedRow0_ = row0;
  sharedPitch_ = pitch;
  underShown_ = false;
  return true;
}

void TSceneCanvas::SaveUnder(const TRect& r) const {
  TPaintBox* box = controls_.sceneBox;
  if (!OnScreen() || box == nullptr) return;
  // Puts back an earlier patch first, or its highlight would be saved as part of the scene.
  RestoreUnder();
  underRect_ = Intersect(r, Rect(0, 0, buffer_->Width(), buffer_->Height()));
  if (underRect_.IsEmpty()) return;
  // The store only grows: with 40 x 20 held, a 30 x 50 patch makes it 40 x 50 and uses its
  // top-left part.
  under_.SetSize(std::max(under_.Width(), underRect_.Width()), std::max(under_.Height(), underRect_.Height()));
  // Read through the paint box: the buffer may still point at a frame buffer given up.
  under_.Canvas().CopyRect(Rect(0, 0, underRect_.Width(), underRect_.Height()), box->Canvas(), underRect_);
  underShown_ = true;
}

void TSceneCanvas::RestoreUnder() const {
  TPaintBox* box = controls_.sceneBox;
  if (!underShown_ || box == nullptr) return;
  // Cleared before the screen test, so a patch saved before the buffer left the screen is dropped,
  // not put back later.
  underShown_ = false;
  if (!OnScreen()) return;
  box->Canvas().CopyRect(underRect_, under_.Canvas(), Rect(0, 0, underRect_.Width(), underRect_.Height()));
}

TBitmap* TSceneCanvas::Sprite(TSpriteId id) const {
  TImage* holder = controls_.holders[id];
  return holder != nullptr ? &holder->Picture : nullptr;
}

void TSceneCanvas::DrawSprite(TCanvas& canvas, TSpriteId id, int x, int y) {
  // The run record belongs to the id, so each id must keep standing for one unchanging picture.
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
