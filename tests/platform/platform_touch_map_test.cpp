// TTouchMap, CopyTouchedPixels, CopyTouchedChanges and DamageTouched: what drawing marks,
// and copying or presenting only what was marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "platform/Damage.h"
#include "platform/Graphics.h"

namespace {

// Bitmaps are filled with this value first, so a pixel that still holds it counts as not written.
// No test may draw in this colour, or a written pixel would pass for an untouched one.
constexpr uint32_t kSentinel = 0x00123456u;

void Flat(TBitmap& b, int w, int h, uint32_t v) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = v;
}

// Turns a column into its group as the map does: 16 columns to a group, with everything past the
// last group's start counted in that group. Column 35 gives 35 >> 4 = 2; column 1090 gives 68,
// capped to 63.
bool Marked(const TTouchMap& m, int x, int y) {
  const int g = std::min(x >> TTouchMap::kGroupShift, TTouchMap::kGroups - 1);
  return (m.Row(y) >> g) & 1u;
}

TEST(TouchMap, marks_the_groups_of_the_columns_given) {
  struct TCase {
    long long x0, y0, x1, y1;
    uint64_t bits;  // expected in rows y0 .. y1-1 (clipped to the map)
    const char* why;
  };
  // Ranges are half open, so 15 to 17 covers columns 15 and 16, one in group 0 and one in group 1,
  // hence bits 0x3.
  const TCase cases[] = {
      {0, 2, 1, 3, 0x1, "first column"},
      {15, 2, 17, 3, 0x3, "across a group edge"},
      {16, 2, 32, 3, 0x2, "exactly one group"},
      {-5, 2, 3, 3, 0x1, "starting left of the row"},
      {1008, 2, 1100, 3, uint64_t(1) << 63, "the last group holds the rest of the row"},
      {5000, 2, 6000, 3, uint64_t(1) << 63, "far right"},
      {-10, 2, -1, 3, 0, "wholly left of the row"},
      {40, 2, 40, 3, 0, "no columns"},
      {0, -3, 16, 1, 0x1, "rows above the map are left out"},
      {0, 8, 16, 50, 0x1, "rows below the map are left out"},
  };
  for (const TCase& c : cases) {
    TTouchMap m;
    m.Reset(10);
    m.Mark(c.x0, c.y0, c.x1, c.y1);
    for (int y = 0; y < 10; ++y) {
      // Compares with the unclipped y0 and y1; the loop over rows 0 to 9 does the clipping. Rows
      // -3 to 1 leave row 0, and rows 8 to 50 leave rows 8 and 9.
      const bool inside = y >= c.y0 && y < c.y1;
      EXPECT_EQ(m.Row(y), inside ? c.bits : 0u) << c.why << ", row " << y;
    }
  }
}

// Every pixel any drawing call changes lies in a marked group of its row, and nothing is
// marked where no call drew (the rows far from the drawing stay clear).
TEST(TouchMap, drawing_calls_mark_every_pixel_they_write) {
  TBitmap sprite;
  Flat(sprite, 30, 12, 0x00FF0000u);
  sprite.ScanLine(11)[0] = 0x00FFFFFFu;  // bottom-left: the transparent colour
  // A hole inside the sprite as well as at its corner. Drawn at (990, 30) it falls on (997, 35).
  sprite.ScanLine(5)[7] = 0x00FFFFFFu;
  sprite.Transparent = true;
  const std::function<void(TCanvas&)> calls[] = {
      [](TCanvas& c) { c.Pen.Width = 5; c.MoveTo(10, 10); c.LineTo(300, 60); },
      [](TCanvas& c) { c.Pen.Width = 1; c.MoveTo(1030, 70); c.LineTo(1090, 12); },
      [](TCanvas& c) { c.Pen.Width = 3; c.Brush.Style = bsSolid; c.Ellipse(500, 5, 560, 70); },
      [&](TCanvas& c) { c.Draw(990, 30, sprite); },
      [](TCanvas& c) { c.Brush.Color = clRed; c.FillRect(Rect(47, 3, 49, 77)); },
      [](TCanvas& c) { c.SetPixel(17, 40, clBlue); },
      [](TCanvas& c) { c.Font.Height = 14; c.Font.Color = clBlack; c.Brush.Style = bsClear; c.TextOut(700, 20, "Wheel"); },
  };
  int index = 0;
  for (const auto& call : calls) {
    // The same call draws on two equal bitmaps, only one of them recording. New bitmaps for each
    // call keep pen, brush and font settings from carrying over to the next.
    TBitmap plain, recorded;
    Flat(plain, 1100, 90, kSentinel);
    Flat(recorded, 1100, 90, kSentinel);
    TTouchMap m;
    m.Reset(90);
    recorded.SetTouchMap(&m);
    call(recorded.Canvas());
    // The bitmap holds a pointer to the map, and the map is destroyed first, so it is detached
    // before the scope ends.
    recorded.SetTouchMap(nullptr);
    call(plain.Canvas());
    int changed = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 1100; ++x) {
        ASSERT_EQ(recorded.ScanLine(y)[x], plain.ScanLine(y)[x]) << "recording changed call " << index;
        // Only written pixels are checked. A marked group may well hold untouched pixels, since a
        // mark covers 16 columns at once.
        if (plain.ScanLine(y)[x] == kSentinel) continue;
        ++changed;
        ASSERT_TRUE(Marked(m, x, y)) << "call " << index << " at " << x << "," << y;
      }
    // Without this, a call that drew nothing would pass the loop above unnoticed.
    EXPECT_GT(changed, 0) << "call " << index;
    // The lowest drawing is the FillRect, which ends at row 76, so row 88 must stay clear.
    EXPECT_EQ(m.Row(88), 0u) << "call " << index;
    ++index;
  }
}

