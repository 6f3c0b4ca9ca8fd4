// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM, SIGHUP and SIGQUIT held in the whole process while a dealing or a repair
// changes names, whatever thread the kernel gives them to.
#ifndef QUORVANE_HOST_SIGNAL_DEFERRAL_H
#define QUORVANE_HOST_SIGNAL_DEFERRAL_H

#include <signal.h>

// While any SignalsHeld lives, in any thread, each of the four signals whose action was the
// default when the first of them began (or a one-shot handler, SA_RESETHAND, whose course ends
// in the default: Node's own for SIGINT and SIGTERM) is caught by a handler that only notes it.
// When the last one ends, the earlier action is back and every noted signal is sent to the
// process again, so it takes its course then. Signals the host ignores or handles otherwise are
// left to the host. The calling thread also blocks the four while its SignalsHeld lives.
// Nested and concurrent ones, in any threads, make one hold; a forked child starts without it.
class SignalsHeld {
public:
    SignalsHeld() noexcept;
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;  // the calling thread's mask before
};

#endif  // QUORVANE_HOST_SIGNAL_DEFERRAL_H
