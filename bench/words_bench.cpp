// SPDX-License-Identifier: MIT
// Word shares in process through the C host interface against the key derivation they cannot
// avoid: quorvane_words_deal and quorvane_words_recover against 4 calls of libcrypto's
// PKCS5_PBKDF2_HMAC (SHA-256, 2500 << e iterations, n/2 bytes) alone, each the median of
// interleaved runs, for 16- and 32-byte secrets, e = 0 and 1, one group 1/1 and group threshold 2
// of four groups 3/5 (aim: <= 1.05x). Usage: words_bench [RUNS] (default 31).
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorvane_host.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setting {
    const char* name;
    quorvane_words_layout layout;
    std::vector<std::pair<int, int>> used;  // the (group, member) pairs a recovery is given
};

quorvane_words_layout layoutOf(int groupThreshold, int groups, int threshold, int count, int e) {
    quorvane_words_layout layout{};
    layout.group_threshold = groupThreshold;
    layout.group_count = groups;
    for (int g = 0; g < groups; ++g) {
        layout.member_thresholds[g] = threshold;
        layout.member_counts[g] = count;
    }
    layout.iteration_exponent = e;
    layout.extendable = 1;
    return layout;
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void pbkdf2Alone(std::size_t bytes, int e) {
    unsigned char password[7] = {0, 'T', 'R', 'E', 'Z', 'O', 'R'};
    unsigned char salt[32] = {};
    unsigned char out[32];
    for (unsigned char round = 0; round < 4; ++round) {
        password[0] = round;
        if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), sizeof password, salt,
                              static_cast<int>(bytes / 2), 2500 << e, EVP_sha256(),
                              static_cast<int>(bytes / 2), out) != 1) {
            std::abort();
        }
    }
}

// Deals once (timed), then recovers the setting's shares (timed); both must succeed.
void dealAndRecover(const Setting& setting, std::size_t bytes, double& dealt, double& recovered) {
    const std::vector<std::uint8_t> secret(bytes, 0x5A);
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    Clock::time_point start = Clock::now();
    if (quorvane_words_deal(secret.data(), bytes, "TREZOR", 6, &setting.layout, &mnemonics, &count,
                            nullptr) != QUORVANE_OK) {
        std::abort();
    }
    dealt = seconds(start);
    std::vector<const char*> texts;
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& [g, m] : setting.used) {
            if (mnemonics[i].group_index == g && mnemonics[i].member_index == m) {
                texts.push_back(mnemonics[i].text);
            }
        }
    }
    std::uint8_t out[QUORVANE_WORDS_MAX_SECRET];
    std::size_t size = 0;
    start = Clock::now();
    if (quorvane_words_recover(texts.data(), texts.size(), nullptr, "TREZOR", 6, out, sizeof out,
                               &size, nullptr) != QUORVANE_OK ||
        size != bytes) {
        std::abort();
    }
    recovered = seconds(start);
    quorvane_words_free(mnemonics, count);
}

void measure(const char* name, const Setting& setting, std::size_t bytes, int e, int runs) {
    std::vector<double> alone, deal, recover;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        pbkdf2Alone(bytes, e);
        alone.push_back(seconds(start));
        double d = 0, r = 0;
        dealAndRecover(setting, bytes, d, r);
        deal.push_back(d);
        recover.push_back(r);
    }
    const double base = median(alone);
    std::printf(
        "%-22s %2zu bytes e=%d  pbkdf2 %7.3f ms  deal %7.3f ms (%.3fx)  recover %7.3f ms "
        "(%.3fx)\n",
        name, bytes, e, base * 1e3, median(deal) * 1e3, median(deal) / base, median(recover) * 1e3,
        median(recover) / base);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    quorvane_seed(1);  // the draws do not matter here; the system's would not either
    for (const int e : {0, 1}) {
        const Setting one{"-G 1/1", layoutOf(1, 1, 1, 1, e), {{1, 1}}};
        const Setting four{"GT 2, four -G 3/5",
                           layoutOf(2, 4, 3, 5, e),
                           {{1, 1}, {1, 3}, {1, 5}, {3, 2}, {3, 3}, {3, 4}}};
        for (const std::size_t bytes : {16u, 32u}) {
            measure(one.name, one, bytes, e, runs);
            measure(four.name, four, bytes, e, runs);
        }
    }
    return 0;
}
