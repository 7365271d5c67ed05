// The lab's twin against kelvorra-trace: a twin started with the run is the trace tool's
// run with the same settings, row for row, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <cstdio>
#include <string>
#include <vector>

#include "TraceRun.h"
#include "run/LabRecord.h"
#include "run/RunControl.h"
#include "sim/Rates.h"
#include "HeadlessCommand.h"

namespace {

struct Settings {
  const char* why;
  int fillWhole, fillTenths, leakWhole, leakTenths, friction, valves;
  int frames;
  int stopAt;  // 0: none
};

const Settings kSettings[] = {
    {"chaotic: fill 15, leak 0.5", 15, 0, 0, 5, 10, 2, 3000, 0},
    {"steady rotation: fill 17, leak 1.5, all valves", 17, 0, 1, 5, 23, 7, 2000, 0},
    {"stopped at frame 900: the drain rows too", 14, 2, 2, 6, 10, 2, 0, 900},
};

std::vector<std::string> Args(const Settings& s, const char* perturb) {
  auto rate = [](int whole, int tenths) { return std::to_string(whole) + "." + std::to_string(tenths); };
  std::vector<std::string> a = {"--fill", rate(s.fillWhole, s.fillTenths), "--leak", rate(s.leakWhole, s.leakTenths),
                                "--friction", rate(s.friction / 10, s.friction % 10), "--valves", std::to_string(s.valves)};
  if (s.stopAt) a.insert(a.end(), {"--stop-at", std::to_string(s.stopAt)});
  else a.insert(a.end(), {"--frames", std::to_string(s.frames)});
  if (perturb) a.insert(a.end(), {"--perturb", perturb});
  return a;
}

// One word for the shell, whatever the path holds (a space, a quote).
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The tool's rows (its header first), or a failure message.
std::vector<std::string> ToolRows(const std::vector<std::string>& args, std::string* error) {
  std::string command = ShellWord(KELVORRA_TRACE_BINARY);
  for (const std::string& a : args) command += " " + ShellWord(a);
  std::vector<std::string> rows;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *error = "cannot run " + command;
    return rows;
  }
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      rows.push_back(line);
      line.clear();
    }
  }
  const int status = pclose(p);
  if (status != 0) *error = command + " ended with status " + std::to_string(status);
  return rows;
}


// The window's run control with the lab record following it; every frame of the twin
// becomes a row as the trace tool writes one.
struct TwinRows : TRunWindow {
  TWheelState wheel = LoadTimeWheelState();
  TLabRecord record;
  std::vector<std::string> rows;
  uint32_t frame = 0;
  uint32_t frames = 0, stopAt = 0;
  void AfterWheelStep(TWheelStep step, int8_t direction) override {
    record.AfterWheelStep(step, direction, wheel);
    if (step != wsFrame && step != wsDrainFrame) return;
    char row[512];
    const int n = FormatTraceRow(record.Twin(), ++frame, row, sizeof row);
    rows.emplace_back(row, size_t(n));
    if (step == wsFrame) {
      if (stopAt && frame + 1 == stopAt) Command(cmdStop);
      else if (!stopAt && frame == frames) wheel.stopRequest = true;
    }
  }
};

// The user's way to that run: the knobs set after the program loaded, T, then start;
// done, when given, sees the record at the end.
std::vector<std::string> LabRows(const Settings& s, long double offset,
                                 const std::function<void(const TLabRecord&)>& done = nullptr) {
  TwinRows link;
  link.frames = uint32_t(s.frames);
  link.stopAt = uint32_t(s.stopAt);
  link.rows.push_back(kTraceHeader);
  TWheelState& wheel = link.wheel;
  TRunMachine run(wheel);
  run.Bind(&link);
  headless::running = &run;
  Command(cmdReset);
  wheel.fillRateSet = RateFromKnobs(s.fillWhole, s.fillTenths);
  wheel.leakRate = RateFromKnobs(s.leakWhole, s.leakTenths);
  wheel.dynFriction = FrictionFromKnob(s.friction);
  wheel.valveMask = uint8_t(s.valves);
  link.record.StartTwin(wheel, offset);
  Command(cmdStart);
  headless::running = nullptr;
  if (done) done(link.record);
  return link.rows;
}

void ExpectSameRows(const std::vector<std::string>& lab, const std::vector<std::string>& tool, const char* why) {
  ASSERT_EQ(lab.size(), tool.size()) << why;
  for (size_t i = 0; i < lab.size(); ++i) ASSERT_EQ(lab[i], tool[i]) << why << ", row " << i;
}

