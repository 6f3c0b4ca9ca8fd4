// SPDX-License-Identifier: MIT
// Reading the secret from standard input for `quorvane deal -`: one line of bounded length, and
// at a terminal a prompt with echo turned off.
#ifndef QUORVANE_TOOLS_SECRET_INPUT_H
#define QUORVANE_TOOLS_SECRET_INPUT_H

#include <signal.h>
#include <termios.h>

#include <cstddef>

// The longest secret line read; a 32-bit integer needs 11 characters. More input than this
// before a line feed is refused, so an endless stream is never read into memory.
constexpr std::size_t kMaxSecretLine = 64;

// One more byte than the longest line, to see that a line is too long.
using SecretLine = char[kMaxSecretLine + 1];

// Reads the first line of standard input into `line`, without its line feed, and returns its
// length. At a terminal it prompts twice on standard error with echo off, refusing two answers
// that differ, and restores the terminal on every way out, a signal such as Ctrl-C included (the
// signal is then raised again). Throws std::runtime_error for no input, a line that is too long,
// two answers that differ or a read error; the caller wipes `line` in every case.
std::size_t readSecretLine(SecretLine& line);

// What a line read as readSecretLine reads it is called ("secret", "passphrase"), its prompt, the
// prompt that asks for it again (null: asked once) and what was not done when two answers differ.
struct LinePrompts {
    const char* what;
    const char* first;
    const char* again;
    const char* refusedWhat;
};

// readSecretLine into `line` of `capacity` bytes (one more than the longest line), with these
// prompts and names in the messages.
std::size_t readSecretLine(char* line, std::size_t capacity, const LinePrompts& prompts);

// One line typed at the terminal at standard input after `prompt`, echo off, as readSecretLine
// asks for it: into `line` of `capacity` bytes, `what` naming it in the messages.
std::size_t promptSecretLine(char* line, std::size_t capacity, const char* prompt,
                             const char* what);

// Echo off on the terminal at standard input while it lives, with the signals that end or stop a
// process from the terminal caught (a read is interrupted, not restarted); the saved settings and
// signal actions come back when it ends or on restore(), which also drops what was typed and not
// read. Throws std::runtime_error when the terminal cannot be set.
class EchoOff {
public:
    EchoOff();
    ~EchoOff() { restore(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    void restore();
    // Whether the caller had `signal` ignored: raised, it would do nothing.
    bool ignored(int signal) const;
    // The signal caught while echo was off, 0 when none; clear() forgets it.
    static int caught();
    static void clear();

private:
    static constexpr std::size_t kSignalCount = 8;
    termios saved_{};
    struct sigaction savedActions_[kSignalCount] {};
    bool active_ = false;
};

#endif  // QUORVANE_TOOLS_SECRET_INPUT_H
