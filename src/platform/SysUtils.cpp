#include "platform/SysUtils.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/Backend.h"
#include "platform/Forms.h"

TFormatSettings LocaleFormatSettings() {
  TFormatSettings s;
  // A private locale object, so the process's own C locale (and printf) stays as it is.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
  if (loc == locale_t(0)) return s;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // A separator of more than one byte cannot be held; the point stands in for it.
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') s.DecimalSeparator = radix[0];
  freelocale(loc);
  return s;
}

std::string FormatFloat(const std::string& pattern, double value) {
  return FormatFloat(pattern, value, Application ? Application->formatSettings : TFormatSettings{});
}

std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // Pattern: integer digits, then optionally the point and decimal digits. Digits
  // from the first '0' of the integer part on are always written; decimals up to the
  // last '0' are always written, the '#' after it only when not zero.
  const size_t dot = pattern.find('.');
  const std::string intPat = pattern.substr(0, dot);
  const std::string fracPat = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
  int minInt = 0;
  {
    const size_t z = intPat.find('0');
    if (z != std::string::npos) minInt = int(intPat.size() - z);
  }
  int maxFrac = 0, minFrac = 0;
  for (size_t i = 0; i < fracPat.size(); ++i) {
    if (fracPat[i] == '0' || fracPat[i] == '#') ++maxFrac;
    if (fracPat[i] == '0') minFrac = maxFrac;
  }

  // Fifteen significant decimal digits, as the value is shown; rounding works on them,
  // so 1.005 (stored a hair below) still rounds to 1.01 like the decimal it stands for.
  char buf[64];
  *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14).ptr = '\0';
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  const int exponent = std::atoi(p + 1);
  int pointPos = exponent + 1;  // digits before the decimal point

  // Keep pointPos + maxFrac digits, rounding half away from zero.
  const int keep = pointPos + maxFrac;
  std::string kept;
  if (keep >= 0) {
    kept = digits.substr(0, size_t(std::min<int>(keep, int(digits.size()))));
    while (int(kept.size()) < keep) kept.push_back('0');
    const char next = size_t(keep) < digits.size() ? digits[size_t(keep)] : '0';
    if (next >= '5') {
      int i = int(kept.size()) - 1;
      while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
      if (i >= 0) {
        ++kept[size_t(i)];
      } else {
        kept.insert(kept.begin(), '1');
        ++pointPos;
      }
    }
  } else {
    // Too small to reach the last shown decimal.
    pointPos = -maxFrac;
  }
  // Split into integer and decimal digits (pointPos may be negative: leading zeros).
  std::string intDigits, fracDigits;
  if (pointPos > 0) {
    intDigits = kept.substr(0, size_t(pointPos));
    fracDigits = kept.substr(size_t(pointPos));
  } else {
    fracDigits = std::string(size_t(-pointPos), '0') + kept;
  }
  fracDigits.resize(size_t(maxFrac), '0');

  const size_t firstNonZero = intDigits.find_first_not_of('0');
  intDigits = firstNonZero == std::string::npos ? std::string() : intDigits.substr(firstNonZero);
  const bool zero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
  while (int(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
  while (int(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();

  std::string out;
  if (value < 0 && !zero) out.push_back('-');
  out += intDigits;
  if (!fracDigits.empty()) {
    out.push_back(settings.DecimalSeparator);
    out += fracDigits;
  }
  return out;
}

std::string IntToStr(long long value) { return std::to_string(value); }

void TRandom::Randomize() {
  ++reseeds;
  seed = ReadCounter() ^ (reseeds * 0xD6E8FEB86659FD93ull);
}

int TRandom::Next(int range) {
  if (range <= 1) return 0;
  uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // High 32 bits scaled to the range: no modulo, no visible bias for small ranges.
  return int(((z >> 32) * uint64_t(range)) >> 32);
}

uint32_t GetTickCount() {
  if (Application != nullptr && Application->Backend() != nullptr) return Application->Backend()->TickCount();
  return SystemTickCount();
}

uint64_t ReadCounter() {
  if (Application != nullptr && Application->Backend() != nullptr) return Application->Backend()->Counter();
  return SystemCounter();
}

uint64_t CounterRate() {
  if (Application != nullptr && Application->Backend() != nullptr) return Application->Backend()->CounterPerMicrosecond();
  return 1000;  // SystemCounter: nanoseconds
}
