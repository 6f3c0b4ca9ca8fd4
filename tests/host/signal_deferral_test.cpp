// SPDX-License-Identifier: MIT
// SignalsHeld from the inside: each case runs in a child process with threads, sends the signal
// the way a host's users do (to the process, to another thread, to the holding thread), and
// reads from a pipe how far the child got before it died. Every child is waited for with a bound.
#include "host/signal_deferral.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace {

using std::chrono::milliseconds;

// A child that runs `body` with the write end of a pipe and then exits 0; returns its wait status
// and everything it wrote.
template <class Body>
std::pair<int, std::string> inChild(Body body) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = forkChild();
    if (child == 0) {
        close(ends[0]);
        const rlimit noCore{0, 0};  // SIGQUIT's default dumps one
        setrlimit(RLIMIT_CORE, &noCore);
        body(ends[1]);
        _exit(0);
    }
    close(ends[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    return {waitChild(child), said};
}

void say(int fd, const char* text) {
    if (write(fd, text, std::char_traits<char>::length(text)) < 0) _exit(99);
}

bool diedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

std::string shown(int status, const std::string& said) {
    char text[96];
    if (WIFSIGNALED(status)) {
        std::snprintf(text, sizeof text, "died by signal %d", WTERMSIG(status));
    } else {
        std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    }
    return std::string(text) + " after writing \"" + said + "\"";
}

// A thread started before a hold (one started during a hold inherits the blocked signals of the
// thread that starts it) that runs one task when asked.
class OtherThread {
public:
    OtherThread()
        : thread_([this] {
              while (!go_) std::this_thread::sleep_for(milliseconds(1));
              task_();
          }) {}
    ~OtherThread() {
        if (thread_.joinable()) run([] {});
    }
    OtherThread(const OtherThread&) = delete;
    OtherThread& operator=(const OtherThread&) = delete;

    // Runs `task` there and waits for it to end.
    void run(std::function<void()> task) {
        task_ = std::move(task);
        go_ = true;
        thread_.join();
    }

private:
    std::function<void()> task_;
    std::atomic<bool> go_{false};
    std::thread thread_;
};

// Sends SIGTERM to the process from `sender`, which holds nothing, and waits until any thread
// that takes it has acted on it.
void terminateFrom(OtherThread& sender) {
    sender.run([] {
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(milliseconds(30));
    });
}

enum class Sent { ToProcessFromAnotherThread, ToAnotherThread, ToTheHoldingThread };

struct SendCase {
    Sent how;
    int signal;
};

// Sends `signal` as `how` says while `holder` holds, from a thread that holds nothing.
void send(Sent how, int signal, pthread_t holder, pthread_t idle) {
    switch (how) {
        case Sent::ToProcessFromAnotherThread:
            kill(getpid(), signal);
            break;
        case Sent::ToAnotherThread:
            pthread_kill(idle, signal);
            break;
        case Sent::ToTheHoldingThread:
            pthread_kill(holder, signal);
            break;
    }
    // Long enough for any thread that takes it to have acted on it.
    std::this_thread::sleep_for(milliseconds(30));
}

TEST(SignalsHeld, AHeldSignalWaitsForTheHoldToEndWhicheverThreadTakesItThenTakesItsCourse) {
    std::vector<SendCase> cases;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const Sent how :
             {Sent::ToProcessFromAnotherThread, Sent::ToAnotherThread, Sent::ToTheHoldingThread}) {
            cases.push_back({how, signal});
        }
    }
    for (const SendCase c : cases) {
        const auto [status, said] = inChild([&](int out) {
            std::atomic<bool> done{false};
            std::thread idle([&] {
                while (!done) std::this_thread::sleep_for(milliseconds(1));
            });
            const pthread_t holder = pthread_self();
            OtherThread sender;
            std::optional<SignalsHeld> held;
            held.emplace();
            sender.run([&] { send(c.how, c.signal, holder, idle.native_handle()); });
            say(out, "alive;");
            held.reset();
            say(out, "after");  // the held signal ends the process first
            done = true;
            idle.join();
        });
        const std::string where = "signal " + std::to_string(c.signal) + ", case " +
                                  std::to_string(static_cast<int>(c.how)) + ": " +
                                  shown(status, said);
        EXPECT_EQ(said, "alive;") << where;
        EXPECT_TRUE(diedBy(status, c.signal)) << where;
    }
}

std::atomic<int> hostHandlerRuns{0};
extern "C" void countSignal(int) { ++hostHandlerRuns; }

int writeEnd = -1;  // where the one-shot handler below says it ran
extern "C" void sayAndEnd(int signal) {
    say(writeEnd, "handler;");
    raise(signal);  // its action is the default again (SA_RESETHAND)
}

