// SPDX-License-Identifier: MIT
// The dealing entry point: refuses what cannot be dealt safely before anything is drawn, then
// prime, polynomial, shares and share files, with every secret array wiped on the way out.
#include "dealing/deal.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/secret_memory.h"
#include "dealing/share_files.h"
#include "quorvane.h"

extern "C" void newSecretInternal(long secret, int shareCount, int threshold, const char* prefix) {
    if (prefix == nullptr) {
        throw std::invalid_argument("newSecretInternal: the path prefix is null");
    }
    dealSecret(secret, shareCount, threshold, prefix, true, std::rand);
}

WipedArray<shareStruct> drawShares(long secret, int shareCount, int threshold,
                                   const DrawSource& draw) {
    // The constant term is a 32-bit coefficient: anything wider would be dealt truncated.
    if (secret < INT_MIN || secret > INT_MAX) {
        // The message leaves the secret out: hosts log exception messages.
        throw std::out_of_range("newSecretInternal: the secret is outside the 32-bit signed range");
    }
    // Fewer shares than the threshold could never give the secret back.
    if (threshold >= 1 && shareCount >= 0 && threshold > shareCount) {
        throw std::invalid_argument("newSecretInternal: threshold " + std::to_string(threshold) +
                                    " exceeds the share count " + std::to_string(shareCount));
    }
    const long prime = drawPrime(draw);
    // A threshold below 1 makes genPoly refuse its negative count, after the prime is drawn.
    const int randomCount = threshold < 1 ? -1 : threshold - 1;
    WipedArray<int> coefficients(drawPolynomial(randomCount, prime, draw),
                                 WipeArray<int>{static_cast<std::size_t>(threshold)});
    encodeSecret(coefficients.get(), static_cast<int>(secret), threshold);
    // Share values that overflow are refused here, before anything is printed or written.
    return WipedArray<shareStruct>(genShares(shareCount, threshold, coefficients.get(), prime),
                                   WipeArray<shareStruct>{static_cast<std::size_t>(shareCount)});
}

void dealSecret(long secret, int shareCount, int threshold, const std::string& prefix,
                bool printPrefix, const DrawSource& draw) {
    const WipedArray<shareStruct> shares = drawShares(secret, shareCount, threshold, draw);
    if (printPrefix) {
        writeShares(shares.get(), shareCount, threshold, prefix);
    } else {
        writeShareFiles(shares.get(), shareCount, threshold, prefix);
    }
}
