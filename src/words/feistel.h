// SPDX-License-Identifier: MIT
// Internal: the master secret's encryption under a passphrase, a 4-round Feistel network whose
// round function is PBKDF2-HMAC-SHA256 of 2500 << e iterations.
#ifndef QUORVANE_WORDS_FEISTEL_H
#define QUORVANE_WORDS_FEISTEL_H

#include <cstddef>
#include <cstdint>

#include "words/gf256.h"

// What the rounds depend on beside the passphrase. With `extendable` the identifier is not in
// the salt, so another dealing of the same encrypted secret opens with the same passphrase.
struct CipherParameters {
    unsigned identifier;
    bool extendable;
    unsigned exponent;
};

// The passphrase's bytes; checked by the caller (printable ASCII).
struct Passphrase {
    const char* bytes;
    std::size_t size;
};

Bytes encryptSecret(const Bytes& secret, Passphrase passphrase, CipherParameters parameters);
Bytes decryptSecret(const Bytes& encrypted, Passphrase passphrase, CipherParameters parameters);

// One round on `half` (n/2 bytes) in place: half ^= F(round, other). For the constant-time test.
void feistelRound(unsigned round, const std::uint8_t* other, std::uint8_t* half, std::size_t size,
                  Passphrase passphrase, CipherParameters parameters);

#endif  // QUORVANE_WORDS_FEISTEL_H
