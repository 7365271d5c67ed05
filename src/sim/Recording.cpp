/*
 * Turns a run's starting state and its inputs into text and back. Writing puts out a three-line
 * head, the state file's text, a line for each input and an end line. Reading goes down the text
 * once, hands the state block to ReadStateText and then parses inputs up to the end line.
 * InputText and ParseInput mirror each other, so a new kind of input needs a change in both. The
 * first fault stops the reading with its line number, but a file that merely breaks off after its
 * head is accepted with a warning.
 */
#include "sim/Recording.h"

#include <algorithm>
#include <cstdlib>

#include "sim/Presets.h"
#include "sim/StateFile.h"
#include "sim/TextLines.h"

namespace {

// Needs t >= 0: 153 gives "15.3" and 5 gives "0.5".
std::string Tenths(int t) { return std::to_string(t / 10) + "." + std::to_string(t % 10); }

// "W.T" exactly as Tenths writes it, at most hi tenths.
bool ReadTenths(const std::string& s, int hi, int& t) {
  const size_t dot = s.find('.');
  // One or two digits, the dot, then exactly one digit: "15.3" has its dot at 2 and a size of 4. A
  // second dot fails the digit test below.
  if (dot == std::string::npos || dot == 0 || dot > 2 || s.size() != dot + 2) return false;
  int v = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == dot) continue;
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  // "05.3" is refused because Tenths would write 5.3 without the zero.
  if (dot == 2 && s[0] == '0') return false;
  if (v > hi) return false;
  t = v;
  return true;
}

// Lines of the embedded state, counted from what the state writer writes.
int StateLines() {
  // Each field takes one line whatever its value, so any state gives the right count. A field
  // added to the state writer is followed here without a change.
  const std::string t = WriteStateText(LoadTimeWheelState(), 0, "0");
  return int(std::count(t.begin(), t.end(), '\n'));
}

// word has room for seven letters and the terminator, which "release" fills exactly.
struct TNamed {
  char word[8];
  TInputKind kind;
};
// Inputs written as one word.
constexpr TNamed kBare[] = {{"start", inStart}, {"pause", inPause}, {"resume", inResume}, {"stop", inStop},
                        {"release", inRelease}, {"reset", inReset}};

// An input from the words after the frame; empty reason when it reads.
std::string ParseInput(const std::vector<std::string>& w, TInput& in) {
  // w[0] is the frame; the caller has made sure that w[1] exists. n counts the words from the
  // input's name on.
  const std::string& name = w[1];
  const size_t n = w.size() - 1;
  for (const TNamed& b : kBare)
    if (name == b.word) {
      if (n != 1) return name + " takes no value";
      in = {b.kind, 0};
      return "";
    }
  if (name == "bucket") {
    unsigned long long k = 0;
    int t = 0;
    // "bucket 3 water 4.2" has n = 4 and ends as value 42 for bucket 3.
    if (n != 4 || w[3] != "water") return "bucket takes its number, \"water\" and the litres";
    if (!ReadWrittenWhole(w[2], BUCKET_COUNT - 1, k)) return "bucket must be a whole number 0 .. 14";
    if (!ReadTenths(w[4], 10 * int(BUCKET_CAPACITY), t)) return "a bucket's water must be litres in tenths, 0.0 .. 10.0";
    in = {inWater, t, int(k)};
    return "";
  }
  if (n != 2) {
    // This list only picks the message: a known name has the wrong number of values, another is no
    // input at all. A new input with one value belongs here as well as in the chain below.
    const bool known = name == "fill" || name == "leak" || name == "friction" || name == "valves" || name == "turn" ||
                       name == "preset" || name == "clear" || name == "speed";
    return known ? name + " takes one value" : "\"" + name.substr(0, 20) + "\" is not an input of a recording";
  }
  const std::string& v = w[2];
  int t = 0;
  unsigned long long u = 0;
  if (name == "fill") {
    if (!ReadTenths(v, 209, t)) return "fill must be a setting of the fill knobs, 0.0 .. 20.9";
    in = {inFill, t};
  } else if (name == "leak") {
    if (!ReadTenths(v, 109, t)) return "leak must be a setting of the leak knobs, 0.0 .. 10.9";
    in = {inLeak, t};
  } else if (name == "friction") {
    if (!ReadTenths(v, 40, t)) return "friction must be a setting of the friction knob, 0.0 .. 4.0";
    in = {inFriction, t};
  } else if (name == "valves") {
    if (!ReadWrittenWhole(v, 7, u)) return "valves must be a whole number 0 .. 7";
    in = {inValves, int(u)};
  } else if (name == "turn") {
    if (v != "left" && v != "right") return "turn must be left or right";
    in = {inTurn, v == "left" ? -1 : 1};
  } else if (name == "preset") {
    // The file holds the preset's name and the input its index in kPresets, so "stick-slip"
    // becomes 5.
    const TPreset* p = FindPreset(v);
    if (!p) return "\"" + v.substr(0, 20) + "\" is not a preset";
    in = {inPreset, int(p - kPresets)};
  } else if (name == "clear") {
    if (v != "clock" && v != "plot") return "clear must be clock or plot";
    in = {v == "clock" ? inClearClock : inClearPlot, 0};
  } else if (name == "speed") {
    // Half speed is no whole number, so it is stored as 0; InputText turns 0 back into "speed
    // 0.5".
    if (v == "0.5") {
      in = {inSpeed, 0};
    } else if (ReadWrittenWhole(v, 8, u) && (u == 1 || u == 2 || u == 4 || u == 8)) {
      in = {inSpeed, int(u)};
    } else {
      return "speed must be 0.5, 1, 2, 4 or 8";
    }
  } else {
    return "\"" + name.substr(0, 20) + "\" is not an input of a recording";
  }
  return "";
}

}  // namespace

