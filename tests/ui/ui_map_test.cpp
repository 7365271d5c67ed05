// The map window: tables of kelvorra-map read or refused, the classes it computes against
// the tool's own output, a click that runs the cell on the main window, and workers that
// end with a close. Small grids with short runs, so each case takes well under a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/MapModel.h"
#include "sim/MapRun.h"
#include "sim/Recording.h"
#include "sim/StateFile.h"
#include "ui/MainWindow.h"
#include "ui/MapData.h"
#include "ui/MapWindow.h"
#include "../WindowWheel.h"

namespace fs = std::filesystem;

namespace {

// The tool's own small map: three fills by three leaks, 10 s after a 10 s transient.
const char* const kSmallMap = "--fill 5:19:7 --leak 0.5:6.5:3 --transient 10 --seconds 20";

TMapGrid SmallGrid() {
  TMapGrid g;
  g.fill = {50, 190, 70};
  g.leak = {5, 65, 30};
  g.transientSeconds = 10;
  g.seconds = 20;
  return g;
}

// The tool run as a process, its table read here without the window's reader.
struct TToolCell {
  int fill, leak;
  std::string regime;
};
// A word for the shell: build folders may hold spaces.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
std::vector<TToolCell> ToolMap(const std::string& args, const std::string& csv) {
  const std::string command =
      Quoted(KELVORRA_MAP_BINARY) + " " + args + " --threads 2 --quiet --csv " + Quoted(csv);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<TToolCell> cells;
  std::ifstream in(csv);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::stringstream row(line);
    std::string f, l, r;
    std::getline(row, f, ',');
    std::getline(row, l, ',');
    std::getline(row, r, ',');
    cells.push_back({int(std::lround(std::stod(f) * 10)), int(std::lround(std::stod(l) * 10)), r});
  }
  return cells;
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/kelvorra-map-window-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }

 private:
  std::string path_;
};

