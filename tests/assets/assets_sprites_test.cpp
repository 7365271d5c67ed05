// The built-in pictures: each one is present, decodes, has the size and transparent colour
// the view relies on, and is drawn where the composed scene needs its parts to line up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedAssets.h"
#include "platform/Graphics.h"

namespace {

struct Expected {
  const char* name;
  int width, height;
  uint32_t bottomLeft;  // pixel word 0x00RRGGBB
  int bits;             // depth stored in the file
};

// Sizes and transparent colours the layers are fitted to; the turn buttons are opaque
// and framed in black, so their corner is the black edge.
const Expected kPictures[] = {
    {"pump", 130, 70, 0xFFFFFD, 24},        {"vopen", 50, 60, 0xFFFFFD, 24},
    {"vclosed", 50, 60, 0xFFFFFD, 24},      {"tsplit", 70, 49, 0xFFFFFD, 24},
    {"lefttop", 50, 50, 0xFFFFFD, 24},      {"righttop", 50, 50, 0xFFFFFD, 24},
    {"rightbottom", 50, 50, 0xFFFFFD, 24},  {"leftbottom", 50, 50, 0xFFFFFD, 24},
    {"glass", 60, 110, 0xFFFFFD, 24},       {"inlet", 30, 100, 0xFFFFFD, 24},
    {"hpipe1", 60, 30, 0xFFFFFD, 24},       {"hpipe2", 100, 30, 0xFFFFFD, 24},
    {"hpipe3", 230, 30, 0xFFFFFD, 24},      {"hpipe4", 190, 30, 0xFFFFFD, 24},
    {"vpipe1", 30, 170, 0xFFFFFD, 24},      {"vpipe2", 30, 160, 0xFFFFFD, 24},
    {"triplecon", 160, 35, 0xFFFFFD, 24},   {"longnozzle", 30, 50, 0xFFFFFD, 24},
    {"nozzle", 30, 40, 0xFFFFFD, 24},       {"openhandle", 16, 36, 0xFFFFFF, 4},
    {"closedhandle", 36, 16, 0xFFFFFF, 4},  {"bucket", 50, 80, 0xFCFCFD, 24},
    {"drop1", 10, 10, 0xFFFFFD, 24},        {"lighton", 40, 40, 0xFCFCFD, 24},
    {"lightoff", 40, 40, 0xFCFCFD, 24},     {"turnleft", 45, 45, 0x000000, 24},
    {"turnright", 45, 45, 0x000000, 24},
};

std::unique_ptr<TBitmap> Load(const std::string& name) {
  const TEmbeddedAsset* a = FindEmbeddedAsset(name);
  if (a == nullptr) return nullptr;
  auto b = std::make_unique<TBitmap>();
  std::string error;
  if (!b->LoadFromBmp(a->data, a->size, &error)) {
    ADD_FAILURE() << name << ": " << error;
    return nullptr;
  }
  return b;
}

uint32_t Px(const TBitmap& b, int x, int y) { return b.ScanLine(y)[x] & 0xFFFFFF; }
uint32_t Key(const TBitmap& b) { return Px(b, 0, b.Height() - 1); }
bool Opaque(const TBitmap& b, int x, int y) { return Px(b, x, y) != Key(b); }

int R(uint32_t p) { return int(p >> 16) & 255; }
int G(uint32_t p) { return int(p >> 8) & 255; }
int B(uint32_t p) { return int(p) & 255; }

// Runs of drawn pixels along a row (horizontal) or a column, as centres in picture
// coordinates: a run over pixels 5 .. 24 has its centre at 15.
std::vector<double> RunCentres(const TBitmap& b, bool row, int at) {
  std::vector<double> centres;
  int n = row ? b.Width() : b.Height();
  int start = -1;
  for (int i = 0; i <= n; ++i) {
    bool on = i < n && (row ? Opaque(b, i, at) : Opaque(b, at, i));
    if (on && start < 0) start = i;
    if (!on && start >= 0) {
      centres.push_back((start + i) / 2.0);
      start = -1;
    }
  }
  return centres;
}

int RunLength(const TBitmap& b, bool row, int at) {
  int n = 0, len = row ? b.Width() : b.Height();
  for (int i = 0; i < len; ++i) n += row ? Opaque(b, i, at) : Opaque(b, at, i);
  return n;
}

std::string Centres(const std::vector<double>& v) {
  std::string s;
  for (double c : v) s += std::to_string(c) + " ";
  return s;
}

// ---- catalogue ----

TEST(AssetCatalogue, every_picture_loads_with_its_size_depth_and_transparent_colour) {
  for (const Expected& e : kPictures) {
    SCOPED_TRACE(e.name);
    const TEmbeddedAsset* a = FindEmbeddedAsset(e.name);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, e.name);
    ASSERT_GT(a->size, 54u);
    EXPECT_EQ(a->data[28] | a->data[29] << 8, e.bits) << "bits per pixel in the file";
    auto b = Load(e.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), e.width);
    EXPECT_EQ(b->Height(), e.height);
    EXPECT_EQ(b->PixelFormat, e.bits == 4 ? pf4bit : pf24bit);
    EXPECT_EQ(Key(*b), e.bottomLeft);
    b->TransparentMode = tmAuto;
    EXPECT_EQ(b->TransparentPixel(), e.bottomLeft);
  }
}

