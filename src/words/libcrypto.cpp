// SPDX-License-Identifier: MIT
#include "words/libcrypto.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <string>

#include "quorvane_host.h"
#include "words/words_error.h"

namespace {

// The functions used, typed from OpenSSL's own declarations.
struct Libcrypto {
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&HMAC) hmac = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
};

// Looks up one symbol and gives it the type of the field it is stored in, so name and field must
// belong together: the cast would hide a mismatch.
template <class Function>
void find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) {
        throw WordsError(QUORVANE_E_LIBRARY,
                         std::string(kLibcryptoName) + " has no function " + name);
    }
}

// Resolves all three functions or throws, so callers need not test a pointer for null. RTLD_LOCAL
// keeps the library's symbols from serving other objects loaded later.
Libcrypto open() {
    // Never closed: its functions are used until the process ends.
    void* handle = dlopen(kLibcryptoName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read at once, as a later dl call would replace or clear the message; it may be null,
        // which std::string cannot take.
        const char* reason = dlerror();
        throw WordsError(QUORVANE_E_LIBRARY, std::string("cannot load ") + kLibcryptoName + ": " +
                                                 (reason != nullptr ? reason : "unknown reason"));
    }
    Libcrypto functions;
    find(handle, "PKCS5_PBKDF2_HMAC", functions.pbkdf2);
    find(handle, "HMAC", functions.hmac);
    find(handle, "EVP_sha256", functions.sha256);
    return functions;
}

// Opened once; a failed opening throws, and is tried again at the next call.
const Libcrypto& libcrypto() {
    // The language makes threads that arrive during the first call wait for it, so the library is
    // not opened by two of them at once.
    static const Libcrypto functions = open();
    return functions;
}

// Guards the lengths that libcrypto takes as int, where a larger size_t would turn into a wrong or
// negative length.
int asInt(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw WordsError(QUORVANE_E_INTERNAL, "key derivation input too long");
    }
    return static_cast<int>(size);
}

}  // namespace

// Does nothing but force the loading, so that a caller can meet a missing library before it starts
// other work.
void requireLibcrypto() { libcrypto(); }

void pbkdf2Sha256(const std::uint8_t* password, std::size_t passwordSize, const std::uint8_t* salt,
                  std::size_t saltSize, unsigned iterations, std::uint8_t* out, std::size_t size) {
    const Libcrypto& crypto = libcrypto();
    const int done = crypto.pbkdf2(reinterpret_cast<const char*>(password), asInt(passwordSize),
                                   salt, asInt(saltSize), static_cast<int>(iterations),
                                   crypto.sha256(), asInt(size), out);
    // OpenSSL reports success as 1; otherwise `out` must not be used as a key.
    if (done != 1) throw WordsError(QUORVANE_E_INTERNAL, "libcrypto's PBKDF2 failed");
}

void hmacSha256(const std::uint8_t* key, std::size_t keySize, const std::uint8_t* message,
                std::size_t messageSize, std::uint8_t out[32]) {
    const Libcrypto& crypto = libcrypto();
    unsigned int written = 0;
    // The message length is passed as it is, since HMAC takes a size_t there, while the key length
    // is an int. Both a null result and a length other than 32 count as failure.
    if (crypto.hmac(crypto.sha256(), key, asInt(keySize), message, messageSize, out, &written) ==
            nullptr ||
        written != 32) {
        throw WordsError(QUORVANE_E_INTERNAL, "libcrypto's HMAC failed");
    }
}
