/*
 * Writes a wheel state as labelled lines of text and reads it back strictly. Writer and reader
 * share TField for the order and kNames for the labels, so field f stands on line f + 4, after the
 * three head lines. The reader checks each value's form and range as it comes, and the rules that
 * tie two fields together once all are read. It fills a local state and hands it over only when
 * everything has passed, so a refused text leaves the result's state at its default.
 */
#include "sim/StateFile.h"

#include <cmath>
#include <vector>

#include "sim/Frame.h"
#include "sim/NumberText.h"
#include "sim/Rates.h"
#include "sim/TextLines.h"

namespace {

std::string Float(float v) { return GeneralText(static_cast<double>(v)); }

// The fields after the frame line, in the order written.
enum TField : int {
  // The numbers are positions in the file: they index kNames and give the line numbers of the late
  // errors in ReadStateText. A new field needs its entry here, its name, a put in the writer and a
  // case in the reader, all in the same place in the order.
  fWheelAngle, fWheelSpeed, fPumpAngle, fFillRate, fFillRateSet, fLeakRate, fDynFriction, fValveMask,
  fReservoirLevel, fSimTimeMs, fNudgeCountdown, fRunState, fStopRequest, fMotionState, fMotionFlags,
  fRefAngle, fMotionTimeMs, fRefTimeMs, fWater, kFieldCount
};
constexpr char kNames[kFieldCount][16] = {
    "wheelAngle", "wheelSpeed", "pumpAngle", "fillRate", "fillRateSet", "leakRate", "dynFriction", "valveMask",
    "reservoirLevel", "simTimeMs", "nudgeCountdown", "runState", "stopRequest", "motionState", "motionFlags",
    "refAngle", "motionTimeMs", "refTimeMs", "water"};

// A float exactly as Float writes it.
bool ReadFloat(const std::string& s, float& v) {
  // The length limit turns away overlong text before any conversion is tried.
  if (s.empty() || s.size() > 20) return false;
  // Writing the value again and comparing refuses other spellings of the same number: "1.50" reads
  // as 1.5, which is written "1.5".
  return ReadNumberText(s, v) && std::isfinite(v) && Float(v) == s;
}

// A whole number as %lld writes it: digits with no leading zero, a minus only before a
// number that is not 0, lo .. hi.
bool ReadWhole(const std::string& s, long long lo, unsigned long long hi, long long& v) {
  // Twenty characters hold the largest 64-bit unsigned number and also the lowest signed one with
  // its minus.
  if (s.empty() || s.size() > 20) return false;
  const bool minus = s[0] == '-';
  unsigned long long u = 0;
  if (!ReadWrittenWhole(minus ? s.substr(1) : s, ~0ULL, u) || (minus && u == 0)) return false;
  if (minus) {
    // The size allowed below zero is found without negating lo itself, which would overflow for
    // the lowest long long. With lo = -5 it is -(-4) + 1 = 5.
    if (lo >= 0 || u > static_cast<unsigned long long>(-(lo + 1)) + 1) return false;
    // Subtracting 1 before the sign change and again after it reaches the lowest long long without
    // overflow: u = 5 gives -4 - 1 = -5.
    v = -static_cast<long long>(u - 1) - 1;
    return true;
  }
  if (u > hi) return false;
  // hi must not be above the largest long long, or this cast would change the value. That is why
  // the millisecond fields are limited to UINT64_MAX >> 1.
  v = static_cast<long long>(u);
  return true;
}

// A knob setting: exactly one of the values the knobs can give.
bool OnRateGrid(float v, int maxWhole) {
  // Exact comparison of floats works because the candidates come from RateFromKnobs, the
  // conversion from knobs to rates. With maxWhole 20 it tries the 210 settings from 0.0 to 20.9.
  for (int whole = 0; whole <= maxWhole; ++whole)
    for (int tenths = 0; tenths <= 9; ++tenths)
      if (RateFromKnobs(whole, tenths) == v) return true;
  return false;
}

// Tries the 41 knob positions in the same way, through FrictionFromKnob.
bool OnFrictionGrid(float v) {
  for (int p = 0; p <= 40; ++p)
    if (FrictionFromKnob(p) == v) return true;
  return false;
}

}  // namespace

