// Reading a command line, the same way in every program of ours: words of argv one at a
// time, "--opt value" and (where a program takes it) "--opt=value", values on the knobs'
// grids, and arguments shown in messages on one line. Locale-free throughout.
#pragma once

#include <string>

class TArgReader {
 public:
  // argv[first] is the first word read; inlineValues: "--opt=value" is "--opt" "value".
  TArgReader(int argc, const char* const* argv, int first, bool inlineValues);
  // Moves to the next word; false when none is left.
  bool Next();
  // The word as given, and its option's name: the part before '=' of an inline value.
  const char* Word() const { return argv_[i_]; }
  const std::string& Name() const { return name_; }
  bool HasInlineValue() const { return eq_ != std::string::npos; }
  // The option's value: its inline one, else the next word (taken); null when there is none.
  const char* TakeValue();
  // Whether a word follows the present one.
  bool More() const { return i_ + 1 < argc_; }

 private:
  int argc_;
  const char* const* argv_;
  int i_;
  bool inlineValues_;
  std::string name_;
  size_t eq_ = std::string::npos;
};

// An argument as a message shows it: at most 40 characters, a control byte as '?', so
// the message stays one line whatever the argument holds.
std::string ShownArgument(const char* s);

// Digits, optionally a point and exactly one digit, read as tenths ("15" and "15.0" are 150):
// the values on the knobs' tenths grid the tools and the window accept.
bool ParseTenths(const char* s, long long& tenths);
// Digits only (no sign, no spaces, at most twelve of them).
bool ParseWholeNumber(const char* s, long long& value);
// A plain decimal: optional minus, digits, optionally a point and digits, optionally an
// exponent (e-12); no spaces, no plus, no more than 12 digits in any part; finite.
bool ParseDecimal(const char* s, double& value);

// A knob option every program takes, with its grid and its range.
struct TKnobRule {
  const char* name;  // "--fill"
  bool tenths;       // one decimal allowed
  long long hi;      // in tenths when tenths is set; every knob starts at 0
  const char* range; // as the tools' messages show it
};
// --fill, --leak, --friction, --valves.
extern const TKnobRule kKnobRules[4];
// The rule of name, or null.
const TKnobRule* FindKnobRule(const std::string& name);
// The knob's value of text, on its grid and in its range.
bool ReadKnob(const TKnobRule& rule, const char* text, long long& value);
