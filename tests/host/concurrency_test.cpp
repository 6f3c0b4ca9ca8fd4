// SPDX-License-Identifier: MIT
// Many threads dealing into separate prefixes and recovering at the same time: every secret comes
// back. Processes dealing into one prefix, and dealings killed part-way: every share file is
// whole. Built once more under ThreadSanitizer by the test script, where a data race fails it.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dealt_shares.h"
#include "quorvane_host.h"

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

// Word dealings and recoveries on many threads from the process's first word call: libcrypto is
// opened once for all of them, and every secret comes back.
TEST(Concurrency, ParallelWordDealingsAndRecoveriesAllComeBack) {
    expectAllRoundsPass([](int t, int round, std::string& failures) {
        std::uint8_t secret[16] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(round)};
        quorvane_words_layout layout{};
        layout.group_threshold = 1;
        layout.group_count = 1;
        layout.member_thresholds[0] = 2;
        layout.member_counts[0] = 3;
        quorvane_mnemonic* mnemonics = nullptr;
        std::size_t count = 0;
        quorvane_error error{};
        std::uint8_t out[QUORVANE_WORDS_MAX_SECRET] = {};
        std::size_t size = 0;
        if (quorvane_words_deal(secret, sizeof secret, "", 0, &layout, &mnemonics, &count,
                                &error) != QUORVANE_OK) {
            failures += std::string("deal: ") + error.message + "\n";
            return;
        }
        const char* texts[2] = {mnemonics[round % 3].text, mnemonics[(round + 1) % 3].text};
        if (quorvane_words_recover(texts, 2, nullptr, "", 0, out, sizeof out, &size, &error) !=
                QUORVANE_OK ||
            size != sizeof secret || std::memcmp(out, secret, size) != 0) {
            failures += std::string("recover: ") + error.message + "\n";
        }
        quorvane_words_free(mnemonics, count);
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

// Runs `work` in a child process with standard output discarded (dealings print their prefix);
// the child exits 0 when `work` returns true, 1 otherwise.
template <class Work>
pid_t spawn(Work work) {
    const pid_t child = forkChild();
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        _exit(work() ? 0 : 1);
    }
    return child;
}

// The secret of a whole threshold-1 share file for share x among 0 … secrets - 1; -1 when the
// file is not one of them, cut off or missing.
long wholeShareSecret(const std::string& path, int x, long secrets) {
    const std::string text = readFile(path);
    for (long s = 0; s < secrets; ++s) {
        if (text == shareText(x, s, 1)) {
            return s;
        }
    }
    return -1;
}

// Processes, not threads: the later rename wins each name, and no dealing fails because another
// one is writing the same names.
TEST(Concurrency, ProcessesDealingIntoOnePrefixAllSucceed) {
    constexpr int kProcesses = 8;
    constexpr int kShares = 10;
    ScratchDir dir;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(spawn([&dir, p] {
            try {
                for (int round = 0; round < 5; ++round) {
                    newSecretInternal(p, kShares, 1, dir.prefix().c_str());
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "process %d: %s\n", p, e.what());
                return false;
            }
            return true;
        }));
        ASSERT_GT(children.back(), 0);
    }
    for (pid_t child : children) {
        const int status = waitChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int x = 1; x <= kShares; ++x) {
        EXPECT_GE(wholeShareSecret(dir.file("share-" + std::to_string(x) + ".txt"), x, kProcesses),
                  0)
            << x;
    }
    EXPECT_EQ(dir.names().size(), static_cast<std::size_t>(kShares));
}

// Re-dealings of 3000 shares killed at points spread over a whole dealing's time: every name
// still holds a whole share of one of the dealings, and nothing left behind looks like a share.
TEST(Concurrency, KilledRedealingsLeaveEveryShareWhole) {
    constexpr int kShares = 3000;
    constexpr int kKills = 6;
    ScratchDir dir;
    // Timed over existing files, as the killed dealings run.
    captureStdout([&] { newSecretInternal(0, kShares, 1, dir.prefix().c_str()); });
    const auto start = std::chrono::steady_clock::now();
    captureStdout([&] { newSecretInternal(0, kShares, 1, dir.prefix().c_str()); });
    const auto dealing = std::chrono::steady_clock::now() - start;
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    for (int kill = 0; kill < kKills; ++kill) {
        const long secret = kill + 1;
        const pid_t child = spawn([&dir, secret] {
            newSecretInternal(secret, kShares, 1, dir.prefix().c_str());
            return true;
        });
        ASSERT_GT(child, 0);
        // Stratified over 0 … 1.2 dealings, so that every phase of a dealing is hit.
        std::this_thread::sleep_for(dealing * 1.2 * (kill + within(gen)) / kKills);
        ::kill(child, SIGKILL);
        waitChild(child);

        int shareFiles = 0;
        for (const std::string& name : dir.names()) {
            if (fnmatch("share-*.txt", name.c_str(), 0) != 0) {
                continue;
            }
            const int x = std::stoi(name.substr(6));
            ASSERT_GE(wholeShareSecret(dir.file(name), x, secret + 1), 0) << name;
            ++shareFiles;
        }
        ASSERT_EQ(shareFiles, kShares) << "kill " << kill;
    }
}

}  // namespace
