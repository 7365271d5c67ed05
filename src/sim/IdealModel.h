// The ideal wheel: the continuous Malkus wheel in double precision, for research beside the
// classic model. Rim radius 1, masses in litres (1 kg), torques in litre * m^2 / s^2.
//
//   N point buckets at theta_k = phi + 2 pi k / N (bucket 0 at phi, 0 = top, clockwise):
//     phi'         = omega
//     m_k'         = Q(theta_k) 2 pi / N  -  K m_k
//     (I + M) omega' = g sum m_k sin theta_k  -  nu omega  -  Qin omega
//   where M = sum m_k and Qin = sum Q(theta_k) 2 pi / N is the water arriving (at rest, so it
//   takes its share of angular momentum; leaking water leaves with its own and brakes nothing).
//   The continuum keeps the Fourier modes the torque sees, m(theta) = M / 2 pi + a1 sin theta
//   + b1 cos theta + ..., with Q(theta) = Q0 / 2 pi + p1 sin theta + q1 cos theta + ...:
//     M' = Q0 - K M,  a1' = omega b1 - K a1 + p1,  b1' = -omega a1 - K b1 + q1,
//     (I + M) omega' = pi g a1 - nu omega - Q0 omega.
//   Once M has settled at Q0 / K and p1 = 0 (a symmetric inflow) these are the Lorenz
//   equations with b = 1: tau = K t, x = omega / K, y = c a1, z = c (q1 / K - b1),
//   c = pi g / (K nu_e), sigma = nu_e / (K I_e), rho = pi g q1 / (K^2 nu_e), nu_e = nu + Q0,
//   I_e = I + Q0 / K.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/ModelChoice.h"

// Inflow streams: centre and half width (radians) of each valve's raised-cosine profile,
// left, middle, right; the half-maximum widths are the classic valve windows (12, 13, 12 degrees).
struct TIdealStream {
  double centre, halfWidth, rate;  // rate in l/s, 0: closed
};

struct TIdealParams {
  int buckets = kIdealDefaultBuckets;  // 8 .. 64 point buckets, or kIdealContinuum
  double inertia = 15;   // I: the empty wheel, litres at the rim
  double friction = 2;   // nu: viscous friction torque per rad/s
  double leak = 0.05;    // K: every bucket loses K x its water per second, 1/s
  double gravity = 9.8;
  TIdealStream streams[3] = {};
  TIdealStepper stepper = TIdealStepper::rk4;
  double step = 0.001;       // s
  double tolerance = 1e-9;
};

// The knobs as the ideal wheel reads them: each open valve a stream of fill l/s; K = leak / 10
// (a full classic bucket of 10 l leaks the knob's litres per second); nu = 1 + friction (the
// classic's friction torque at 1 rad/s); I = 15, the classic's empty wheel.
TIdealParams IdealFromKnobs(int fillTenths, int leakTenths, int frictionPosition, int valveMask,
                            const TModelChoice& choice);

// Inflow density of all streams at angle theta, l/s per radian.
double IdealInflowDensity(const TIdealParams& p, double theta);
// Q0, and the first cosine and sine coefficients q1, p1 of the inflow (exact).
struct TInflowModes {
  double total, cos1, sin1;
};
TInflowModes IdealInflowModes(const TIdealParams& p);

// The Lorenz values of a setting, from its continuum limit.
struct TLorenzValues {
  double sigma = 0, rho = 0;
  double hopf = 0;          // rho at the Hopf bifurcation, sigma (sigma + 4) / (sigma - 2); NaN if sigma <= 2
  double steadySpeed = 0;   // rad/s of the steady rotation, K sqrt(rho - 1); 0 when rho <= 1
  double steadyWater = 0;   // litres, Q0 / K (infinite without leak)
  bool symmetric = true;    // p1 = 0: the inflow is symmetric about the top, the reduction exact
};
TLorenzValues IdealLorenz(const TIdealParams& p);

// The state: x[0] angle of bucket 0 (radians, wrapped to 0 .. 2 pi after each frame), x[1]
// speed (rad/s), then the N waters (litres), or for the continuum M, a1, b1.
struct TIdealState {
  std::vector<double> x;
  uint64_t frames = 0;   // 10 ms frames run
  double dt = 0;         // the adaptive stepper's last step, carried between frames
};
int IdealStateSize(const TIdealParams& p);
// An empty wheel at rest one degree clockwise of the top; the continuum, rotation-blind,
// starts with 0.001 rad/s instead so it can leave its resting fixed point.
TIdealState IdealStart(const TIdealParams& p);
// dx/dt at x.
void IdealDerivative(const TIdealParams& p, const std::vector<double>& x, std::vector<double>& dxdt);
// One 10 ms frame, with the stepper of p.
void IdealFrame(const TIdealParams& p, TIdealState& s);
// Litres on the wheel.
double IdealWater(const TIdealParams& p, const TIdealState& s);
// Inflow arriving in the buckets now, l/s.
double IdealInflowNow(const TIdealParams& p, const TIdealState& s);
