// Every #include of the sources against the rules of which module may use which (README,
// "Where things are"): an arrow against them fails here, named by file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = KELVORRA_SOURCE_DIR;

// What each module may include besides itself.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"sim", {}},
    {"io", {"sim"}},
    {"run", {"sim", "io"}},
    {"platform", {}},
    {"assets", {"platform"}},
    {"view", {"platform", "sim", "io", "run", "assets"}},
    {"instruments", {"platform", "sim", "io", "run", "assets"}},
    {"lab", {"platform", "sim", "io", "run", "instruments", "assets"}},
    {"ui", {"platform", "sim", "io", "run", "view", "instruments", "lab", "assets"}},
    {"tools", {"sim", "io", "run"}},
    // Build-time picture and table generators: they may draw with the toolkit.
    {"generators", {"sim", "io", "platform"}},
    // The tools' model and map for Python.
    {"python", {"sim", "io", "run", "tools"}},
};

// Headers made by the build, by the module that makes them.
const std::map<std::string, std::string> kGenerated = {{"EmbeddedAssets.h", "assets"}, {"ToolGlyphs.inc", "tools"}};

// The window system's own headers: only the toolkit (and the generators) see them.
const std::regex kWindowSystemHeader(R"(^(SDL2?/|SDL\.h|X11/|ft2build\.h|freetype2?/|fontconfig/))");

std::string Rel(const fs::path& p) { return p.lexically_relative(kRoot).generic_string(); }

// The module a file of the tree belongs to; empty for one outside every module.
std::string ModuleOf(const std::string& rel) {
  std::vector<std::string> parts;
  std::stringstream in(rel);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  if (parts.size() < 2) return "";
  if (parts[0] == "src") return parts.size() > 2 ? parts[1] : "";
  if (parts[0] == "assets") return "assets";
  if (parts[0] == "python") return "python";
  if (parts[0] == "tools")
    return parts[1] == "kelvorra-trace" || parts[1] == "kelvorra-map" || parts[1] == "common" ? "tools" : "generators";
  return parts[0];  // packaging, docs, tests...: never a module's to include
}

struct TArrow {
  std::string file;
  int line;
  std::string to;
  std::string text;
};

class Includes {
 public:
  Includes() {
    for (const char* top : {"src", "tools", "python"})
      for (const auto& e : fs::recursive_directory_iterator(kRoot / top))
        if (e.is_regular_file()) {
          files_.push_back(e.path());
          byName_[e.path().filename().string()].push_back(e.path());
        }
    std::sort(files_.begin(), files_.end());
  }

  // The module an include names, as the build's include paths find it.
  std::string Target(const fs::path& from, const std::string& name) const {
    if (fs::exists(from.parent_path() / name)) return ModuleOf(Rel((from.parent_path() / name).lexically_normal()));
    if (fs::exists(kRoot / "src" / name)) return ModuleOf(Rel(kRoot / "src" / name));
    if (const auto g = kGenerated.find(name); g != kGenerated.end()) return g->second;
    if (const auto b = byName_.find(fs::path(name).filename().string()); b != byName_.end() && b->second.size() == 1)
      return ModuleOf(Rel(b->second.front()));
    return "?";
  }

  std::vector<TArrow> Arrows() const {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<TArrow> out;
    for (const fs::path& f : files_) {
      const std::string ext = f.extension().string();
      if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".inc" && ext != ".hpp") continue;
      std::ifstream in(f);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, quoted)) out.push_back({Rel(f), n, Target(f, m[1]), line});
        else if (std::regex_search(line, m, angled) && std::regex_search(m[1].str(), kWindowSystemHeader))
          out.push_back({Rel(f), n, "window system", line});
      }
    }
    return out;
  }

  size_t FileCount() const { return files_.size(); }

 private:
  std::vector<fs::path> files_;
  std::map<std::string, std::vector<fs::path>> byName_;
};

bool Allowed(const std::string& from, const std::string& to) {
  if (to == "window system") return from == "platform" || from == "generators";
  if (from == to) return true;
  const auto a = kAllowed.find(from);
  return a != kAllowed.end() && a->second.count(to) > 0;
}

TEST(Layout, every_include_points_the_way_the_rules_allow) {
  const Includes includes;
  ASSERT_GT(includes.FileCount(), 100u) << "the source tree was not found at " << kRoot;
  for (const TArrow& a : includes.Arrows()) {
    const std::string from = ModuleOf(a.file);
    EXPECT_NE(a.to, "?") << a.file << ":" << a.line << ": includes a header found nowhere in the tree: " << a.text;
    if (a.to == "?" || Allowed(from, a.to)) continue;
    ADD_FAILURE() << a.file << ":" << a.line << ": " << from << " must not include " << a.to << ": " << a.text;
  }
}

// The rules themselves, on arrows made up for the purpose: the check is only as good as them.
TEST(Layout, the_rules_refuse_the_arrows_that_go_the_wrong_way) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"sim", "io", false},           {"sim", "platform", false},   {"io", "sim", true},
      {"io", "run", false},           {"io", "platform", false},    {"run", "io", true},
      {"run", "platform", false},     {"view", "instruments", false}, {"instruments", "view", false},
      {"lab", "ui", false},           {"view", "ui", false},        {"lab", "tools", false},
      {"ui", "tools", false},         {"platform", "packaging", false}, {"platform", "sim", false},
      {"tools", "platform", false},   {"tools", "run", true},       {"tools", "window system", false},
      {"ui", "lab", true},            {"lab", "run", true},         {"view", "window system", false},
      {"platform", "window system", true}, {"generators", "platform", true}, {"python", "tools", true},
      {"python", "ui", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  EXPECT_EQ(ModuleOf("src/platform/WindowIcon.inc"), "platform");
  EXPECT_EQ(ModuleOf("packaging/icons/x.inc"), "packaging");
  EXPECT_EQ(ModuleOf("tools/kelvorra-trace/TraceArgs.h"), "tools");
  EXPECT_EQ(ModuleOf("tools/common/Picture.h"), "tools");
  EXPECT_EQ(ModuleOf("tools/spritegen/Raster.h"), "generators");
}

}  // namespace