TEST(AssetCatalogue, the_list_holds_each_picture_once_and_nothing_else) {
  size_t count = 0;
  const TEmbeddedAsset* all = EmbeddedAssets(&count);
  ASSERT_NE(all, nullptr);
  std::set<std::string> expected, seen;
  for (const Expected& e : kPictures) expected.insert(e.name);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(seen.insert(all[i].name).second) << "twice: " << all[i].name;
    EXPECT_TRUE(expected.count(all[i].name)) << "unexpected: " << all[i].name;
    EXPECT_EQ(FindEmbeddedAsset(all[i].name), &all[i]);
  }
  EXPECT_EQ(seen, expected);
}

TEST(AssetCatalogue, lookup_is_by_exact_name_without_extension) {
  for (const char* name : {"", "bucket.bmp", "Bucket", "buck", "bucket ", "hpipe", "hpipe5"})
    EXPECT_EQ(FindEmbeddedAsset(name), nullptr) << '"' << name << '"';
}

// A drawn pixel that came out as the transparent colour would leave a hole, and one a
// level off would leave a speck that looks like a hole: drawn pixels keep 2 levels away.
TEST(AssetCatalogue, drawn_pixels_stay_clear_of_the_transparent_colour) {
  for (const Expected& e : kPictures) {
    if (e.bottomLeft == 0) continue;  // the opaque turn buttons
    SCOPED_TRACE(e.name);
    auto b = Load(e.name);
    ASSERT_NE(b, nullptr);
    uint32_t key = Key(*b);
    int drawn = 0, close = 0;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) {
        uint32_t p = Px(*b, x, y);
        if (p == key) continue;
        ++drawn;
        int d = std::max({std::abs(R(p) - R(key)), std::abs(G(p) - G(key)), std::abs(B(p) - B(key))});
        if (d < 2) ++close;
      }
    EXPECT_EQ(close, 0);
    EXPECT_GT(drawn, b->Width() * b->Height() / 10) << "the picture is nearly empty";
  }
}

// ---- geometry the composed scene depends on ----

// Where a piece meets its neighbour the pipe crosses the picture's edge, centred on the
// line the neighbour continues: scene coordinate minus the piece's draw position.
struct EdgeCase {
  const char* name;
  char edge;  // 't'op, 'b'ottom, 'l'eft or 'r'ight row or column
  std::vector<double> centres;
  const char* why;
};