TEST(TouchMap, a_single_pixel_marks_one_group_of_one_row) {
  TBitmap b;
  Flat(b, 200, 20, kSentinel);
  TTouchMap m;
  m.Reset(20);
  b.SetTouchMap(&m);
  b.Canvas().SetPixel(35, 7, clBlue);
  b.SetTouchMap(nullptr);
  // Column 35 lies in group 35 >> 4 = 2, so row 7 holds just bit 2.
  for (int y = 0; y < 20; ++y) EXPECT_EQ(m.Row(y), y == 7 ? uint64_t(1) << 2 : 0u) << y;
}

// Only the marked groups reach the canvas, at the bitmap's place and within the clip;
// the damage is the box of what was copied.
TEST(CopyTouchedPixels, copies_the_groups_marked_in_either_map) {
  struct TCase {
    int x, y;
    TRect clip;
    const char* why;
  };
  const TCase cases[] = {
      {0, 0, Rect(0, 0, 1100, 40), "in place"},
      {5, 3, Rect(0, 0, 1100, 40), "moved right and down"},
      {-20, 0, Rect(0, 0, 1100, 40), "partly left of the canvas"},
      {0, 0, Rect(20, 4, 1050, 9), "clipped"},
  };
  TBitmap src;
  Flat(src, 1100, 30, 0);
  // The row step of 2000 is wider than a row, so every source pixel has its own value and a copy
  // from the wrong place shows. The largest, 29 * 2000 + 1100 = 59100, stays below the sentinel.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 1100; ++x) src.ScanLine(y)[x] = uint32_t(y * 2000 + x + 1);
  TTouchMap a, b;
  a.Reset(30);
  b.Reset(12);  // shorter: its missing rows count as unmarked
  // Whole groups are copied, so these marks bring over columns 16 to 47, not just 17 to 39.
  a.Mark(17, 4, 40, 6);      // groups 1, 2 in rows 4, 5
  b.Mark(0, 5, 1, 7);        // group 0 in rows 5, 6
  a.Mark(1010, 20, 1011, 21);  // the last group, to the row's end
  a.Mark(300, 40, 400, 50);  // outside the bitmap's rows: nothing
  for (const TCase& c : cases) {
    TBitmap dst;
    Flat(dst, 1100, 40, kSentinel);
    TDamage damage;
    dst.SetDamage(&damage);
    // The target is fetched, given the clip of the case and set again; the rest of it stays as the
    // bitmap made it.
    TCanvasTarget t = dst.Canvas().Target();
    t.clip = c.clip;
    dst.Canvas().SetTarget(t);
    CopyTouchedPixels(dst.Canvas(), c.x, c.y, src, a, b);
    TRect box{};
    bool any = false;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 1100; ++x) {
        const int sx = x - c.x, sy = y - c.y;
        const bool inSrc = sx >= 0 && sx < 1100 && sy >= 0 && sy < 30;
        // The row test keeps the shorter map from being asked for rows it was not reset to hold.
        const bool marked = inSrc && (Marked(a, sx, sy) || (sy < 12 && Marked(b, sx, sy)));
        const bool copied = marked && c.clip.Contains(x, y);
        ASSERT_EQ(dst.ScanLine(y)[x], copied ? src.ScanLine(sy)[sx] : kSentinel)
            << c.why << " at " << x << "," << y;
        if (copied) {
          // Grows the expected box pixel by pixel, with right and bottom one past the last copied
          // pixel. In the clipped case it ends as (20, 4, 48, 6): row 6 has only group 0 marked,
          // which lies left of the clip.
          box = any ? Rect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                           std::max(box.Bottom, y + 1))
                    : Rect(x, y, x + 1, y + 1);
          any = true;
        }
      }
    // One box is expected even though the marked rows 4 to 6 and 20 lie apart.
    ASSERT_EQ(damage.Rects().size(), 1u) << c.why;
    const TRect d = damage.Rects()[0];
    EXPECT_TRUE(d.Left == box.Left && d.Top == box.Top && d.Right == box.Right && d.Bottom == box.Bottom)
        << c.why << ": " << d.Left << "," << d.Top << " " << d.Right << "," << d.Bottom;
    dst.SetDamage(nullptr);
  }
}

