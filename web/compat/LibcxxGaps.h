// What Debian's emscripten's C++ library (libc++ 14) lacks and the program uses: the
// floating-point to_chars and from_chars, and bit_cast. Given to every source of the page
// with -include; the desktop's library has them. The page never sets a locale, so the C
// library's printf and strtod write and read the C locale's text.
#pragma once

#ifdef __cplusplus
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

namespace page_gaps {
inline to_chars_result Put(char* first, char* last, const char* format, int precision, long double v) {
  char buf[512];
  const int n = snprintf(buf, sizeof buf, format, precision, v);
  if (n < 0 || n >= int(sizeof buf) || n > last - first) return {last, errc::value_too_large};
  memcpy(first, buf, size_t(n));
  return {first + n, errc()};
}

template <class T>
from_chars_result Read(const char* first, const char* last, T& value) {
  // strtod reads hexadecimal, infinities and a leading space or plus, which from_chars does not.
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || !((*p >= '0' && *p <= '9') || *p == '.' || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
    return {first, errc::invalid_argument};
  if (last - p > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    value = T(0);
    return {p + 1, errc()};
  }
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const long double x = strtold(text.c_str(), &end);
  const int err = errno;
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const T y = static_cast<T>(x);
  const from_chars_result r{first + (end - text.c_str()), errc()};
  if (err == ERANGE || (isinf(y) && !isinf(x)) || (y == T(0) && x != 0.0L)) return {r.ptr, errc::result_out_of_range};
  value = y;
  return r;
}
}  // namespace page_gaps

inline to_chars_result to_chars(char* first, char* last, double v, chars_format fmt, int precision) {
  return page_gaps::Put(first, last, fmt == chars_format::fixed ? "%.*Lf" : fmt == chars_format::scientific ? "%.*Le" : "%.*Lg",
                        precision, static_cast<long double>(v));
}
inline to_chars_result to_chars(char* first, char* last, long double v, chars_format fmt, int precision) {
  return page_gaps::Put(first, last, fmt == chars_format::fixed ? "%.*Lf" : fmt == chars_format::scientific ? "%.*Le" : "%.*Lg",
                        precision, v);
}
inline to_chars_result to_chars(char* first, char* last, float v, chars_format fmt, int precision) {
  return to_chars(first, last, static_cast<double>(v), fmt, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, float& v, chars_format = chars_format::general) {
  return page_gaps::Read(first, last, v);
}
inline from_chars_result from_chars(const char* first, const char* last, double& v, chars_format = chars_format::general) {
  return page_gaps::Read(first, last, v);
}
inline from_chars_result from_chars(const char* first, const char* last, long double& v,
                                    chars_format = chars_format::general) {
  return page_gaps::Read(first, last, v);
}

}  // namespace std
#endif
