// kelvorra-trace: its command line, its refusals, its CSV and its write errors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TraceArgs.h"
#include "TraceRun.h"
#include "OutputLines.h"
#include "TraceTestSupport.h"
#include "sim/Frame.h"
#include "sim/WheelState.h"

namespace {
// The child wrote through a copy of this descriptor, and copies share one file offset, which now
// stands at the end of what was written. Without the seek back to 0 the first read would return
// nothing. The loop ends at end of file (0) and on a read error (-1) alike, keeping what came
// before.
std::string Slurp(int fd) {
  std::string s;
  char buf[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
  return s;
}

// The argument list for execv: the tool's path first, as the program's own name, and a null
// pointer last, which is how execv finds the end.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv{KELVORRA_TRACE_BINARY};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return argv;
}

// An anonymous file in the system's temporary directory.
int TempFile() {
  std::FILE* f = std::tmpfile();
  // The duplicate keeps the file open after fclose has closed the stream's own descriptor. The
  // file goes when the last descriptor on it is closed, so nothing is left on disk to remove.
  const int fd = dup(fileno(f));
  std::fclose(f);
  return fd;
}

// Waits for the child before it reads, so both files hold all that the child wrote. An outFd of -1
// says that stdout did not go to a file, and out is then left as it was constructed. The
// descriptors stay open: closing them is the caller's part.
TProcessResult Collect(pid_t pid, int outFd, int errFd) {
  TProcessResult r;
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.signalled = WIFSIGNALED(ws);
  // A child killed by a signal has no exit status. It gets -1, which no real status (0 to 255) can
  // equal.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  if (outFd >= 0) r.out = Slurp(outFd);
  r.err = Slurp(errFd);
  return r;
}

// The 22 columns of a row without --extra: frame and clock, five values of the wheel and its pump,
// then fifteen waters. Tests below index cells by this order: 2 is the angle, 3 the speed, 6 the
// reservoir, and the waters start at 7.
const char* const kHeader =
    "frame,sim_ms,wheelAngle,wheelSpeed,pumpAngle,fillRate,reservoirLevel,water0,water1,water2,water3,water4,"
    "water5,water6,water7,water8,water9,water10,water11,water12,water13,water14";
}  // namespace

// Runs the tool as a separate process and returns its exit status, stdout and stderr. The output
// goes to files and not pipes, so a long run cannot block on a full pipe while the parent waits
// for it to end.
TProcessResult RunTraceTool(const std::vector<std::string>& args) {
  const int outFd = TempFile(), errFd = TempFile();
  std::vector<const char*> argv = Argv(args);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only if execv failed. _exit leaves without running the test program's exit handlers
    // or flushing the stdio buffers copied by fork, and 127 differs from the 0, 1 and 2 that the
    // tests expect.
    _exit(127);
  }
  TProcessResult r = Collect(pid, outFd, errFd);
  close(outFd);
  close(errFd);
  return r;
}