// Without an offset the twin is the trace tool's own run: this holds the twin to every
// sequence run control applies, in its order, with the knobs as the tool sets them.
TEST(TwinAgainstTrace, a_twin_without_offset_is_the_trace_run_row_for_row) {
  for (const Settings& s : kSettings) {
    std::string error;
    const std::vector<std::string> tool = ToolRows(Args(s, nullptr), &error);
    ASSERT_EQ(error, "") << s.why;
    ExpectSameRows(LabRows(s, 0.0L), tool, s.why);
  }
}

TEST(TwinAgainstTrace, a_twin_moved_by_x_is_kelvorra_trace_perturb_x_row_for_row) {
  struct Offset {
    const char* text;
    double value;  // as the tool reads the text: a double
  };
  const Offset offsets[] = {{"1e-6", 1e-6}, {"-3e-4", -3e-4}, {"0.25", 0.25}};
  for (const Settings& s : kSettings) {
    for (const Offset& o : offsets) {
      std::string error;
      const std::vector<std::string> tool = ToolRows(Args(s, o.text), &error);
      ASSERT_EQ(error, "") << s.why << ", --perturb " << o.text;
      const std::string why = std::string(s.why) + ", --perturb " + o.text;
      const std::vector<std::string> lab = LabRows(s, o.value);
      if (!s.stopAt) {
        ExpectSameRows(lab, tool, why.c_str());
        continue;
      }
      // In the window the drain lasts until the wheel rests, not its twin: the rows agree
      // as far as both go; a twin that rested first stays at rest, one still moving when
      // the wheel rested stops there.
      const size_t common = std::min(lab.size(), tool.size());
      ASSERT_GT(common, size_t(s.stopAt)) << why;
      for (size_t i = 0; i < common; ++i) ASSERT_EQ(lab[i], tool[i]) << why << ", row " << i;
      auto data = [](const std::string& row) { return row.substr(row.find(',')); };
      for (size_t i = common; i < lab.size(); ++i) ASSERT_EQ(data(lab[i]), data(tool.back())) << why << ", row " << i;
    }
  }
}

// The spells between reversals as read off the tool's rows here: the way from the sign of
// the speed past the lab's band, the turns from the angle unwrapped in double precision.
struct TraceSpells {
  std::vector<uint32_t> frames, turns;
};

TraceSpells SpellsOfRows(const std::vector<std::string>& rows) {
  TraceSpells out;
  int way = 0;
  uint32_t lastReversal = 0;
  bool counting = false;
  double turned = 0, previous = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    // frame, clock, angle, speed, ...
    const char* p = rows[i].c_str();
    char* end = nullptr;
    const auto frame = uint32_t(std::strtoul(p, &end, 10));
    std::strtod(end + 1, &end);
    const float angle = std::strtof(end + 1, &end);
    const float speed = std::strtof(end + 1, &end);
    if (i > 1) turned += std::remainder(double(angle) - previous, 2 * 3.141592653589793);
    previous = angle;
    const int now = speed > kLabReversalBand ? 1 : speed < -kLabReversalBand ? -1 : way;
    if (way != 0 && now != way) {
      if (counting) {
        out.frames.push_back(frame - lastReversal);
        out.turns.push_back(uint32_t(std::fabs(turned) / (2 * 3.141592653589793)));
      }
      counting = true;
      lastReversal = frame;
      turned = 0;
    }
    way = now;
  }
  return out;
}

// The round widths from the least one: 1, 2, 5, 10, 20, 50, ... times it.
std::vector<uint64_t> RoundWidths(uint64_t least) {
  std::vector<uint64_t> w;
  for (uint64_t decade = 1; decade <= 100000000; decade *= 10)
    for (uint64_t k : {1, 2, 5}) w.push_back(least * k * decade);
  return w;
}

void ExpectBinned(const THistogram& h, const std::vector<uint32_t>& values, uint32_t least, const std::string& why) {
  SCOPED_TRACE(why);
  const uint32_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // The narrowest round width whose bins hold the largest value within the allowed count.
  uint64_t width = 0;
  for (uint64_t w : RoundWidths(least))
    if (width == 0 && largest / w < uint64_t(kReversalBins)) width = w;
  ASSERT_EQ(h.width, width);
  ASSERT_EQ(h.counts.size(), values.empty() ? 0 : size_t(largest / width + 1));
  for (size_t k = 0; k < h.counts.size(); ++k) {
    const auto in = std::count_if(values.begin(), values.end(),
                                  [&](uint32_t v) { return v >= k * width && v < (k + 1) * width; });
    EXPECT_EQ(h.counts[k], uint32_t(in)) << "bin " << k;
  }
}

