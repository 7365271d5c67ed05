/*
 * Turns a sampled series into a windowed one-sided spectrum, then measures how much of its power
 * sits in narrow peaks. PowerSpectrum trims, centres and windows the samples, transforms them in
 * place with Fft and scales the result; LineShare works from that TSpectrum alone. Input the first
 * stage refuses leaves an empty spectrum, which the second answers with NaN.
 */
#include "sim/MapSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {
constexpr long double kPi = 3.14159265358979323846L;

// In-place radix-2 FFT; a.size() is a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // j counts in bit-reversed order beside i, and i < j swaps each pair once: for n = 8, i = 3
  // meets j = 6 and swaps, i = 6 meets j = 3 and does not.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    std::vector<std::complex<double>> w(half);
    for (size_t k = 0; k < half; ++k) {
      // Each twiddle from its own angle, so no rounding piles up along a stage.
      const long double angle = -2 * kPi * static_cast<long double>(k) / static_cast<long double>(len);
      w[k] = {double(cosl(angle)), double(sinl(angle))};
    }
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < half; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + half] * w[k];
        a[i + k] = u + v;
        a[i + k + half] = u - v;
      }
  }
}
}  // namespace

TSpectrum PowerSpectrum(const std::vector<double>& series, double dt) {
  TSpectrum s;
  if (series.size() < kSpectrumShortest || !(dt > 0)) return s;
  // 5000 samples give n = 4096, read from sample 904 on, so the start of the series is dropped.
  size_t n = 1;
  while (n * 2 <= series.size() && n * 2 <= kSpectrumLongest) n *= 2;
  const double* x = series.data() + (series.size() - n);
  long double mean = 0;
  for (size_t i = 0; i < n; ++i) mean += x[i];
  mean /= n;
  std::vector<std::complex<double>> a(n);
  long double windowSquares = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double w = 0.5L - 0.5L * cosl(2 * kPi * static_cast<long double>(i) / static_cast<long double>(n));
    windowSquares += w * w;
    a[i] = double((x[i] - mean) * w);
  }
  Fft(a);
  s.samples = n;
  s.df = 1.0 / (double(n) * dt);
  s.psd.resize(n / 2 + 1);
  // Scaled so that the densities times df add up to the variance the window leaves.
  const double scale = double(dt / windowSquares);
  // Inner bins also carry the power of their negative-frequency mirror, hence the 2; bin 0 and bin
  // n / 2 have no mirror.
  for (size_t k = 0; k <= n / 2; ++k) s.psd[k] = std::norm(a[k]) * scale * (k == 0 || k == n / 2 ? 1 : 2);
  return s;
}

double LineShare(const TSpectrum& s) {
  const int n = static_cast<int>(s.psd.size());
  long double total = 0;
  for (int k = 1; k < n; ++k) total += s.psd[size_t(k)];
  if (s.samples < kLineShareShortest || !(total > 0)) return std::numeric_limits<double>::quiet_NaN();
  // Bins are marked first and summed later, so overlapping lines count once: peaks at 100 and 104
  // share bins 101 to 103.
  std::vector<char> inLine(size_t(n), 0);
  std::vector<double> near;
  for (int k = 1; k < n; ++k) {
    const double p = s.psd[size_t(k)];
    if (p < s.psd[size_t(k - 1)] || (k + 1 < n && p < s.psd[size_t(k + 1)])) continue;
    near.clear();
    for (int j = std::max(1, k - kLineBackground); j <= std::min(n - 1, k + kLineBackground); ++j)
      near.push_back(s.psd[size_t(j)]);
    std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
    // The comparison is strict, so a zero bin over a zero median is no line.
    if (!(p > kLineRise * near[near.size() / 2])) continue;
    for (int j = std::max(1, k - kLineWidth); j <= std::min(n - 1, k + kLineWidth); ++j) inLine[size_t(j)] = 1;
  }
  long double lines = 0;
  for (int k = 1; k < n; ++k)
    if (inLine[size_t(k)]) lines += s.psd[size_t(k)];
  return double(lines / total);
}

double SeriesLineShare(const std::vector<double>& series, double dt) { return LineShare(PowerSpectrum(series, dt)); }
