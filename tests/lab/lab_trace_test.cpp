// The lab's twin against kelvorra-trace: a twin started with the run is the trace tool's
// run with the same settings, row for row, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>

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

// The user's way to that run: the knobs set after the program loaded, T, then start.
std::vector<std::string> LabRows(const Settings& s, long double offset) {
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

}  // namespace
