// The lab window in a real X server: opened by key L and by --lab, its pictures while
// the wheel runs at a chaotic setting, the twin, Ctrl+S, and closing either window in
// every run state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"

namespace fs = std::filesystem;

namespace {

using e2e::Session;
using e2e::Shot;
using e2e::TextReader;

// Main window client coordinates (as in e2e_window_test.cpp).
struct Point {
  int x, y;
};
constexpr Point kStart = {696, 540}, kPause = {696, 580}, kStop = {696, 620};
constexpr Point kFillWhole = {947, 576}, kLeakTenths = {980, 724};

// Lab window client coordinates: its three pictures.
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kHistory = {10 + 44, 10 + 26, 10 + 880 - 10, 10 + 230 - 20};
constexpr Box kButterfly = {10, 250, 10 + 440, 250 + 330};
constexpr Box kSeparation = {460, 250, 460 + 430, 250 + 330};
constexpr Box kSpace = {900, 10, 900 + 400, 10 + 570};

bool Bluish(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 60 && (p & 0xFF) > ((p >> 8) & 0xFF) + 60; }
bool Orangeish(uint32_t p) { return ((p >> 16) & 0xFF) > (p & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 30; }
bool Greenish(uint32_t p) { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 40; }
int CountIf(const Shot& s, const Box& b, bool (*test)(uint32_t)) {
  if (s.width < b.x1 || s.height < b.y1) return 0;
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += test(s.At(x, y));
  return n;
}

class Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    reader = &TextReader::Get();
    char tmpl[] = "/tmp/kelvorra-e2e-lab-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
  }
  void TearDown() override {
    if (HasFailure() && session && session->ok()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      session->Take().SavePpm("e2e_lab_" + name + ".ppm");
      if (lab) session->Take(lab).SavePpm("e2e_lab_" + name + "_lab.ppm");
    }
    session.reset();
    fs::remove_all(home);
  }
  // The program with a private home, so an export lands there and nowhere else.
  void Launch(const std::vector<std::string>& args = {}) {
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), args,
                                        std::vector<std::string>{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                                                 "XDG_PICTURES_DIR="});
    ASSERT_TRUE(session->ok()) << session->error();
  }
  void OpenWithKey() {
    session->Key("l", session->MainWindow());
    lab = session->FindWindow("Kelvorra", 5000);
    ASSERT_NE(lab, 0u) << "key L opened no window";
  }
  void Click(Point p) {
    session->Raise(session->MainWindow());
    session->Click(p.x, p.y);
  }
  // Fill 15, leak 0.5: a chaotic run that reverses within half a minute.
  void StartChaotic() {
    session->Raise(session->MainWindow());
    session->Drag(kFillWhole.x, kFillWhole.y, kFillWhole.x, kFillWhole.y - 150, 10);
    session->Drag(kLeakTenths.x, kLeakTenths.y, kLeakTenths.x, kLeakTenths.y - 50, 10);
    Shot s = session->Take();
    ASSERT_EQ(reader->ReadRate(s, "fillText"), TextReader::Decimal(15, 0));
    ASSERT_EQ(reader->ReadRate(s, "leakText"), TextReader::Decimal(0, 5));
    Click(kStart);
  }
  Shot WaitFor(unsigned long window, const std::function<bool(const Shot&)>& done, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Shot s = session->Take(window);
    while (!done(s) && std::chrono::steady_clock::now() < deadline) {
      Session::Sleep(100);
      s = session->Take(window);
    }
    return s;
  }
  // The exports written so far: whole files only (no temporary file of one being written,
  // no name reserved and still empty).
  std::vector<fs::path> Exported() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(home))
      if (e.is_regular_file() && e.path().filename().string().find(".tmp") == std::string::npos &&
          e.file_size() > 0)
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // Waits until there are n of them, and a moment longer for any further one.
  std::vector<fs::path> WaitForExports(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Exported().size() < n && std::chrono::steady_clock::now() < deadline) Session::Sleep(100);
    Session::Sleep(300);
    return Exported();
  }

  TextReader* reader = nullptr;
  std::unique_ptr<Session> session;
  unsigned long lab = 0;
  std::string home;
};

TEST_F(Lab, key_L_and_the_lab_option_open_a_window_titled_Kelvorra) {
  Launch();
  OpenWithKey();
  EXPECT_EQ(session->Title(lab).rfind("Kelvorra", 0), 0u) << session->Title(lab);
  EXPECT_NE(session->Title(lab), "Kelvorra") << "a title of its own";
  int w = 0, h = 0;
  session->ClientSize(lab, &w, &h);
  EXPECT_EQ(w, 1310);
  EXPECT_EQ(h, 820);
  // Its pictures are drawn: paper and grid, no trail yet.
  const Shot s = session->Take(lab);
  EXPECT_GT(s.Count(0xFFFFF0, kButterfly.x0, kButterfly.y0, kButterfly.x1, kButterfly.y1), 100000);
  // L in the lab closes it; the main window stays.
  session->Key("l", lab);
  Session::Sleep(300);
  EXPECT_FALSE(session->Viewable(lab));
  EXPECT_TRUE(session->Running());

  session.reset();
  Launch({"--lab"});
  lab = session->FindWindow("Kelvorra", 5000);
  EXPECT_NE(lab, 0u) << "--lab opened no window";
}