std::string WriteStateText(const TWheelState& w, uint32_t frame, const std::string& programVersion) {
  std::string t = "kelvorra-state " + std::to_string(STATE_FORMAT_VERSION) + "\n";
  t += "program " + programVersion + "\n";
  t += "frame " + std::to_string(frame) + "\n";
  // Called in TField order, since t only grows and the reader expects each name at its place.
  auto put = [&](TField f, const std::string& v) { t += std::string(kNames[f]) + " " + v + "\n"; };
  put(fWheelAngle, Float(w.wheelAngle));
  put(fWheelSpeed, Float(w.wheelSpeed));
  put(fPumpAngle, Float(w.pumpAngle));
  put(fFillRate, Float(w.fillRate));
  put(fFillRateSet, Float(w.fillRateSet));
  put(fLeakRate, Float(w.leakRate));
  put(fDynFriction, Float(w.dynFriction));
  put(fValveMask, std::to_string(w.valveMask));
  put(fReservoirLevel, Float(w.reservoirLevel));
  put(fSimTimeMs, std::to_string(w.simTimeMs));
  put(fNudgeCountdown, std::to_string(w.nudgeCountdown));
  put(fRunState, std::to_string(w.runState));
  put(fStopRequest, w.stopRequest ? "1" : "0");
  put(fMotionState, std::to_string(w.motionState));
  put(fMotionFlags, std::to_string(w.motionFlags));
  put(fRefAngle, Float(w.refAngle));
  put(fMotionTimeMs, std::to_string(w.motionTimeMs));
  put(fRefTimeMs, std::to_string(w.refTimeMs));
  // The bucket waters share one line, bucket 0 first, with single spaces between them.
  std::string waters;
  for (const TBucket& b : w.buckets) waters += (waters.empty() ? "" : " ") + Float(b.water);
  put(fWater, waters);
  return t;
}

