#include "TraceRun.h"

#include <cstring>

#include "sim/Frame.h"
#include "sim/Rates.h"

const char* const kTraceHeader =
    "frame,sim_ms,wheelAngle,wheelSpeed,pumpAngle,fillRate,reservoirLevel,"
    "water0,water1,water2,water3,water4,water5,water6,water7,water8,water9,water10,water11,water12,"
    "water13,water14\n";

TWheelState TraceStartState(const TTraceOptions& o) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(o.fillWhole, o.fillTenths);
  w.leakRate = RateFromKnobs(o.leakWhole, o.leakTenths);
  w.dynFriction = FrictionFromKnob(o.frictionPosition);
  w.valveMask = static_cast<uint8_t>(o.valveMask);
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}

int FormatTraceRow(const TWheelState& w, uint32_t frame, char* row, int capacity) {
  int n = std::snprintf(row, static_cast<size_t>(capacity), "%u,%u,%.9g,%.9g,%.9g,%.9g,%.9g", frame, w.simTimeMs,
                        static_cast<double>(w.wheelAngle), static_cast<double>(w.wheelSpeed),
                        static_cast<double>(w.pumpAngle), static_cast<double>(w.fillRate),
                        static_cast<double>(w.reservoirLevel));
  for (int k = 0; k < BUCKET_COUNT && n < capacity; ++k)
    n += std::snprintf(row + n, static_cast<size_t>(capacity - n), ",%.9g", static_cast<double>(w.buckets[k].water));
  if (n < capacity - 1) row[n++] = '\n';
  return n;
}

int RunTrace(const TTraceOptions& o, std::FILE* out) {
  TWheelState w = TraceStartState(o);
  if (std::fputs(kTraceHeader, out) == EOF) return 1;
  char row[512];  // 20 values of at most 16 characters, two counters
  bool draining = false;
  for (uint32_t frame = 1;; ++frame) {
    if (o.stopAt != 0 && frame == o.stopAt) {
      ApplyStop(w);
      draining = true;
    }
    bool last = false;
    if (draining) {
      last = DrainFrame(w);
      if (last) FinishStop(w);
    } else {
      ModelFrame(w, nullptr);
      last = o.stopAt == 0 && frame >= o.frames;
    }
    // The drain's last frame is always shown, so the output ends on the resting wheel.
    if (frame % o.every == 0 || (draining && last)) {
      const int n = FormatTraceRow(w, frame, row, sizeof row);
      if (std::fwrite(row, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return 1;
    }
    if (last || frame == UINT32_MAX) break;
  }
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
