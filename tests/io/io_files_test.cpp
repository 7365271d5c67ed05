// New files under numbered names: never over an earlier file or a link, nothing left behind
// when a set cannot be made whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/ExportFolder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a new empty folder of its own, so the numbers start from a known state, and
// removes it with all its contents afterwards.
class NumberedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "kelvorra-io-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Names come back sorted because a directory is listed in no fixed order. A link counts under
  // its own name, even if its target doesn't exist.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

TEST_F(NumberedFiles, the_least_number_free_for_every_suffix_is_taken) {
  struct Case {
    const char* why;
    std::vector<std::string> present;  // files there before
    bool danglingLink;                 // a link to nothing at "x-1.b"
    int number;                        // the n the set gets
  };
  // A number counts only if all its suffixes are free. With "x-1.b" present, "x-1.a" can be made
  // but its partner can't, so it must go again before the set lands on 2. With "x-1.a" and "x-3.b"
  // present the answer is also 2, not one past the highest.
  const Case cases[] = {
      {"an empty folder", {}, false, 1},
      {"the first suffix taken", {"x-1.a"}, false, 2},
      {"only the last suffix taken: the first is not left behind", {"x-1.b"}, false, 2},
      {"a gap is filled", {"x-1.a", "x-3.b"}, false, 2},
      {"a link to nothing is a taken name, never followed", {}, true, 2},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so files from the previous case would shift the numbers if they
    // stayed.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& p : c.present) std::ofstream(dir_ + "/" + p) << "old";
    if (c.danglingLink) fs::create_symlink(dir_ + "/nowhere", dir_ + "/x-1.b");
    std::vector<std::string> paths;
    std::vector<int> fds;
    int err = 0;
    std::string tried;
    // The result is 1 for a complete set, 0 when the numbers run out and -1 for an error that
    // another number wouldn't cure.
    ASSERT_EQ(ReserveNumberedFiles([&](int n) { return dir_ + "/x-" + std::to_string(n); }, {".a", ".b"}, paths,
                                   fds, err, tried),
              1)
        << c.why;
    const std::string n = std::to_string(c.number);
    EXPECT_EQ(paths, (std::vector<std::string>{dir_ + "/x-" + n + ".a", dir_ + "/x-" + n + ".b"})) << c.why;
    ASSERT_EQ(fds.size(), 2u) << c.why;
    // The descriptors come back open and belong to the caller, who writes through them and must
    // close them.
    for (int fd : fds) {
      EXPECT_EQ(write(fd, "new", 3), 3) << c.why;
      close(fd);
    }
    // What was there is untouched, and besides it only the new set.
    std::vector<std::string> expected = c.present;
    if (c.danglingLink) expected.push_back("x-1.b");
    expected.push_back("x-" + n + ".a");
    expected.push_back("x-" + n + ".b");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << c.why;
    // Reading the old text back shows that the earlier files were not truncated or written over,
    // which the list of names alone can't tell.
    for (const std::string& p : c.present) {
      std::ifstream in(dir_ + "/" + p);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old") << c.why << ": " << p;
    }
    // Opening a dangling link for creation can make its target, so the target's absence shows that
    // the link wasn't followed.
    EXPECT_FALSE(fs::exists(dir_ + "/nowhere")) << c.why;
  }
}

TEST_F(NumberedFiles, a_set_that_cannot_be_made_leaves_nothing) {
  std::vector<std::string> paths;
  std::vector<int> fds;
  int err = 0;
  std::string tried;
  // The second suffix's folder is missing: the first file, made already, goes again.
  EXPECT_EQ(ReserveNumberedFiles([&](int n) { return dir_ + "/x-" + std::to_string(n); }, {".a", "/in/missing"},
                                 paths, fds, err, tried),
            -1);
  // A missing folder is not a taken name, so the search stops at number 1 and reports the path
  // that failed instead of counting on.
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(tried, dir_ + "/x-1/in/missing");
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(fds.empty());
  // Every number taken: the counting ends, with nothing made.
  std::ofstream(dir_ + "/full") << "";
  // The naming function ignores its number, so every try meets the same existing file. The call
  // must still return, which needs an upper limit on the count.
  EXPECT_EQ(ReserveNumberedFiles([&](int) { return dir_ + "/full"; }, {""}, paths, fds, err, tried), 0);
  EXPECT_EQ(err, EEXIST);
  EXPECT_EQ(Entries(), std::vector<std::string>{"full"});
}

TEST_F(NumberedFiles, export_names_share_one_number_and_say_why_they_fail) {
  std::vector<std::string> paths;
  std::string error;
  ASSERT_TRUE(ReserveExportNames(dir_, 1700000000, {"-main.png", "-run.csv"}, &paths, &error));
  // The expected stem takes its stamp from ExportStamp, so this test doesn't fix the stamp's
  // format. The folder is empty, hence number 1 for both names.
  const std::string stem = dir_ + "/kelvorra-" + ExportStamp(1700000000) + "-1";
  EXPECT_EQ(paths, (std::vector<std::string>{stem + "-main.png", stem + "-run.csv"}));
  // The target folder isn't created on demand: a missing one makes the call fail, and the message
  // carries the system's own reason.
  EXPECT_FALSE(ReserveExportNames(dir_ + "/gone", 1700000000, {"-run.csv"}, &paths, &error));
  EXPECT_NE(error.find("cannot create "), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
