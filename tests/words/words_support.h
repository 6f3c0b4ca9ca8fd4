// SPDX-License-Identifier: MIT
// Helpers of the word-share tests: dealing and recovering through the C interface with the
// mnemonics as strings, the library's allocations freed.
#ifndef QUORVANE_TESTS_WORDS_SUPPORT_H
#define QUORVANE_TESTS_WORDS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvane_host.h"

using Secret = std::vector<std::uint8_t>;

// Reads two digits per byte and drops a trailing odd digit, so "0f1e2" gives 0x0f, 0x1e. A pair
// that does not start with a hex digit makes std::stoi throw.
inline Secret fromHex(const std::string& hex) {
    Secret out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// High nibble first and in lower case: 0x0f gives "0f". A hex string to compare with must be lower
// case too.
inline std::string toHex(const Secret& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A layout of groups given as {threshold, count} pairs.
inline quorvane_words_layout layoutOf(int groupThreshold,
                                      const std::vector<std::pair<int, int>>& groups,
                                      int exponent = 0, int extendable = 1) {
    // Value-initialised, so group slots past the given pairs stay zero.
    quorvane_words_layout layout{};
    layout.group_threshold = groupThreshold;
    layout.group_count = static_cast<std::int32_t>(groups.size());
    std::size_t g = 0;
    for (const auto& [threshold, count] : groups) {
        // Writes at most 16 pairs, while group_count above keeps the full length of the list.
        if (g == 16) break;
        layout.member_thresholds[g] = threshold;
        layout.member_counts[g++] = count;
    }
    layout.iteration_exponent = exponent;
    layout.extendable = extendable;
    return layout;
}

struct Mnemonic {
    int group;
    int member;
    std::string text;
};

// The mnemonics the library handed out, copied, and the array freed.
inline std::vector<Mnemonic> taken(quorvane_mnemonic* mnemonics, std::size_t count) {
    std::vector<Mnemonic> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back({mnemonics[i].group_index, mnemonics[i].member_index, mnemonics[i].text});
    }
    // Has to follow the loop, which still reads the texts out of the array.
    quorvane_words_free(mnemonics, count);
    return out;
}

// A refused dealing is recorded as a non-fatal failure and returns an empty vector, so the test
// runs on. Check the size before indexing the result where that matters.
inline std::vector<Mnemonic> deal(const Secret& secret, const std::string& passphrase,
                                  const quorvane_words_layout& layout) {
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    quorvane_error error{};
    const int status = quorvane_words_deal(secret.data(), secret.size(), passphrase.data(),
                                           passphrase.size(), &layout, &mnemonics, &count, &error);
    EXPECT_EQ(status, QUORVANE_OK) << error.message;
    return status == QUORVANE_OK ? taken(mnemonics, count) : std::vector<Mnemonic>{};
}

// The secret stays empty unless status is QUORVANE_OK; error holds what the library reported.
struct Recovered {
    int status;
    Secret secret;
    quorvane_error error;
};

// The library gets borrowed c_str() pointers, valid for the call because the caller's strings
// outlive it.
inline Recovered recover(const std::vector<std::string>& mnemonics, const std::string& passphrase) {
    std::vector<const char*> texts;
    for (const std::string& m : mnemonics) texts.push_back(m.c_str());
    Recovered out{};
    // Sized for the longest secret, so a recovery through this helper is not refused for lack of
    // room.
    std::uint8_t secret[QUORVANE_WORDS_MAX_SECRET];
    std::size_t size = 0;
    out.status =
        quorvane_words_recover(texts.data(), texts.size(), nullptr, passphrase.data(),
                               passphrase.size(), secret, sizeof secret, &size, &out.error);
    if (out.status == QUORVANE_OK) out.secret.assign(secret, secret + size);
    return out;
}

inline std::vector<std::string> textsOf(const std::vector<Mnemonic>& mnemonics) {
    std::vector<std::string> out;
    for (const Mnemonic& m : mnemonics) out.push_back(m.text);
    return out;
}

#endif  // QUORVANE_TESTS_WORDS_SUPPORT_H
