// The real program where no display can be had: it must say so in one line and end
// with status 1, not run unseen. A driver that shows nothing is taken only when asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TOutcome {
  bool exited = false;  // on its own, within the time
  int status = -1;
  std::string err;
};

// Runs the program with the environment changed as given ("NAME" removes it, "NAME=v"
// sets it), for at most `seconds`; a program still running then is killed.
TOutcome RunProgram(const std::vector<std::string>& changes, double seconds) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    bool drop = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER";
    for (const std::string& c : changes) drop = drop || c.substr(0, c.find('=')) == name;
    if (!drop) env.push_back(v);
  }
  for (const std::string& c : changes)
    if (c.find('=') != std::string::npos) env.push_back(c);
#ifdef KELVORRA_LSAN_SUPPRESSIONS
  // The sanitizer build: third-party leaks are not the program's.
  // Quoted: the sanitizers' option parser splits at spaces, ':' and ','.
  env.push_back(std::string("LSAN_OPTIONS=suppressions='") + KELVORRA_LSAN_SUPPRESSIONS + "':print_suppressions=0");
#endif
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  posix_spawn_file_actions_adddup2(&acts, fds[1], 2);
  posix_spawn_file_actions_addopen(&acts, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&acts, fds[0]);
  std::string path = KELVORRA_BINARY;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &acts, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&acts);
  close(fds[1]);
  TOutcome out;
  if (rc != 0) {
    close(fds[0]);
    return out;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    // Drain stderr as it comes, so a chatty program never blocks on a full pipe.
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) out.err.append(buf, size_t(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      out.exited = true;
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.err.append(buf, size_t(n));
  close(fds[0]);
  if (out.exited && WIFEXITED(status)) out.status = WEXITSTATUS(status);
  return out;
}

// A display number nobody serves: no socket and no lock file.
std::string DeadDisplay() {
  for (int n = 999; n > 900; --n) {
    const std::string s = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + s).c_str(), F_OK) != 0 && access(("/tmp/.X" + s + "-lock").c_str(), F_OK) != 0)
      return ":" + s;
  }
  return ":999";
}

TEST(NoDisplay, the_program_says_so_in_one_line_and_exits_with_status_1) {
  const struct {
    const char* why;
    std::vector<std::string> env;
  } cases[] = {
      {"DISPLAY not set", {}},
      {"a display that does not answer", {"DISPLAY=" + DeadDisplay()}},
  };
  for (const auto& c : cases) {
    const TOutcome o = RunProgram(c.env, 30);
    ASSERT_TRUE(o.exited) << c.why << ": still running, unseen";
    EXPECT_EQ(o.status, 1) << c.why;
    EXPECT_NE(o.err.find("no display could be opened"), std::string::npos) << c.why << ": " << o.err;
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.back(), '\n') << c.why;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.why << ": one line, not " << o.err;
  }
}

TEST(NoDisplay, a_driver_that_shows_nothing_is_taken_when_asked_for) {
  // The user's own choice is honoured: the program runs (there is nothing to close it).
  const TOutcome o = RunProgram({"SDL_VIDEODRIVER=dummy"}, 3);
  EXPECT_FALSE(o.exited) << "ended with " << o.status << ": " << o.err;
  EXPECT_EQ(o.err.find("no display could be opened"), std::string::npos) << o.err;
}

}  // namespace