// The words must stay exactly those ParseInput accepts. For inPreset the value must be a valid
// index into kPresets, as it is not checked here.
std::string InputText(const TInput& in) {
  switch (in.kind) {
    case inFill: return "fill " + Tenths(in.value);
    case inLeak: return "leak " + Tenths(in.value);
    case inFriction: return "friction " + Tenths(in.value);
    case inValves: return "valves " + std::to_string(in.value);
    case inStart: return "start";
    case inPause: return "pause";
    case inResume: return "resume";
    case inStop: return "stop";
    case inTurn: return in.value < 0 ? "turn left" : "turn right";
    case inRelease: return "release";
    case inReset: return "reset";
    case inPreset: return std::string("preset ") + kPresets[in.value].name;
    case inClearClock: return "clear clock";
    case inClearPlot: return "clear plot";
    case inSpeed: return in.value == 0 ? "speed 0.5" : "speed " + std::to_string(in.value);
    case inWater: return "bucket " + std::to_string(in.bucket) + " water " + Tenths(in.value);
  }
  return "";
}

std::string RecordingHead(const TWheelState& start, uint32_t frame, bool running, const std::string& program) {
  return "kelvorra-recording " + std::to_string(RECORDING_FORMAT_VERSION) + "\nprogram " + program + "\nfrom " +
         (running ? "running" : "rest") + "\n" + WriteStateText(start, frame, program);
}

std::string RecordingInputLine(uint32_t frame, const TInput& input) {
  return std::to_string(frame) + " " + InputText(input) + "\n";
}

std::string RecordingEndLine(uint32_t frame) { return std::to_string(frame) + " end\n"; }

// The end line is written even when r.cut is set, so a cut recording that is read and written
// again becomes a whole one. The order of frames is not checked here; the reader refuses frames
// that go back.
std::string WriteRecordingText(const TRecording& r) {
  std::string t = RecordingHead(r.start, r.startFrame, r.running, r.program);
  for (const TRecordedInput& i : r.inputs) t += RecordingInputLine(i.frame, i.input);
  return t + RecordingEndLine(r.endFrame);
}