bool IsMarked(const TDamage& d, int x, int y) {
  const int g = x >> TDamage::kColumnShift;
  return (d.Marks(y)[g >> 6] >> (g & 63)) & 1;
}

// The damage's marks by group of 8 columns: a plain rectangle marks all its groups, one
// added as marked only what was marked row by row; everything is clipped to the bounds,
// and Clear leaves nothing behind, on a surface wider than one word of groups.
TEST(DamageMarks, cover_what_was_added_or_marked_and_nothing_else) {
  struct TCase {
    const char* why;
    TRect added;        // through Add
    TRect marked;       // through AddMarked, with only row `row` columns `x0`..`x1` marked
    int row, x0, x1;
  };
  const TCase cases[] = {
      {"a rectangle marks its groups", Rect(10, 3, 30, 6), TRect{}, 0, 0, 0},
      {"across the end of a word", Rect(500, 1, 530, 2), TRect{}, 0, 0, 0},
      {"clipped to the bounds", Rect(-20, -5, 2000, 3), TRect{}, 0, 0, 0},
      {"a marked rectangle: only its marked row", TRect{}, Rect(0, 0, 700, 20), 7, 509, 517},
      {"a mark past the right end", TRect{}, Rect(0, 0, 1030, 20), 9, 1020, 1500},
      {"both", Rect(64, 12, 65, 14), Rect(0, 0, 100, 20), 2, 3, 4},
  };
  const int w = 1030, h = 20;
  auto within = [](const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
  for (const TCase& c : cases) {
    TDamage d;
    d.SetBounds(Rect(0, 0, w, h));
    d.SetMarking(true);
    ASSERT_EQ(d.MarkedRows(), h);
    ASSERT_GE(d.MarkWords() * 64 * 8, w);
    d.Add(Rect(0, 0, w, h));
    EXPECT_FALSE(d.MarksComplete()) << "marking began after the last clear";
    d.Clear();
    ASSERT_TRUE(d.MarksComplete());
    if (!c.added.IsEmpty()) d.Add(c.added);
    if (!c.marked.IsEmpty()) {
      d.MarkRow(c.x0, c.x1, c.row);
      d.AddMarked(c.marked);
    }
    const TRect added = Intersect(c.added, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < d.MarkWords() * 64 * 8; x += 8) {
        bool want = false;
        for (int i = x; i < x + 8; ++i)
          want = want || within(added, i, y) || (y == c.row && i >= c.x0 && i < std::min(c.x1, w) && !c.marked.IsEmpty());
        ASSERT_EQ(IsMarked(d, x, y), want) << c.why << " at " << x << "," << y;
      }
    // Presents that take rectangles still see all of both.
    for (const TRect& r : {added, Intersect(c.marked, Rect(0, 0, w, h))}) {
      if (r.IsEmpty()) continue;
      bool inside = false;
      for (const TRect& k : d.Rects()) inside = inside || (!Intersect(k, r).IsEmpty() && Intersect(k, r).Left == r.Left &&
                                                             Intersect(k, r).Right == r.Right && Intersect(k, r).Top == r.Top &&
                                                             Intersect(k, r).Bottom == r.Bottom);
      EXPECT_TRUE(inside) << c.why;
    }
  }
}

// A picture copied over the one it follows: the canvas ends as CopyTouchedPixels leaves
// it, and the damage covers every pixel that changed and none of a band of rows without a
// change, in rectangles that hold far less than the box around them.
TEST(CopyTouchedChanges, copies_and_damages_only_what_differs) {
  struct TCase {
    std::vector<std::pair<int, int>> changes;  // pixels of the picture that differ from the canvas
    TRect clip;
    const char* why;
    int markedFrom = 0;  // first column the full-height map marks
  };
  const TCase cases[] = {
      {{}, Rect(0, 0, 640, 300), "nothing changed: nothing damaged"},
      {{{100, 10}}, Rect(0, 0, 640, 300), "one pixel"},
      {{{20, 5}, {600, 5}, {300, 150}, {20, 290}, {600, 290}}, Rect(0, 0, 640, 300), "far apart: small rectangles"},
      {{{20, 5}, {21, 6}, {50, 20}, {51, 21}}, Rect(0, 0, 640, 300), "near ones in one rectangle"},
      {{{10, 3}, {630, 3}, {300, 200}, {700, 10}}, Rect(0, 0, 320, 100), "clipped"},
      {{{5, 40}, {300, 40}}, Rect(0, 0, 640, 300), "in a group no map marks: left alone", 16},
  };
  for (const TCase& c : cases) {
    TBitmap picture, canvas, expected;
    Flat(picture, 640, 300, 0x00445566u);
    Flat(canvas, 640, 300, 0x00445566u);
    for (auto [x, y] : c.changes)
      if (x < 640 && y < 300) picture.ScanLine(y)[x] = 0x00010203u + uint32_t(x);
    TTouchMap a, b;
    a.Reset(300);
    b.Reset(300);
    a.Mark(c.markedFrom, 0, 620, 300);  // all but the last groups
    b.Mark(600, 0, 640, 150);            // the last groups, upper half
    expected.SetSize(640, 300);
    expected.Assign(canvas);
    for (TBitmap* target : {&expected, &canvas}) {
      TCanvasTarget t = target->Canvas().Target();
      t.clip = c.clip;
      target->Canvas().SetTarget(t);
    }
    TDamage damage;
    canvas.SetDamage(&damage);
    damage.SetMarking(true);
    CopyTouchedChanges(canvas.Canvas(), 0, 0, picture, a, b, true);
    CopyTouchedPixels(expected.Canvas(), 0, 0, picture, a, b);
    long long area = 0;
    for (const TRect& r : damage.Rects()) area += (long long)r.Width() * r.Height();
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(canvas.ScanLine(y)[x], expected.ScanLine(y)[x]) << c.why << " at " << x << "," << y;
        const bool changed = canvas.ScanLine(y)[x] != 0x00445566u;
        bool covered = false;
        for (const TRect& r : damage.Rects()) covered = covered || r.Contains(x, y);
        if (changed) {
          ASSERT_TRUE(covered) << c.why << ": changed pixel " << x << "," << y << " not damaged";
        }
        for (const TRect& r : damage.Rects()) ASSERT_TRUE(Intersect(r, c.clip).Left == r.Left &&
                                                          Intersect(r, c.clip).Right == r.Right &&
                                                          Intersect(r, c.clip).Top == r.Top &&
                                                          Intersect(r, c.clip).Bottom == r.Bottom)
            << c.why << ": damage outside the clip";
      }
    int changedPixels = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 640; ++x) changedPixels += canvas.ScanLine(y)[x] != 0x00445566u;
    if (changedPixels == 0) {
      EXPECT_TRUE(damage.Empty()) << c.why;
    }
    // The finer marks: every changed pixel's group of 8, and within a row nothing before
    // its first change or after its last, for the copy knows which pixels it changed.
    for (int y = 0; y < 300; ++y) {
      int first = 640, last = -1;
      for (int x = 0; x < 640; ++x)
        if (canvas.ScanLine(y)[x] != 0x00445566u) first = std::min(first, x), last = x;
      for (int x = 0; x < 640; x += 8) {
        const bool marked = IsMarked(damage, x, y);
        if (marked) {
          ASSERT_TRUE(x + 8 > first && x <= last) << c.why << ": group at " << x << "," << y;
        }
        for (int i = x; i < x + 8; ++i)
          if (canvas.ScanLine(y)[i] != 0x00445566u) {
            ASSERT_TRUE(marked) << c.why << ": " << i << "," << y;
          }
      }
    }
    // A band is at most 48 rows and a run grows only by changes within 96 columns.
    EXPECT_LE(area, (long long)changedPixels * 48 * 194) << c.why;
    canvas.SetDamage(nullptr);
  }
}