void WaitForJob(TMapJob& job) {
  // The workers finish on their own; the test only looks now and then.
  for (int i = 0; i < 3000 && !job.Finished() && job.Running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// ---- tables ----

const char* const kHead = "# kelvorra-map --fill 5.0:19.0:7.0 --leak 0.5:6.5:3.0 --friction 1.0 --valves 2 "
                          "--transient 10 --seconds 20 --shard 0/1\n"
                          "fill,leak,class,reversals\n";

TEST(MapTable, reads_grid_settings_and_classes_and_leaves_missing_cells_unknown) {
  const std::string text = std::string(kHead) + "5.0,0.5,regular rotation,0\n12.0,3.5,measures disagree,1\n" +
                           "19.0,6.5,stick-slip,0\n";
  const TMapRead r = ParseMapTable(text, "t.csv");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.grid.fill.lo, 50);
  EXPECT_EQ(r.grid.fill.hi, 190);
  EXPECT_EQ(r.grid.fill.step, 70);
  EXPECT_EQ(r.grid.leak.step, 30);
  EXPECT_EQ(r.grid.frictionPosition, 10);
  EXPECT_EQ(r.grid.transientSeconds, 10u);
  ASSERT_EQ(r.regimes.size(), 9u);
  // x-major, as the tool numbers cells: fill 12.0 is column 1, leak 3.5 row 1.
  const std::vector<int> expected = {rgRegularRotation, kCellUnknown, kCellUnknown, kCellUnknown, rgDisagree,
                                     kCellUnknown,      kCellUnknown, kCellUnknown, rgStickSlip};
  EXPECT_EQ(r.regimes, expected);
}

TEST(MapTable, a_table_that_is_no_classic_fill_and_leak_map_is_refused_with_its_line) {
  struct Case {
    const char* why;
    std::string text;
    const char* says;
  };
  const std::string head = kHead;
  const Case cases[] = {
      {"empty", "", "t.csv: empty"},
      {"no comment line", "fill,leak,class\n5.0,0.5,rest\n", "t.csv: line 1: not a table of kelvorra-map"},
      {"another tool", "# kelvorra-trace --fill 5\nframe,angle\n", "line 1: not a table of kelvorra-map"},
      {"a diagram", "# kelvorra-map bifurcation --x fill --fill 0:20:1\nfill,value\n", "line 1: a bifurcation table"},
      {"other axes", "# kelvorra-map --fill 0:20:1 --x fill --y friction --leak 0.5 --friction 0:4:0.2\n", "other knobs"},
      {"other model", "# kelvorra-map --fill 0:20:1 --leak 0:10:0.5 --model ideal\nfill,leak,class\n", "another model"},
      {"bad axis", "# kelvorra-map --fill 0:20:x --leak 0:10:0.5\nfill,leak,class\n", "cannot read --fill 0:20:x"},
      {"bad header", "# kelvorra-map --fill 0:20:1 --leak 0:10:0.5\nfill,friction,class\n", "line 2: the header"},
      {"unknown class", head + "5.0,0.5,wobbly,0\n", "line 3: no class is called \"wobbly\""},
      {"off the grid", head + "6.0,0.5,rest,0\n", "line 3: fill 6.0, leak 0.5 lies off"},
      {"no number", head + "five,0.5,rest,0\n", "line 3: fill or leak is no knob value"},
      {"twice", head + "5.0,0.5,rest,0\n5.0,0.5,rest,0\n", "line 4: fill 5.0, leak 0.5 twice"},
      {"short row", head + "5.0,0.5\n", "line 3: fewer than three columns"},
      {"cut short", head + "5.0,0.5,rest", "line 3: the last line has no end"},
      {"a huge line", head + std::string(5000, 'x') + "\n", "line 3: a line too long"},
      {"binary", std::string("\x7f" "ELF\0\0\x01\n", 8), "line 1: not a table"},
  };
  for (const Case& c : cases) {
    const TMapRead r = ParseMapTable(c.text, "t.csv");
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.why << ": " << r.error;
    EXPECT_TRUE(r.regimes.empty()) << c.why;
  }
  EXPECT_NE(ReadMapFile("/nonexistent/map.csv").error.find("cannot be opened"), std::string::npos);
}

// ---- the cells against the tool ----

// The classes the window computes for a few cells are those of kelvorra-map's own table
// for the same cells, read from the tool's process output.
TEST(MapJob, classes_equal_the_tools_table_for_the_same_cells) {
  TempDir dir;
  const std::vector<TToolCell> tool = ToolMap(kSmallMap, dir.File("small.csv"));
  ASSERT_EQ(tool.size(), 9u);
  const TMapGrid grid = SmallGrid();
  TMapJob job(grid, {}, 3);
  WaitForJob(job);
  ASSERT_TRUE(job.Finished()) << job.Error();
  std::vector<int> regimes;
  EXPECT_TRUE(job.Collect(regimes));
  EXPECT_FALSE(job.Collect(regimes)) << "nothing new after the last cell";
  for (const TToolCell& c : tool) {
    const int i = grid.fill.IndexOf(c.fill) * grid.leak.Count() + grid.leak.IndexOf(c.leak);
    ASSERT_GE(i, 0);
    EXPECT_EQ(RegimeName(TRegime(regimes[size_t(i)])), c.regime) << "fill " << c.fill << ", leak " << c.leak;
  }
  // The tool's table read by the window gives the same cells.
  const TMapRead read = ReadMapFile(dir.File("small.csv"));
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.regimes, regimes);
}

// Cells already known are not run again, and a stop keeps what was finished.
TEST(MapJob, known_cells_are_kept_and_a_stop_ends_the_workers_at_once) {
  TMapGrid grid = SmallGrid();
  std::vector<int> known(9, kCellUnknown);
  known[4] = rgPendulum;  // not what the cell would give: it must not be computed again
  {
    TMapJob job(grid, known, 2);
    WaitForJob(job);
    std::vector<int> regimes;
    job.Collect(regimes);
    EXPECT_EQ(regimes[4], rgPendulum);
    EXPECT_EQ(job.Known(), 9u);
  }
  // Runs of an hour each: only a stop ends them.
  grid.transientSeconds = 3600;
  TMapJob job(grid, known, 2);
  EXPECT_EQ(job.Running(), 2);
  job.Stop();
  EXPECT_EQ(job.Running(), 0);
  EXPECT_EQ(job.Known(), 1u);
  EXPECT_TRUE(job.Error().empty()) << job.Error();
}