TStateRead ReadStateText(const std::string& text) {
  TStateRead r;
  TWheelState w = LoadTimeWheelState();
  TLineReader lines(text);
  // A reference to the reader's current line: it shows the new text after each Next, so words
  // needed later must be split off first.
  const std::string& line = lines.Line();
  auto fail = [&](const std::string& why) {
    r.error = "line " + std::to_string(lines.LineNo()) + ": " + why;
    return r;
  };
  auto next = [&]() { return lines.Next(); };
  auto cut = [&]() { return lines.AtEnd() ? "the file ends here" : "the line does not end in a newline"; };

  if (!next()) return fail(lines.LineNo() == 1 && text.empty() ? "the file is empty" : cut());
  {
    const std::vector<std::string> w0 = SplitWords(line);
    long long version = 0;
    if (w0.size() != 2 || w0[0] != "kelvorra-state") return fail("not a kelvorra state file");
    // Numbers above the known version are read as well, so that a file of version 2 is called
    // newer rather than malformed.
    if (!ReadWhole(w0[1], 1, 1000000, version)) return fail("the format version is not a whole number");
    if (version > STATE_FORMAT_VERSION)
      return fail("written by a newer version of the format (" + w0[1] + "); this program reads " +
                  std::to_string(STATE_FORMAT_VERSION));
    if (version != STATE_FORMAT_VERSION) return fail("format version " + w0[1] + " is not one this program reads");
  }
  if (!next()) return fail(cut());
  {
    const std::vector<std::string> w1 = SplitWords(line);
    // The program version must be there but is not kept or compared; only the format version
    // decides whether the file can be read.
    if (w1.size() != 2 || w1[0] != "program" || w1[1].empty()) return fail("expected \"program VERSION\"");
  }
  if (!next()) return fail(cut());
  {
    const std::vector<std::string> w2 = SplitWords(line);
    long long frame = 0;
    if (w2.size() != 2 || w2[0] != "frame") return fail("expected \"frame N\"");
    if (!ReadWhole(w2[1], 0, UINT32_MAX, frame)) return fail("the frame is not a whole number 0 .. 4294967295");
    r.frame = static_cast<uint32_t>(frame);
  }
  for (int f = 0; f < kFieldCount; ++f) {
    if (!next()) return fail(cut());
    const std::vector<std::string> words = SplitWords(line);
    if (words[0] != kNames[f]) return fail("expected \"" + std::string(kNames[f]) + "\" here");
    // The water line has its name and 15 values, so 16 words; the other lines have a name and one
    // value.
    const size_t want = f == fWater ? 1 + BUCKET_COUNT : 2;
    if (words.size() != want)
      return fail(std::string(kNames[f]) + " takes " + std::to_string(want - 1) + (want == 2 ? " value" : " values"));
    const std::string& v = words[1];
    float x = 0;
    long long n = 0;
    // Leaves the number in x and returns an empty text when it passes. The cases below store x or
    // n even after a failure; this does no harm because a non-empty why ends the reading before w
    // is used.
    auto floatIn = [&](float lo, float hi, const char* range) -> std::string {
      if (!ReadFloat(v, x)) return std::string(kNames[f]) + " is not a number as a state file writes it";
      if (!(x >= lo && x <= hi)) return std::string(kNames[f]) + " must be " + range;
      return "";
    };
    auto wholeIn = [&](long long lo, unsigned long long hi) -> std::string {
      if (!ReadWhole(v, lo, hi, n))
        return std::string(kNames[f]) + " must be a whole number " + std::to_string(lo) + " .. " + std::to_string(hi);
      return "";
    };
    std::string why;
    switch (f) {
      case fWheelAngle:
        // A turned wheel may be several turns out, never past the bound the turn step keeps.
        why = floatIn(-float(TURN_WRAP_BOUND), float(TURN_WRAP_BOUND), "within 16 turns of the top");
        w.wheelAngle = x;
        break;
      case fWheelSpeed:
        // A drain slows the wheel 0.01 rad/s a frame; a faster one would never come to rest.
        why = floatIn(-1000.0f, 1000.0f, "-1000 .. 1000 rad/s");
        w.wheelSpeed = x;
        break;
      case fPumpAngle: why = floatIn(0.0f, TWO_PI, "0 .. 2 pi"); w.pumpAngle = x; break;
      case fFillRate: why = floatIn(0.0f, 20.9f, "0 .. 20.9 l/s"); w.fillRate = x; break;
      case fFillRateSet:
        why = floatIn(0.0f, 20.9f, "0 .. 20.9 l/s");
        // The grid is tried only for a value inside the range, so a number that is too large gets
        // the message about the range.
        if (why.empty() && !OnRateGrid(x, 20)) why = "fillRateSet is not a setting of the fill knobs";
        w.fillRateSet = x;
        break;
      case fLeakRate:
        why = floatIn(0.0f, 10.9f, "0 .. 10.9 l/s");
        if (why.empty() && !OnRateGrid(x, 10)) why = "leakRate is not a setting of the leak knobs";
        w.leakRate = x;
        break;
      case fDynFriction:
        why = floatIn(0.0f, 4.0f, "0 .. 4.0");
        if (why.empty() && !OnFrictionGrid(x)) why = "dynFriction is not a setting of the friction knob";
        w.dynFriction = x;
        break;
      case fValveMask: why = wholeIn(0, 7); w.valveMask = static_cast<uint8_t>(n); break;
      case fReservoirLevel:
        // The lower bound is 200 - 10 * 15 = 50 litres: what is left with all 15 buckets full.
        why = floatIn(200.0f - 10.0f * BUCKET_COUNT, 200.0f, "50 .. 200 litres");
        w.reservoirLevel = x;
        break;
      case fSimTimeMs: why = wholeIn(0, UINT64_MAX >> 1); w.simTimeMs = static_cast<uint64_t>(n); break;
      // A run arms it with 5000 and counts it down; 0 is the load-time value, never armed.
      case fNudgeCountdown: why = wholeIn(0, 5000); w.nudgeCountdown = static_cast<int32_t>(n); break;
      case fRunState: why = wholeIn(rsStopped, rsStopping); w.runState = static_cast<uint8_t>(n); break;
      case fStopRequest: why = wholeIn(0, 1); w.stopRequest = n != 0; break;
      case fMotionState: why = wholeIn(0, 4); w.motionState = static_cast<uint8_t>(n); break;
      case fMotionFlags: why = wholeIn(0, 3); w.motionFlags = static_cast<uint8_t>(n); break;
      case fRefAngle:
        why = floatIn(-float(TURN_WRAP_BOUND), float(TURN_WRAP_BOUND), "within 16 turns of the top");
        w.refAngle = x;
        break;
      case fMotionTimeMs: why = wholeIn(0, UINT64_MAX >> 1); w.motionTimeMs = static_cast<uint64_t>(n); break;
      case fRefTimeMs: why = wholeIn(0, UINT64_MAX >> 1); w.refTimeMs = static_cast<uint64_t>(n); break;
      case fWater:
        for (int k = 0; k < BUCKET_COUNT && why.empty(); ++k) {
          // The test is written as a negation, so anything not provably within 0 .. 10 is refused.
          if (!ReadFloat(words[size_t(1 + k)], x) || !(x >= 0.0f && x <= 10.0f)) {
            why = "water of bucket " + std::to_string(k) + " must be 0 .. 10 litres as a state file writes it";
            break;  // a height of such water would not fit its byte
          }
          w.buckets[k].water = x;
        }
        break;
    }
    if (!why.empty()) return fail(why);
  }
  lines.SetLineNo(lines.LineNo() + 1);
  if (!lines.AtEnd()) return fail("more follows the last field");
  // This waits until the loop is done because runState comes after fillRate in the file. The error
  // is set back to the fillRate line, 4 + 3 = 7.
  if (w.runState == rsStopping && w.fillRate != 0.0f) {
    // The stop turns the pump off before the first drain frame, and nothing turns it on again.
    lines.SetLineNo(4 + fFillRate);
    return fail("fillRate must be 0 in a draining state (runState 3)");
  }
  if (w.refTimeMs > w.motionTimeMs) {
    lines.SetLineNo(4 + fRefTimeMs);
    return fail("refTimeMs lies after motionTimeMs");
  }
  r.state = w;
  r.ok = true;
  return r;
}
