// SPDX-License-Identifier: MIT
// Reading the secret from standard input for `quorvane deal -`: one line of bounded length, and
// at a terminal a prompt with echo turned off.
#ifndef QUORVANE_TOOLS_SECRET_INPUT_H
#define QUORVANE_TOOLS_SECRET_INPUT_H

#include <cstddef>

// The longest secret line read; a 32-bit integer needs 11 characters. More input than this
// before a line feed is refused, so an endless stream is never read into memory.
constexpr std::size_t kMaxSecretLine = 64;

// One more byte than the longest line, to see that a line is too long.
using SecretLine = char[kMaxSecretLine + 1];

// Reads the first line of standard input into `line`, without its line feed, and returns its
// length. At a terminal it prompts on standard error with echo off and
// restores the terminal on every way out, a signal such as Ctrl-C included (the signal is then
// raised again). Throws std::runtime_error for no input, a line that is too long or a read error;
// the caller wipes `line` in every case.
std::size_t readSecretLine(SecretLine& line);

#endif  // QUORVANE_TOOLS_SECRET_INPUT_H
