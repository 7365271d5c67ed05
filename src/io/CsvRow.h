// The columns every wheel CSV begins with, the trace tool's and the lab export's alike:
// frame, simulated milliseconds, angle, speed, pump crank, fill rate, reservoir and the
// fifteen buckets' water. Floats are written so they read back to the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/NumberText.h"
#include "sim/WheelState.h"

inline constexpr char kWheelColumnsHeader[] =
    "frame,sim_ms,wheelAngle,wheelSpeed,pumpAngle,fillRate,reservoirLevel,"
    "water0,water1,water2,water3,water4,water5,water6,water7,water8,water9,water10,water11,water12,"
    "water13,water14";
// The same with its newline, as a file whose columns end there starts.
inline constexpr auto kWheelColumnsLine = [] {
  std::array<char, sizeof kWheelColumnsHeader + 1> line{};
  for (size_t i = 0; i + 1 < sizeof kWheelColumnsHeader; ++i) line[i] = kWheelColumnsHeader[i];
  line[sizeof kWheelColumnsHeader - 1] = '\n';
  return line;
}();

struct TWheelColumns {
  uint32_t frame = 0;
  uint64_t simTimeMs = 0;
  float wheelAngle = 0, wheelSpeed = 0, pumpAngle = 0, fillRate = 0, reservoirLevel = 0;
  float water[BUCKET_COUNT] = {};
};

TWheelColumns WheelColumns(const TWheelState& w, uint32_t frame);

// The most a row of these columns takes, without a newline.
constexpr int kWheelColumnsMax = 10 + 1 + 20 + (5 + BUCKET_COUNT) * (kNumberTextMax + 1);

// Writes the columns from out, no newline and no NUL; returns the end.
char* PutWheelColumns(char* out, const TWheelColumns& c);

// A comma, then v as every float column is written; returns the end (kNumberTextMax + 1
// bytes at most).
char* PutFloatColumn(char* out, float v);
