// Runs the kelvorra-trace binary the build made and collects what it wrote.
#pragma once

#include <string>
#include <vector>

struct TProcessResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  bool signalled = false;
  std::string out, err;
};

TProcessResult RunTraceTool(const std::vector<std::string>& args);
