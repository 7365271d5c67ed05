// The window program's keys and options as the user is told of them: --help prints these
// tables, and a test holds the README's and the help page's lists to them.
#pragma once

#include <string>

struct TKeyHelp {
  const char* keys;  // as the tables show them: "space", "Ctrl+R", "← →"
  const char* does;
};

struct TOptionHelp {
  const char* name;  // "--fill"
  const char* arg;   // "X", "FILE", or "" for a switch
  const char* does;
  const char* range = nullptr;  // the usage line's form of the value: "0..20.9"
};

extern const TKeyHelp kKeyHelp[];
extern const int kKeyHelpCount;
extern const TOptionHelp kOptionHelp[];
extern const int kOptionHelpCount;

// "[--fill 0..20.9] [--start] ...", every option in table order.
std::string OptionSynopsis();
