// Successive frames: a frame built on the one before must be exactly the picture a
// composition from scratch gives, in w.Buffer() and on the screen, however the state moved.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "EmbeddedAssets.h"
#include "view_fixture.h"

using namespace view_fixture;

namespace {

// The inlet streams get a new random pattern at every composition, so they are the one
// part two compositions of the same state do not share.
bool InStream(int x, int y) {
  const int tops[3][2] = {{247, 72}, {297, 62}, {347, 72}};
  for (const auto& t : tops)
    if (x >= t[0] && x < t[0] + 7 && y >= t[1] && y < t[1] + 30) return true;
  return false;
}

struct Picture {
  std::vector<uint32_t> scene, screen;
};

Picture Take(TViewWindow& w) {
  Picture p;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      p.scene.push_back(w.Scene(x, y));
      p.screen.push_back(w.Screen(x, y));
    }
  return p;
}

// Number of pixels (outside the streams) where two pictures differ; the first is reported.
int Differences(const Picture& a, const Picture& b, std::string* first) {
  int n = 0;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      if (InStream(x, y)) continue;
      const size_t i = size_t(y) * kSceneW + size_t(x);
      for (int which = 0; which < 2; ++which) {
        const uint32_t u = which ? a.screen[i] : a.scene[i], v = which ? b.screen[i] : b.scene[i];
        if (u == v) continue;
        if (n++ == 0)
          *first = std::string(which ? "screen" : "scene") + " at " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  return n;
}

TEST(SceneFrames, FramesBuiltOnTheLastOneEqualAWholeComposition) {
  TViewWindow w;
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    const TEmbeddedAsset* a = FindEmbeddedAsset(spriteNames[i]);
    ASSERT_NE(a, nullptr) << spriteNames[i];
    ASSERT_TRUE(w.Picture(TSpriteId(i)).LoadFromBmp(a->data, a->size)) << spriteNames[i];
  }
  w.view.Bind(w.form.get());  // the real pictures, transparent by their bottom-left pixel
  w.view.Scene().PrepareSprites();
  SetMidRunState(w.wheel);
  w.view.ComposeWholeNext();
  w.DrawScene();

  std::mt19937 rng(20261222);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < 80; ++round) {
    // A few frames in a row, each built on the one before, with the state moving as a run
    // (small steps) or jumping (a turn by hand, a reset).
    const int frames = 1 + int(rng() % 6);
    for (int f = 0; f < frames; ++f) {
      // Each part changes in some frames only, so frames where most of the picture stays
      // are built as well as frames where everything moves.
      auto sometimes = [&](int percent) { return int(rng() % 100) < percent; };
      const bool jump = rng() % 5 == 0;
      if (sometimes(70)) w.wheel.wheelAngle += jump ? unit(rng) * 6.28f : (unit(rng) - 0.5f) * 0.2f;
      w.wheel.wheelSpeed = (unit(rng) - 0.5f) * 12.0f;
      if (sometimes(50)) w.wheel.pumpAngle = unit(rng) * 6.28f;
      if (sometimes(30)) w.wheel.fillRate = rng() % 3 == 0 ? 0.0f : unit(rng) * 20.9f;
      if (sometimes(30)) w.wheel.leakRate = unit(rng) * 3.0f;
      if (sometimes(25)) w.wheel.valveMask ^= uint8_t(1u << (rng() % 3));
      float total = 0;
      for (TBucket& b : w.wheel.buckets) {
        if (sometimes(20)) b.water = unit(rng) * 10.0f;
        total += b.water;
      }
      w.wheel.reservoirLevel = 200.0f - total;
      w.DrawScene();
    }
    const Picture built = Take(w);
    w.view.ComposeWholeNext();
    w.DrawScene();
    std::string where;
    ASSERT_EQ(Differences(built, Take(w), &where), 0) << "round " << round << ", first at " << where;
  }
}

}  // namespace

namespace {

// A second view on the same window draws other states in between: the first one's frame
// built on its last frame must still be the whole composition, so nothing of what a view
// remembers about its last frame may be shared.
TEST(SceneFrames, TwoViewsKeepTheirOwnLastFrame) {
  TViewWindow w;
  SetMidRunState(w.wheel);
  TMachineView other;
  other.Bind(w.form.get());
  other.CreateBitmaps();
  TWheelState a = w.wheel, b = w.wheel;
  b.wheelAngle = 2.9f;
  b.pumpAngle = 0.3f;
  b.valveMask = 1;
  b.fillRate = 0.0f;
  b.reservoirLevel = 120.0f;
  w.view.Draw(a);
  other.Draw(b);
  a.wheelAngle += 0.05f;
  a.pumpAngle += 0.1f;
  w.view.Draw(a);
  other.Draw(b);
  std::vector<uint32_t> built;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) built.push_back(w.Scene(x, y));
  w.view.ComposeWholeNext();
  w.view.Draw(a);
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      if (InStream(x, y)) continue;
      ASSERT_EQ(built[size_t(y) * kSceneW + size_t(x)], w.Scene(x, y)) << x << "," << y;
    }
  other.FreeBitmaps();
}

}  // namespace