const EdgeCase kEdges[] = {
    {"triplecon", 'b', {30, 80, 130}, "outlets over the nozzles at x 250, 300, 350 (drawn at x 220)"},
    {"triplecon", 'r', {15}, "top line at y 15 continues in hpipe4"},
    {"hpipe4", 'l', {15}, "top line at y 15"},
    {"hpipe4", 'r', {15}, "top line at y 15"},
    {"righttop", 'l', {15}, "top line at y 15"},
    {"righttop", 'b', {35}, "riser at x 575 (drawn at x 540)"},
    {"vpipe1", 't', {15}, "riser at x 575 (drawn at x 560)"},
    {"vpipe1", 'b', {15}, "riser at x 575"},
    {"vpipe2", 't', {15}, "riser at x 575"},
    {"vpipe2", 'b', {15}, "riser at x 575"},
    {"glass", 't', {30}, "riser at x 575 (drawn at x 545)"},
    {"glass", 'b', {30}, "riser at x 575"},
    {"rightbottom", 't', {35}, "riser at x 575 (drawn at x 540)"},
    {"rightbottom", 'l', {35}, "delivery line at y 470 (drawn at y 435)"},
    {"hpipe2", 'l', {15}, "delivery line at y 470 (drawn at y 455)"},
    {"hpipe2", 'r', {15}, "delivery line at y 470"},
    {"tsplit", 'l', {15}, "delivery line at y 470 (drawn at y 455)"},
    {"tsplit", 'r', {15}, "delivery line at y 470"},
    {"tsplit", 'b', {35}, "branch onto the upper right valve at x 435 (drawn at x 400)"},
    {"hpipe1", 'l', {15}, "delivery line at y 470"},
    {"hpipe1", 'r', {15}, "delivery line at y 470"},
    {"lefttop", 'r', {15}, "delivery line at y 470 (drawn at y 455)"},
    {"lefttop", 'b', {15}, "down onto the upper left valve at x 335 (drawn at x 320)"},
    {"leftbottom", 't', {15}, "same pipe axes as the other elbows"},
    {"leftbottom", 'r', {35}, "same pipe axes as the other elbows"},
    {"hpipe3", 'l', {15}, "same pipe axis as the other runs"},
    {"hpipe3", 'r', {15}, "same pipe axis as the other runs"},
    {"vopen", 't', {25}, "valves at x 310 and 410 on the connections at x 335 and 435"},
    {"vopen", 'b', {25}, "valves on the connections at x 335 and 435"},
    {"vclosed", 't', {25}, "valves on the connections at x 335 and 435"},
    {"vclosed", 'b', {25}, "valves on the connections at x 335 and 435"},
    {"pump", 't', {15, 115}, "connections at x 335 and 435 (drawn at x 320)"},
    {"pump", 'b', {15, 115}, "connections at x 335 and 435"},
    {"inlet", 't', {15}, "suction pipes at x 335 and 435 (drawn at x 320 and 420)"},
    {"longnozzle", 't', {15}, "nozzle centre x 250 or 350 (drawn at x 235 or 335)"},
    {"nozzle", 't', {15}, "nozzle centre x 300 (drawn at x 285)"},
};

TEST(AssetGeometry, pipes_cross_the_edges_where_their_neighbours_continue) {
  for (const EdgeCase& c : kEdges) {
    SCOPED_TRACE(std::string(c.name) + " edge " + c.edge + ": " + c.why);
    auto b = Load(c.name);
    ASSERT_NE(b, nullptr);
    bool row = c.edge == 't' || c.edge == 'b';
    int at = c.edge == 't' || c.edge == 'l' ? 0 : (row ? b->Height() - 1 : b->Width() - 1);
    std::vector<double> got = RunCentres(*b, row, at);
    ASSERT_EQ(got.size(), c.centres.size()) << Centres(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.centres[i], 0.5) << Centres(got);
    // A pipe body of about 20 pixels, or a flange of about 28, per run.
    int len = RunLength(*b, row, at);
    EXPECT_GE(len, 18 * int(got.size()));
    EXPECT_LE(len, 30 * int(got.size()));
  }
}