// Without the compare everything marked is copied, as by CopyTouchedPixels, and the damage
// is the marked runs band by band: two strips far apart are two strips, not their box.
TEST(CopyTouchedChanges, without_compare_damages_the_copied_runs) {
  TBitmap picture, canvas, expected;
  Flat(picture, 640, 300, 0x00445566u);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 640; ++x) picture.ScanLine(y)[x] = uint32_t(y * 1000 + x);
  Flat(canvas, 640, 300, kSentinel);
  Flat(expected, 640, 300, kSentinel);
  TTouchMap a, b;
  a.Reset(300);
  b.Reset(300);
  a.Mark(3, 10, 9, 110);      // group 0, rows 10 .. 109
  b.Mark(600, 200, 601, 300); // group 37, rows 200 .. 299
  TDamage damage;
  canvas.SetDamage(&damage);
  CopyTouchedChanges(canvas.Canvas(), 0, 0, picture, a, b, false);
  CopyTouchedPixels(expected.Canvas(), 0, 0, picture, a, b);
  long long area = 0;
  for (const TRect& r : damage.Rects()) area += (long long)r.Width() * r.Height();
  EXPECT_EQ(area, 2 * 16 * 100);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(canvas.ScanLine(y)[x], expected.ScanLine(y)[x]) << x << "," << y;
      if (canvas.ScanLine(y)[x] == kSentinel) continue;
      bool covered = false;
      for (const TRect& r : damage.Rects()) covered = covered || r.Contains(x, y);
      ASSERT_TRUE(covered) << "copied pixel " << x << "," << y << " not damaged";
    }
  canvas.SetDamage(nullptr);
}

