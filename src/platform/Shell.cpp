#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Forms.h"

extern char** environ;

bool ShellOpen(const std::string& url) {
  if (Application && Application->Backend()) return Application->Backend()->OpenUrl(url);
  return LaunchUrlOpener(url);
}

bool LaunchUrlOpener(const std::string& url) {
  if (url.empty()) return false;
  // Everything the child needs is prepared here: after fork it only spawns and exits.
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};

  // The opener may live as long as the browser; an intermediate child that exits at
  // once hands it to init, so no zombie stays and nothing here waits for the browser.
  pid_t mid = fork();
  if (mid < 0) return false;
  if (mid == 0) {
    pid_t opener = 0;
    int rc = posix_spawnp(&opener, argv[0], nullptr, nullptr, argv, environ);
    _exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(mid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
