// SPDX-License-Identifier: MIT
// Internal: PBKDF2-HMAC-SHA256 and HMAC-SHA256 from the system's libcrypto, opened at the first
// call (so that a program that never deals word shares never maps it, and security updates of
// the library reach every program), for the host library and the tool alike.
#ifndef QUORVANE_WORDS_LIBCRYPTO_H
#define QUORVANE_WORDS_LIBCRYPTO_H

#include <cstddef>
#include <cstdint>

// The name the loader opens.
constexpr const char* kLibcryptoName = "libcrypto.so.3";

// Opens libcrypto once per process and finds its functions; throws WordsError
// (QUORVANE_E_LIBRARY) naming what is missing, then and at every later call.
void requireLibcrypto();

// PBKDF2 with HMAC-SHA256 of `iterations`, `size` bytes into `out`.
void pbkdf2Sha256(const std::uint8_t* password, std::size_t passwordSize, const std::uint8_t* salt,
                  std::size_t saltSize, unsigned iterations, std::uint8_t* out, std::size_t size);

// HMAC-SHA256 of `message` under `key`: 32 bytes into `out`.
void hmacSha256(const std::uint8_t* key, std::size_t keySize, const std::uint8_t* message,
                std::size_t messageSize, std::uint8_t out[32]);

#endif  // QUORVANE_WORDS_LIBCRYPTO_H