// A picture already on the canvas (its rows the canvas's own): the damage covers every
// pixel a copy without compare would have damaged, at the picture's place and within the
// clip, reaches no band of 48 rows without a mark, and no pixel changes.
TEST(DamageTouched, damages_what_a_copy_would_and_copies_nothing) {
  struct TCase {
    int x, y;
    TRect clip;
    const char* why;
  };
  const TCase cases[] = {
      {0, 0, {0, 0, 700, 400}, "at the origin"},
      {8, 8, {8, 8, 648, 308}, "placed as the machine view is"},
      {-20, 30, {0, 40, 500, 200}, "partly outside a clip"},
  };
  std::mt19937 rng(20270102);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.why);
    TTouchMap a, b;
    a.Reset(300);
    b.Reset(280);
    for (int k = 0; k < 40; ++k) {
      TTouchMap& m = k % 2 ? a : b;
      const int x0 = int(rng() % 660) - 10, y0 = int(rng() % 300);
      m.Mark(x0, y0, x0 + 1 + int(rng() % 60), y0 + 1 + int(rng() % 20));
    }
    a.Mark(0, 150, 640, 151);  // a whole row: every group of one band
    TBitmap picture, copied, inPlace;
    Flat(picture, 640, 300, 0);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 640; ++x) picture.ScanLine(y)[x] = uint32_t(y * 1000 + x);
    Flat(copied, 700, 400, kSentinel);
    Flat(inPlace, 700, 400, kSentinel);
    TDamage copyDamage, damage;
    copied.SetDamage(&copyDamage);
    inPlace.SetDamage(&damage);
    auto clipped = [&c](TBitmap& on) {
      TCanvasTarget t = on.Canvas().Target();
      t.originX = c.x;
      t.originY = c.y;
      t.clip = Intersect(c.clip, t.clip);
      on.Canvas().SetTarget(t);
    };
    clipped(copied);
    clipped(inPlace);
    CopyTouchedChanges(copied.Canvas(), 0, 0, picture, a, b, false);
    DamageTouched(inPlace.Canvas(), 0, 0, picture, a, b);
    auto in = [](const TDamage& d, int x, int y) {
      for (const TRect& r : d.Rects())
        if (r.Contains(x, y)) return true;
      return false;
    };
    for (const TRect& r : damage.Rects()) {
      ASSERT_EQ(Intersect(r, c.clip).Width() * Intersect(r, c.clip).Height(), r.Width() * r.Height()) << "outside the clip";
      // Some row of each band the rectangle spans holds a mark of a group it covers.
      for (int top = r.Top - c.y; top < r.Bottom - c.y; top = (top / 48 + 1) * 48) {
        bool marked = false;
        for (int by = std::max(top, 0); by < std::min({(top / 48 + 1) * 48, r.Bottom - c.y, 300}); ++by)
          for (int x = r.Left; x < r.Right && !marked; ++x)
            marked = (by < a.Rows() && Marked(a, x - c.x, by)) || (by < b.Rows() && Marked(b, x - c.x, by));
        EXPECT_TRUE(marked) << "band from picture row " << top << " damaged without a mark";
      }
    }
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 700; ++x) {
        ASSERT_EQ(inPlace.ScanLine(y)[x], kSentinel) << x << "," << y;
        if (in(copyDamage, x, y)) {
          ASSERT_TRUE(in(damage, x, y)) << x << "," << y;
        }
      }
    copied.SetDamage(nullptr);
    inPlace.SetDamage(nullptr);
  }
}

}  // namespace
