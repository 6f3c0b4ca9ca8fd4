// SPDX-License-Identifier: MIT
// Internal: a whole dealing, for newSecretInternal and the host layer.
#ifndef QUORVANE_DEALING_DEAL_H
#define QUORVANE_DEALING_DEAL_H

#include <cstdint>
#include <string>

#include "common/secret_memory.h"
#include "dealing/draws.h"
#include "quorvane.h"
#include "share_files/writing.h"

// The rules a dealing's arguments must keep, each with one reason (dealingReason) that becomes
// the library's exception and the host's status.
enum class DealingFault {
    none,
    secretRange,    // the secret is outside 32 bits signed
    shareCount,     // fewer than 1 share
    threshold,      // the threshold is outside 1 … the share count
    valuesBeyond64  // some draw would give share values beyond 64 bits
};

// Which of the rules a caller applies before drawing.
enum class DealingRules {
    // Those newSecretInternal refuses before drawing: the secret's range, and a threshold of at
    // least 1 above a share count of at least 0 (it meets the others later, as its interface
    // documents).
    beforeDrawing,
    every,
};

// The first of `rules` the arguments break.
DealingFault dealingFault(std::int64_t secret, std::int32_t shareCount, std::int32_t threshold,
                          DealingRules rules);

// Why a dealing that breaks `fault` is refused. The secret itself is never in it: hosts log
// messages.
std::string dealingReason(DealingFault fault, std::int32_t shareCount, std::int32_t threshold);

// A dealing's polynomial as newSecretInternal draws it: genShares' coefficients (the secret
// last), wiped when released, and the prime drawn before them.
struct DealtPolynomial {
    WipedArray<int> coefficients;
    long prime;
};

// newSecretInternal's checks and draws (from `draw`) up to the polynomial, for a dealer that
// evaluates it share by share (getPolyY) as genShares does.
DealtPolynomial drawDealtPolynomial(long secret, int shareCount, int threshold,
                                    const DrawSource& draw);

// newSecretInternal's checks and draws (from `draw`): the shares of one dealing, wiped when
// released.
WipedArray<shareStruct> drawShares(long secret, int shareCount, int threshold,
                                   const DrawSource& draw);

// newSecretInternal's checks, draws (from `draw`) and files, with or without the prefix line.
void dealSecret(long secret, int shareCount, int threshold, const std::string& prefix,
                PrefixLine line, const DrawSource& draw);

#endif  // QUORVANE_DEALING_DEAL_H