// ---- the window ----

class MapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    main = MainWindow();
    main->Show();
  }
  void TearDown() override { app.reset(); }

  void Push(TBackendEvent::Kind kind, int x, int y) {
    TBackendEvent e;
    e.kind = kind;
    e.window = MapWindow()->Window();
    e.x = x;
    e.y = y;
    backend->Push(e);
  }
  // A point of the map window over cell index.
  TPoint OverCell(int index) {
    const TRect r = MapWindow()->CellRect(index);
    TPaintBox* v = MapWindow()->cellsView;
    return {v->Left() + (r.Left + r.Right) / 2, v->Top() + (r.Top + r.Bottom) / 2};
  }
  std::string SmallTable() {
    std::string text = kHead;
    const char* names[9] = {"rest", "stick-slip", "regular pendulum", "chaotic reversals", "regular rotation",
                            "chaotic rotation", "not settled", "measures disagree", "rest"};
    for (int i = 0; i < 9; ++i)
      text += std::to_string(5 + 7 * (i / 3)) + ".0," + std::to_string(i % 3 * 3) + ".5," + names[i] + ",0\n";
    return dir.Write("t.csv", text);
  }

  TempDir dir;
  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* main = nullptr;
};

// The key M opens the map window; a bad table leaves it open with the reason said.
TEST_F(MapWindowTest, key_M_opens_the_map_and_a_bad_table_is_refused_with_its_reason) {
  // A map first, so the key shows it and starts nothing of the default's size.
  ASSERT_EQ(OpenMap(*main, SmallTable()), "");
  MapWindow()->Close();
  app->ProcessMessages();
  ASSERT_FALSE(MapWindow()->Showing());
  backend->PushKeyDown(vkM, 0, false);
  backend->PushKeyUp(vkM, 0);
  app->ProcessMessages();
  ASSERT_TRUE(MapWindow()->Showing());
  EXPECT_FALSE(MapWindow()->Computing());
  const std::vector<int> before = MapWindow()->Regimes();

  const std::string bad = dir.Write("bad.csv", std::string(kHead) + "5.0,0.5,wobbly,0\n");
  const std::string why = OpenMap(*main, bad);
  EXPECT_NE(why.find("bad.csv: line 3"), std::string::npos) << why;
  EXPECT_EQ(MapWindow()->Regimes(), before) << "the map shown stays";
  EXPECT_NE(MapWindow()->infoText->Caption().find("line 3"), std::string::npos);
}

// A click on a cell puts its fill and leak on the main window's knobs and starts the
// wheel from the opening state, as the map ran the cell: the wheel then goes exactly as
// the map's own start state does.
TEST_F(MapWindowTest, a_click_on_a_cell_starts_the_wheel_there_as_the_map_ran_it) {
  ASSERT_EQ(OpenMap(*main, SmallTable()), "");
  app->ProcessMessages();
  // Running elsewhere, with water on the wheel and all four settings other than the map's.
  main->SetSettings(150, 5, 25, 5);
  main->UserInput({inStart, 0});
  for (int f = 0; f < 500; ++f) main->session.run.RunningFrame();
  ASSERT_EQ(TheWheel().runState, rsRunning);
  const int cell = 5;                // fill 12.0, leak 6.5
  const TPoint p = OverCell(cell);
  Push(TBackendEvent::MouseMove, p.X, p.Y);
  Push(TBackendEvent::MouseDown, p.X, p.Y);
  Push(TBackendEvent::MouseUp, p.X, p.Y);
  app->ProcessMessages();
  EXPECT_EQ(main->fillWholeKnob->position() * 10 + main->fillTenthsKnob->position(), 120);
  EXPECT_EQ(main->leakWholeKnob->position() * 10 + main->leakTenthsKnob->position(), 65);
  EXPECT_EQ(main->frictionKnob->position(), 10);
  ASSERT_EQ(TheWheel().runState, rsRunning);

  TWheelState expected = ClassicStartState(120, 65, 10, 2);
  for (int f = 0; f < 300; ++f) {
    main->session.run.RunningFrame();
    ModelFrame(expected, nullptr);
  }
  // The start's own frame, which the window runs as the run begins.
  ModelFrame(expected, nullptr);
  TWheelState got = TheWheel();
  // The motion detector keeps time only in the window; the model's values are all compared.
  got.motionTimeMs = expected.motionTimeMs;
  EXPECT_EQ(WriteStateText(got, 0, "t"), WriteStateText(expected, 0, "t"));
}

