// SPDX-License-Identifier: MIT
// Internal: the 1024 words of mnemonics (wordlist.txt, made into word_list.cpp by the build),
// sorted, each known by its first four letters.
#ifndef QUORVANE_WORDS_WORD_LIST_H
#define QUORVANE_WORDS_WORD_LIST_H

#include <string>
#include <string_view>

constexpr int kWordCount = 1024;

// The word of 10-bit value `value`.
const char* wordOf(unsigned value);

// The value of a lower-case word given whole or by its first four letters or more; -1 when it is
// none.
int valueOfWord(std::string_view word);

// The words `word` may have been meant for (at most two edits away, nearest first, at most
// three), as "\"acid\", \"acne\""; "" when none is near.
std::string nearWords(std::string_view word);

#endif  // QUORVANE_WORDS_WORD_LIST_H
