#include "ui/EndSignals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {
volatile std::sig_atomic_t pendingSignal = 0;

constexpr int kEndSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2,
                               SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

void DieOf(int sig) {
  struct sigaction a {};
  a.sa_handler = SIG_DFL;
  sigemptyset(&a.sa_mask);
  sigaction(sig, &a, nullptr);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
  raise(sig);
}

extern "C" void OnEndSignal(int sig, siginfo_t* info, void*) {
  // The kernel's own SIGPIPE or SIGXFSZ for our write names us as sender: the write
  // reports it instead.
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (pendingSignal != 0) DieOf(sig);  // asked twice: at once
  pendingSignal = sig;
}
}  // namespace

void CatchEndSignals() {
  struct sigaction a {};
  a.sa_sigaction = OnEndSignal;
  a.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait ends at once and sees the flag
  sigemptyset(&a.sa_mask);
  for (int sig : kEndSignals) sigaddset(&a.sa_mask, sig);
  // A signal the program was started ignoring (nohup's SIGHUP, a background job's SIGINT)
  // or handling already (a profiler's SIGPROF) is left as it is.
  for (int sig : kEndSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
      sigaction(sig, &a, nullptr);
  }
}

int PendingEndSignal() { return pendingSignal; }

void EndOfPendingSignal() {
  if (const int sig = pendingSignal) DieOf(sig);
}

void ForgetEndSignal() { pendingSignal = 0; }