TEST(AssetGeometry, straight_pipes_are_flanged_at_both_ends) {
  struct Case {
    const char* name;
    bool horizontal;
  };
  for (Case c : {Case{"hpipe1", true}, Case{"hpipe2", true}, Case{"hpipe3", true}, Case{"hpipe4", true},
                 Case{"vpipe1", false}, Case{"vpipe2", false}}) {
    SCOPED_TRACE(c.name);
    auto b = Load(c.name);
    ASSERT_NE(b, nullptr);
    int len = c.horizontal ? b->Width() : b->Height();
    // Across the pipe: a column of a horizontal pipe, a row of a vertical one.
    int body = RunLength(*b, !c.horizontal, len / 2);
    int nearStart = RunLength(*b, !c.horizontal, 3);
    int nearEnd = RunLength(*b, !c.horizontal, len - 4);
    EXPECT_GE(body, 19);
    EXPECT_LE(body, 22);
    EXPECT_GE(nearStart, body + 5);
    EXPECT_GE(nearEnd, body + 5);
    std::vector<double> mid = RunCentres(*b, !c.horizontal, len / 2);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_NEAR(mid[0], 15, 0.5);
  }
}

TEST(AssetGeometry, the_darker_top_line_is_darker_than_the_other_runs) {
  auto top = Load("hpipe4");
  auto other = Load("hpipe2");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(other, nullptr);
  auto sum = [](const TBitmap& b, int x) {
    int s = 0;
    for (int y = 6; y < 24; ++y) s += R(Px(b, x, y)) + G(Px(b, x, y)) + B(Px(b, x, y));
    return s;
  };
  EXPECT_LT(sum(*top, 95), sum(*other, 50) * 85 / 100);
}

// The stream starts two rows above the nozzle's last row, 7 pixels wide and centred on
// the nozzle: those pixels must lie on the nozzle's tip, which is narrower than its body.
TEST(AssetGeometry, nozzles_taper_to_a_tip_that_carries_the_stream) {
  struct Case {
    const char* name;
    int streamRow;  // stream top minus the nozzle's top: 72 - 25 and 62 - 25
  };
  for (Case c : {Case{"longnozzle", 47}, Case{"nozzle", 37}}) {
    SCOPED_TRACE(c.name);
    auto b = Load(c.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c.streamRow, b->Height() - 3);
    for (int y = c.streamRow; y < b->Height(); ++y) {
      std::vector<double> runs = RunCentres(*b, true, y);
      ASSERT_EQ(runs.size(), 1u) << "row " << y;
      EXPECT_NEAR(runs[0], 15, 0.5) << "row " << y;
      for (int x = 12; x <= 18; ++x) EXPECT_TRUE(Opaque(*b, x, y)) << x << ", " << y;
      EXPECT_FALSE(Opaque(*b, 8, y)) << "tip too wide at row " << y;
      EXPECT_FALSE(Opaque(*b, 21, y)) << "tip too wide at row " << y;
    }
    EXPECT_GT(RunLength(*b, true, 20), RunLength(*b, true, c.streamRow) + 6);
  }
}

TEST(AssetGeometry, nozzles_differ_by_ten_rows_of_cone) {
  auto longer = Load("longnozzle");
  auto shorter = Load("nozzle");
  ASSERT_NE(longer, nullptr);
  ASSERT_NE(shorter, nullptr);
  // Down to the valve body both are the same picture.
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(Px(*longer, x, y), Px(*shorter, x, y)) << x << ", " << y;
}

