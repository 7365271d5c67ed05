// The lines of a tool's output, as the tests of both tools read tables and messages.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// Without their newlines; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}
