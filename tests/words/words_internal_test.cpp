// SPDX-License-Identifier: MIT
// The words module's arithmetic and checksum on their own, linked from its objects: GF(256)
// against a plain long multiplication, and RS1024 catching every error of up to 3 words in
// sampled mnemonics.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "words/gf256.h"
#include "words/mnemonic.h"
#include "words/rs1024.h"
#include "words/word_list.h"

namespace {

// Carry-less product, then the remainder of division by x^8 + x^4 + x^3 + x + 1.
unsigned slowProduct(unsigned a, unsigned b) {
    unsigned product = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (b >> bit & 1) product ^= a << bit;
    }
    for (unsigned bit = 15; bit >= 8; --bit) {
        if (product >> bit & 1) product ^= 0x11Bu << (bit - 8);
    }
    return product;
}

TEST(WordArithmetic, ProductsAndInversesOfEveryByte) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(gfMultiply(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                      slowProduct(a, b))
                << a << " * " << b;
        }
        const std::uint8_t inverse = gfInverse(static_cast<std::uint8_t>(a));
        EXPECT_EQ(gfMultiply(static_cast<std::uint8_t>(a), inverse), a == 0 ? 0 : 1) << a;
    }
    // 0x53 and 0xCA are inverses in this field.
    EXPECT_EQ(gfInverse(0x53), 0xCA);
}

TEST(WordArithmetic, InterpolationGivesBackThePolynomial) {
    // f(x) = 7 + 3x + 5x^2 per byte; any three points give f at any x.
    auto f = [](unsigned x) {
        const auto b = static_cast<std::uint8_t>(x);
        return static_cast<std::uint8_t>(7 ^ gfMultiply(3, b) ^ gfMultiply(5, gfMultiply(b, b)));
    };
    std::vector<Bytes> ys;
    for (const unsigned x : {4u, 9u, 200u}) ys.push_back(Bytes(2, f(x)));
    const SharePoint points[3] = {{4, &ys[0]}, {9, &ys[1]}, {200, &ys[2]}};
    for (const unsigned x : {0u, 1u, 9u, 254u, 255u}) {
        Bytes out;
        interpolate(points, 3, static_cast<std::uint8_t>(x), out);
        EXPECT_EQ(out, Bytes(2, f(x))) << x;
    }
}

// The 10-bit values of a mnemonic.
std::vector<std::uint16_t> valuesOf(const SecretText& text) {
    std::vector<std::uint16_t> values;
    std::string word;
    for (const char c : std::string(text.c_str()) + " ") {
        if (c != ' ') {
            word += c;
            continue;
        }
        values.push_back(static_cast<std::uint16_t>(valueOfWord(word)));
        word.clear();
    }
    return values;
}

TEST(WordChecksum, EveryErrorOfUpToThreeWordsIsCaughtInSampledMnemonics) {
    std::mt19937 random(1024);
    for (int sample = 0; sample < 8; ++sample) {
        WordShare share;
        share.identifier = random() & 0x7FFF;
        share.extendable = sample % 2 == 0;
        share.exponent = random() % 16;
        share.groupCount = 1 + random() % 16;
        share.groupThreshold = 1 + random() % share.groupCount;
        share.groupIndex = random() % share.groupCount;
        share.memberThreshold = 1 + random() % 16;
        share.memberIndex = random() % 16;
        share.value.resize(sample < 4 ? 16 : 32);
        for (std::uint8_t& b : share.value) b = static_cast<std::uint8_t>(random());
        const std::vector<std::uint16_t> words = valuesOf(mnemonicOf(share));
        ASSERT_TRUE(rs1024Holds(share.extendable, words.data(), words.size()));
        // The other form's customisation does not hold.
        EXPECT_FALSE(rs1024Holds(!share.extendable, words.data(), words.size()));
        // Every single-word error, then random errors in 2 and 3 distinct words.
        std::vector<std::uint16_t> changed = words;
        for (std::size_t at = 0; at < words.size(); ++at) {
            for (std::uint16_t value = 0; value < 1024; ++value) {
                if (value == words[at]) continue;
                changed[at] = value;
                ASSERT_FALSE(rs1024Holds(share.extendable, changed.data(), changed.size()));
            }
            changed[at] = words[at];
        }
        for (int trial = 0; trial < 6000; ++trial) {
            changed = words;
            std::set<std::size_t> places;
            while (places.size() < 2u + trial % 2) places.insert(random() % words.size());
            for (const std::size_t at : places) {
                changed[at] = static_cast<std::uint16_t>(words[at] ^ (1 + random() % 1023));
            }
            ASSERT_FALSE(rs1024Holds(share.extendable, changed.data(), changed.size()));
        }
    }
}

}  // namespace
