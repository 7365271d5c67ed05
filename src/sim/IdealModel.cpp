#include "sim/IdealModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <boost/numeric/odeint.hpp>

namespace odeint = boost::numeric::odeint;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDeg = kPi / 180;
constexpr double kFrameSeconds = 0.01;

// A raised cosine of half width w is w wide at half its height: the streams are as wide as the
// classic valve windows (341 .. 352, 354 .. 6 and 8 .. 19 whole degrees) and centred on them.
constexpr double kCentres[3] = {-13.5 * kDeg, 0.0, 13.5 * kDeg};
constexpr double kHalfWidths[3] = {12 * kDeg, 13 * kDeg, 12 * kDeg};

// theta - centre, wrapped to -pi .. pi.
double Offset(double theta, double centre) { return std::remainder(theta - centre, kTwoPi); }

// Integral of the raised-cosine profile of unit total against cos over its support:
// sin(w) / w * pi^2 / (pi^2 - w^2) for half width w.
double ProfileCos1(double w) { return std::sin(w) / w * (kPi * kPi) / (kPi * kPi - w * w); }

using TVec = std::vector<double>;
}  // namespace

TIdealParams IdealFromKnobs(int fillTenths, int leakTenths, int frictionPosition, int valveMask,
                            const TModelChoice& c) {
  TIdealParams p;
  p.buckets = c.buckets;
  p.stepper = c.stepper;
  p.step = c.step;
  p.tolerance = c.tolerance;
  p.inertia = 15;
  p.leak = leakTenths / 100.0;
  p.friction = 1 + frictionPosition / 10.0;
  for (int v = 0; v < 3; ++v)
    p.streams[v] = TIdealStream{kCentres[v], kHalfWidths[v], (valveMask >> v & 1) ? fillTenths / 10.0 : 0.0};
  return p;
}

double IdealInflowDensity(const TIdealParams& p, double theta) {
  double q = 0;
  for (const TIdealStream& s : p.streams) {
    if (s.rate <= 0) continue;
    // The exact remainder is slow and most buckets are far from every stream: a rough
    // distance, a few ulps from it, rules those out first.
    const double rough = theta - s.centre;
    if (std::fabs(rough) < 1e6) {
      const double turns = rough / kTwoPi;
      const double near = rough - kTwoPi * double(long(turns + (turns >= 0 ? 0.5 : -0.5)));
      if (std::fabs(near) > s.halfWidth + 1e-6) continue;
    }
    const double d = Offset(theta, s.centre);
    if (std::fabs(d) < s.halfWidth) q += s.rate / s.halfWidth * 0.5 * (1 + std::cos(kPi * d / s.halfWidth));
  }
  return q;
}

TInflowModes IdealInflowModes(const TIdealParams& p) {
  TInflowModes m{0, 0, 0};
  for (const TIdealStream& s : p.streams) {
    if (s.rate <= 0) continue;
    const double c = s.rate / kPi * ProfileCos1(s.halfWidth);
    m.total += s.rate;
    m.cos1 += c * std::cos(s.centre);
    m.sin1 += c * std::sin(s.centre);
  }
  return m;
}

TLorenzValues IdealLorenz(const TIdealParams& p) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const TInflowModes q = IdealInflowModes(p);
  TLorenzValues l;
  l.symmetric = std::fabs(q.sin1) <= 1e-12 * (std::fabs(q.cos1) + 1e-300);
  if (!(p.leak > 0)) {
    l.sigma = l.rho = l.hopf = l.steadySpeed = nan;
    l.steadyWater = std::numeric_limits<double>::infinity();
    return l;
  }
  const double K = p.leak;
  const double nuE = p.friction + q.total, iE = p.inertia + q.total / K;
  l.sigma = nuE / (K * iE);
  l.rho = kPi * p.gravity * q.cos1 / (K * K * nuE);
  l.hopf = l.sigma > 2 ? l.sigma * (l.sigma + 4) / (l.sigma - 2) : nan;
  l.steadySpeed = l.rho > 1 ? K * std::sqrt(l.rho - 1) : 0.0;
  l.steadyWater = q.total / K;
  return l;
}

int IdealStateSize(const TIdealParams& p) { return 2 + (p.buckets == kIdealContinuum ? 3 : p.buckets); }

TIdealState IdealStart(const TIdealParams& p) {
  TIdealState s;
  s.x.assign(size_t(IdealStateSize(p)), 0.0);
  if (p.buckets == kIdealContinuum) {
    s.x[1] = 0.001;
  } else {
    s.x[0] = kDeg;
  }
  return s;
}

