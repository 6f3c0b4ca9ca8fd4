// SPDX-License-Identifier: MIT
// Properties over seeded random dealings: every subset of the shares of at least the threshold,
// in any order, recovers the secret; every smaller one is refused by the command-line host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "dealt_shares.h"
#include "run_tool.h"

namespace {

struct Dealing {
    long secret;
    int threshold;
    std::string prefix;
    std::vector<shareStruct> shares;
};

// A random dealing made by the library; the library's rand() is seeded from the same generator.
Dealing randomDealing(std::mt19937& random, const ScratchDir& dir, int maxShares) {
    Dealing d;
    d.secret = std::uniform_int_distribution<long>(-2147483648L, 2147483647L)(random);
    const int count = std::uniform_int_distribution<int>(1, maxShares)(random);
    d.threshold = std::uniform_int_distribution<int>(1, count)(random);
    srand(static_cast<unsigned>(random()));
    d.prefix = dir.prefix() + std::to_string(random()) + "-";
    newSecretInternal(d.secret, count, d.threshold, d.prefix.c_str());
    d.shares = readDealing(d.prefix, count);
    return d;
}

// The shares whose bits are set in `mask`, shuffled.
std::vector<shareStruct> subset(const std::vector<shareStruct>& shares, unsigned mask,
                                std::mt19937& random) {
    std::vector<shareStruct> picked;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (mask & (1u << i)) {
            picked.push_back(shares[i]);
        }
    }
    std::shuffle(picked.begin(), picked.end(), random);
    return picked;
}

TEST(Properties, EverySubsetOfAtLeastTheThresholdRecoversTheSecret) {
    std::mt19937 random(20261220);
    ScratchDir dir;
    for (int trial = 0; trial < 40; ++trial) {
        const Dealing d = randomDealing(random, dir, 9);
        const unsigned all = (1u << d.shares.size()) - 1;
        for (unsigned mask = 1; mask <= all; ++mask) {
            if (__builtin_popcount(mask) < d.threshold) {
                continue;
            }
            std::vector<shareStruct> picked = subset(d.shares, mask, random);
            ASSERT_EQ(solveInternal(picked.data(), static_cast<int>(picked.size())), d.secret)
                << "trial " << trial << ", threshold " << d.threshold << ", subset " << mask;
        }
    }
}

// The host never guesses: with fewer files than the threshold it refuses and prints no number.
TEST(Properties, TheToolRefusesEverySubsetBelowTheThreshold) {
    std::mt19937 random(7);
    ScratchDir dir;
    for (int trial = 0; trial < 12; ++trial) {
        const Dealing d = randomDealing(random, dir, 5);
        const unsigned all = (1u << d.shares.size()) - 1;
        for (unsigned mask = 1; mask <= all; ++mask) {
            const bool enough = __builtin_popcount(mask) >= d.threshold;
            // Below the threshold every subset; at or above it one, to show the files are good.
            if (enough && mask != all) {
                continue;
            }
            std::vector<std::string> args{"recover"};
            for (const shareStruct& s : subset(d.shares, mask, random)) {
                args.push_back(d.prefix + "share-" + std::to_string(s.x) + ".txt");
            }
            const ToolRun run = runTool(args);
            if (enough) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.out, std::to_string(d.secret) + "\n");
            } else {
                EXPECT_EQ(run.status, 1) << "threshold " << d.threshold << ", subset " << mask;
                EXPECT_EQ(run.out, "") << "threshold " << d.threshold << ", subset " << mask;
                EXPECT_NE(run.err, "");
            }
        }
    }
}

}  // namespace