TEST_F(Lab, while_running_chaotically_history_scrolls_butterfly_has_two_lobes_and_a_twin_parts) {
  Launch({"--lab"});
  lab = session->FindWindow("Kelvorra", 5000);
  ASSERT_NE(lab, 0u);
  StartChaotic();
  // At x8 the first reversal, after about 26 simulated seconds, comes within four wall
  // seconds; the pictures advance by simulated frames, as at x1.
  for (int i = 0; i < 3; ++i) session->Key("bracketright", session->MainWindow());
  session->Raise(lab);
  // The twin, started a millionth of a radian apart.
  session->Key("t", lab);
  // Two lobes: the trail above and below zero speed, left and right of the axle.
  const int midX = (kButterfly.x0 + kButterfly.x1) / 2, midY = (kButterfly.y0 + kButterfly.y1) / 2;
  const Box quadrants[4] = {{kButterfly.x0, kButterfly.y0, midX - 3, midY - 3},
                            {midX + 3, kButterfly.y0, kButterfly.x1, midY - 3},
                            {kButterfly.x0, midY + 3, midX - 3, kButterfly.y1},
                            {midX + 3, midY + 3, kButterfly.x1, kButterfly.y1}};
  auto lobes = [&](const Shot& s) {
    for (const Box& q : quadrants)
      if (CountIf(s, q, Bluish) < 150) return false;
    return true;
  };
  Shot s = WaitFor(lab, lobes, 90000);
  for (const Box& q : quadrants) EXPECT_GE(CountIf(s, q, Bluish), 150) << "a quadrant of the butterfly without trail";
  // The history scrolls.
  const Shot before = session->Take(lab);
  Session::Sleep(1000);
  const Shot after = session->Take(lab);
  EXPECT_GT(before.Differences(after, kHistory.x0, kHistory.y0, kHistory.x1, kHistory.y1), 500);
  // By then the twin has parted: its curve and trail in the second colour.
  s = WaitFor(lab, [&](const Shot& t) { return CountIf(t, kSeparation, Orangeish) > 300; }, 30000);
  EXPECT_GT(CountIf(s, kSeparation, Orangeish), 300);
  EXPECT_GT(CountIf(s, kButterfly, Orangeish), 100);
  // The separation grew: its curve reaches the upper half of the plot.
  const Box upper = {kSeparation.x0 + 44, kSeparation.y0 + 26, kSeparation.x1 - 10, kSeparation.y0 + 26 + 100};
  EXPECT_GT(CountIf(s, upper, Orangeish), 20);
}

// Key I in the real window runs the ideal model beside the wheel: its green trace appears
// in the history, the butterfly and the separation plot, and I again takes it away.
TEST_F(Lab, key_I_draws_the_ideal_model_in_green_and_again_takes_it_away) {
  Launch({"--lab", "--fill", "15", "--leak", "0.5"});
  lab = session->FindWindow("Kelvorra", 5000);
  ASSERT_NE(lab, 0u);
  session->Raise(lab);
  // Above the buttons, whose ideal one is written in green.
  EXPECT_EQ(CountIf(session->Take(lab), {0, 0, 1310, 580}, Greenish), 0) << "no green before I";
  session->Key("i", lab);
  session->Key("space", lab);
  const Box above[3] = {kHistory, {kButterfly.x0, kButterfly.y0, kButterfly.x1, kButterfly.y1 - 40},
                        {kSeparation.x0, kSeparation.y0, kSeparation.x1, kSeparation.y1 - 40}};
  auto drawn = [&](const Shot& s) {
    for (const Box& b : above)
      if (CountIf(s, b, Greenish) < 100) return false;
    return true;
  };
  const Shot s = WaitFor(lab, drawn, 30000);
  for (const Box& b : above) EXPECT_GE(CountIf(s, b, Greenish), 100) << "a picture without the green trace";
  session->Key("i", lab);
  const Shot gone = WaitFor(lab, [](const Shot& t) { return CountIf(t, {0, 0, 1310, 580}, Greenish) == 0; }, 5000);
  EXPECT_EQ(CountIf(gone, {0, 0, 1310, 580}, Greenish), 0) << "green left after the second I";
}

// The 3-D view draws the run's trail, and a drag on it turns the picture at once, also
// once the wheel is paused and nothing else moves.
TEST_F(Lab, a_drag_turns_the_3D_view_of_a_paused_run) {
  Launch({"--lab", "--fill", "15", "--leak", "0.5", "--start"});
  lab = session->FindWindow("Kelvorra", 5000);
  ASSERT_NE(lab, 0u);
  session->Raise(lab);
  Shot s = WaitFor(lab, [&](const Shot& t) { return CountIf(t, kSpace, Bluish) > 300; }, 20000);
  EXPECT_GT(CountIf(s, kSpace, Bluish), 300) << "the wheel's trail in the 3-D view";
  session->Key("space", lab);  // pause, from the lab
  Session::Sleep(500);
  const Shot before = session->Take(lab);
  Session::Sleep(500);
  EXPECT_EQ(before.Differences(session->Take(lab), kSpace.x0, kSpace.y0, kSpace.x1, kSpace.y1), 0)
      << "paused, the view holds still";
  session->Drag(lab, 1050, 300, 1150, 330);
  Session::Sleep(300);
  const Shot after = session->Take(lab);
  EXPECT_GT(before.Differences(after, kSpace.x0, kSpace.y0, kSpace.x1, kSpace.y1), 300) << "the drag turned it";
  EXPECT_GT(CountIf(after, kSpace, Bluish), 300);
  // The other pictures stay as they were.
  EXPECT_EQ(before.Differences(after, kButterfly.x0, kButterfly.y0, kButterfly.x1, kButterfly.y1), 0);
}

