// The signals that end the window program. Their handler only notes the signal; the window
// then closes as its close button would (a recording gets its end line, the run ends),
// and the program ends of that signal once everything has returned.
#pragma once

// Installs the handler for SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM and SIGPROF. A SIGPIPE or SIGXFSZ the kernel raises
// for a write of our own is ignored, so that write fails with EPIPE or EFBIG and is told as
// a failure; sent from outside, they end the program like the rest. A second ending signal
// while the first is being handled ends the program at once. A signal not at its default
// action (ignored, as nohup leaves SIGHUP, or handled by someone else) is left alone. Call
// before anything writes.
void CatchEndSignals();

// The signal that asked the program to end, or 0.
int PendingEndSignal();

// After the window has gone: the program ends of the pending signal, with its default
// action (the shell sees 128 + signal). Returns only when there is none.
void EndOfPendingSignal();

// For tests: forgets a pending signal.
void ForgetEndSignal();
