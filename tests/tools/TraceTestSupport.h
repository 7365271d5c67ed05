// Runs the kelvorra-trace binary the build made and collects what it wrote, and a
// fixture with a folder of its own for the files a test hands the tool.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TProcessResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  bool signalled = false;
  std::string out, err;
};

TProcessResult RunTraceTool(const std::vector<std::string>& args);

// A new folder under TMPDIR for each test, removed with what is in it afterwards.
class TTraceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-trace-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Writes text to a file of the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};
