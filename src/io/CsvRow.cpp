/*
 * Copies a wheel state into plain columns and formats them as text in a buffer the caller
 * provides, which must hold kWheelColumnsMax bytes.
 */
#include "io/CsvRow.h"

#include <charconv>

TWheelColumns WheelColumns(const TWheelState& w, uint32_t frame) {
  TWheelColumns c;
  c.frame = frame;
  c.simTimeMs = w.simTimeMs;
  c.wheelAngle = w.wheelAngle;
  c.wheelSpeed = w.wheelSpeed;
  c.pumpAngle = w.pumpAngle;
  c.fillRate = w.fillRate;
  c.reservoirLevel = w.reservoirLevel;
  for (int k = 0; k < BUCKET_COUNT; ++k) c.water[k] = w.buckets[k].water;
  return c;
}

char* PutFloatColumn(char* out, float v) {
  *out++ = ',';
  return PutGeneral(out, static_cast<double>(v));
}

char* PutWheelColumns(char* out, const TWheelColumns& c) {
  // 10 and 20 digits fit the largest 32-bit and 64-bit values, so to_chars cannot run out of room.
  char* p = std::to_chars(out, out + 10, c.frame).ptr;
  *p++ = ',';
  p = std::to_chars(p, p + 20, c.simTimeMs).ptr;
  for (float v : {c.wheelAngle, c.wheelSpeed, c.pumpAngle, c.fillRate, c.reservoirLevel}) p = PutFloatColumn(p, v);
  for (float v : c.water) p = PutFloatColumn(p, v);
  return p;
}