TEST_F(Lab, ctrl_S_writes_two_pictures_the_run_and_its_reversals_and_says_where) {
  Launch({"--lab"});
  lab = session->FindWindow("Kelvorra", 5000);
  ASSERT_NE(lab, 0u);
  StartChaotic();
  Session::Sleep(1000);
  session->Key("ctrl+s", lab);
  const std::vector<fs::path> files = WaitForExports(4);
  int png = 0, csv = 0;
  for (const fs::path& f : files) {
    png += f.extension() == ".png";
    csv += f.extension() == ".csv";
    EXPECT_EQ(f.filename().string().rfind("kelvorra-", 0), 0u) << f;
  }
  EXPECT_EQ(png, 2);
  EXPECT_EQ(csv, 2);
  session->Raise(session->MainWindow());
  const Shot main = session->Take();
  const std::string where = "exported to " + home;
  EXPECT_EQ(reader->Read(main, "statusText", {where, "running"}), where) << "the status text says where";
  // Again, from the main window: four more files, the first four untouched.
  std::vector<std::uintmax_t> sizes;
  for (const fs::path& f : files) sizes.push_back(fs::file_size(f));
  session->Key("ctrl+s", session->MainWindow());
  EXPECT_EQ(WaitForExports(8).size(), 8u);
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(fs::file_size(files[i]), sizes[i]) << files[i];
}

// Closing either window in every run state: the lab's close leaves the main window and
// its run; the main window's close ends the program with status 0, both windows gone.
struct CloseCase {
  const char* name;
  std::function<void(Lab&)> enter;
  const char* status;  // statusText once entered
  bool closeLabFirst;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class LabClose : public Lab, public ::testing::WithParamInterface<CloseCase> {
 public:
  void Enter(Point p) { Click(p); }
  void Fill() {
    session->Raise(session->MainWindow());
    session->Drag(kFillWhole.x, kFillWhole.y, kFillWhole.x, kFillWhole.y - 250, 10);
  }
};

TEST_P(LabClose, behaves_in_every_run_state) {
  Launch({"--lab"});
  lab = session->FindWindow("Kelvorra", 5000);
  ASSERT_NE(lab, 0u);
  GetParam().enter(*this);
  Session::Sleep(300);
  session->Raise(session->MainWindow());
  ASSERT_EQ(reader->ReadStatus(session->Take()), GetParam().status);
  if (GetParam().closeLabFirst) {
    session->Close(lab);
    Session::Sleep(500);
    EXPECT_FALSE(session->Viewable(lab)) << "the lab closed";
    EXPECT_TRUE(session->Running()) << "the program goes on";
    EXPECT_TRUE(session->Viewable(session->MainWindow()));
    if (std::string(GetParam().status) == "running") {
      // The run goes on as well.
      const auto clock0 = reader->ReadClock(session->Take());
      Session::Sleep(400);
      EXPECT_NE(reader->ReadClock(session->Take()), clock0);
    }
    // The main window still answers: L opens the lab again.
    session->Key("l", session->MainWindow());
    lab = session->FindWindow("Kelvorra", 5000);
    EXPECT_NE(lab, 0u) << "L opened the lab again";
  }
  session->Close(session->MainWindow());
  EXPECT_EQ(session->WaitExit(20000), 0);
}

void Running(Lab& t) {
  static_cast<LabClose&>(t).Fill();
  static_cast<LabClose&>(t).Enter(kStart);
}
void Paused(Lab& t) {
  Running(t);
  Session::Sleep(500);
  static_cast<LabClose&>(t).Enter(kPause);
}
// Five seconds of filling at 20 l/s take long enough to drain.
void Stopping(Lab& t) {
  Running(t);
  Session::Sleep(5000);
  static_cast<LabClose&>(t).Enter(kStop);
}

const CloseCase kCloseCases[] = {
    {"stopped_lab_first", [](Lab&) {}, "stopped", true},
    {"stopped_main", [](Lab&) {}, "stopped", false},
    {"running_lab_first", Running, "running", true},
    {"running_main", Running, "running", false},
    {"paused_lab_first", Paused, "paused", true},
    {"paused_main", Paused, "paused", false},
    {"stopping_lab_first", Stopping, "stopping", true},
    {"stopping_main", Stopping, "stopping", false},
};

INSTANTIATE_TEST_SUITE_P(States, LabClose, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

}  // namespace
