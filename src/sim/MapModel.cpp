/*
 * Runs the classic or the ideal wheel behind the one TMapModel interface, so that a trajectory and
 * its twin can be compared. MakeMapModel picks the class; Clone makes a second object, PartTwin
 * sets it a small distance away, Frame advances each, and Distance and Rescale measure the gap and
 * shrink or stretch it. The methods taking another model cast it unchecked, so both must be of the
 * same class and made with the same choice. The classic wheel can also log its discrete decisions
 * for comparison.
 */
#include "sim/MapModel.h"

#include <cmath>
#include <vector>

#include "sim/Frame.h"
#include "sim/IdealModel.h"
#include "sim/Measures.h"
#include "sim/Physics.h"
#include "sim/Rates.h"
#include "sim/Report.h"
#include "sim/SwitchedPhysics.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// fmod keeps the sign, so a negative remainder gets a turn added: -0.1 becomes about 6.183.
double Wrapped(double angle) {
  angle = std::fmod(angle, 2 * kPi);
  return angle < 0 ? angle + 2 * kPi : angle;
}

// Every step's discrete decisions, appended to out as the classic map's twin compares them.
class TDecisions : public TStepWatch {
 public:
  // The watch is called after a step, so the decisions a step starts from must be taken
  // beforehand: here for the first step, in AfterStep for the next. out must outlive this object.
  TDecisions(const TWheelState& w, std::vector<uint32_t>& out) : out_(out), pending_(Of(w)) {}

  void AfterStep(const TWheelState& after, const TStepReport&) override {
    out_.push_back(pending_);
    pending_ = Of(after);
  }

 private:
  // Packs one step into a word: the poured buckets below bit 16, the direction in bits 16 and 17,
  // and bit 18 while the countdown stands at the 5000 EnterRunLoop sets. Turning backwards with
  // that countdown adds 131072 + 262144 = 393216 to the bucket bits.
  static uint32_t Of(const TWheelState& w) {
    const uint32_t side = w.wheelSpeed > 0 ? 1u : w.wheelSpeed < 0 ? 2u : 0u;
    return PouredBuckets(w) | side << 16 | (w.nudgeCountdown == 5000 ? 1u << 18 : 0u);
  }
  std::vector<uint32_t>& out_;
  uint32_t pending_;
};

class TClassicMapModel : public TMapModel {
 public:
  TClassicMapModel(const TWheelState& w, const TModelChoice& m) : w_(w), m_(m) {}
  // tracking_ and decisions_ are left at their defaults, so a clone logs nothing until its own
  // BeginStretch.
  TClassicMapModel(const TClassicMapModel& o) : TMapModel(), w_(o.w_), m_(o.m_), shadow_(o.shadow_) {}
  std::unique_ptr<TMapModel> Clone() const override { return std::make_unique<TClassicMapModel>(*this); }
  void Frame() override {
    if (!tracking_) return Run(nullptr);
    TDecisions watch(w_, decisions_);
    Run(&watch);
  }
  double Angle() const override { return RealAngle(); }
  double Speed() const override { return m_.switches & psDoubleState && shadow_.valid ? shadow_.speed : w_.wheelSpeed; }
  double Water() const override { return 200.0 - w_.reservoirLevel; }
  double Distance(const TMapModel& other) const override {
    const auto& t = static_cast<const TClassicMapModel&>(other);
    // Radians, rad/s and litres are summed unscaled, unlike WheelSeparation: gaps of 0.03 rad and
    // 0.04 rad/s alone give 0.05.
    const double da = AngleDifference(t.RealAngle(), RealAngle()), dv = t.Speed() - Speed();
    double sum = da * da + dv * dv;
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      const double dw = t.RealWater(k) - RealWater(k);
      sum += dw * dw;
    }
    return std::sqrt(sum);
  }
  void PartTwin(TMapModel& other, double distance) const override {
    auto& t = static_cast<TClassicMapModel&>(other);
    t.w_ = w_;
    // The shadow must be copied before SetAngle, which looks at the twin's shadow_.valid to decide
    // whether to move the double angle too.
    t.shadow_ = shadow_;
    t.SetAngle(Wrapped(RealAngle() + distance));
  }
  void Rescale(TMapModel& other, double scale) const override {
    auto& t = static_cast<TClassicMapModel&>(other);
    t.SetAngle(Wrapped(RealAngle() + scale * AngleDifference(t.RealAngle(), RealAngle())));
    t.SetSpeed(Speed() + scale * (t.Speed() - Speed()));
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      const double w = RealWater(k) + scale * (t.RealWater(k) - RealWater(k));
      // A scale above 1 can push water past its range: 9 l against the twin's 10 at scale 3 gives
      // 12, held at 10.
      t.SetWater(k, w < 0 ? 0.0 : w > 10 ? 10.0 : w);
    }
  }
  void BeginStretch() override {
    tracking_ = true;
    decisions_.clear();
  }
  // The logs' lengths count too, so both models need BeginStretch at the same point and equally
  // many frames after it.
  bool SameDecisions(const TMapModel& other) const override {
    return decisions_ == static_cast<const TClassicMapModel&>(other).decisions_;
  }

 private:
  void Run(TStepWatch* watch) {
    if (m_.PlainClassic()) ModelFrame(w_, nullptr, watch);
    else SwitchedModelFrame(w_, shadow_, m_, watch);
  }
  bool Shadowed() const { return (m_.switches & psDoubleState) && shadow_.valid; }
  double RealAngle() const { return Shadowed() ? shadow_.angle : w_.wheelAngle; }
  double RealWater(int k) const { return Shadowed() ? shadow_.waters[k] : w_.buckets[k].water; }
  void SetAngle(double a) {
    w_.wheelAngle = static_cast<float>(a);
    // Rounding to float can lift an angle just under a full turn to TWO_PI or above (6.2831853
    // becomes about 6.2831855); the float then restarts at 0 while the shadow keeps the unrounded
    // value.
    if (w_.wheelAngle >= TWO_PI) w_.wheelAngle = 0;
    if (Shadowed()) shadow_.angle = a;
  }
  void SetSpeed(double v) {
    w_.wheelSpeed = static_cast<float>(v);
    if (Shadowed()) shadow_.speed = v;
  }
  void SetWater(int k, double v) {
    w_.buckets[k].water = static_cast<float>(v);
    if (Shadowed()) shadow_.waters[k] = v;
  }
  TWheelState w_;
  TModelChoice m_;
  TStateShadow shadow_;
  bool tracking_ = false;
  std::vector<uint32_t> decisions_;
};