TEST_F(MapWindowTest, cells_show_the_hand_and_name_themselves_and_the_knobs_are_marked) {
  ASSERT_EQ(OpenMap(*main, SmallTable()), "");
  app->ProcessMessages();
  TMapWindow* m = MapWindow();
  THeadlessWindow& w = backend->Window(m->Window());
  const TPoint p = OverCell(7);  // fill 19.0, leak 3.5
  Push(TBackendEvent::MouseMove, p.X, p.Y);
  app->ProcessMessages();
  EXPECT_EQ(w.cursor, crHandPoint);
  EXPECT_EQ(m->cellsView->Hint, "fill 19.0 l/s, leak 3.5 l/s: measures disagree (click to run it)");
  Push(TBackendEvent::MouseMove, m->cellsView->Left() + m->cellsView->Width() + 40, p.Y);  // the legend
  app->ProcessMessages();
  EXPECT_EQ(w.cursor, crDefault);

  // The ring's top lies on the cell's upper half, in black; the cell's colour before.
  const TRect r = m->CellRect(7);
  const int x = m->cellsView->Left() + (r.Left + r.Right) / 2;
  const int y = m->cellsView->Top() + (r.Top + r.Bottom) / 2 - std::max(5, (r.Right - r.Left) / 2);
  auto pixel = [&] { return m->Surface().ScanLine(y)[x] & 0xFFFFFF; };
  const uint32_t cellColour = SwapRedBlue(RegimeColor(rgDisagree));
  EXPECT_EQ(pixel(), cellColour);
  main->SetSettings(190, 35, 10, 2);
  MapPoll();
  app->ProcessMessages();
  EXPECT_EQ(pixel(), 0u) << "marked";
  main->SetSettings(50, 5, 10, 2);
  MapPoll();
  app->ProcessMessages();
  EXPECT_EQ(pixel(), cellColour) << "the mark moved on";
}

// Cells fill in through the application's own loop, and a close in the middle of the
// computation ends the workers without waiting for their runs; reopened, it goes on.
TEST_F(MapWindowTest, cells_fill_in_from_the_loop_and_a_close_ends_the_workers) {
  auto* m = app->CreateForm<TMapWindow>();
  m->ComputeMap(SmallGrid(), 2);
  ASSERT_EQ(OpenMap(*main), "");
  ASSERT_TRUE(m->Computing());
  for (int i = 0; i < 3000 && m->Computing(); ++i) {
    app->RunOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(m->Computing());
  for (int v : m->Regimes()) EXPECT_NE(v, kCellUnknown);

  TMapGrid slow = SmallGrid();
  slow.transientSeconds = 3600;  // no cell ends by itself within the test
  m->ComputeMap(slow, 2);
  app->RunOnce();
  ASSERT_TRUE(m->Computing());
  EXPECT_EQ(m->Job()->Running(), 2);
  TBackendEvent close;
  close.kind = TBackendEvent::Close;
  close.window = m->Window();
  backend->Push(close);
  app->ProcessMessages();
  EXPECT_FALSE(m->Showing());
  EXPECT_FALSE(m->Computing()) << "the workers went with the close";
  EXPECT_TRUE(main->Showing());
  OpenMap(*main);
  EXPECT_TRUE(m->Computing()) << "open again, the map goes on";
  // The application ends with the workers still running: its end must not wait for them.
}

}  // namespace