namespace {
void Derivative(const TIdealParams& p, const double* x, double* dxdt) {
  const double omega = x[1];
  dxdt[0] = omega;
  if (p.buckets == kIdealContinuum) {
    const TInflowModes q = IdealInflowModes(p);
    const double M = x[2], a1 = x[3], b1 = x[4];
    dxdt[2] = q.total - p.leak * M;
    dxdt[3] = omega * b1 - p.leak * a1 + q.sin1;
    dxdt[4] = -omega * a1 - p.leak * b1 + q.cos1;
    dxdt[1] = (kPi * p.gravity * a1 - p.friction * omega - q.total * omega) / (p.inertia + M);
    return;
  }
  const int n = p.buckets;
  const double spacing = kTwoPi / n, share = kTwoPi / n;
  const double cs = std::cos(spacing), ss = std::sin(spacing);
  double s = std::sin(x[0]), c = std::cos(x[0]);
  double mass = 0, torque = 0, arriving = 0;
  for (int k = 0; k < n; ++k) {
    const double m = x[2 + k];
    const double in = IdealInflowDensity(p, x[0] + k * spacing) * share;
    dxdt[2 + k] = in - p.leak * m;
    arriving += in;
    mass += m;
    torque += m * s;
    const double s2 = s * cs + c * ss;  // rotate by one spacing
    c = c * cs - s * ss;
    s = s2;
  }
  dxdt[1] = (p.gravity * torque - p.friction * omega - arriving * omega) / (p.inertia + mass);
}

// The frame on a fixed-size state, so the steppers allocate nothing; the entries past the
// model's own stay zero.
template <size_t S>
void FrameOn(const TIdealParams& p, TIdealState& st) {
  using TState = std::array<double, S>;
  TState x{};
  std::copy(st.x.begin(), st.x.end(), x.begin());
  auto system = [&p](const TState& v, TState& d, double) {
    d.fill(0.0);
    Derivative(p, v.data(), d.data());
  };
  if (p.stepper == TIdealStepper::rk4) {
    odeint::runge_kutta4<TState> rk4;
    const int steps = std::max(1, int(std::lround(kFrameSeconds / p.step)));
    const double h = kFrameSeconds / steps;
    for (int i = 0; i < steps; ++i) rk4.do_step(system, x, i * h, h);
  } else {
    auto stepper = odeint::make_controlled(p.tolerance, p.tolerance, odeint::runge_kutta_dopri5<TState>());
    double t = 0, dt = st.dt > 0 ? st.dt : 1e-3;
    // A state the controller can never satisfy (one gone non-finite) would shrink the step
    // for ever; the frame then ends where the steps got to.
    for (int tries = 0; t < kFrameSeconds && tries < 1000000; ++tries) {
      const bool clipped = t + dt > kFrameSeconds;
      double tryDt = clipped ? kFrameSeconds - t : dt;
      if (stepper.try_step(system, x, t, tryDt) == odeint::success) {
        // The step the controller suggests, unless it was cut to end on the frame.
        if (!clipped || tryDt > dt) dt = tryDt;
        if (kFrameSeconds - t < 1e-15) t = kFrameSeconds;
      } else {
        dt = tryDt;
      }
    }
    st.dt = dt;
  }
  std::copy(x.begin(), x.begin() + long(st.x.size()), st.x.begin());
}
}  // namespace

void IdealDerivative(const TIdealParams& p, const TVec& x, TVec& dxdt) { Derivative(p, x.data(), dxdt.data()); }

void IdealFrame(const TIdealParams& p, TIdealState& st) {
  if (st.x.size() <= 5) FrameOn<5>(p, st);
  else if (st.x.size() <= 18) FrameOn<18>(p, st);
  else if (st.x.size() <= 34) FrameOn<34>(p, st);
  else FrameOn<2 + kIdealMaxBuckets>(p, st);
  st.x[0] = std::fmod(st.x[0], kTwoPi);
  if (st.x[0] < 0) st.x[0] += kTwoPi;
  ++st.frames;
}

double IdealWater(const TIdealParams& p, const TIdealState& s) {
  if (p.buckets == kIdealContinuum) return s.x[2];
  double m = 0;
  for (int k = 0; k < p.buckets; ++k) m += s.x[2 + size_t(k)];
  return m;
}

double IdealInflowNow(const TIdealParams& p, const TIdealState& s) {
  if (p.buckets == kIdealContinuum) return IdealInflowModes(p).total;
  double q = 0;
  for (int k = 0; k < p.buckets; ++k) q += IdealInflowDensity(p, s.x[0] + k * kTwoPi / p.buckets) * kTwoPi / p.buckets;
  return q;
}
