// Where the help button looks for the help site: the installed copy beside an installed
// program, the configured root for any other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ui/HelpRoot.h"

namespace {

namespace fs = std::filesystem;

const std::string kFallback = "file:///configured/docs/site";

// A scratch prefix: <tmp>/<name>/bin and, when asked, the installed help page.
class HelpRootTree : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvorra-helproot-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Prefix(const std::string& name, bool withPage) {
    fs::path p = root / name;
    fs::create_directories(p / "bin");
    if (withPage) {
      fs::create_directories(p / "share/kelvorra/site/math");
      std::ofstream(p / "share/kelvorra/site/math/waterwheel.html") << "<html></html>\n";
    }
    return p;
  }
  fs::path root;
};

TEST_F(HelpRootTree, installed_program_opens_the_installed_site) {
  fs::path p = Prefix("usr", true);
  EXPECT_EQ(HelpRootFor((p / "bin/kelvorra").string(), kFallback), "file://" + (p / "share/kelvorra/site").string());
}

TEST_F(HelpRootTree, anything_else_opens_the_configured_site) {
  fs::path bare = Prefix("bare", false);
  fs::path full = Prefix("full", true);
  fs::create_directories(full / "share/kelvorra/site/math/folder.html");
  fs::path odd = Prefix("odd", false);
  fs::create_directories(odd / "share/kelvorra/site/math/waterwheel.html");  // a folder, not a page
  const std::string cases[] = {
      (bare / "bin/kelvorra").string(),              // prefix without the site
      (full / "kelvorra").string(),                  // beside the site, but not in bin
      (full / "build/kelvorra").string(),            // a build directory
      (full / "bin/tools/kelvorra").string(),        // below bin, not in it
      (odd / "bin/kelvorra").string(),               // the page's name is a folder
      "kelvorra",                                     // not an absolute path
      "",
  };
  for (const auto& exe : cases) EXPECT_EQ(HelpRootFor(exe, kFallback), kFallback) << exe;
}

TEST_F(HelpRootTree, unusual_characters_in_the_prefix_are_escaped) {
  fs::path p = Prefix("my apps#1 é", true);
  std::string expected = "file://" + root.string() + "/my%20apps%231%20%C3%A9/share/kelvorra/site";
  EXPECT_EQ(HelpRootFor((p / "bin/kelvorra").string(), kFallback), expected);
}

// A source tree whose path holds a space, '%' or '#' is configured as "file://" + that path;
// the address opened has it percent-encoded. Roots that are already addresses stay as given.
TEST_F(HelpRootTree, the_configured_source_tree_is_percent_encoded) {
  const fs::path tree = root / "my src 100% #2";
  fs::create_directories(tree / "docs/site");
  const std::string raw = "file://" + (tree / "docs/site").string();
  const std::string encoded = "file://" + root.string() + "/my%20src%20100%25%20%232/docs/site";
  const std::pair<std::string, std::string> cases[] = {
      {raw, encoded},
      {encoded, encoded},                                           // already encoded
      {kFallback, kFallback},                                       // not on this machine
      {"https://example.org/kelvorra/site", "https://example.org/kelvorra/site"},
  };
  for (const auto& [configured, opened] : cases) {
    EXPECT_EQ(HelpRootFor("kelvorra", configured), opened) << configured;
    EXPECT_EQ(HelpRootFor((root / "nowhere/bin/kelvorra").string(), configured), opened) << configured;
  }
}

TEST(HelpRoot, file_urls_keep_plain_path_bytes_and_escape_the_rest) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/local/share/kelvorra/site", "file:///usr/local/share/kelvorra/site"},
      {"/a-b_c.d~e/F9", "file:///a-b_c.d~e/F9"},
      {"/with space", "file:///with%20space"},
      {"/100%", "file:///100%25"},
      {"/q?x#y", "file:///q%3Fx%23y"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(FileUrl(path), url) << path;
}

// The test program lives in the build tree, so the running program takes the configured root.
TEST(HelpRoot, a_program_outside_an_install_uses_the_configured_root) {
  const std::string configured = KELVORRA_HELP_ROOT;
  ASSERT_EQ(configured.rfind("file://", 0), 0u) << configured;
  EXPECT_EQ(HelpRoot(), FileUrl(configured.substr(7)));
}

}  // namespace