TEST(SignalsHeld, SignalsTheHostIgnoresOrHandlesAreLeftToIt) {
    // In this process: the actions are the host's again after the hold, and only the defaults
    // are replaced during it.
    struct sigaction handled {
    }, ignored{}, before[3], during[3], after[3];
    handled.sa_handler = countSignal;
    ignored.sa_handler = SIG_IGN;
    const int signals[3] = {SIGINT, SIGHUP, SIGTERM};
    struct sigaction saved[3];
    ASSERT_EQ(sigaction(SIGINT, &handled, &saved[0]), 0);
    ASSERT_EQ(sigaction(SIGHUP, &ignored, &saved[1]), 0);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGTERM, &byDefault, &saved[2]), 0);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
    {
        const SignalsHeld held;
        for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &during[i]);
    }
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &after[i]);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
    EXPECT_EQ(during[0].sa_handler, countSignal);
    EXPECT_EQ(during[1].sa_handler, SIG_IGN);
    EXPECT_NE(during[2].sa_handler, SIG_DFL);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << signals[i];

    // Sent during a hold: the host's handler runs at once, an ignored signal stays ignored, and
    // the process goes on.
    const auto [status, said] = inChild([](int out) {
        struct sigaction handler {};
        handler.sa_handler = countSignal;
        sigaction(SIGINT, &handler, nullptr);
        signal(SIGHUP, SIG_IGN);
        OtherThread sender;
        {
            const SignalsHeld held;
            sender.run([] {
                kill(getpid(), SIGINT);
                kill(getpid(), SIGHUP);
                std::this_thread::sleep_for(milliseconds(30));
            });
            say(out, hostHandlerRuns == 1 ? "handled during;" : "not handled during;");
        }
        std::this_thread::sleep_for(milliseconds(30));
        say(out, hostHandlerRuns == 1 ? "once" : "again after");
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown(status, said);
    EXPECT_EQ(said, "handled during;once");

    // A one-shot handler, whose course ends in the default (Node's own for SIGTERM), is held as
    // the default is: it runs when the hold ends, and the process dies by the signal.
    const auto [oneShot, oneShotSaid] = inChild([](int out) {
        writeEnd = out;
        struct sigaction handler {};
        handler.sa_handler = sayAndEnd;
        handler.sa_flags = SA_RESETHAND;
        sigaction(SIGTERM, &handler, nullptr);
        OtherThread sender;
        {
            const SignalsHeld held;
            terminateFrom(sender);
            say(out, "alive;");
        }
        say(out, "after");
    });
    EXPECT_EQ(oneShotSaid, "alive;handler;") << shown(oneShot, oneShotSaid);
    EXPECT_TRUE(diedBy(oneShot, SIGTERM)) << shown(oneShot, oneShotSaid);
}

TEST(SignalsHeld, NestedAndOverlappingHoldsInSeveralThreadsAreOneHold) {
    // Nested in one thread: the inner one ending releases nothing.
    const auto [nested, nestedSaid] = inChild([](int out) {
        OtherThread sender;
        {
            const SignalsHeld outer;
            {
                const SignalsHeld inner;
                terminateFrom(sender);
            }
            std::this_thread::sleep_for(milliseconds(30));
            say(out, "inner ended;");
        }
        say(out, "after");
    });
    EXPECT_EQ(nestedSaid, "inner ended;") << shown(nested, nestedSaid);
    EXPECT_TRUE(diedBy(nested, SIGTERM)) << shown(nested, nestedSaid);

    // Overlapping in two threads: the one that began first ends first; the other still holds.
    const auto [overlap, overlapSaid] = inChild([](int out) {
        std::atomic<int> step{0};
        OtherThread sender;
        std::thread first([&] {
            const SignalsHeld held;
            step = 1;
            while (step < 2) std::this_thread::yield();
        });
        while (step < 1) std::this_thread::yield();
        {
            const SignalsHeld held;
            step = 2;
            first.join();
            terminateFrom(sender);
            say(out, "first ended;");
        }
        say(out, "after");
    });
    EXPECT_EQ(overlapSaid, "first ended;") << shown(overlap, overlapSaid);
    EXPECT_TRUE(diedBy(overlap, SIGTERM)) << shown(overlap, overlapSaid);
}

TEST(SignalsHeld, ASignalSentWhileHoldsBeginAndEndIsNeverLostNorTakenDuringOne) {
    // Threads begin and end holds all the time, often with none on; a SIGTERM is sent at a
    // random moment. The process must die by it, and never while a thread is inside a hold,
    // which the threads count in memory shared with this process.
    auto* inside = static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(inside, MAP_FAILED);
    const unsigned seed = std::random_device()();
    std::printf("seed %u\n", seed);
    std::fflush(stdout);  // not again from a child
    std::mt19937 random(seed);
    for (int round = 0; round < 20; ++round) {
        new (inside) std::atomic<int>(0);
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random));
        const auto [status, said] = inChild([&](int out) {
            OtherThread sender;
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([&, t] {
                    for (unsigned i = 0;; ++i) {
                        {
                            const SignalsHeld held;
                            ++*inside;
                            if ((i + t) % 3 == 0) {
                                const SignalsHeld nested;
                                std::this_thread::yield();
                            }
                            --*inside;
                        }
                        if ((i + t) % 2 == 0) std::this_thread::yield();
                    }
                });
            }
            // The others take it: valgrind cannot deliver to this thread a handler that asks for
            // an alternate stack (SA_ONSTACK), as the hold's does.
            sigset_t terminate;
            sigemptyset(&terminate);
            sigaddset(&terminate, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
            std::this_thread::sleep_for(delay);
            sender.run([] { kill(getpid(), SIGTERM); });
            std::this_thread::sleep_for(milliseconds(2000));
            say(out, "lost");
            _exit(3);
        });
        const std::string where = "round " + std::to_string(round) + ", kill after " +
                                  std::to_string(delay.count()) + " us: " + shown(status, said);
        EXPECT_TRUE(diedBy(status, SIGTERM)) << where;
        EXPECT_EQ(inside->load(), 0) << where;
    }
    munmap(inside, sizeof(std::atomic<int>));
}

TEST(SignalsHeld, AChildForkedDuringAHoldStartsWithoutOne) {
    const auto [status, said] = inChild([](int out) {
        OtherThread forker;
        const SignalsHeld held;
        forker.run([out] {
            const pid_t grandchild = fork();
            if (grandchild == 0) {
                kill(getpid(), SIGTERM);
                std::this_thread::sleep_for(milliseconds(2000));
                _exit(3);
            }
            const int got = waitChild(grandchild, 10);
            say(out, diedBy(got, SIGTERM) ? "child died" : "child kept it");
        });
    });
    EXPECT_EQ(said, "child died") << shown(status, said);
}

}  // namespace
