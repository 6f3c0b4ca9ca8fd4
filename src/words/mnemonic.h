// SPDX-License-Identifier: MIT
// Internal: one member share and its mnemonic, both ways, with every check a single mnemonic
// allows (its words, length, checksum, padding, thresholds).
#ifndef QUORVANE_WORDS_MNEMONIC_H
#define QUORVANE_WORDS_MNEMONIC_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/secret_memory.h"
#include "words/gf256.h"

using SecretText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// What a mnemonic holds, the counts and thresholds as they are (not less one) and the indices
// as the x values (from 0).
struct WordShare {
    unsigned identifier = 0;  // 15 bits
    bool extendable = false;
    unsigned exponent = 0;  // 4 bits
    unsigned groupIndex = 0;
    unsigned groupThreshold = 1;
    unsigned groupCount = 1;
    unsigned memberIndex = 0;
    unsigned memberThreshold = 1;
    Bytes value;  // 16 … kMaxSecretBytes bytes, even
};

constexpr std::size_t kMinSecretBytes = 16;
constexpr std::size_t kMaxSecretBytes = 64;

// The mnemonic of `share`: lower-case words, one space between.
SecretText mnemonicOf(const WordShare& share);

// The share of a mnemonic of words separated by blanks, each in any case and whole or by its
// first four letters or more. Throws WordsError naming `name` (and the word's position) with
// share_index `index`.
WordShare shareOf(std::string_view text, const std::string& name, std::int64_t index);

#endif  // QUORVANE_WORDS_MNEMONIC_H
