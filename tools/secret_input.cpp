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

std::runtime_error readError() {
    return std::runtime_error(std::string("cannot read the secret from standard input: ") +
                              std::strerror(errno));
}

const std::runtime_error kNoSecret("no secret on standard input");
const std::runtime_error kCancelled("no secret: the prompt was cancelled");
const std::runtime_error kTooLong("the secret on standard input is longer than " +
                                  std::to_string(kMaxSecretLine) + " characters");

void say(const char* text) {
    const std::size_t size = std::strlen(text);
    if (write(STDERR_FILENO, text, size) < 0) {
        // Nowhere to tell; the read goes on.
    }
}

// Reads until a line feed, the end of input or a full buffer. Returns the line's length, or -1
// when a caught signal interrupted the read.
long readLine(SecretLine& line, bool stopOnSignal) {
    std::size_t got = 0;
    while (got < sizeof line) {
        if (stopOnSignal && caughtSignal != 0) return -1;
        const ssize_t n = read(STDIN_FILENO, line + got, sizeof line - got);
        if (n < 0 && errno == EINTR) {
            if (stopOnSignal && caughtSignal != 0) return -1;
            continue;
        }
        if (n < 0) throw readError();
        if (n == 0) break;
        const void* end = std::memchr(line + got, '\n', static_cast<std::size_t>(n));
        if (end != nullptr) return static_cast<const char*>(end) - line;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxSecretLine) throw kTooLong;
    if (got == 0) throw kNoSecret;
    return static_cast<long>(got);
}

const std::runtime_error kMismatch(
    "the two secrets typed differ: nothing was dealt; type the same secret twice");

// One answer to `prompt`, echo off.
std::size_t promptLine(SecretLine& line, const char* prompt) {
    for (;;) {
        caughtSignal = 0;
        EchoOff echoOff;
        say(prompt);
        long length = 0;
        try {
            length = readLine(line, true);
        } catch (...) {
            echoOff.restore();
            say("\n");
            throw;
        }
        const bool cancelled = length < 0 && echoOff.ignored(caughtSignal);
        echoOff.restore();
        // The line feed typed was not echoed.
        say("\n");
        if (length >= 0) return static_cast<std::size_t>(length);
        // Raised, an ignored signal would do nothing and the prompt would come back.
        if (cancelled) throw kCancelled;
        // The signal's own action now: the end of the process, or a stop after which the prompt
        // comes again.
        raise(caughtSignal);
    }
}

// A typo at an unechoed prompt would be dealt into every share, where nothing can show it: the
// secret is asked for twice and must come the same both times.
std::size_t readFromTerminal(SecretLine& line) {
    const std::size_t length = promptLine(line, "Secret to deal: ");
    SecretLine again = {};
    const WipeOnExit wipeAgain(again);
    const std::size_t repeated = promptLine(again, "The same secret again: ");
    if (repeated != length || std::memcmp(line, again, length) != 0) throw kMismatch;
    return length;
}

}  // namespace

EchoOff::EchoOff() {
    static_assert(sizeof kSignals / sizeof kSignals[0] == kSignalCount, "one action per signal");
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) throw readError();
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
        throw readError();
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

std::size_t readSecretLine(SecretLine& line) {
    if (isatty(STDIN_FILENO)) return readFromTerminal(line);
    return static_cast<std::size_t>(readLine(line, false));
}
