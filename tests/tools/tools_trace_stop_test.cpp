// kelvorra-trace --stop-at: the window's stop, run headless.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TraceTestSupport.h"

namespace {
struct TRow {
  unsigned frame = 0, ms = 0;
  // Frame and ms are taken off first, so v[0] is the third CSV column and bucket k is v[5 + k].
  std::vector<double> v;  // angle, speed, pump, fill, reservoir, water 0 .. 14
};

// Turns the tool's CSV into numbers. A cell that is not a number makes stoul or stod throw, which
// fails the calling test.
std::vector<TRow> Rows(const std::string& csv) {
  std::vector<TRow> rows;
  std::stringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    TRow r;
    std::stringstream f(line);
    std::string cell;
    std::getline(f, cell, ',');
    r.frame = unsigned(std::stoul(cell));
    std::getline(f, cell, ',');
    r.ms = unsigned(std::stoul(cell));
    while (std::getline(f, cell, ',')) r.v.push_back(std::stod(cell));
    rows.push_back(r);
  }
  return rows;
}
}  // namespace

TEST(TraceStop, drains_until_the_wheel_rests_with_every_bucket_empty) {
  // A chaotic run, stopped while it turns: rows go past --frames until the drain ends.
  const TProcessResult r = RunTraceTool({"--fill", "15", "--leak", "0.5", "--stop-at", "500", "--frames", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<TRow> rows = Rows(r.out);
  // This also guards the fixed index 498 below.
  ASSERT_GT(rows.size(), 500u);
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].frame, i + 1) << "rows are consecutive frames";
  // Row i holds frame i + 1, so rows[498] is frame 499, the last before the stop, and the loop
  // from 499 starts at frame 500.
  const TRow& before = rows[498];
  ASSERT_NE(before.v[1], 0.0) << "the wheel must be moving when the stop comes";
  for (size_t i = 499; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    EXPECT_EQ(row.ms, before.ms) << "the clock stands while the wheel drains, frame " << row.frame;
    EXPECT_EQ(row.v[3], 0.0) << "the pump is off, frame " << row.frame;
    for (int k = 0; k < 15; ++k)
      EXPECT_LE(row.v[5 + k], rows[i - 1].v[5 + k]) << "bucket " << k << " fills during the drain, frame " << row.frame;
    // Every row but the last must still show motion or water. Together with the checks on the last
    // row, this proves that the run ends on the first resting frame, neither sooner nor later.
    if (i + 1 < rows.size()) {
      bool wetOrMoving = row.v[1] != 0.0;
      for (int k = 0; k < 15; ++k) wetOrMoving |= row.v[5 + k] != 0.0;
      EXPECT_TRUE(wetOrMoving) << "the run went on after the drain ended, frame " << row.frame;
    }
  }
  const TRow& last = rows.back();
  EXPECT_EQ(last.v[1], 0.0);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(last.v[5 + k], 0.0) << "bucket " << k;
  EXPECT_EQ(last.v[4], 200.0) << "all water back in the reservoir";
}

TEST(TraceStop, every_kth_row_and_always_the_resting_one) {
  const TProcessResult all = RunTraceTool({"--fill", "8", "--leak", "1", "--stop-at", "300"});
  const TProcessResult some = RunTraceTool({"--fill", "8", "--leak", "1", "--stop-at", "300", "--every", "7"});
  ASSERT_EQ(all.status, 0);
  ASSERT_EQ(some.status, 0);
  const std::vector<TRow> a = Rows(all.out), s = Rows(some.out);
  ASSERT_FALSE(a.empty());
  // Two rows at least, so that the loop below checks one or more.
  ASSERT_GE(s.size(), 2u);
  // The last row is left out, as it is printed even when its frame is not a multiple of 7.
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_EQ(s[i].frame % 7, 0u);
  EXPECT_EQ(s.back().frame, a.back().frame);
  // Thinning the output must not change the simulation, so the resting rows match exactly, without
  // a tolerance.
  EXPECT_EQ(s.back().v, a.back().v);
}

TEST(TraceStop, refuses_a_stop_frame_off_its_range) {
  // Zero and 100000001 are whole numbers and still refused, so the range is bounded at both ends.
  for (const char* bad : {"0", "-3", "1.5", "", "100000001", "x"}) {
    const TProcessResult r = RunTraceTool({"--stop-at", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(r.out.empty()) << bad;
    EXPECT_NE(r.err.find("--stop-at"), std::string::npos) << bad;
    // The first newline must be the last character. On empty output both sides would equal npos,
    // so it is the check above that demands a message.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line for " << bad;
  }
}
