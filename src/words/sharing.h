// SPDX-License-Identifier: MIT
// Internal: one level of the sharing, a secret split into shares over GF(256) with the secret at
// x = 255 and its digest at x = 254, and its recovery, every share beyond the threshold checked
// against the others.
#ifndef QUORVANE_WORDS_SHARING_H
#define QUORVANE_WORDS_SHARING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "words/gf256.h"

// Fills its buffer with random bytes fit for keys.
using RandomBytes = std::function<void(std::uint8_t*, std::size_t)>;

// The shares at x = 0 … count - 1 of `secret` (at least 4 bytes) with `threshold` (1 …
// count): the first threshold - 2 drawn, the others on the polynomial through them, the digest
// and the secret.
std::vector<Bytes> splitSecret(unsigned threshold, unsigned count, const Bytes& secret,
                               const RandomBytes& random);

enum class Agreement {
    agree,          // every share on one polynomial of degree below the threshold, digest right
    oneOff,         // the share `off` does not fit the others, who agree with two to spare
    disagree,       // the shares are not on one polynomial, and which is off cannot be told
    digestMismatch  // on one polynomial (or exactly the threshold), but the digest is wrong
};

struct Recovery {
    Agreement agreement;
    std::size_t off;  // with Agreement::oneOff: the index in the points
};

// The secret of `count` points with distinct x (count >= threshold) into `secret`, set only when
// they agree.
Recovery recoverSecret(unsigned threshold, const SharePoint* points, std::size_t count,
                       Bytes& secret);

// Whether a and b hold the same bytes, in time that depends on their length only.
bool sameBytes(const Bytes& a, const Bytes& b);

#endif  // QUORVANE_WORDS_SHARING_H
