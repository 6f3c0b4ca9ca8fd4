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
#include "dealing/bounds.h"
#include "dealing/write_shares.h"
#include "quorvane.h"

DealingFault dealingFault(std::int64_t secret, std::int32_t shareCount, std::int32_t threshold,
                          DealingRules rules) {
    // The constant term is a 32-bit coefficient: anything wider would be dealt truncated.
    if (secret < INT_MIN || secret > INT_MAX) return DealingFault::secretRange;
    if (rules == DealingRules::beforeDrawing) {
        // Fewer shares than the threshold could never give the secret back.
        const bool above = threshold >= 1 && shareCount >= 0 && threshold > shareCount;
        return above ? DealingFault::threshold : DealingFault::none;
    }
    if (shareCount < 1) return DealingFault::shareCount;
    if (threshold < 1 || threshold > shareCount) return DealingFault::threshold;
    // Without this the same request would succeed or fail depending on the draws.
    if (!fitsEveryDraw(secret, shareCount, threshold)) return DealingFault::valuesBeyond64;
    return DealingFault::none;
}

std::string dealingReason(DealingFault fault, std::int32_t shareCount, std::int32_t threshold) {
    const std::string count = std::to_string(shareCount);
    const std::string t = std::to_string(threshold);
    switch (fault) {
        case DealingFault::none:
            return "";
        case DealingFault::secretRange:
            return "the secret is outside the 32-bit signed range";
        case DealingFault::shareCount:
            return "the share count " + count + " is below 1";
        case DealingFault::threshold:
            return "threshold " + t + " is outside 1 to the share count " + count;
        case DealingFault::valuesBeyond64:
            return count + " shares with threshold " + t +
                   " can give share values beyond 64 bits; deal fewer shares or lower the "
                   "threshold";
    }
    return "";
}

extern "C" void newSecretInternal(long secret, int shareCount, int threshold, const char* prefix) {
    if (prefix == nullptr) {
        throw std::invalid_argument("newSecretInternal: the path prefix is null");
    }
    dealSecret(secret, shareCount, threshold, prefix, PrefixLine::printed, std::rand);
}

DealtPolynomial drawDealtPolynomial(long secret, int shareCount, int threshold,
                                    const DrawSource& draw) {
    switch (dealingFault(secret, shareCount, threshold, DealingRules::beforeDrawing)) {
        case DealingFault::secretRange:
            throw std::out_of_range("newSecretInternal: " + dealingReason(DealingFault::secretRange,
                                                                          shareCount, threshold));
        case DealingFault::threshold:
            throw std::invalid_argument(
                "newSecretInternal: " +
                dealingReason(DealingFault::threshold, shareCount, threshold));
        default:
            break;
    }
    const long prime = drawPrime(draw);
    // A threshold below 1 makes genPoly refuse its negative count, after the prime is drawn.
    const int randomCount = threshold < 1 ? -1 : threshold - 1;
    WipedArray<int> coefficients(drawPolynomial(randomCount, prime, draw),
                                 static_cast<std::size_t>(threshold));
    encodeSecret(coefficients.get(), static_cast<int>(secret), threshold);
    return {WipedArray<int>(coefficients.release(), static_cast<std::size_t>(threshold)), prime};
}

WipedArray<shareStruct> drawShares(long secret, int shareCount, int threshold,
                                   const DrawSource& draw) {
    const DealtPolynomial p = drawDealtPolynomial(secret, shareCount, threshold, draw);
    // Share values that overflow are refused here, before anything is printed or written.
    return WipedArray<shareStruct>(genShares(shareCount, threshold, p.coefficients.get(), p.prime),
                                   static_cast<std::size_t>(shareCount));
}

void dealSecret(long secret, int shareCount, int threshold, const std::string& prefix,
                PrefixLine line, const DrawSource& draw) {
    const WipedArray<shareStruct> shares = drawShares(secret, shareCount, threshold, draw);
    if (line == PrefixLine::printed) {
        writeShares(shares.get(), shareCount, threshold, prefix);
    } else {
        writeShareFiles(shares.get(), shareCount, threshold, prefix);
    }
}
