// An independent reference for the ideal wheel's claims: the Lorenz equations and their
// Lyapunov exponents by a small RK4 integrator with Gram-Schmidt (Benettin's method).
#pragma once

#include <cmath>
#include <vector>

namespace lorenz_reference {
// The Lorenz equations, b = 1, and their tangent.
struct TLorenz {
  double sigma, rho, b = 1;
  void F(const double* v, double* d) const {
    d[0] = sigma * (v[1] - v[0]);
    d[1] = rho * v[0] - v[1] - v[0] * v[2];
    d[2] = v[0] * v[1] - b * v[2];
  }
  // v: point and three tangent vectors, 12 values.
  void Full(const double* v, double* d) const {
    F(v, d);
    for (int j = 0; j < 3; ++j) {
      const double* t = v + 3 + 3 * j;
      double* dt = d + 3 + 3 * j;
      dt[0] = sigma * (t[1] - t[0]);
      dt[1] = (rho - v[2]) * t[0] - t[1] - v[0] * t[2];
      dt[2] = v[1] * t[0] + v[0] * t[1] - b * t[2];
    }
  }
};

// The three Lorenz exponents by RK4 with Gram-Schmidt every unit of time.
inline std::vector<double> LorenzExponents(double sigma, double rho, double T, double h = 0.005) {
  TLorenz L{sigma, rho};
  double v[12] = {1, 1, 20, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto step = [&] {
    double k1[12], k2[12], k3[12], k4[12], tmp[12];
    L.Full(v, k1);
    for (int i = 0; i < 12; ++i) tmp[i] = v[i] + h / 2 * k1[i];
    L.Full(tmp, k2);
    for (int i = 0; i < 12; ++i) tmp[i] = v[i] + h / 2 * k2[i];
    L.Full(tmp, k3);
    for (int i = 0; i < 12; ++i) tmp[i] = v[i] + h * k3[i];
    L.Full(tmp, k4);
    for (int i = 0; i < 12; ++i) v[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
  };
  const int perUnit = int(std::lround(1 / h));
  std::vector<double> sums(3, 0.0);
  const int transient = 50;
  for (int unit = 0; unit < transient + int(T); ++unit) {
    for (int i = 0; i < perUnit; ++i) step();
    for (int j = 0; j < 3; ++j) {
      double* t = v + 3 + 3 * j;
      for (int i = 0; i < j; ++i) {
        const double* u = v + 3 + 3 * i;
        const double dot = t[0] * u[0] + t[1] * u[1] + t[2] * u[2];
        for (int c = 0; c < 3; ++c) t[c] -= dot * u[c];
      }
      const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      for (int c = 0; c < 3; ++c) t[c] /= n;
      if (unit >= transient) sums[size_t(j)] += std::log(n);
    }
  }
  for (double& s : sums) s /= T;
  return sums;
}

}  // namespace lorenz_reference
