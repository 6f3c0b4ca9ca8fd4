// SPDX-License-Identifier: MIT
// Dealing costs, printed as ratios at the end of one run:
//   isPrime on a 50-bit prime against plain trial division (aim: 10,000x faster or more);
//   a dealing of 5 shares, threshold 3, against writing five such files directly (aim: <= 1.5x);
//   re-dealing over existing share files against writing five such files directly over existing
//   ones (aim: <= 2.5x), and, for scale, against dealing into a clean folder.
// Files go to a fresh folder under TMPDIR (or /tmp); the dealing's prefix line is discarded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <iostream>
#include <map>
#include <string>

#include "quorvane.h"
#include "ratio_reporter.h"

namespace {

constexpr long kPrime50 = 1125899906842597;  // the largest prime below 2^50
constexpr int kShares = 5;
constexpr int kThreshold = 3;

std::string gPrefix;  // the scratch folder, with its trailing separator

// Trial division by every integer from 2 up to the square root.
bool trialDivisionPrime(long n) {
    for (long d = 2; d <= n / d; ++d) {
        if (n % d == 0) {
            return false;
        }
    }
    return n >= 2;
}

std::string shareName(int x) { return gPrefix + "share-" + std::to_string(x) + ".txt"; }

void removeShareFiles() {
    for (int x = 1; x <= kShares; ++x) {
        ::unlink(shareName(x).c_str());
    }
}

void BM_IsPrime(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(isPrime(kPrime50));
    }
}

void BM_TrialDivision(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(trialDivisionPrime(kPrime50));
    }
}

void BM_DealIntoCleanFolder(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        removeShareFiles();
        state.ResumeTiming();
        newSecretInternal(123456789, kShares, kThreshold, gPrefix.c_str());
    }
}

void BM_RedealOverExistingFiles(benchmark::State& state) {
    newSecretInternal(123456789, kShares, kThreshold, gPrefix.c_str());
    for (auto _ : state) {
        state.PauseTiming();  // the same timer overhead as the clean-folder case
        state.ResumeTiming();
        newSecretInternal(123456789, kShares, kThreshold, gPrefix.c_str());
    }
}

// Five files of a dealing's size, as a dealing with these parameters writes them.
const std::array<std::string, kShares>& shareContents() {
    static const std::array<std::string, kShares> contents = [] {
        std::array<std::string, kShares> made;
        for (int x = 1; x <= kShares; ++x) {
            made[static_cast<std::size_t>(x - 1)] =
                "Share number: " + std::to_string(x) +
                "\nShare secret: 562949953421500\nMinimum share required: 3\n\n"
                "IMPORTANT: Please remind your admin that its there job to distribute and "
                "delete shares from the server";
        }
        return made;
    }();
    return contents;
}

bool writeFilesDirectly() {
    for (int x = 1; x <= kShares; ++x) {
        const std::string& content = shareContents()[static_cast<std::size_t>(x - 1)];
        const int fd = ::open(shareName(x).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, content.data(), content.size()) < 0 || ::close(fd) != 0) {
            return false;
        }
    }
    return true;
}

// The floor a dealing is measured against: five files of the same size, created and written.
void BM_WriteFiveFilesDirectly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        removeShareFiles();
        state.ResumeTiming();
        if (!writeFilesDirectly()) {
            state.SkipWithError("cannot write a share file");
            return;
        }
    }
}

// The floor of a re-dealing: the same five files truncated and written again in place.
void BM_OverwriteFiveFilesDirectly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();  // the same timer overhead as the clean-folder case
        state.ResumeTiming();
        if (!writeFilesDirectly()) {
            state.SkipWithError("cannot write a share file");
            return;
        }
    }
}

BENCHMARK(BM_IsPrime);
BENCHMARK(BM_TrialDivision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFiveFilesDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OverwriteFiveFilesDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DealIntoCleanFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RedealOverExistingFiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return runDealingBenchmarks(
        argc, argv,
        [](const std::string& folder) {
            gPrefix = folder + "/";
            std::cout << "share files in " << folder << "\n";
        },
        [](const RecordingReporter& reporter) {
            printRatio(std::cout, reporter, "isPrime speed-up over trial division",
                       "BM_TrialDivision", "BM_IsPrime", ">= 10000x");
            printRatio(std::cout, reporter, "dealing 5 shares / writing 5 files directly",
                       "BM_DealIntoCleanFolder", "BM_WriteFiveFilesDirectly", "<= 1.5x");
            printRatio(std::cout, reporter, "re-dealing / overwriting 5 files directly",
                       "BM_RedealOverExistingFiles", "BM_OverwriteFiveFilesDirectly", "<= 2.5x");
            printRatio(std::cout, reporter, "re-dealing / dealing into a clean folder",
                       "BM_RedealOverExistingFiles", "BM_DealIntoCleanFolder", "for scale");
        });
}
