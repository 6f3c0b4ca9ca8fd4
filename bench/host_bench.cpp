// SPDX-License-Identifier: MIT
// The C host interface against the library it is built on, printed as ratios at the end of one
// run:
//   quorvane_deal against newSecretInternal, 5 shares of threshold 3 (aim: <= 1.1x);
//   quorvane_recover_files on 255 share files against reading them and solveInternal (aim: 2x);
//   10,000 hostile share files (random share numbers and values, one claimed threshold for all
//   or one each) judged from reading to verdict (aim: well under a second), and a crafted set
//   that passes every cheap test up to the last share, the check's worst case.
// Files go to a fresh folder under TMPDIR (or /tmp); the library's prefix lines are discarded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "quorvane.h"
#include "quorvane_host.h"
#include "ratio_reporter.h"

namespace {

std::string gFolder;

std::string shareFile(const std::string& prefix, int x) {
    return prefix + "share-" + std::to_string(x) + ".txt";
}

void removeShares(const std::string& prefix, int count) {
    for (int x = 1; x <= count; ++x) ::unlink(shareFile(prefix, x).c_str());
}

void BM_LibraryDeal(benchmark::State& state) {
    const std::string prefix = gFolder + "/deal-";
    for (auto _ : state) {
        state.PauseTiming();
        removeShares(prefix, 5);
        state.ResumeTiming();
        newSecretInternal(123456789, 5, 3, prefix.c_str());
    }
}

void BM_HostDeal(benchmark::State& state) {
    const std::string prefix = gFolder + "/deal-";
    for (auto _ : state) {
        state.PauseTiming();
        removeShares(prefix, 5);
        state.ResumeTiming();
        if (quorvane_deal(123456789, 5, 3, prefix.c_str(), 0, nullptr) != QUORVANE_OK) {
            state.SkipWithError("dealing failed");
            return;
        }
    }
}

// The 255 share files of one dealing, dealt once.
const std::vector<std::string>& files255() {
    static const std::vector<std::string> files = [] {
        const std::string prefix = gFolder + "/r255-";
        quorvane_deal(123456789, 255, 3, prefix.c_str(), 0, nullptr);
        std::vector<std::string> names;
        for (int x = 1; x <= 255; ++x) names.push_back(shareFile(prefix, x));
        return names;
    }();
    return files;
}

void BM_ReadAndSolve255(benchmark::State& state) {
    const std::vector<std::string>& files = files255();
    std::vector<shareStruct> shares(files.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            quorvane_share s{};
            quorvane_read_share(files[i].c_str(), &s, nullptr);
            shares[i] = {s.x, s.y};
        }
        benchmark::DoNotOptimize(solveInternal(shares.data(), static_cast<int>(shares.size())));
    }
}

void BM_HostRecover255(benchmark::State& state) {
    std::vector<const char*> paths;
    for (const std::string& f : files255()) paths.push_back(f.c_str());
    for (auto _ : state) {
        int64_t secret = 0;
        int verified = 0;
        if (quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, nullptr) !=
                QUORVANE_OK ||
            secret != 123456789) {
            state.SkipWithError("recovery failed");
            return;
        }
    }
}

constexpr int kHostileFiles = 10000;

void writeShare(const std::string& path, int x, long y, int threshold) {
    std::ofstream(path) << "Share number: " << x << "\nShare secret: " << y
                        << "\nMinimum share required: " << threshold << "\n";
}

// 10,000 share files under their own folder: random distinct share numbers, random values, and
// the claimed threshold `threshold`, or a random one per file when it is 0. With `crafted` they
// all lie on the constant polynomial 7 but the last, and claim threshold 64.
std::vector<std::string> hostileFiles(int threshold, bool crafted) {
    const std::string prefix =
        gFolder + "/hostile-" + std::to_string(threshold) + (crafted ? "c-" : "-");
    std::mt19937_64 random(static_cast<unsigned>(threshold) + 1);
    std::uniform_int_distribution<int> number(1, 2147483647), claimed(1, kHostileFiles);
    std::uniform_int_distribution<long> value(std::numeric_limits<long>::min(),
                                              std::numeric_limits<long>::max());
    std::vector<std::string> files;
    std::vector<bool> seen;
    for (int i = 0; i < kHostileFiles; ++i) {
        const int x = crafted ? i + 1 : number(random);
        files.push_back(prefix + std::to_string(i) + ".txt");
        const long y = crafted ? (i + 1 == kHostileFiles ? 8 : 7) : value(random);
        writeShare(files.back(), x, y, crafted ? 64 : threshold == 0 ? claimed(random) : threshold);
    }
    return files;
}

void judgeHostile(benchmark::State& state, const std::vector<std::string>& files) {
    std::vector<const char*> paths;
    for (const std::string& f : files) paths.push_back(f.c_str());
    for (auto _ : state) {
        int64_t secret = 0;
        int verified = 0;
        if (quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, nullptr) ==
            QUORVANE_OK) {
            state.SkipWithError("hostile files accepted");
            return;
        }
    }
}

BENCHMARK(BM_LibraryDeal)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostDeal)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadAndSolve255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostRecover255)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hostile sets, by name: the claimed threshold one for every file (1, 3, 64, all 10,000) or
// one each (0); and the crafted set.
struct Hostile {
    const char* name;
    int threshold;
    bool crafted;
};
constexpr Hostile kHostile[] = {
    {"BM_Hostile10000_ThresholdEach", 0, false},
    {"BM_Hostile10000_Threshold1", 1, false},
    {"BM_Hostile10000_Threshold3", 3, false},
    {"BM_Hostile10000_Threshold64", 64, false},
    {"BM_Hostile10000_Threshold10000", kHostileFiles, false},
    {"BM_Crafted10000_Threshold64", 64, true},
};

}  // namespace

int main(int argc, char** argv) {
    return runDealingBenchmarks(
        argc, argv,
        [](const std::string& folder) {
            gFolder = folder;
            for (const Hostile& h : kHostile) {
                benchmark::RegisterBenchmark(h.name, judgeHostile,
                                             hostileFiles(h.threshold, h.crafted))
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        },
        [](const RecordingReporter& reporter) {
            printRatio(std::cout, reporter, "host dealing / newSecretInternal, 5 of 3",
                       "BM_HostDeal", "BM_LibraryDeal", "<= 1.1x");
            printRatio(std::cout, reporter, "host recovery / read + solveInternal, 255",
                       "BM_HostRecover255", "BM_ReadAndSolve255", "<= 2x");
            for (const Hostile& h : kHostile) {
                printMilliseconds(std::cout, reporter, h.name, h.name, "< 1000 ms");
            }
        });
}
