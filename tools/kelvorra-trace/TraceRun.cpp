#include "TraceRun.h"

#include <cstring>

#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

const char* const kTraceHeader =
    "frame,sim_ms,wheelAngle,wheelSpeed,pumpAngle,fillRate,reservoirLevel,"
    "water0,water1,water2,water3,water4,water5,water6,water7,water8,water9,water10,water11,water12,"
    "water13,water14\n";

void PrepareTraceRun(const TTraceOptions& o) {
  physicsHooks = TPhysicsHooks{};
  wheel = LoadTimeWheelState();
  ResetWheelState();
  wheel.fillRateSet = RateFromKnobs(o.fillWhole, o.fillTenths);
  wheel.leakRate = RateFromKnobs(o.leakWhole, o.leakTenths);
  wheel.dynFriction = FrictionFromKnob(o.frictionPosition);
  wheel.valveMask = static_cast<uint8_t>(o.valveMask);
  StartWheelState();
  wheel.stopRequest = false;
  wheel.nudgeCountdown = 5000;
}

void TraceFrame() {
  for (int i = 0; i < 10; ++i) PhysicsStep();
  RampFillRate();
  wheel.simTimeMs += 10;
}

int FormatTraceRow(uint32_t frame, char* row, int capacity) {
  const TWheelState& w = wheel;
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
  PrepareTraceRun(o);
  if (std::fputs(kTraceHeader, out) == EOF) return 1;
  char row[512];  // 20 values of at most 16 characters, two counters
  for (uint32_t frame = 1; frame <= o.frames; ++frame) {
    TraceFrame();
    if (frame % o.every != 0) continue;
    const int n = FormatTraceRow(frame, row, sizeof row);
    if (std::fwrite(row, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return 1;
  }
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