// The lab's reversal histograms against the trace tool's run of the same settings,
// counted here by another route.
TEST(ReversalsAgainstTrace, the_histograms_count_the_spells_the_trace_shows) {
  const Settings settings[] = {
      {"chaotic reversals: fill 15, leak 0.5, two minutes", 15, 0, 0, 5, 10, 2, 12000, 0},
      {"a regular pendulum: fill 18, leak 7", 18, 0, 7, 0, 10, 2, 6000, 0},
      {"chaotic, stopped at frame 10000: the drain's frames too", 15, 0, 0, 5, 10, 2, 0, 10000},
  };
  for (const Settings& s : settings) {
    std::string error;
    const std::vector<std::string> tool = ToolRows(Args(s, nullptr), &error);
    ASSERT_EQ(error, "") << s.why;
    const TraceSpells expected = SpellsOfRows(tool);
    ASSERT_GE(expected.frames.size(), 3u) << s.why << ": a run with reversals to count";
    std::vector<uint32_t> frames, turns;
    TReversalHistograms h;
    LabRows(s, 0.0L, [&](const TLabRecord& r) {
      frames = r.SpellFrames();
      turns = r.SpellTurns();
      h = r.Histograms();
    });
    EXPECT_EQ(frames, expected.frames) << s.why;
    EXPECT_EQ(turns, expected.turns) << s.why;
    ExpectBinned(h.intervals, expected.frames, kIntervalBinFrames, std::string(s.why) + ", intervals");
    ExpectBinned(h.turns, expected.turns, kTurnBin, std::string(s.why) + ", turns");
  }
}

// What the README and the help page say of the histograms, checked on the spells read off
// the trace tool's own rows: the regular pendulum (18/7) puts nearly every interval in the
// bar of 2.4 to 2.6 s, each of 0 turns; chaotic reversals (15/0.5) spread over many bars,
// with spells of several turns.
TEST(ReversalsAgainstTrace, the_pendulum_fills_one_bar_and_chaos_spreads) {
  const Settings pendulum = {"regular pendulum", 18, 0, 7, 0, 10, 2, 12000, 0};
  const Settings chaotic = {"chaotic reversals", 15, 0, 0, 5, 10, 2, 20000, 0};
  std::string error;
  const TraceSpells p = SpellsOfRows(ToolRows(Args(pendulum, nullptr), &error));
  ASSERT_EQ(error, "");
  ASSERT_GE(p.frames.size(), 40u);
  TReversalHistograms h;
  LabRows(pendulum, 0.0L, [&](const TLabRecord& r) { h = r.Histograms(); });
  ASSERT_EQ(h.intervals.width, 20u) << "bars of 0.2 s";
  const size_t bar = 240 / h.intervals.width;  // 2.4 .. 2.6 s
  const auto inBar = std::count_if(p.frames.begin(), p.frames.end(), [](uint32_t f) { return f >= 240 && f < 260; });
  EXPECT_GE(double(inBar), 0.9 * double(p.frames.size()));
  EXPECT_EQ(h.intervals.counts.at(bar), uint32_t(inBar));
  EXPECT_EQ(std::count(p.turns.begin(), p.turns.end(), 0u), long(p.turns.size()));
  ASSERT_EQ(h.turns.counts.size(), 1u);

  const TraceSpells c = SpellsOfRows(ToolRows(Args(chaotic, nullptr), &error));
  ASSERT_EQ(error, "");
  LabRows(chaotic, 0.0L, [&](const TLabRecord& r) { h = r.Histograms(); });
  EXPECT_GE(std::count_if(h.intervals.counts.begin(), h.intervals.counts.end(), [](uint32_t n) { return n > 0; }), 6);
  EXPECT_GE(*std::max_element(c.turns.begin(), c.turns.end()), 3u) << "a spell of several turns";
  EXPECT_GE(std::count_if(h.turns.counts.begin(), h.turns.counts.end(), [](uint32_t n) { return n > 0; }), 3);
}

}  // namespace
