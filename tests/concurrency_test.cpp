// Many threads dealing into separate prefixes and recovering at the same time: every secret comes
// back. Built once more under ThreadSanitizer by the test script, where a data race fails it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dealt_shares.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

// Runs round(t, r, failures[t]) for kRounds rounds on each of kThreads threads at once, and
// expects no thread to report a failure. Each thread writes only its own slot, read once all
// have joined.
template <class Round>
void expectAllRoundsPass(Round round) {
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &round, &failures] {
            for (int r = 0; r < kRounds; ++r) {
                round(t, r, failures[t]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

TEST(Concurrency, ParallelDealingsAndRecoveriesAllComeBack) {
    ScratchDir dir;
    expectAllRoundsPass([&dir](int t, int round, std::string& failures) {
        const long secret = 1000003L * (t * kRounds + round) - 2147483647L;
        const int threshold = 1 + (t + round) % 5;
        const int count = threshold + round % 3;
        const std::string prefix =
            dir.prefix() + "t" + std::to_string(t) + "r" + std::to_string(round) + "-";
        try {
            newSecretInternal(secret, count, threshold, prefix.c_str());
            std::vector<shareStruct> shares = readDealing(prefix, count);
            const long all = solveInternal(shares.data(), count);
            // The last `threshold` shares alone, so not always the first ones.
            const long last = solveInternal(shares.data() + (count - threshold), threshold);
            if (all != secret || last != secret) {
                failures += prefix + ": " + std::to_string(all) + " / " + std::to_string(last) +
                            " for " + std::to_string(secret) + "\n";
            }
        } catch (const std::exception& e) {
            failures += prefix + ": " + e.what() + "\n";
        }
    });
}

// Dealings into the same prefix race for the same names: each name goes to a later writer, and
// no dealing fails because another took a name between removing the old file and creating it.
TEST(Concurrency, DealingsIntoOnePrefixAllSucceed) {
    constexpr int kShares = 5;
    ScratchDir dir;
    expectAllRoundsPass([&dir](int t, int, std::string& failures) {
        try {
            newSecretInternal(t, kShares, 1, dir.prefix().c_str());
        } catch (const std::exception& e) {
            failures += std::string(e.what()) + "\n";
        }
    });
    // Threshold 1: every file holds its writer's secret whole, so each must be a complete share.
    for (const shareStruct& share : readDealing(dir.prefix(), kShares)) {
        EXPECT_GE(share.y, 0);
        EXPECT_LT(share.y, kThreads);
    }
}

}  // namespace
