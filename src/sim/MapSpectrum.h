// Power spectra of a sampled series and the share of their power in spectral lines: what
// tells a periodic or quasi-periodic motion (all lines) from a chaotic one (a broad band).
#pragma once

#include <cstddef>
#include <vector>

// One-sided power spectral density of samples taken every dt seconds: the mean removed, a
// Hann window, the last power-of-two samples of the series (at most kSpectrumLongest).
// psd[k] is at frequency k * df; the densities times df add up to the series' variance.
struct TSpectrum {
  double df = 0;            // Hz between bins
  size_t samples = 0;       // how many of the series were used
  std::vector<double> psd;  // unit of the series squared per Hz; bin 0 .. samples / 2
};
constexpr size_t kSpectrumShortest = 64;
constexpr size_t kSpectrumLongest = size_t(1) << 20;
// Empty psd when the series has fewer than kSpectrumShortest samples.
TSpectrum PowerSpectrum(const std::vector<double>& series, double dt);

// A line is a local peak of the spectrum at least kLineRise times the median of the bins
// within kLineBackground of it; its power is that of its kLineWidth bins each side (the
// window's main lobe and a little more). The share is the lines' power over all power above
// the zero bin: 1 for a sum of sines, near 0 for noise. NaN for a spectrum without power,
// and for one of fewer than kLineShareShortest samples: in a shorter window a chaotic wheel's
// few slow swings stand out of their neighbourhood like lines.
constexpr double kLineRise = 100.0;
constexpr int kLineBackground = 32;
constexpr int kLineWidth = 3;
constexpr size_t kLineShareShortest = 4096;  // 41 s of 10 ms frames
double LineShare(const TSpectrum& s);
// The same from the series itself.
double SeriesLineShare(const std::vector<double>& series, double dt);
