// The export: where it goes, that it never writes over anything, and what the CSV holds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "PrivateHome.h"
#include "lab/Export.h"
#include "run/LabRecord.h"
#include "platform/Graphics.h"
#include "sim/Frame.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own fixture object and with it a fresh home folder. The member order matters:
// home copies its path from privateHome_, which must be constructed first.
class ExportEnv : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the code under test opens it.
    std::ofstream(path) << text;
  }
  TPrivateHome privateHome_;
  const std::string home = privateHome_.Path();
};

TEST_F(ExportEnv, folder_is_the_pictures_folder_else_home) {
  struct Case {
    const char* why;
    std::string env;         // XDG_PICTURES_DIR, relative to home; empty: unset
    std::string userDirs;    // contents of ~/.config/user-dirs.dirs; empty: none
    std::string make;        // folder to create, relative to home
    std::string expected;    // relative to home
  };
  const Case cases[] = {
      {"nothing set: home", "", "", "", ""},
      {"the environment's folder", "/shots", "", "shots", "shots"},
      {"the environment's folder missing: home", "/gone", "", "", ""},
      {"user-dirs.dirs with $HOME", "", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "Pictures", "Pictures"},
      {"user-dirs.dirs naming a missing folder: home", "", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", ""},
      {"comments and other folders skipped", "", "# XDG_PICTURES_DIR=\"$HOME/no\"\nXDG_MUSIC_DIR=\"$HOME/m\"\n"
                                                   "XDG_PICTURES_DIR=\"$HOME/Pics\"\n", "Pics", "Pics"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::create_directories(home);
    if (!c.make.empty()) fs::create_directories(home + "/" + c.make);
    if (!c.userDirs.empty()) Write(home + "/.config/user-dirs.dirs", c.userDirs);
    if (!c.env.empty()) setenv("XDG_PICTURES_DIR", (home + c.env).c_str(), 1);
    else unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(ExportFolder(), c.expected.empty() ? home : home + "/" + c.expected) << c.why;
  }
  // A FIFO in place of user-dirs.dirs is not waited on: home, at once.
  unsetenv("XDG_PICTURES_DIR");
  fs::remove_all(home + "/.config");
  fs::create_directories(home + "/.config");
  ASSERT_EQ(mkfifo((home + "/.config/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(ExportFolder(), home);
}

TEST_F(ExportEnv, names_never_reuse_an_earlier_file) {
  // One fixed time for both reservations, so only the counter can keep their names apart.
  const std::time_t when = 1700000000;
  std::vector<std::string> first, second;
  ASSERT_TRUE(ReserveExportNames(home, when, {"-main.png", "-run.csv"}, &first, nullptr));
  ASSERT_EQ(first.size(), 2u);
  // Someone else's file with the next counter's name for only one suffix.
  const std::string taken = first[1].substr(0, first[1].rfind("-1-run.csv")) + "-2-run.csv";
  Write(taken, "theirs");
  ASSERT_TRUE(ReserveExportNames(home, when, {"-main.png", "-run.csv"}, &second, nullptr));
  for (const std::string& p : second) {
    EXPECT_NE(p.find("-3-"), std::string::npos) << p;
    EXPECT_TRUE(fs::exists(p));
  }
  // Reading the file back shows that its content survived, not just its name.
  std::ifstream in(taken);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "theirs");
  // The half-made reservation of counter 2 was taken back.
  EXPECT_FALSE(fs::exists(taken.substr(0, taken.rfind("-run.csv")) + "-main.png"));
}

TEST_F(ExportEnv, run_writes_pictures_and_csv_and_reports_a_missing_folder) {
  TBitmap picture;
  picture.SetSize(4, 3);
  TLabRecord record;
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  record.StartTwin(w, 1e-3L);
  for (int i = 0; i < 3; ++i) {
    w.wheelSpeed = -0.25f * float(i);
    w.buckets[0].water = 1.0f;
    w.simTimeMs += 10;
    record.AfterWheelStep(wsDrainFrame, 0, w);
  }
  const TExportResult r = ExportRun({{"main", &picture}, {"lab", &picture}}, record, 1700000000);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.folder, home);
  ASSERT_EQ(r.files.size(), 4u);
  EXPECT_NE(r.files[3].find("-reversals.csv"), std::string::npos) << r.files[3];
  for (int i = 0; i < 2; ++i) {
    std::ifstream png(r.files[size_t(i)], std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << r.files[size_t(i)];
  }
  std::ifstream csv(r.files[2]);
  std::string header, row;
  std::getline(csv, header);
  EXPECT_EQ(header + "\n", RunCsvHeader());
  int rows = 0;
  std::string lastRow;
  while (std::getline(csv, row)) {
    ++rows;
    lastRow = row;
  }
  EXPECT_EQ(rows, 3);
  // Frame 3, its clock, the angle, then the signed speed where the trace tool has it.
  EXPECT_EQ(lastRow.rfind("3,30,0.0174532905,-0.5,", 0), 0u) << lastRow;
  int commas = 0;
  for (char ch : header) commas += ch == ',';
  int rowCommas = 0;
  for (char ch : lastRow) rowCommas += ch == ',';
  EXPECT_EQ(rowCommas, commas);

  const TExportResult again = ExportRun({{"main", &picture}}, record, 1700000000);
  ASSERT_TRUE(again.ok);
  EXPECT_NE(again.files[0], r.files[0]);

  const TExportResult missing = ExportRun({{"main", &picture}}, record, 1700000000, home + "/no/such");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("no/such"), std::string::npos) << missing.error;
}

// A run longer than the record keeps: the CSV says which frames are missing before its
// column names, and its rows are the kept frames, oldest first, up to the last one.
TEST_F(ExportEnv, csv_of_a_long_run_says_which_frames_it_lacks) {
  setenv("XDG_PICTURES_DIR", home.c_str(), 1);
  TLabRecord record;
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  const int frames = kRunFramesKept + 1234;
  for (int i = 0; i < frames; ++i) {
    w.simTimeMs += 10;
    record.AfterWheelStep(wsDrainFrame, 0, w);
  }
  const TExportResult r = ExportRun({}, record, 1700000000);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.files.size(), 2u);
  std::ifstream csv(r.files[0]);
  std::string note, header, row, first, last;
  std::getline(csv, note);
  std::getline(csv, header);
  EXPECT_EQ(note, "# frames 1 to 1234 of this run are not kept: the lab keeps its last " +
                      std::to_string(kRunFramesKept) + " frames");
  EXPECT_EQ(header + "\n", RunCsvHeader());
  int rows = 0;
  while (std::getline(csv, row)) {
    if (rows++ == 0) first = row;
    last = row;
  }
  EXPECT_EQ(rows, kRunFramesKept);
  EXPECT_EQ(first.rfind("1235,12350,", 0), 0u) << first;
  EXPECT_EQ(last.rfind(std::to_string(frames) + "," + std::to_string(10 * frames) + ",", 0), 0u) << last;
}

// Another user with write access to the folder swaps each reserved, still empty name for a
// link to the victim's own file before the export is written: the victim's file keeps its
// bytes, and the export still lands whole in the files it created.
TEST_F(ExportEnv, a_link_swapped_in_for_a_reserved_name_is_never_written_through) {
  TBitmap picture;
  picture.SetSize(4, 3);
  TLabRecord record;
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  const std::string victim = home + "/victim.txt";
  Write(victim, "the victim's own text\n");
  std::vector<std::string> paths;
  std::vector<int> fds;
  ASSERT_TRUE(ReserveExportNames(home, 1700000000, {"-main.png", "-run.csv"}, &paths, nullptr, &fds));
  ASSERT_EQ(fds.size(), 2u);
  for (const std::string& p : paths) {
    ASSERT_EQ(unlink(p.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0);
  }
  const TExportResult r = WriteReservedExport({{"main", &picture}}, record, paths, fds, home);
  // Every descriptor was used and closed.
  for (int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the victim's own text\n");
  struct stat st {};
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 22);
  EXPECT_TRUE(r.ok) << r.error;
}

// A link planted at the next free name is a name taken: no export opens it.
TEST_F(ExportEnv, a_link_at_a_name_counts_as_taken) {
  const std::string victim = home + "/victim.txt";
  Write(victim, "mine");
  const std::string first = home + "/kelvorra-" + ExportStamp(1700000000) + "-1-run.csv";
  ASSERT_EQ(symlink(victim.c_str(), first.c_str()), 0);
  TBitmap picture;
  picture.SetSize(2, 2);
  TLabRecord record;
  const TExportResult r = ExportRun({{"main", &picture}}, record, 1700000000);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.files[1].find("-2-run.csv"), std::string::npos) << r.files[1];
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "mine");
}

// Ctrl+S with too little memory left (a small address space): a message, and nothing of
// the export stays; the program is not aborted by an uncaught bad_alloc.
TEST_F(ExportEnv, too_little_memory_is_a_message_and_leaves_no_file) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#else
  TBitmap picture;
  picture.SetSize(1000, 1000);  // its PNG rows need 3 MB more
  TLabRecord record;
  const std::string folder = home + "/out";
  fs::create_directories(folder);
  const pid_t pid = fork();
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit limit{now + (1u << 20), now + (1u << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    const TExportResult r = ExportRun({{"main", &picture}}, record, 1700000000, folder);
    _exit(r.ok ? 1 : r.error.find("not enough memory") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it was written after all, 2: another message, 3: no limit";
  EXPECT_TRUE(fs::is_empty(folder));
#endif
}

// The reversal CSV holds each histogram's bins with their edges and counts: swings of
// 0.7 s one way and 0.5 s back at 1 rad/s (the angle left alone) give intervals of 50,
// 70, 50 and 70 frames between the five reversals, none with a whole turn. (Last in the
// file: the run block it frees would leave the memory test above room to succeed.)
TEST_F(ExportEnv, reversal_csv_lists_both_histograms_bin_by_bin) {
  TLabRecord record;
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  for (int swing = 0; swing < 6; ++swing) {
    for (int i = 0; i < (swing % 2 ? 50 : 70); ++i) {
      w.wheelSpeed = swing % 2 ? -1.0f : 1.0f;
      record.AfterWheelStep(wsFrame, 0, w);
    }
  }
  const TExportResult r = ExportRun({}, record, 1700000000, home);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.files.size(), 2u);
  std::ifstream in(r.files[1]);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, ReversalCsvHeader() +
                      "interval,0.00,0.10,s,0\ninterval,0.10,0.20,s,0\ninterval,0.20,0.30,s,0\n"
                      "interval,0.30,0.40,s,0\ninterval,0.40,0.50,s,0\ninterval,0.50,0.60,s,2\n"
                      "interval,0.60,0.70,s,0\ninterval,0.70,0.80,s,2\n"
                      "turns,0,1,turns,4\n");
  // A run without two reversals: the header alone.
  TLabRecord none;
  none.AfterWheelStep(wsStart, 0, w);
  const TExportResult empty = ExportRun({}, none, 1700000000, home);
  ASSERT_TRUE(empty.ok) << empty.error;
  std::ifstream in2(empty.files[1]);
  std::string text2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text2, ReversalCsvHeader());
}

}  // namespace