// The chamber the piston moves in: rows 563 .. 586 and columns 340 .. 429 of the scene
// (piston at both ends of its stroke), about the axis y 575; the pump is drawn at (320, 540).
TEST(AssetGeometry, pump_chamber_holds_the_piston_about_the_axis) {
  auto b = Load("pump");
  ASSERT_NE(b, nullptr);
  auto blue = [&](int x, int y) {
    uint32_t p = Px(*b, x, y);
    return B(p) > R(p) + 30 && B(p) > G(p) + 10;
  };
  for (int x = 340 - 320; x <= 429 - 320; ++x) {
    int first = -1, last = -1;
    for (int y = 0; y < b->Height(); ++y)
      if (blue(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
    ASSERT_GE(first, 0) << "no water in column " << x;
    EXPECT_LE(first, 563 - 540) << "column " << x;
    EXPECT_GE(last, 586 - 540) << "column " << x;
    EXPECT_NEAR((first + last + 1) / 2.0, 575 - 540, 1.0) << "column " << x;
  }
}

// Both lever pictures turn about the same scene point: (x + 8, 44) for a handle at x.
TEST(AssetGeometry, both_handles_turn_about_the_same_black_pivot) {
  struct Case {
    const char* name;
    int top;     // draw position y
    int dx, dy;  // step from the pivot along the lever
  };
  for (Case c : {Case{"openhandle", 16, 0, -1}, Case{"closedhandle", 36, 1, 0}}) {
    SCOPED_TRACE(c.name);
    auto b = Load(c.name);
    ASSERT_NE(b, nullptr);
    double sx = 0, sy = 0;
    int n = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) {
        uint32_t p = Px(*b, x, y);
        colours.insert(p);
        if (R(p) < 70 && G(p) < 70 && B(p) < 70) {
          sx += x + 0.5;
          sy += y + 0.5;
          ++n;
        }
      }
    EXPECT_LE(colours.size(), 16u);
    ASSERT_GT(n, 40) << "no black pivot";
    EXPECT_NEAR(sx / n, 8.5, 1.0);
    EXPECT_NEAR(c.top + sy / n, 44.5, 1.0);
    // The lever runs from the pivot, blue, to near the picture's far end.
    int px = 8, py = c.top == 16 ? 28 : 8, blueRun = 0;
    for (int k = 7; k < 26; ++k) {
      uint32_t p = Px(*b, px + c.dx * k, py + c.dy * k);
      blueRun += B(p) > R(p) + 40 && p != 0xFFFFFF;
    }
    EXPECT_EQ(blueRun, 19);
    // Beside the lever, away from the pivot, the picture is transparent.
    EXPECT_EQ(Px(*b, px + c.dx * 18 + c.dy * 6, py + c.dy * 18 - c.dx * 6), 0xFFFFFFu);
  }
}

// The water columns cover x - 19 .. x + 19 and rows from 7 below the hanging point down
// to 69 below it; the bucket (drawn at x - 25, y - 5) must be behind all of them.
TEST(AssetGeometry, bucket_body_lies_behind_every_water_pixel) {
  auto b = Load("bucket");
  ASSERT_NE(b, nullptr);
  for (int x = 25 - 19; x <= 25 + 19; ++x)
    for (int y = 5 + 7; y <= 5 + 69; ++y) ASSERT_TRUE(Opaque(*b, x, y)) << x << ", " << y;
  // Hung at its rim: drawn at the hanging point, clear of the picture's sides.
  EXPECT_TRUE(Opaque(*b, 25, 5));
  for (int y = 0; y < b->Height(); ++y) {
    EXPECT_FALSE(Opaque(*b, 0, y));
    EXPECT_FALSE(Opaque(*b, 49, y));
  }
  // Pale olive body, lighter top, black outline on its side.
  uint32_t body = Px(*b, 20, 45), top = Px(*b, 25, 10);
  EXPECT_GT(R(body), B(body) + 30);
  EXPECT_GT(G(body), B(body) + 30);
  EXPECT_LT(std::abs(R(body) - G(body)), 25);
  EXPECT_GT(R(top) + G(top) + B(top), R(body) + G(body) + B(body) + 60);
  int dark = 0;
  for (int x = 0; x < 6; ++x) dark += R(Px(*b, x, 45)) < 60 && G(Px(*b, x, 45)) < 60;
  EXPECT_GE(dark, 1);
}

TEST(AssetLook, lamps_differ_only_in_their_glass) {
  auto on = Load("lighton");
  auto off = Load("lightoff");
  ASSERT_NE(on, nullptr);
  ASSERT_NE(off, nullptr);
  uint32_t lit = Px(*on, 22, 24), grey = Px(*off, 22, 24);
  EXPECT_GT(R(lit), 180);
  EXPECT_GT(R(lit), G(lit) + 100);
  EXPECT_LT(std::abs(R(grey) - G(grey)), 16);
  EXPECT_LT(std::abs(G(grey) - B(grey)), 16);
  // The dark red ring and everything outside it are the same in both.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      double r = std::hypot(x + 0.5 - 20, y + 0.5 - 20);
      if (r > 15.5) {
        EXPECT_EQ(Px(*on, x, y), Px(*off, x, y)) << x << ", " << y;
      }
    }
  uint32_t ring = Px(*on, 20, 4);
  EXPECT_GT(R(ring), G(ring) + 40);
  EXPECT_LT(R(ring), 200);
}

