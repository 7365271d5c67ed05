// Which model a tool runs, and how: the classic wheel (bit-exact, the default), the classic
// wheel with physics switches for sensitivity studies, or the ideal continuous wheel. Plain
// values only, so argument readers can fill it without linking a model.
#pragma once

#include <cstdint>

// Switches on top of the classic rules; each changes only what its name says.
enum TPhysicsSwitch : uint8_t {
  psRealLeak = 1,         // the speed correction counts only water that actually left
  psMomentumInflow = 2,   // water arriving at rest takes its share of angular momentum
  psSpillFree = 4,        // water spilt over a full bucket never joins the wheel: no braking
  psDoubleState = 8,      // angle, speed and waters kept in double precision between steps
};
constexpr uint8_t kAllSwitches = psRealLeak | psMomentumInflow | psSpillFree | psDoubleState;

enum class TIdealStepper : uint8_t { rk4, dopri5 };

constexpr int kIdealMinBuckets = 8, kIdealMaxBuckets = 64, kIdealDefaultBuckets = 15;
constexpr int kIdealContinuum = 0;  // buckets 0: the continuum through its Fourier modes

struct TModelChoice {
  bool ideal = false;
  // classic
  uint8_t switches = 0;  // TPhysicsSwitch bits
  int substeps = 1;      // 1 .. 100: every 1 ms step split into this many
  // ideal
  int buckets = kIdealDefaultBuckets;  // 8 .. 64, or kIdealContinuum
  TIdealStepper stepper = TIdealStepper::rk4;
  double step = 0.001;       // s, the RK4 step
  double tolerance = 1e-9;   // absolute and relative, Dormand-Prince

  // The classic model exactly as the window runs it.
  bool PlainClassic() const { return !ideal && switches == 0 && substeps == 1; }
  bool operator==(const TModelChoice&) const = default;
};
