// The real program and the signals that end it: a recording gets its end line and the
// program ends of that very signal, and a write to a closed stderr kills nothing. It runs
// with a video driver that shows nothing, so no display is needed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/Recording.h"

extern char** environ;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program with args and a driver that shows nothing; stderr goes to errFd (or
// /dev/null when -1); a file-size limit when fileLimit >= 0. The pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int errFd = -1, long fileLimit = -1, long openLimit = -1,
            int ignored = 0) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name != "SDL_VIDEODRIVER" && name != "DISPLAY" && name != "WAYLAND_DISPLAY") env.push_back(v);
  }
  env.push_back("SDL_VIDEODRIVER=dummy");
#ifdef KELVORRA_LSAN_SUPPRESSIONS
  // Quoted: the sanitizers split their options at spaces, and a source path may hold one.
  env.push_back(std::string("LSAN_OPTIONS=suppressions='") + KELVORRA_LSAN_SUPPRESSIONS + "':print_suppressions=0");
#endif
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = KELVORRA_BINARY;
  std::vector<std::string> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(errFd >= 0 ? errFd : null, 2);
  for (int fd = 3; fd < 1024; ++fd) close(fd);  // the program starts with only its three
  if (fileLimit >= 0) {
    const rlimit r{rlim_t(fileLimit), rlim_t(fileLimit)};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  // Whatever the test itself was started with (nohup make test), the program starts plain.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  if (ignored != 0) signal(ignored, SIG_IGN);  // kept across exec, as nohup leaves SIGHUP
  if (openLimit >= 0) {
    const rlimit r{rlim_t(openLimit), rlim_t(openLimit)};
    setrlimit(RLIMIT_NOFILE, &r);
  }
  execve(path.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Waits up to seconds for pid; its wait status, or -1 (then it is killed).
int WaitFor(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-signals-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // SIGQUIT's default action dumps core; none is wanted here.
    rlimit none{0, 0};
    getrlimit(RLIMIT_CORE, &oldCore);
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override {
    setrlimit(RLIMIT_CORE, &oldCore);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  rlimit oldCore{};
};

// Each signal sent from outside while a recording runs: the program ends of it (as the
// shell sees, 128 + signal) and the recording has its end line and reads whole.
TEST_F(Signals, every_ending_signal_ends_the_recording_and_the_program_of_that_signal) {
  const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ};
  struct TRun {
    int sig;
    std::string path;
    pid_t pid;
  };
  std::vector<TRun> runs;
  for (int sig : signals) {
    const std::string path = dir + "/" + std::to_string(sig) + ".rec";
    runs.push_back({sig, path, Spawn({"--record", path, "--start"})});
    ASSERT_GT(runs.back().pid, 0);
  }
  // Once the recording has begun (its start line is in), the signal.
  for (TRun& r : runs) {
    for (int i = 0; i < 1000 && Read(r.path).find(" start\n") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(r.pid, r.sig), 0);
  }
  for (TRun& r : runs) {
    const int status = WaitFor(r.pid, 20);
    const char* name = strsignal(r.sig);
    ASSERT_NE(status, -1) << name << ": still running";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == r.sig)
        << name << ": " << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "other signal");
    const TRecordingRead read = ReadRecordingText(Read(r.path));
    EXPECT_TRUE(read.ok) << name << ": " << read.error;
    EXPECT_FALSE(read.cut) << name << ": " << read.warning;
    EXPECT_GT(read.recording.endFrame, read.recording.startFrame) << name;
  }
}

// Started as nohup starts it, with SIGHUP ignored: a hangup leaves the program (and its
// recording) running; the next ending signal ends both.
TEST_F(Signals, a_signal_ignored_at_start_stays_ignored) {
  const std::string path = dir + "/nohup.rec";
  const pid_t pid = Spawn({"--record", path, "--start"}, -1, -1, -1, SIGHUP);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && Read(path).find(" start\n") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a hangup ended it";
  kill(pid, SIGTERM);
  status = WaitFor(pid, 20);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  const TRecordingRead read = ReadRecordingText(Read(path));
  EXPECT_TRUE(read.ok && !read.cut) << read.error << read.warning;
}

// A refused state file is said on stderr; a reader that has gone makes that write fail,
// and the program runs on (it used to die of SIGPIPE before its window opened).
TEST_F(Signals, a_message_into_a_closed_pipe_kills_nothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = Spawn({"--state", dir + "/none.state"}, fds[1]);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended: "
                                                << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit");
  kill(pid, SIGTERM);
  status = WaitFor(pid, 20);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Under `ulimit -f 0` a recording cannot be written: the program says why on stderr and
// runs on (the kernel's SIGXFSZ for its write used to kill it), leaving no file.
TEST_F(Signals, a_file_size_limit_is_a_message_not_a_kill) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string path = dir + "/limited.rec";
  const pid_t pid = Spawn({"--record", path, "--start"}, fds[1], 0);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int status = 0;
  const pid_t ended = waitpid(pid, &status, WNOHANG);
  EXPECT_EQ(ended, 0) << "ended: " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit");
  if (ended == 0) {
    kill(pid, SIGTERM);
    status = WaitFor(pid, 20);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  }
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  EXPECT_NE(err.find("recording failed: " + path + ": File too large"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// With five descriptors the window cannot have its text: it says so in one line and ends
// with status 1 instead of opening without any text.
TEST_F(Signals, too_few_file_descriptors_are_said_before_any_window) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = Spawn({}, fds[1], -1, 5);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  const int status = WaitFor(pid, 20);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  ASSERT_NE(status, -1) << "still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(err, "kelvorra: only 5 files may be open at once (ulimit -n); the window needs 16\n");
}

}  // namespace