// On failure ok stays false and recording may be partly filled, so ok must be looked at first.
TRecordingRead ReadRecordingText(const std::string& text) {
  TRecordingRead r;
  TRecording& rec = r.recording;
  TLineReader lines(text);
  const std::string& line = lines.Line();
  auto fail = [&](const std::string& why) {
    r.error = "line " + std::to_string(lines.LineNo()) + ": " + why;
    return r;
  };
  auto next = [&]() { return lines.Next(); };
  // Says why Next gave no line: nothing left, a line over the reader's limit, or a last line
  // without its newline.
  auto cut = [&]() {
    if (lines.AtEnd()) return "the file ends here, before its end line";
    return lines.NewlineAhead() ? "the line is too long" : "the line does not end in a newline";
  };

  if (!next()) return fail(lines.LineNo() == 1 && text.empty() ? "the file is empty" : cut());
  {
    const std::vector<std::string> w = SplitWords(line);
    unsigned long long version = 0;
    if (w.size() != 2 || w[0] != "kelvorra-recording") return fail("not a kelvorra recording");
    if (!ReadWrittenWhole(w[1], 1000000, version) || version == 0) return fail("the format version is not a whole number");
    if (version > RECORDING_FORMAT_VERSION)
      return fail("written by a newer version of the format (" + w[1] + "); this program reads " +
                  std::to_string(RECORDING_FORMAT_VERSION));
    if (version != RECORDING_FORMAT_VERSION) return fail("format version " + w[1] + " is not one this program reads");
  }
  if (!next()) return fail(cut());
  {
    const std::vector<std::string> w = SplitWords(line);
    if (w.size() != 2 || w[0] != "program" || w[1].empty()) return fail("expected \"program VERSION\"");
    rec.program = w[1];
  }
  if (!next()) return fail(cut());
  if (line == "from rest")
    rec.running = false;
  else if (line == "from running")
    rec.running = true;
  else
    return fail("expected \"from rest\" or \"from running\"");

  // The state, read by the state file's own reader; its line numbers follow on from here.
  const int stateFirst = lines.LineNo() + 1;
  {
    // Cuts out as many lines as a state has, or what is left of a shorter file; ReadStateText then
    // reports where that block ends early.
    const int stateLines = StateLines();
    const size_t pos = lines.Pos();
    size_t end = pos;
    for (int i = 0; i < stateLines && end < text.size(); ++i) {
      const size_t nl = text.find('\n', end);
      end = nl == std::string::npos ? text.size() : nl + 1;
    }
    const TStateRead s = ReadStateText(text.substr(pos, end - pos));
    if (!s.ok) {
      const int n = std::atoi(s.error.c_str() + 5);  // "line N: ..."
      const size_t colon = s.error.find(':');
      lines.SetLineNo(stateFirst + n - 1);
      std::string why = s.error.substr(colon + 2);
      if (why == "the file ends here") why = "the file ends here, before its end line";
      return fail(why);
    }
    rec.start = s.state;
    rec.startFrame = s.frame;
    lines.SkipTo(end);
    // The state was passed over without Next, so the count is set to its last line by hand; the
    // following Next then numbers the first input line correctly.
    lines.SetLineNo(stateFirst + stateLines - 1);
  }
  // This test and the next leave no way in for a draining state: it is neither running nor at
  // rest.
  if (rec.running && (rec.start.runState != rsRunning || rec.start.stopRequest)) {
    lines.SetLineNo(3);
    return fail("\"from running\" needs a running state without a stop request");
  }
  if (!rec.running && rec.start.runState != rsStopped && rec.start.runState != rsPaused) {
    lines.SetLineNo(3);
    return fail("\"from rest\" needs a stopped or paused state");
  }

  // Starting from the state's own frame keeps the first input from lying before the start of the
  // recording.
  uint32_t last = rec.startFrame;
  for (;;) {
    if (!next()) {
      // A newline still ahead means an overlong line in the middle of the file, which is an error.
      // Without one, only an unfinished last line can remain, and it is dropped: a trailing "930
      // buc" has no effect.
      if (lines.NewlineAhead()) return fail(cut());
      // The program ended without its end line (a kill, a crash, a full disk): the whole
      // lines are the run as far as it was written, and play up to the last of them.
      rec.endFrame = last;
      rec.cut = r.cut = true;
      r.warning = "line " + std::to_string(lines.LineNo()) + ": the recording is cut short (no end line); it plays up to frame " +
                  std::to_string(last);
      r.ok = true;
      return r;
    }
    const std::vector<std::string> w = SplitWords(line);
    unsigned long long frame = 0;
    if (!ReadWrittenWhole(w[0], UINT32_MAX, frame)) return fail("a line starts with its frame, a whole number");
    if (w.size() < 2) return fail("the frame is not followed by an input");
    // Equal frames are allowed: several inputs may fall on one frame and keep the order of the
    // file.
    if (frame < last)
      return fail("frame " + w[0] + " comes after frame " + std::to_string(last) + ": frames must not go back");
    last = uint32_t(frame);
    if (w[1] == "end") {
      if (w.size() != 2) return fail("end takes no value");
      rec.endFrame = last;
      break;
    }
    TRecordedInput in;
    in.frame = last;
    in.line = lines.LineNo();
    const std::string why = ParseInput(w, in.input);
    if (!why.empty()) return fail(why);
    rec.inputs.push_back(in);
  }
  // Next has not been called for what follows, so the count is moved on to make the message name
  // the line after the end line.
  lines.SetLineNo(lines.LineNo() + 1);
  if (!lines.AtEnd()) return fail("more follows the end line");
  r.ok = true;
  return r;
}
