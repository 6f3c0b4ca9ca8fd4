// SPDX-License-Identifier: MIT
// Looking words up in the list; mnemonics' words are share data, but the checksum, not this,
// is what must not leak, so plain searching is fine here.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "words/word_list.h"

namespace {

constexpr std::size_t kPrefix = 4;

constexpr std::size_t kLongestWord = 8;

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b, capped at 3;
// no word is longer than 8 letters, so anything 3 longer than that is 3 away.
std::size_t editDistance(std::string_view a, std::string_view b) {
    constexpr std::size_t kSide = kLongestWord + 4;
    if (a.size() >= kSide || b.size() >= kSide || a.size() > b.size() + 3 ||
        b.size() > a.size() + 3) {
        return 3;
    }
    std::size_t d[kSide][kSide];
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return std::min<std::size_t>(d[a.size()][b.size()], 3);
}

}  // namespace

int valueOfWord(std::string_view word) {
    if (word.size() < kPrefix) return -1;
    int low = 0;
    int high = kWordCount;
    while (low < high) {  // the first word not below `word`
        const int middle = (low + high) / 2;
        if (std::string_view(wordOf(static_cast<unsigned>(middle))) < word) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == kWordCount) return -1;
    const std::string_view candidate = wordOf(static_cast<unsigned>(low));
    return candidate.substr(0, word.size()) == word ? low : -1;
}

std::string nearWords(std::string_view word) {
    std::vector<std::pair<std::size_t, int>> near;
    for (int value = 0; value < kWordCount; ++value) {
        const std::string_view candidate = wordOf(static_cast<unsigned>(value));
        std::size_t distance = editDistance(word, candidate);
        if (word.size() >= kPrefix && word.size() < candidate.size()) {
            // Typed by its first letters, with a slip among them.
            distance = std::min(distance, editDistance(word, candidate.substr(0, word.size())));
        }
        if (distance <= 2) near.emplace_back(distance, value);
    }
    std::stable_sort(near.begin(), near.end());
    std::string text;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) {
        text += (i == 0 ? "\"" : ", \"") +
                std::string(wordOf(static_cast<unsigned>(near[i].second))) + "\"";
    }
    return text;
}
