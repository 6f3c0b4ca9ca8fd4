// SPDX-License-Identifier: MIT
#include "words/sharing.h"

#include <cstring>

#include "quorvane_host.h"
#include "words/libcrypto.h"
#include "words/words_error.h"

namespace {

// Shares are points of byte-wise polynomials over GF(256), with the secret and a digest block at
// two reserved x values. Splitting fixes the polynomial by those two points and some random
// shares, then interpolates the remaining shares. Recovery first tests whether the points fit one
// polynomial and looks for a single misfit if they don't. Only then does it interpolate the secret
// and compare its digest.
constexpr std::uint8_t kSecretX = 255;
constexpr std::uint8_t kDigestX = 254;
constexpr std::size_t kDigestBytes = 4;

// The first 4 bytes of HMAC-SHA256(key = random part, message = secret).
void digestOf(const Bytes& secret, const std::uint8_t* random, std::size_t randomSize,
              std::uint8_t out[kDigestBytes]) {
    std::uint8_t mac[32];
    hmacSha256(random, randomSize, secret.data(), secret.size(), mac);
    std::memcpy(out, mac, kDigestBytes);
    wipeSecret(mac, sizeof mac);
}

// Whether the points beyond the first `threshold` lie on the polynomial of those.
bool onePolynomial(unsigned threshold, const SharePoint* points, std::size_t count) {
    Bytes value;
    bool agree = true;
    // With exactly `threshold` points there is nothing to compare and the answer is true, so only
    // the digest can then reveal a wrong share.
    for (std::size_t j = threshold; j < count; ++j) {
        interpolate(points, threshold, points[j].x, value);
        // The comparison stands before `&& agree` so that it still runs after a mismatch.
        agree = sameBytes(value, *points[j].y) && agree;
    }
    return agree;
}

// Which single point, left out, lets the rest agree with two to spare (so that two damaged
// points could not have made the same picture).
Recovery findOff(unsigned threshold, const SharePoint* points, std::size_t count) {
    // Leaving one point out must keep threshold + 2 of them: for threshold 3 that takes 6 points,
    // of which 5 remain, 3 to fix the polynomial and 2 to confirm it.
    if (count < threshold + 3) return {Agreement::disagree, 0};
    std::vector<SharePoint> rest;
    std::size_t found = count;
    for (std::size_t k = 0; k < count; ++k) {
        rest.assign(points, points + count);
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
        if (!onePolynomial(threshold, rest.data(), rest.size())) continue;
        // A second candidate makes the choice ambiguous, so none is named.
        if (found != count) return {Agreement::disagree, 0};
        found = k;
    }
    if (found == count) return {Agreement::disagree, 0};
    return {Agreement::oneOff, found};
}

}  // namespace

bool sameBytes(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned>(a[i] ^ b[i]);
    return difference == 0;
}

std::vector<Bytes> splitSecret(unsigned threshold, unsigned count, const Bytes& secret,
                               const RandomBytes& random) {
    // One share suffices here, so each is a plain copy of the secret, without a digest.
    if (threshold == 1) return std::vector<Bytes>(count, secret);
    const std::size_t size = secret.size();
    Bytes digest(size);
    // The digest block is 4 digest bytes followed by size - 4 random bytes, which are also the
    // HMAC key. They must be drawn before digestOf reads them.
    random(digest.data() + kDigestBytes, size - kDigestBytes);
    digestOf(secret, digest.data() + kDigestBytes, size - kDigestBytes, digest.data());
    std::vector<Bytes> shares(count);
    std::vector<SharePoint> base;
    for (unsigned x = 0; x + 2 < threshold; ++x) {
        shares[x].resize(size);
        random(shares[x].data(), size);
        // `base` keeps pointers into `shares`, which already has its full length and so never
        // reallocates.
        base.push_back({static_cast<std::uint8_t>(x), &shares[x]});
    }
    base.push_back({kDigestX, &digest});
    base.push_back({kSecretX, &secret});
    // For threshold 3 and count 5, share 0 is random; with the digest and the secret it makes
    // three points, from which shares 1 to 4 follow.
    for (unsigned x = threshold - 2; x < count; ++x) {
        interpolate(base.data(), base.size(), static_cast<std::uint8_t>(x), shares[x]);
    }
    return shares;
}

Recovery recoverSecret(unsigned threshold, const SharePoint* points, std::size_t count,
                       Bytes& secret) {
    if (threshold == 0 || count < threshold) {
        throw WordsError(QUORVANE_E_INTERNAL, "a recovery from fewer shares than its threshold");
    }
    if (!onePolynomial(threshold, points, count)) return findOff(threshold, points, count);
    if (threshold == 1) {
        secret = *points[0].y;
        return {Agreement::agree, 0};
    }
    Bytes candidate;
    Bytes digest;
    interpolate(points, threshold, kSecretX, candidate);
    interpolate(points, threshold, kDigestX, digest);
    std::uint8_t expected[kDigestBytes];
    digestOf(candidate, digest.data() + kDigestBytes, digest.size() - kDigestBytes, expected);
    const Bytes wanted(expected, expected + kDigestBytes);
    wipeSecret(expected, sizeof expected);
    const Bytes stored(digest.begin(), digest.begin() + kDigestBytes);
    // Returning before the swap leaves the caller's `secret` untouched on a mismatch.
    if (!sameBytes(wanted, stored)) return {Agreement::digestMismatch, 0};
    secret.swap(candidate);
    return {Agreement::agree, 0};
}