TEST(AssetLook, the_drop_is_blue_water) {
  auto b = Load("drop1");
  ASSERT_NE(b, nullptr);
  uint32_t p = Px(*b, 6, 7);
  EXPECT_GT(B(p), R(p) + 80);
  // Narrow at the top, round below.
  EXPECT_LT(RunLength(*b, true, 2), RunLength(*b, true, 6));
}

TEST(AssetLook, check_valves_show_blue_bodies_and_red_hinges_with_flaps_in_two_places) {
  auto open = Load("vopen");
  auto closed = Load("vclosed");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(closed, nullptr);
  for (const TBitmap* b : {open.get(), closed.get()}) {
    int red = 0, blue = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 50; ++x) {
        uint32_t p = Px(*b, x, y);
        red += R(p) > 150 && G(p) < 80 && B(p) < 80;
        blue += B(p) > R(p) + 80;
      }
    EXPECT_GE(red, 6);
    EXPECT_GE(blue, 300);
  }
  // Closed, the flaps meet in the middle; open, the middle of the chamber is clear.
  auto flap = [](const TBitmap& b, int x, int y) {
    uint32_t p = Px(b, x, y);
    return R(p) > 180 && G(p) > 180 && B(p) > 180 && B(p) - R(p) < 30;
  };
  int closedMiddle = 0, openMiddle = 0;
  for (int y = 26; y <= 32; ++y)
    for (int x = 23; x <= 26; ++x) closedMiddle += flap(*closed, x, y), openMiddle += flap(*open, x, y);
  EXPECT_GE(closedMiddle, 3);
  EXPECT_EQ(openMiddle, 0);
}

TEST(AssetLook, turn_buttons_are_framed_rose_squares_with_mirrored_yellow_arrows) {
  auto left = Load("turnleft");
  auto right = Load("turnright");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  for (const TBitmap* b : {left.get(), right.get()}) {
    for (int i = 0; i < 45; ++i) {
      EXPECT_EQ(Px(*b, i, 0), 0u);
      EXPECT_EQ(Px(*b, i, 44), 0u);
      EXPECT_EQ(Px(*b, 0, i), 0u);
      EXPECT_EQ(Px(*b, 44, i), 0u);
    }
    EXPECT_EQ(Px(*b, 4, 40), 0xCC8C91u);
    int yellow = 0;
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 45; ++x) {
        uint32_t p = Px(*b, x, y);
        yellow += R(p) > 230 && G(p) > 200 && B(p) < 80;
      }
    EXPECT_GE(yellow, 250);
  }
  for (int y = 3; y < 42; ++y)
    for (int x = 3; x < 42; ++x) EXPECT_EQ(Px(*left, x, y), Px(*right, 44 - x, y)) << x << ", " << y;
  // The ring's gap, where the head points, is in the upper left of the anticlockwise
  // arrow: a point on the ring there is background, its mirror image in the lower left is arrow.
  EXPECT_EQ(Px(*left, 14, 14), 0xCC8C91u);
  uint32_t below = Px(*left, 14, 32);
  EXPECT_TRUE(R(below) > 230 && G(below) > 200 && B(below) < 80);
}

}  // namespace
