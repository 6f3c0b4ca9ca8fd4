// SPDX-License-Identifier: MIT
// Internal: the RS1024 checksum of a mnemonic's 10-bit words, a Reed-Solomon code over GF(1024)
// that catches any error in up to 3 words. The customisation string tells the two forms apart.
#ifndef QUORVANE_WORDS_RS1024_H
#define QUORVANE_WORDS_RS1024_H

#include <cstddef>
#include <cstdint>

// The 3 checksum words of `count` data words (appended by a dealing).
void rs1024Checksum(bool extendable, const std::uint16_t* data, std::size_t count,
                    std::uint16_t checksum[3]);

// Whether `count` words, the last 3 the checksum, are a code word.
bool rs1024Holds(bool extendable, const std::uint16_t* words, std::size_t count);

#endif  // QUORVANE_WORDS_RS1024_H
