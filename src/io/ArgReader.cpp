/*
 * Walks argv with a single index and checks number text character by character against a strict
 * grammar. Next must have returned true before Word or TakeValue is used; TakeValue may move the
 * index on, so the following Next skips the word it took. ReadKnob chooses between the two integer
 * parsers by the rule's grid, then applies the rule's upper limit.
 */
#include "io/ArgReader.h"

#include <cmath>
#include <cstring>

#include "sim/NumberText.h"

// Starts one before the first word because Next increments before it reads.
TArgReader::TArgReader(int argc, const char* const* argv, int first, bool inlineValues)
    : argc_(argc), argv_(argv), i_(first - 1), inlineValues_(inlineValues) {}

bool TArgReader::Next() {
  if (++i_ >= argc_) return false;
  const std::string word = argv_[i_];
  eq_ = inlineValues_ && word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
  name_ = eq_ == std::string::npos ? word : word.substr(0, eq_);
  return true;
}

const char* TArgReader::TakeValue() {
  // For "--fill=15" eq_ is 6, so this points at "15" inside argv; "--fill=" gives an empty string,
  // not null.
  if (HasInlineValue()) return argv_[i_] + eq_ + 1;
  return i_ + 1 < argc_ ? argv_[++i_] : nullptr;
}

std::string ShownArgument(const char* s) {
  std::string out;
  for (const char* p = s; *p && out.size() < 40; ++p) out += (*p >= ' ' && *p != 0x7f) ? *p : '?';
  return out;
}

// No sign, no exponent, no spaces. The digit count is capped long before int overflow.
bool ParseTenths(const char* s, long long& tenths) {
  long long whole = 0;
  int digits = 0;
  const char* p = s;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 12) return false;
    whole = whole * 10 + (*p - '0');
    ++p;
  }
  if (digits == 0) return false;
  int frac = 0;
  if (*p == '.') {
    ++p;
    if (!(*p >= '0' && *p <= '9')) return false;
    frac = *p - '0';
    ++p;
  }
  if (*p != '\0') return false;
  // "20.9" gives 20 * 10 + 9 = 209. "15." and "1.25" have been refused by now, with tenths left
  // untouched.
  tenths = whole * 10 + frac;
  return true;
}

bool ParseWholeNumber(const char* s, long long& value) {
  long long v = 0;
  int digits = 0;
  const char* p = s;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 12) return false;
    v = v * 10 + (*p - '0');
    ++p;
  }
  if (digits == 0 || *p != '\0') return false;
  value = v;
  return true;
}

// Checks the form first, so only text of this shape gets to ReadNumberText. ".5" fails for lack of
// a whole digit, and "1e+5" because a plus is no exponent digit.
bool ParseDecimal(const char* s, double& value) {
  const char* p = s;
  if (*p == '-') ++p;
  int whole = 0, frac = 0, exp = 0;
  while (*p >= '0' && *p <= '9') ++p, ++whole;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++frac;
    if (frac == 0) return false;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '-') ++p;
    while (*p >= '0' && *p <= '9') ++p, ++exp;
    if (exp == 0 || exp > 3) return false;
  }
  if (*p != '\0' || whole == 0 || whole > 12 || frac > 12) return false;
  return ReadNumberText(std::string(s), value) && std::isfinite(value);
}

const TKnobRule kKnobRules[4] = {
    {"--fill", true, 209, "0 .. 20.9 with at most one decimal"},
    {"--leak", true, 109, "0 .. 10.9 with at most one decimal"},
    {"--friction", true, 40, "0 .. 4.0 with at most one decimal"},
    {"--valves", false, 7, "a whole number 0 .. 7"},
};

const TKnobRule* FindKnobRule(const std::string& name) {
  for (const TKnobRule& r : kKnobRules)
    if (name == r.name) return &r;
  return nullptr;
}

bool ReadKnob(const TKnobRule& rule, const char* text, long long& value) {
  long long v = 0;
  // Neither parser takes a sign, so only the upper end needs a test: "21" for --fill reads as 210,
  // above 209, and is refused.
  if (!(rule.tenths ? ParseTenths(text, v) : ParseWholeNumber(text, v)) || v > rule.hi) return false;
  value = v;
  return true;
}
