// Reads the program's texts out of a picture of its window: each candidate text is
// rendered by the program's own window code, built once in this process on the headless
// backend, and compared pixel for pixel with the control's place in the picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/Harness.h"

class TControl;

namespace e2e {

class TextReader {
 public:
  // The one reader of this process (the window it renders with is a global).
  static TextReader& Get();

  // The candidate whose rendering in the named control equals the picture exactly.
  std::optional<std::string> Read(const Shot& shot, const std::string& control,
                                  const std::vector<std::string>& candidates);
  // The simulated clock, "HH:MM:SS:T", read one character cell at a time; empty when
  // no rendering of digits matches the picture.
  std::optional<std::string> ReadClock(const Shot& shot);
  // angleText as an integer (-180 .. 179), if it shows one.
  std::optional<int> ReadAngle(const Shot& shot);
  // A "#0.0" rate readout (fillText, leakText), 0.0 .. 20.9.
  std::optional<std::string> ReadRate(const Shot& shot, const std::string& control);
  // statusText: one of the four status words.
  std::optional<std::string> ReadStatus(const Shot& shot);

  // A "#0.0"-style text with the locale's decimal separator.
  static std::string Decimal(int whole, int tenths);
  // Milliseconds shown by a clock text (tenths of seconds resolution).
  static long ClockMilliseconds(const std::string& clock);

 private:
  TextReader();
  TControl* Control(const std::string& name);
  void Render(TControl* c, const std::string& text);
  int Differences(const Shot& shot, TControl* c);
};

}  // namespace e2e
