// SPDX-License-Identifier: MIT
#include "words/rs1024.h"

#include <string_view>

namespace {

// Treats the customisation characters and the words as digits of a polynomial and divides it by
// the generator, with step folding one value at a time into a 30-bit remainder that starts at 1.
// Making and checking share remainderOf: making feeds three zeros where the checksum will stand,
// while checking feeds the finished word and expects 1.
constexpr std::uint32_t kGenerator[10] = {0xE0E040,   0x1C1C080,  0x3838100,  0x7070200,
                                          0xE0E0009,  0x1C0C2412, 0x38086C24, 0x3090FC48,
                                          0x21B1F890, 0x3F3F120};

constexpr std::string_view customisation(bool extendable) {
    return extendable ? "shamir_extendable" : "shamir";
}

// One value into the remainder; the generator terms are chosen by mask, not by branch.
std::uint32_t step(std::uint32_t remainder, std::uint32_t value) {
    // The remainder is three 10-bit digits. The highest is taken out here, and each of its bits
    // later selects one generator term through an all-ones or all-zeros mask.
    const std::uint32_t top = remainder >> 20;
    remainder = ((remainder & 0xFFFFF) << 10) ^ value;
    for (unsigned i = 0; i < 10; ++i) remainder ^= kGenerator[i] & (0u - ((top >> i) & 1u));
    return remainder;
}

std::uint32_t remainderOf(bool extendable, const std::uint16_t* words, std::size_t count,
                          std::size_t zeros) {
    std::uint32_t remainder = 1;
    for (const char c : customisation(extendable)) {
        remainder = step(remainder, static_cast<unsigned char>(c));
    }
    for (std::size_t i = 0; i < count; ++i) remainder = step(remainder, words[i]);
    for (std::size_t i = 0; i < zeros; ++i) remainder = step(remainder, 0);
    return remainder;
}

}  // namespace

void rs1024Checksum(bool extendable, const std::uint16_t* data, std::size_t count,
                    std::uint16_t checksum[3]) {
    // The 1 mixed in here is what makes the finished word leave 1, the value rs1024Holds compares
    // with.
    const std::uint32_t remainder = remainderOf(extendable, data, count, 3) ^ 1;
    for (unsigned i = 0; i < 3; ++i) {
        // Shifts of 20, 10 and 0 put the highest digit first.
        checksum[i] = static_cast<std::uint16_t>((remainder >> (10 * (2 - i))) & 1023);
    }
}

bool rs1024Holds(bool extendable, const std::uint16_t* words, std::size_t count) {
    return remainderOf(extendable, words, count, 0) == 1;
}
