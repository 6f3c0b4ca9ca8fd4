// SPDX-License-Identifier: MIT
// One hold for the whole process. The first SignalsHeld to begin puts the noting handler in
// place of each default action, the last to end puts the earlier actions back and sends the
// noted signals again, both under one lock, so that no hold begins or ends while another is
// being set up or taken down. The handler touches lock-free atomics only; a signal it takes while
// no hold is on (the last one ending, or a host that put this handler back afterwards) is sent
// again at once, so none is lost and none is kept from its course outside a hold.
#include "host/signal_deferral.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

namespace {

constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kHeldCount = sizeof kHeld / sizeof kHeld[0];

enum Phase : int { kIdle, kHolding, kReleasing };
std::atomic<int> phase{kIdle};
std::atomic<unsigned> noted{0};  // bit i: kHeld[i] was caught during the hold
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handler may touch lock-free atomics only");

// Under holdLock: how many SignalsHeld live, and the actions the hold took the place of.
std::mutex holdLock;
std::size_t holders = 0;
bool replaced[kHeldCount] = {};
struct sigaction earlier[kHeldCount];

unsigned bitOf(int signal) {
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if (kHeld[i] == signal) return 1u << i;
    }
    return 0;
}

// C linkage, as a handler is called, and local: a host may have a function of the same name.
extern "C" {
static void noteSignal(int signal);
}

struct sigaction notingAction() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kHeld) sigaddset(&action.sa_mask, s);
    // Other threads' system calls go on; a thread with an alternate stack (Go's) runs it there.
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    return action;
}

// The default action, or a host's one-shot handler: either ends in the default.
bool endsInDefault(const struct sigaction& action) {
    if (action.sa_handler == SIG_DFL) return true;
    return (action.sa_flags & SA_RESETHAND) != 0 && action.sa_handler != SIG_IGN;
}

void noteSignal(int signal) {
    const int savedErrno = errno;
    const unsigned bit = bitOf(signal);
    noted.fetch_or(bit);
    // Looked at after noting: a hold that ends meanwhile either finds the note or is seen here.
    const int now = phase.load();
    if (now != kHolding) {
        noted.fetch_and(~bit);  // sent again just below instead
        if (now == kIdle) {
            // This handler outside any hold: put back by a host that saved it. Default it is,
            // unless a hold began meanwhile, which keeps it.
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigaction(signal, &fallback, nullptr);
            if (phase.load() == kHolding) {
                const struct sigaction noting = notingAction();
                sigaction(signal, &noting, nullptr);
            }
        }
        kill(getpid(), signal);
    }
    errno = savedErrno;
}

// A forked child has only the thread that forked, which held nothing: it starts without a hold,
// and the signals its parent was sent are not its own.
void lockBeforeFork() { holdLock.lock(); }
void unlockAfterFork() { holdLock.unlock(); }
void dropHoldInChild() {
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if (replaced[i]) sigaction(kHeld[i], &earlier[i], nullptr);
        replaced[i] = false;
    }
    holders = 0;
    noted.store(0);
    phase.store(kIdle);
    holdLock.unlock();
}
pthread_once_t forkHandlers = PTHREAD_ONCE_INIT;
void registerForkHandlers() { pthread_atfork(lockBeforeFork, unlockAfterFork, dropHoldInChild); }

// Under holdLock, as the first hold begins.
void beginHold() {
    pthread_once(&forkHandlers, registerForkHandlers);
    phase.store(kHolding);
    const struct sigaction noting = notingAction();
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        replaced[i] = sigaction(kHeld[i], nullptr, &earlier[i]) == 0 && endsInDefault(earlier[i]) &&
                      sigaction(kHeld[i], &noting, nullptr) == 0;
    }
}

// Under holdLock, as the last hold ends.
void endHold() {
    phase.store(kReleasing);
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if (!replaced[i]) continue;
        replaced[i] = false;
        // A host that set an action of its own during the hold keeps it.
        struct sigaction now {};
        if (sigaction(kHeld[i], nullptr, &now) == 0 && now.sa_handler == noteSignal) {
            sigaction(kHeld[i], &earlier[i], nullptr);
        }
    }
    const unsigned caught = noted.exchange(0);
    // Sent before the next hold can begin; a handler still running sends its own again.
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if ((caught & (1u << i)) != 0) kill(getpid(), kHeld[i]);
    }
    phase.store(kIdle);
}

}  // namespace

SignalsHeld::SignalsHeld() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kHeld) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    const std::lock_guard<std::mutex> guard(holdLock);
    if (holders++ == 0) beginHold();
}

SignalsHeld::~SignalsHeld() {
    {
        const std::lock_guard<std::mutex> guard(holdLock);
        // None after a fork, in the child, when the thread that forked held one.
        if (holders > 0 && --holders == 0) endHold();
    }
    // A signal sent to this thread alone arrives now: to the next hold's handler, or its course.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
