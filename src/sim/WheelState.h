// The state of the simulated machine as a value: the record, its buckets and the named
// constants of the model. Depends on nothing but the standard library.
#pragma once

#include <cstdint>

constexpr int BUCKET_COUNT = 15;
// The single-precision values the model is defined with (not recomputed).
constexpr float TWO_PI = 6.28318548f;          // single nearest to 2*pi
constexpr float BUCKET_SPACING = 0.418879032f; // single nearest to 2*pi/15 (24 degrees)
constexpr float RAD_TO_DEG = 57.2957802f;      // single nearest to 180/pi
constexpr float DEG_TO_RAD = 0.0174532905f;    // one ulp below the single nearest to pi/180
constexpr float BASE_INERTIA = 15.0f;          // empty wheel, litres of water at the rim
constexpr float STATIC_FRICTION = 1.0f;        // constant part of the friction torque
constexpr float BUCKET_CAPACITY = 10.0f;       // litres a bucket holds; what pours in beyond it overflows

enum TRunState : uint8_t { rsStopped = 0, rsRunning = 1, rsPaused = 2, rsStopping = 3 };

struct TBucket {
  float water;  // litres, 0 .. 10
};

// Not the machine's state: what a physics step works out from the wheel's angle alone, kept
// for the next step while the angle stays the same (a wheel at rest, a stalled one). It goes
// with the value it belongs to, so every wheel, twin and thread has its own.
struct TStepMemo {
  bool known = false;
  uint32_t angleBits = 0;             // the angle's float bits the rest was worked out for
  bool lastKnown = false;             // lastBits holds the angle of the last step
  uint32_t lastBits = 0;
  int degrees[BUCKET_COUNT];          // each bucket's whole degrees as the valves read them
  long double sines[BUCKET_COUNT];    // each bucket's sine
};

struct TWheelState {
  TBucket buckets[BUCKET_COUNT];
  float wheelAngle;       // radians, angle of bucket 0, 0 = top, clockwise positive
  float wheelSpeed;       // radians per simulated second, clockwise positive
  float pumpAngle;        // crank angle, radians, 0 .. TWO_PI
  float fillRate;         // current inflow, litres per second
  float fillRateSet;      // inflow chosen with the fill knobs, 0 .. 20.9
  float leakRate;         // leak of every bucket, litres per second, 0 .. 10.9
  float dynFriction;      // speed-squared friction coefficient, 0 .. 4.0
  uint8_t valveMask;      // open inlet valves: bit 0 left, bit 1 middle, bit 2 right
  float reservoirLevel;   // litres: 200 minus the water on the wheel
  uint64_t simTimeMs;     // simulated time, milliseconds (64-bit: no run makes it wrap)
  int32_t nudgeCountdown; // physics steps before a stalled wheel is nudged
  uint8_t runState;       // TRunState
  bool stopRequest;       // ends the frame loop that is running
  uint8_t motionState;    // motion detector, 0 .. 4
  uint8_t motionFlags;    // motion detector flag bits of the previous step
  float refAngle;         // motion detector reference angle, radians
  uint64_t motionTimeMs;  // motion detector's clock: physics steps fed since the start, ms
  uint64_t refTimeMs;     // motion detector's clock at its last event, ms
  TStepMemo memo;
};

// The values the record has when the program is loaded (tests start from these).
TWheelState LoadTimeWheelState();