class TIdealMapModel : public TMapModel {
 public:
  explicit TIdealMapModel(const TIdealParams& p) : p_(p), s_(IdealStart(p)) {}
  std::unique_ptr<TMapModel> Clone() const override { return std::make_unique<TIdealMapModel>(*this); }
  void Frame() override { IdealFrame(p_, s_); }
  double Angle() const override { return s_.x[0]; }
  double Speed() const override { return s_.x[1]; }
  double Water() const override { return IdealWater(p_, s_); }
  double Distance(const TMapModel& other) const override {
    const auto& t = static_cast<const TIdealMapModel&>(other);
    double sum = 0;
    // The continuum's derivative never reads x[0], so its angle does not affect the motion and is
    // left out of the distance.
    for (size_t k = Continuum() ? 1 : 0; k < s_.x.size(); ++k) {
      const double d = k == 0 ? AngleDifference(t.s_.x[0], s_.x[0]) : t.s_.x[k] - s_.x[k];
      sum += d * d;
    }
    return std::sqrt(sum);
  }
  void PartTwin(TMapModel& other, double distance) const override {
    auto& t = static_cast<TIdealMapModel&>(other);
    // The adaptive stepper's dt is copied along with the state, so both start the next frame with
    // the same trial step.
    t.s_ = s_;
    // An angle shift would leave the continuum's motion unchanged, so its twin is parted in speed.
    if (Continuum()) t.s_.x[1] += distance;
    else t.s_.x[0] = Wrapped(s_.x[0] + distance);
  }
  void Rescale(TMapModel& other, double scale) const override {
    auto& t = static_cast<TIdealMapModel&>(other);
    t.s_.x[0] = Continuum() ? s_.x[0] : Wrapped(s_.x[0] + scale * AngleDifference(t.s_.x[0], s_.x[0]));
    for (size_t k = 1; k < s_.x.size(); ++k) t.s_.x[k] = s_.x[k] + scale * (t.s_.x[k] - s_.x[k]);
  }

 private:
  bool Continuum() const { return p_.buckets == kIdealContinuum; }
  TIdealParams p_;
  TIdealState s_;
};
}  // namespace

std::unique_ptr<TMapModel> MakeMapModel(int fillTenths, int leakTenths, int frictionPosition, int valveMask,
                                        const TModelChoice& model) {
  if (model.ideal)
    return std::make_unique<TIdealMapModel>(IdealFromKnobs(fillTenths, leakTenths, frictionPosition, valveMask, model));
  return std::make_unique<TClassicMapModel>(
      ClassicStartState(fillTenths, leakTenths, frictionPosition, valveMask), model);
}

TWheelState ClassicStartState(int fillTenths, int leakTenths, int frictionPosition, int valveMask) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  // The knobs go in after ApplyReset, which would zero both rates; ApplyStart clears fillRate but
  // not fillRateSet. 37 tenths is passed as 3 and 7.
  w.fillRateSet = RateFromKnobs(fillTenths / 10, fillTenths % 10);
  w.leakRate = RateFromKnobs(leakTenths / 10, leakTenths % 10);
  w.dynFriction = FrictionFromKnob(frictionPosition);
  w.valveMask = static_cast<uint8_t>(valveMask);
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}
