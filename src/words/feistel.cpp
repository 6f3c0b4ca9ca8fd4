// SPDX-License-Identifier: MIT
#include "words/feistel.h"

#include <cstring>

#include "words/libcrypto.h"

namespace {

// Encrypts and decrypts the master secret with four Feistel rounds keyed by the passphrase. Both
// directions run through the same function and differ just in the order of the round numbers. Each
// round derives a key from one half with PBKDF2 and xors it into the other half.
constexpr unsigned kBaseIterations = 2500;
constexpr char kSaltPrefix[] = "shamir";

// L || R through the rounds in `order`, then R || L.
Bytes rounds(const Bytes& input, const unsigned (&order)[4], Passphrase passphrase,
             CipherParameters parameters) {
    const std::size_t half = input.size() / 2;
    Bytes left(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(half));
    Bytes right(input.begin() + static_cast<std::ptrdiff_t>(half), input.end());
    for (const unsigned round : order) {
        // (L, R) = (R, L xor F(i, R))
        feistelRound(round, right.data(), left.data(), half, passphrase, parameters);
        left.swap(right);
    }
    // Putting the right half first is what lets the same code decrypt: the reversed order then
    // starts with the halves in the places that undo the last round.
    Bytes output(right);
    output.insert(output.end(), left.begin(), left.end());
    return output;
}

}  // namespace

void feistelRound(unsigned round, const std::uint8_t* other, std::uint8_t* half, std::size_t size,
                  Passphrase passphrase, CipherParameters parameters) {
    Bytes password(1 + passphrase.size);
    password[0] = static_cast<std::uint8_t>(round);
    // The test keeps memcpy from being given the null pointer an empty passphrase may have.
    if (passphrase.size != 0) std::memcpy(password.data() + 1, passphrase.bytes, passphrase.size);
    Bytes salt;
    if (!parameters.extendable) {
        // The size less one leaves out the terminating zero of the literal.
        salt.assign(kSaltPrefix, kSaltPrefix + sizeof kSaltPrefix - 1);
        salt.push_back(static_cast<std::uint8_t>(parameters.identifier >> 8));
        salt.push_back(static_cast<std::uint8_t>(parameters.identifier & 0xFF));
    }
    salt.insert(salt.end(), other, other + size);
    Bytes key(size);
    // Each step of the exponent doubles the work: 0 gives 2500 iterations, 1 gives 5000 and 15
    // gives 81920000, which still fits an int.
    pbkdf2Sha256(password.data(), password.size(), salt.data(), salt.size(),
                 kBaseIterations << parameters.exponent, key.data(), size);
    for (std::size_t i = 0; i < size; ++i) half[i] ^= key[i];
}

Bytes encryptSecret(const Bytes& secret, Passphrase passphrase, CipherParameters parameters) {
    static const unsigned order[4] = {0, 1, 2, 3};
    return rounds(secret, order, passphrase, parameters);
}

Bytes decryptSecret(const Bytes& encrypted, Passphrase passphrase, CipherParameters parameters) {
    static const unsigned order[4] = {3, 2, 1, 0};
    return rounds(encrypted, order, passphrase, parameters);
}
