// SPDX-License-Identifier: MIT
#include "secret_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/secret_memory.h"

namespace {

// The signals that end or stop a process from the terminal; each is caught while echo is off so
// that the terminal is restored before the signal takes its usual effect.
constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal) { caughtSignal = signal; }

bool isCancelKey(int signal) { return signal == SIGINT || signal == SIGQUIT; }

std::runtime_error readError(const char* what) {
    return std::runtime_error(std::string("cannot read the ") + what +
                              " from standard input: " + std::strerror(errno));
}

std::runtime_error noLine(const char* what) {
    return std::runtime_error(std::string("no ") + what + " on standard input");
}

std::runtime_error cancelled(const char* what) {
    return std::runtime_error(std::string("no ") + what + ": the prompt was cancelled");
}

void say(const char* text) {
    const std::size_t size = std::strlen(text);
    if (write(STDERR_FILENO, text, size) < 0) {
        // Nowhere to tell; the read goes on.
    }
}

// Reads until a line feed, the end of input or a full buffer of `capacity` bytes (one more than
// the longest line). Returns the line's length, or -1 when a caught signal interrupted the read.
long readLine(char* line, std::size_t capacity, const char* what, bool stopOnSignal) {
    std::size_t got = 0;
    while (got < capacity) {
        if (stopOnSignal && caughtSignal != 0) return -1;
        const ssize_t n = read(STDIN_FILENO, line + got, capacity - got);
        if (n < 0 && errno == EINTR) {
            if (stopOnSignal && caughtSignal != 0) return -1;
            continue;
        }
        if (n < 0) throw readError(what);
        if (n == 0) break;
        const void* end = std::memchr(line + got, '\n', static_cast<std::size_t>(n));
        if (end != nullptr) return static_cast<const char*>(end) - line;
        got += static_cast<std::size_t>(n);
    }
    if (got >= capacity) {
        throw std::runtime_error(std::string("the ") + what + " on standard input is longer than " +
                                 std::to_string(capacity - 1) + " characters");
    }
    if (got == 0) throw noLine(what);
    return static_cast<long>(got);
}

// A typo at an unechoed prompt would be dealt into every share, where nothing can show it: the
// secret is asked for twice and must come the same both times.
std::size_t readFromTerminal(char* line, std::size_t capacity, const LinePrompts& prompts) {
    const std::size_t length = promptSecretLine(line, capacity, prompts.first, prompts.what);
    if (prompts.again == nullptr) return length;
    const WipedArray<char> again(new char[capacity](), capacity);
    const std::size_t repeated =
        promptSecretLine(again.get(), capacity, prompts.again, prompts.what);
    if (repeated != length || std::memcmp(line, again.get(), length) != 0) {
        throw std::runtime_error(std::string("the two ") + prompts.what +
                                 "s typed differ: " + prompts.refusedWhat + "; type the same " +
                                 prompts.what + " twice");
    }
    return length;
}

}  // namespace

std::size_t promptSecretLine(char* line, std::size_t capacity, const char* prompt,
                             const char* what) {
    for (;;) {
        caughtSignal = 0;
        EchoOff echoOff;
        say(prompt);
        long length = 0;
        try {
            length = readLine(line, capacity, what, true);
        } catch (...) {
            echoOff.restore();
            say("\n");
            throw;
        }
        const bool wasCancelled = length < 0 && echoOff.ignored(caughtSignal);
        echoOff.restore();
        // The line feed typed was not echoed.
        say("\n");
        if (length >= 0) return static_cast<std::size_t>(length);
        // Raised, an ignored signal would do nothing and the prompt would come back.
        if (wasCancelled) throw cancelled(what);
        // The signal's own action now: the end of the process, or a stop after which the prompt
        // comes again.
        raise(caughtSignal);
    }
}

EchoOff::EchoOff() {
    static_assert(sizeof kSignals / sizeof kSignals[0] == kSignalCount, "one action per signal");
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) throw readError("secret");
    struct sigaction catcher {};
    catcher.sa_handler = noteSignal;  // no SA_RESTART: a signal interrupts the read
    sigemptyset(&catcher.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], nullptr, &savedActions_[i]);
        // A signal the caller ignores stays ignored, but for the keys that cancel a prompt:
        // Ctrl-C or Ctrl-\ typed at it cancels it even in a job started with them ignored.
        if (savedActions_[i].sa_handler != SIG_IGN || isCancelKey(kSignals[i])) {
            sigaction(kSignals[i], &catcher, nullptr);
        }
    }
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    active_ = true;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        const int err = errno;
        restore();
        errno = err;
        throw readError("secret");
    }
}

// Flushing what was typed and not read keeps it from reaching the shell after the tool ends.
void EchoOff::restore() {
    if (!active_) return;
    active_ = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &savedActions_[i], nullptr);
    }
}

bool EchoOff::ignored(int signal) const {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal) return savedActions_[i].sa_handler == SIG_IGN;
    }
    return false;
}

int EchoOff::caught() { return caughtSignal; }

void EchoOff::clear() { caughtSignal = 0; }

std::size_t readSecretLine(char* line, std::size_t capacity, const LinePrompts& prompts) {
    if (isatty(STDIN_FILENO)) return readFromTerminal(line, capacity, prompts);
    return static_cast<std::size_t>(readLine(line, capacity, prompts.what, false));
}

std::size_t readSecretLine(SecretLine& line) {
    return readSecretLine(
        line, sizeof line,
        {"secret", "Secret to deal: ", "The same secret again: ", "nothing was dealt"});
}
