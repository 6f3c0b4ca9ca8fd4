// SPDX-License-Identifier: MIT
// Internal: a refusal of word shares, with its QUORVANE_E_* status and the index of the mnemonic
// concerned; the host layer's C functions turn it into a status and a quorvane_error.
#ifndef QUORVANE_WORDS_WORDS_ERROR_H
#define QUORVANE_WORDS_WORDS_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

struct WordsError : std::runtime_error {
    WordsError(int status_, const std::string& message, std::int64_t index_ = -1)
        : std::runtime_error(message), status(status_), index(index_) {}
    int status;
    std::int64_t index;  // the mnemonic concerned, -1 when none is
};

#endif  // QUORVANE_WORDS_WORDS_ERROR_H
