#include "TraceArgs.h"

#include <cstring>

const char* const kTraceUsage =
    "usage: kelvorra-trace [--fill 0..20.9] [--leak 0..10.9] [--friction 0..4.0] [--valves 0..7] "
    "[--frames 1..100000000] [--every 1..100000000] [--stop-at 1..100000000]";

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

namespace {

struct TOptionRule {
  const char* name;
  bool tenths;         // one decimal allowed
  long long lo, hi;    // in tenths when tenths is set
  const char* range;   // as the error message shows it
};

const TOptionRule kOptions[] = {
    {"--fill", true, 0, 209, "0 .. 20.9 with at most one decimal"},
    {"--leak", true, 0, 109, "0 .. 10.9 with at most one decimal"},
    {"--friction", true, 0, 40, "0 .. 4.0 with at most one decimal"},
    {"--valves", false, 0, 7, "a whole number 0 .. 7"},
    {"--frames", false, 1, 100000000, "a whole number 1 .. 100000000"},
    {"--every", false, 1, 100000000, "a whole number 1 .. 100000000"},
    {"--stop-at", false, 1, 100000000, "a whole number 1 .. 100000000"},
};

std::string Shown(const char* s) {
  // Keep the message on one line whatever the argument holds.
  std::string out;
  for (const char* p = s; *p && out.size() < 40; ++p) out += (*p >= ' ' && *p != 0x7f) ? *p : '?';
  return out;
}
}  // namespace

TTraceArgsResult ParseTraceArgs(int argc, const char* const* argv) {
  TTraceArgsResult res;
  TTraceOptions& o = res.options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const TOptionRule* option = nullptr;
    for (const TOptionRule& s : kOptions)
      if (std::strcmp(arg, s.name) == 0) option = &s;
    if (!option) {
      res.error = "kelvorra-trace: unknown option \"" + Shown(arg) +
                  "\"; options: --fill 0 .. 20.9, --leak 0 .. 10.9, --friction 0 .. 4.0, --valves 0 .. 7, "
                  "--frames 1 .. 100000000, --every 1 .. 100000000, --stop-at 1 .. 100000000";
      return res;
    }
    if (i + 1 >= argc) {
      res.error = std::string("kelvorra-trace: ") + option->name + " needs a value: " + option->range;
      return res;
    }
    const char* text = argv[++i];
    long long v = 0;
    bool parsed = option->tenths ? ParseTenths(text, v) : ParseWholeNumber(text, v);
    if (!parsed || v < option->lo || v > option->hi) {
      res.error = std::string("kelvorra-trace: ") + option->name + " must be " + option->range + ", not \"" +
                  Shown(text) + "\"";
      return res;
    }
    const int iv = static_cast<int>(v);
    switch (option - kOptions) {
      case 0: o.fillWhole = iv / 10; o.fillTenths = iv % 10; break;
      case 1: o.leakWhole = iv / 10; o.leakTenths = iv % 10; break;
      case 2: o.frictionPosition = iv; break;
      case 3: o.valveMask = iv; break;
      case 4: o.frames = static_cast<uint32_t>(v); break;
      case 5: o.every = static_cast<uint32_t>(v); break;
      case 6: o.stopAt = static_cast<uint32_t>(v); break;
    }
  }
  res.ok = true;
  return res;
}