// Calls the parser in this process, so the stored fields can be compared and not just the output
// they lead to.
TEST(TraceArgs, AcceptedValues) {
  struct Case {
    std::vector<const char*> args;
    TTraceOptions expected;
  };
  // Each expected value starts from the defaults and names only what its option changes, so a case
  // also checks that the other compared fields were left alone.
  auto With = [](auto edit) {
    TTraceOptions o;
    edit(o);
    return o;
  };
  // Fill and leak are held as whole and tenths, so "20.9" becomes 20 and 9. Friction is one count
  // of tenths, so "2.3" becomes 23. Leading zeros are accepted, and of a repeated option the last
  // one counts: 1 and then 2.5 gives 2 and 5.
  const Case cases[] = {
      {{}, TTraceOptions{}},
      {{"--fill", "20.9"}, With([](TTraceOptions& o) { o.fillWhole = 20; o.fillTenths = 9; })},
      {{"--fill", "0.5"}, With([](TTraceOptions& o) { o.fillTenths = 5; })},
      {{"--fill", "7"}, With([](TTraceOptions& o) { o.fillWhole = 7; })},
      {{"--fill", "007.0"}, With([](TTraceOptions& o) { o.fillWhole = 7; })},
      {{"--leak", "10.9"}, With([](TTraceOptions& o) { o.leakWhole = 10; o.leakTenths = 9; })},
      {{"--friction", "4.0"}, With([](TTraceOptions& o) { o.frictionPosition = 40; })},
      {{"--friction", "0"}, With([](TTraceOptions& o) { o.frictionPosition = 0; })},
      {{"--friction", "2.3"}, With([](TTraceOptions& o) { o.frictionPosition = 23; })},
      {{"--valves", "0"}, With([](TTraceOptions& o) { o.valveMask = 0; })},
      {{"--valves", "7"}, With([](TTraceOptions& o) { o.valveMask = 7; })},
      {{"--frames", "1"}, With([](TTraceOptions& o) { o.frames = 1; })},
      {{"--frames", "100000000"}, With([](TTraceOptions& o) { o.frames = 100000000; })},
      {{"--every", "100000000"}, With([](TTraceOptions& o) { o.every = 100000000; })},
      {{"--fill", "1", "--fill", "2.5"}, With([](TTraceOptions& o) { o.fillWhole = 2; o.fillTenths = 5; })},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"kelvorra-trace"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const TTraceArgsResult r = ParseTraceArgs(int(argv.size()), argv.data());
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    ASSERT_TRUE(r.ok) << shown << r.error;
    const TTraceOptions& o = r.options;
    const TTraceOptions& e = c.expected;
    EXPECT_EQ(o.fillWhole, e.fillWhole) << shown;
    EXPECT_EQ(o.fillTenths, e.fillTenths) << shown;
    EXPECT_EQ(o.leakWhole, e.leakWhole) << shown;
    EXPECT_EQ(o.leakTenths, e.leakTenths) << shown;
    EXPECT_EQ(o.frictionPosition, e.frictionPosition) << shown;
    EXPECT_EQ(o.valveMask, e.valveMask) << shown;
    EXPECT_EQ(o.frames, e.frames) << shown;
    EXPECT_EQ(o.every, e.every) << shown;
  }
}

TEST(TraceArgs, DefaultsAreFillZeroLeakZeroFrictionOneMiddleValveThousandFrames) {
  const char* argv[] = {"kelvorra-trace"};
  const TTraceArgsResult r = ParseTraceArgs(1, argv);
  ASSERT_TRUE(r.ok);
  // Whole and tenths are joined into one count of tenths. A friction position of 10 is 1.0, and a
  // valve mask of 2 is binary 010, the middle one of the three bits that 0 .. 7 allows.
  EXPECT_EQ(r.options.fillWhole * 10 + r.options.fillTenths, 0);
  EXPECT_EQ(r.options.leakWhole * 10 + r.options.leakTenths, 0);
  EXPECT_EQ(r.options.frictionPosition, 10);
  EXPECT_EQ(r.options.valveMask, 2);
  EXPECT_EQ(r.options.frames, 1000u);
  EXPECT_EQ(r.options.every, 1u);
}

