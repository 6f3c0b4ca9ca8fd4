// SPDX-License-Identifier: MIT
// quorvane_recover on arbitrary share records and on samples of dealt polynomials. It must never
// crash, overflow or fail internally; a set it accepts must give the exact constant term of the
// polynomial through its first `threshold` shares; a dealing's shares, any of them in any order,
// must give its secret; one of them damaged among more than the threshold must be refused, and
// named from threshold + 3 shares on (where two damaged ones could not mislead the name), never
// before.
//
// Input: the first byte picks the form.
//   even: raw records, each an x, a y and a threshold of varying width (up to 80 records);
//   odd:  a dealt polynomial (threshold below 13, random coefficients 1 … 1022, a 32-bit secret)
//         sampled at distinct share numbers; optionally one share is then damaged.
#include <algorithm>
#include <set>
#include <vector>

#include "exact.h"
#include "quorvane_host.h"

namespace {

constexpr std::size_t kReferenceLimit = 24;

int recover(const std::vector<quorvane_share>& shares, int64_t& secret, int& verified,
            quorvane_error& error) {
    return quorvane_recover(shares.data(), shares.size(), nullptr, &secret, &verified, &error);
}

void rawRecords(FuzzReader& in) {
    std::vector<quorvane_share> shares;
    const bool oneThreshold = in.byte() % 2 == 0;
    const int32_t common = in.varying<int32_t>();
    while (!in.empty() && shares.size() < 80) {
        const int32_t x = in.varying<int32_t>();
        const int64_t y = in.varying<int64_t>();
        shares.push_back({x, y, oneThreshold ? common : in.varying<int32_t>()});
    }
    int64_t secret = -7;
    int verified = -7;
    quorvane_error error{};
    const int status = recover(shares, secret, verified, error);
    if (status == QUORVANE_E_INTERNAL || status == QUORVANE_E_MEMORY || status < 0 ||
        status > QUORVANE_E_INTERNAL) {
        fuzzFailure("an internal or unknown status");
    }
    if (status != QUORVANE_OK) {
        if (secret != -7 || verified != -7 || error.status != status || error.message[0] == '\0') {
            fuzzFailure("a refusal changed an output or gave no reason");
        }
        return;
    }
    // An exact copy of an earlier share counts once.
    std::vector<quorvane_share> distinct;
    for (const quorvane_share& s : shares) {
        const bool copy =
            std::any_of(distinct.begin(), distinct.end(), [&](const quorvane_share& d) {
                return d.x == s.x && d.y == s.y && d.threshold == s.threshold;
            });
        if (!copy) distinct.push_back(s);
    }
    const std::size_t t = distinct[0].threshold == 0 ? distinct.size() : distinct[0].threshold;
    if (t <= kReferenceLimit && lagrangeAtZero(distinct.data(), t) != secret) {
        fuzzFailure("an accepted set's secret is not the constant term through its shares");
    }
    if (verified != (distinct[0].threshold != 0 && distinct.size() > t ? 1 : 0)) {
        fuzzFailure("verified does not say whether more shares than the threshold agreed");
    }
}

void dealtPolynomial(FuzzReader& in) {
    const int threshold = 1 + in.byte() % 12;
    std::vector<long> coefficients{in.varying<int32_t>()};
    for (int i = 1; i < threshold; ++i) {
        coefficients.push_back((in.byte() | in.byte() << 8) % 1022 + 1);
    }
    const int wanted = threshold + in.byte() % 6;
    std::vector<quorvane_share> shares;
    std::set<int32_t> used;
    int32_t x = 0;
    for (int tries = 0; static_cast<int>(shares.size()) < wanted && tries < 4 * wanted; ++tries) {
        // Past the end of the input the share numbers simply count on.
        const int32_t drawn = in.varying<int32_t>();
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        const int64_t magnitude = drawn < 0 ? -int64_t{drawn} : drawn;
        // Share numbers are 1 … 2^31 - 1.
        x = static_cast<int32_t>(in.empty() ? x % kMax + 1 : magnitude % kMax + 1);
        RefInt y = big(0);
        for (std::size_t i = coefficients.size(); i-- > 0;) y = y * big(x) + big(coefficients[i]);
        // A dealing whose shares leave 64 bits writes none; such a number is not sampled.
        const std::optional<long> value = toLong(y);
        if (value && used.insert(x).second) shares.push_back({x, *value, threshold});
    }
    if (static_cast<int>(shares.size()) < threshold) return;
    int64_t secret = 0;
    int verified = -1;
    quorvane_error error{};
    if (recover(shares, secret, verified, error) != QUORVANE_OK) {
        fuzzFailure("a dealing's shares were refused");
    }
    if (secret != coefficients[0] || verified != (shares.size() > std::size_t(threshold))) {
        fuzzFailure("a dealing's shares gave another secret or verdict");
    }
    const uint8_t damage = in.byte();
    if (damage == 0 || shares.size() < std::size_t(threshold) + 1) return;
    const std::size_t damaged = damage % shares.size();
    int64_t& y = shares[damaged].y;
    y = y > 0 ? y - damage : y + damage;
    const bool nameable = shares.size() >= std::size_t(threshold) + 3;
    if (recover(shares, secret, verified, error) != QUORVANE_E_INCONSISTENT ||
        error.share_index != (nameable ? static_cast<int64_t>(damaged) : -1)) {
        fuzzFailure(nameable ? "one damaged share among threshold + 3 was not named"
                             : "a damaged share was named where two could have misled it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzReader in{data, size};
    if (in.byte() % 2 == 0) {
        rawRecords(in);
    } else {
        dealtPolynomial(in);
    }
    return 0;
}
