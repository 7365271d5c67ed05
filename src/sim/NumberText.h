// Numbers as text, the same whatever locale the process runs under. printf and strtod follow
// LC_NUMERIC, which a program embedding the model may set (a Python session under a German
// locale writes and reads 0,5); these never do. The text is the C locale's, byte for byte.
#pragma once

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

// The longest text any of these writes: a sign, 17 digits, the point, an exponent of five.
constexpr int kNumberTextMax = 32;

// v as "%.*g" writes it in the C locale (precision 9: every float reads back to its bits).
// Writes at most kNumberTextMax bytes from first, no NUL; returns the end.
inline char* PutGeneral(char* first, double v, int precision = 9) {
  return std::to_chars(first, first + kNumberTextMax, v, std::chars_format::general, precision).ptr;
}

inline std::string GeneralText(double v, int precision = 9) {
  char buf[kNumberTextMax];
  return std::string(buf, PutGeneral(buf, v, precision));
}

inline std::string GeneralText(long double v, int precision) {
  char buf[kNumberTextMax + 8];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision).ptr);
}

// v as "%.*f" writes it in the C locale; values of any size (a fixed text can be long).
inline std::string FixedText(double v, int decimals) {
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : GeneralText(v, 17);
}

// The whole of s as a decimal number (digits, an optional point and exponent, a leading
// minus; no space, no plus before the digits, no hexadecimal). A value too small for the type reads as a zero
// of its sign and one too large as infinity, as strtod gives them (told apart by the
// exponent's sign, which holds for any text shorter than some 300 digits). False for anything
// else.
template <class T>
bool ReadNumberText(const std::string& s, T& v) {
  const char* first = s.data();
  const char* last = first + s.size();
  T x{};
  const std::from_chars_result r = std::from_chars(first, last, x, std::chars_format::general);
  if (r.ptr != last || s.empty()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves x alone here; strtod's answer is what the callers check against.
    const size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
    x = tiny ? T(0) : std::numeric_limits<T>::infinity();
    if (s[0] == '-') x = -x;
  } else if (r.ec != std::errc()) {
    return false;
  }
  v = x;
  return true;
}