// Every refusal: exit 2, nothing on stdout, one stderr line naming the option and its range.
TEST(TraceTool, RefusesBadInput) {
  // Both option and range are looked for as plain text anywhere in the one line on stderr.
  struct Case {
    std::vector<std::string> args;
    std::string option, range;
  };
  // Some of these are refused for their form though the value would fit, such as "1.00" with its
  // second decimal. 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits. An
  // unknown word has no range of its own, so its message must show the options' ranges, of which
  // the one for --fill is checked.
  const Case cases[] = {
      {{"--bogus"}, "--bogus", "--fill 0 .. 20.9"},
      {{"--fill"}, "--fill", "0 .. 20.9"},
      {{"--fill", "21"}, "--fill", "0 .. 20.9"},
      {{"--fill", "21.0"}, "--fill", "0 .. 20.9"},
      {{"--fill", "1.25"}, "--fill", "0 .. 20.9"},
      {{"--fill", "abc"}, "--fill", "0 .. 20.9"},
      {{"--fill", "5x"}, "--fill", "0 .. 20.9"},
      {{"--fill", "-1"}, "--fill", "0 .. 20.9"},
      {{"--fill", ""}, "--fill", "0 .. 20.9"},
      {{"--fill", "1."}, "--fill", "0 .. 20.9"},
      {{"--fill", " 1"}, "--fill", "0 .. 20.9"},
      {{"--fill", "1e1"}, "--fill", "0 .. 20.9"},
      {{"--fill", "99999999999999999999"}, "--fill", "0 .. 20.9"},
      {{"--leak", "11"}, "--leak", "0 .. 10.9"},
      {{"--leak", "0.05"}, "--leak", "0 .. 10.9"},
      {{"--friction", "4.1"}, "--friction", "0 .. 4.0"},
      {{"--friction", "1.00"}, "--friction", "0 .. 4.0"},
      {{"--valves", "8"}, "--valves", "0 .. 7"},
      {{"--valves", "1.0"}, "--valves", "0 .. 7"},
      {{"--frames", "0"}, "--frames", "1 .. 100000000"},
      {{"--frames", "100000001"}, "--frames", "1 .. 100000000"},
      {{"--frames", "4294967297"}, "--frames", "1 .. 100000000"},
      {{"--every", "0"}, "--every", "1 .. 100000000"},
      {{"--every"}, "--every", "1 .. 100000000"},
      {{"--fill", "1", "--frames"}, "--frames", "1 .. 100000000"},
      {{"--fill", "1", "extra"}, "extra", "--fill 0 .. 20.9"},
      {{"--fill=21"}, "--fill", "0 .. 20.9"},
      {{"--fill="}, "--fill", "0 .. 20.9"},
      {{"--angle", "7"}, "--angle", "0 .. 6.283185"},
      {{"--angle=-0.1"}, "--angle", "0 .. 6.283185"},
      {{"--angle", "nan"}, "--angle", "0 .. 6.283185"},
      {{"--angle"}, "--angle", "0 .. 6.283185"},
      {{"--waters", "1,2"}, "--waters", "one value or 15"},
      {{"--waters", "11"}, "--waters", "0 .. 10"},
      {{"--waters", "1,,1,1,1,1,1,1,1,1,1,1,1,1,1"}, "--waters", "0 .. 10"},
      {{"--perturb", "4"}, "--perturb", "-3.1416 .. 3.1416"},
      {{"--perturb", "1e-12"}, "--perturb", "float resolution"},
      {{"--perturb", "1e+3"}, "--perturb", "-3.1416 .. 3.1416"},
      {{"--extra=yes"}, "--extra", "no value"},
      {{"--help=1"}, "--help", "no value"},
      {{"--model", "lorenz"}, "--model", "classic or ideal"},
      {{"--model"}, "--model", "needs a value"},
      {{"--model", "ideal", "--buckets", "7"}, "--buckets", "8 .. 64 or continuum"},
      {{"--model", "ideal", "--buckets", "65"}, "--buckets", "8 .. 64 or continuum"},
      {{"--buckets", "24"}, "--buckets", "--model ideal"},
      {{"--model", "ideal", "--stepper", "euler"}, "--stepper", "rk4 or dopri5"},
      {{"--model", "ideal", "--step", "0.02"}, "--step", "0.00001 .. 0.01"},
      {{"--model", "ideal", "--tolerance", "1e-15"}, "--tolerance", "1e-14 .. 0.001"},
      {{"--model", "ideal", "--real-leak"}, "--real-leak", "classic model"},
      {{"--model", "ideal", "--substeps", "2"}, "--substeps", "classic model"},
      {{"--substeps", "0"}, "--substeps", "1 .. 100"},
      {{"--substeps", "101"}, "--substeps", "1 .. 100"},
      {{"--spill-free=1"}, "--spill-free", "no value"},
      {{"--model", "ideal", "--extra"}, "--extra", "--model ideal"},
      {{"--model", "ideal", "--stop-at", "5"}, "--stop-at", "--model ideal"},
      {{"--model", "ideal", "--waters", "1"}, "--waters", "--model ideal"},
      {{"--model", "ideal", "--buckets", "continuum", "--perturb", "0.1"}, "--perturb", "continuum"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument or a leading space visible in a failure message.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const TProcessResult r = RunTraceTool(c.args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    // The first newline is also the last character, so there is exactly one line. On an empty
    // string both sides would be npos and the check would pass, which is why the emptiness check
    // before it has to stop the test.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(c.option), std::string::npos) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(c.range), std::string::npos) << shown << ": " << r.err;
  }
}

TEST(TraceTool, EqualsSignFormIsTheSameAsTwoWords) {
  const TProcessResult two = RunTraceTool({"--fill", "9.5", "--leak", "2", "--frames", "300", "--every", "100"});
  const TProcessResult one = RunTraceTool({"--fill=9.5", "--leak=2", "--frames=300", "--every=100"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, two.out);
  // The header and the rows of frames 100, 200 and 300.
  EXPECT_EQ(Lines(one.out).size(), 4u);
}

// Help that was asked for goes to stdout with status 0, unlike a refusal, which leaves stdout
// empty.
TEST(TraceTool, HelpNamesEveryOptionAndExitsZero) {
  const TProcessResult r = RunTraceTool({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* o : {"--fill", "--leak", "--friction", "--valves", "--frames", "--every", "--stop-at", "--angle",
                        "--waters", "--perturb", "--extra", "4.95", "--model", "--buckets", "--stepper", "--step",
                        "--tolerance", "--describe", "--real-leak", "--momentum-inflow", "--spill-free",
                        "--double-state", "--substeps", "K = leak / 10"})
    EXPECT_NE(r.out.find(o), std::string::npos) << o;
}

// The start state the options describe is the first row's state before its frame.
TEST(TraceTool, StartAngleWatersAndPerturbationSetTheStartState) {
  TTraceOptions o;
  o.angleSet = true;
  o.startAngle = 2.5f;
  o.watersGiven = 1;
  for (float& w : o.startWaters) w = 3.0f;
  TWheelState w = TraceStartState(o);
  EXPECT_EQ(w.wheelAngle, 2.5f);
  EXPECT_EQ(w.buckets[14].water, 3.0f);
  // Fifteen buckets of 3 hold 45, and the start state takes that from the reservoir's 200.
  EXPECT_EQ(w.reservoirLevel, 155.0f);
  o.perturb = -1e-6;
  // The sum is formed in long double and rounded to float once. Floats near 2.5 lie about 2.4e-7
  // apart, so a shift of 1e-6 is some four steps and does not vanish.
  EXPECT_EQ(TraceStartState(o).wheelAngle, static_cast<float>(2.5L - 1e-6L));
  o.angleSet = false;
  o.perturb = -0.5;  // below zero wraps to just under a turn
  // With no angle set the start is one degree, 0.0174532905 rad. Less 0.5 that is negative, and a
  // whole turn added gives about 5.8006.
  EXPECT_NEAR(TraceStartState(o).wheelAngle, 0.0174532905 - 0.5 + 6.28318548, 1e-6);

  // Twins 1e-5 rad apart part macroscopically on a chaotic setting, not on a resting one.
  auto separation = [](std::vector<std::string> args) {
    // args is taken by value, so adding --perturb for the second run changes only this copy.
    const TProcessResult a = RunTraceTool(args);
    args.insert(args.end(), {"--perturb", "1e-5"});
    const TProcessResult b = RunTraceTool(args);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    std::vector<double> x, y;
    std::stringstream ia(Lines(a.out).back()), ib(Lines(b.out).back());
    for (std::string f; std::getline(ia, f, ',');) x.push_back(std::stod(f));
    for (std::string f; std::getline(ib, f, ',');) y.push_back(std::stod(f));
    // Distance between the two last rows over angle, speed and waters. The remainder takes the
    // angle difference the short way round: 0.01 and 6.28 are about 0.013 apart, not 6.27.
    double sum = std::pow(std::remainder(y[2] - x[2], 2 * M_PI), 2) + std::pow(y[3] - x[3], 2);
    for (size_t k = 7; k < x.size(); ++k) sum += std::pow(y[k] - x[k], 2);
    return std::sqrt(sum);
  };
  // A start 1e-5 apart must grow more than ten thousandfold here, while the resting setting below
  // has to keep it under a hundredfold.
  EXPECT_GT(separation({"--fill", "10", "--leak", "1", "--frames", "2000", "--every", "2000"}), 0.1);
  EXPECT_LT(separation({"--fill", "5", "--leak", "5", "--frames", "2000", "--every", "2000"}), 1e-3);
}

TEST(TraceTool, ExtraColumnsAddUpWithTheState) {
  const TProcessResult r = RunTraceTool({"--fill", "5", "--frames", "1000", "--extra"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  EXPECT_EQ(lines[0], std::string(kHeader) + ",turns,com_across,com_up,water,inflow");
  double poured = 0, lastTurns = 0, lastAngle = 0, lastReservoir = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<double> v;
    std::stringstream in(lines[i]);
    for (std::string f; std::getline(in, f, ',');) v.push_back(std::stod(f));
    // 22 plain columns and 5 extra ones. It must stop the test, since the checks below index up to
    // cell 26.
    ASSERT_EQ(v.size(), 27u);
    EXPECT_NEAR(v[25], 200 - v[6], 1e-3);                       // water = 200 - reservoir
    EXPECT_LE(std::hypot(v[23], v[24]), 1.0 + 1e-9);            // inside the rim
    EXPECT_LE(v[26], 1.5 * v[5] * 1.0001 + 0.08);               // at most one bucket at full pulse
    // The inflow is a rate per second and a frame is 10 ms. Without --every each frame has its
    // row, so the sum covers the whole run.
    poured += v[26] * 0.01;
    lastTurns = v[22];
    lastAngle = v[2];
    lastReservoir = v[6];
  }
  // No leak: everything delivered is on the wheel, spill over full buckets left out.
  EXPECT_NEAR(poured, 200 - lastReservoir, 0.01);
  // The turns go on counting while the angle wraps, so they may differ by whole turns: 3.25 turns
  // and an angle of a quarter turn leave a remainder of 0.
  EXPECT_NEAR(std::remainder(lastTurns * 2 * M_PI - lastAngle, 2 * M_PI), 0, 1e-4);
}

TEST(TraceTool, HeaderAndRowsInTheStatedFormat) {
  const TProcessResult r = RunTraceTool({"--fill", "10", "--frames", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kHeader);
  // Frame 1 ends with the first ramp step; the wheel still stands at one degree.
  EXPECT_EQ(lines[1], "1,10,0.0174532905,0,0,0.0500000007,200,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  // rfind with position 0 can match only at the start of the line, so this is a test for a prefix.
  EXPECT_EQ(lines[2].rfind("2,20,", 0), 0u);
  EXPECT_EQ(lines[3].rfind("3,30,", 0), 0u);
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 21) << lines[i];
    EXPECT_EQ(lines[i].find(' '), std::string::npos) << lines[i];
  }
}

TEST(TraceTool, EveryKthFrameCountedFromOne) {
  const TProcessResult r = RunTraceTool({"--frames", "10", "--every", "4"});
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> lines = Lines(r.out);
  // The header and frames 4 and 8. Frame 10 ends the run but gets no row, since it is not a
  // multiple of 4.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("4,40,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("8,80,", 0), 0u);
  // A run shorter than the interval is no error: it prints the header alone.
  const TProcessResult none = RunTraceTool({"--frames", "3", "--every", "5"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, std::string(kHeader) + "\n");
}

TEST(TraceTool, ValuesRoundTripToTheModelsFloats) {
  // The last row of a chaotic run against the same run in this process.
  const TProcessResult r = RunTraceTool({"--fill", "12.3", "--leak", "1.4", "--friction", "0.7", "--valves", "7",
                                         "--frames", "2000", "--every", "2000"});
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  TTraceOptions o;
  o.fillWhole = 12, o.fillTenths = 3, o.leakWhole = 1, o.leakTenths = 4, o.frictionPosition = 7, o.valveMask = 7;
  TWheelState wheel = TraceStartState(o);
  for (int i = 0; i < 2000; ++i) ModelFrame(wheel, nullptr);
  // The order must be that of the columns in kHeader after frame and clock, because the cells are
  // read one after another.
  std::vector<float> expected{wheel.wheelAngle, wheel.wheelSpeed, wheel.pumpAngle, wheel.fillRate,
                              wheel.reservoirLevel};
  for (const TBucket& b : wheel.buckets) expected.push_back(b.water);
  std::stringstream in(lines[1]);
  std::string cell;
  std::getline(in, cell, ',');
  EXPECT_EQ(cell, "2000");
  std::getline(in, cell, ',');
  EXPECT_EQ(cell, "20000");
  for (float e : expected) {
    ASSERT_TRUE(std::getline(in, cell, ','));
    // strtof goes straight from text to float, and the comparison is exact: a value printed with
    // too few digits would come back as a neighbouring float.
    EXPECT_EQ(std::strtof(cell.c_str(), nullptr), e) << cell;
  }
}

TEST(TraceTool, OutputIsReproducible) {
  const std::vector<std::string> args{"--fill", "10", "--leak", "1", "--frames", "3000", "--every", "7"};
  const TProcessResult a = RunTraceTool(args), b = RunTraceTool(args);
  ASSERT_EQ(a.status, 0);
  // Two empty outputs would also be equal, so the comparison needs this first. The comparison
  // itself is of a bool, so a mismatch does not print both texts of 428 rows.
  EXPECT_FALSE(a.out.empty());
  EXPECT_TRUE(a.out == b.out);
}

// A reader that stops reading (`kelvorra-trace | head -1`) ends the run quietly, as it
// would end cat or seq: no signal, no message, status 0.
TEST(TraceTool, ClosedPipeEndsQuietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int errFd = TempFile();
  std::vector<const char*> argv = Argv({"--fill", "10", "--frames", "100000000"});
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must give up its copy of the read end. Otherwise the pipe would still have a
    // reader after the parent closes its own, and the tool would block on a full pipe for good.
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(errFd, 2);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // With the parent's write end closed, the read below returns 0 if the child dies before writing,
  // where it would otherwise wait for ever.
  close(fds[1]);
  char first[64];
  ASSERT_GT(read(fds[0], first, sizeof first), 0);  // it has started writing
  // The last read end is gone, so the tool's next write meets a broken pipe. A run of 100000000
  // frames has far more to write than a pipe holds, so it cannot have finished already.
  close(fds[0]);
  const TProcessResult r = Collect(pid, -1, errFd);
  close(errFd);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Every write to /dev/full fails with ENOSPC. Ten rows are little enough to sit in an output
// buffer until the end, so the failure may show only at the last flush and must still be reported.
TEST(TraceTool, FullDeviceIsAFailedWrite) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0) << "/dev/full is missing";
  const int errFd = TempFile();
  std::vector<const char*> argv = Argv({"--frames", "10"});
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(full, 1);
    dup2(errFd, 2);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(full);
  const TProcessResult r = Collect(pid, -1, errFd);
  close(errFd);
  // 1 is a failed write; 2 is kept for refused input.
  EXPECT_EQ(r.status, 1);
  // One line naming the tool and the system's reason.
  EXPECT_EQ(r.err, std::string("kelvorra-trace: writing the output failed: ") + std::strerror(ENOSPC) + "\n");
}

// Output to a file past a file-size limit (`ulimit -f`): a failed write with its reason
// like a full disk, not a death by SIGXFSZ.
TEST(TraceTool, AFileSizeLimitIsAFailedWrite) {
  const int outFd = TempFile(), errFd = TempFile();
  std::vector<const char*> argv = Argv({"--frames", "1000"});
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Set in the child, so the test's own process stays unlimited, and kept across execv. The
    // limit is 1000 bytes for each file: 1000 rows of at least 44 characters go far past it, while
    // the short message on stderr still fits.
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  const TProcessResult r = Collect(pid, outFd, errFd);
  close(outFd);
  close(errFd);
  EXPECT_EQ(r.status, 1) << (r.signalled ? "killed by a signal" : "");
  EXPECT_EQ(r.err, std::string("kelvorra-trace: writing the output failed: ") + std::strerror(EFBIG) + "\n");
}
