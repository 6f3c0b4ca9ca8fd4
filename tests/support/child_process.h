// SPDX-License-Identifier: MIT
// Child processes of the tests: each starts as from a fresh shell (every signal at its default
// action, none blocked, whatever the test runner inherited) and is waited for with a time limit,
// after which it is killed: no test waits forever for a child.
#ifndef QUORVANE_TESTS_CHILD_PROCESS_H
#define QUORVANE_TESTS_CHILD_PROCESS_H

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// Longer than any child of the suite takes, far shorter than ctest's own limit.
constexpr int kChildSeconds = 60;

// In a child just after fork: a runner started with SIGINT ignored (a background job, nohup)
// or with signals blocked passes neither on to what the test runs.
inline void resetSignals() {
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// fork() with resetSignals() in the child, and an alarm that ends the child (across exec too)
// should the test itself block on it, reading a pipe it never closes, before waitChild.
inline pid_t forkChild() {
    const pid_t child = fork();
    if (child == 0) {
        resetSignals();
        alarm(kChildSeconds + 5);
    }
    return child;
}

// Waits for `child` at most `seconds`; then kills it with SIGKILL and reaps it. Returns the
// wait status (a SIGKILL termination when it was killed), or -1 when it could not be waited for.
// `*timedOut`, when given, says whether the limit was reached.
inline int waitChild(pid_t child, int seconds = kChildSeconds, bool* timedOut = nullptr) {
    if (timedOut != nullptr) *timedOut = false;
    if (child <= 0) return -1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) return status;
        if (got < 0 && errno != EINTR) return -1;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds) {
            if (timedOut != nullptr) *timedOut = true;
            kill(child, SIGKILL);
            return waitpid(child, &status, 0) == child ? status : -1;
        }
        const timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

#endif  // QUORVANE_TESTS_CHILD_PROCESS_H
