// SPDX-License-Identifier: MIT
// Dealing costs, printed as ratios at the end of one run:
//   isPrime on a 50-bit prime against plain trial division (aim: 10,000x faster or more);
//   a dealing of 5 shares, threshold 3, against writing five such files directly (aim: <= 1.5x);
//   re-dealing over existing share files against writing five such files directly over existing
//   ones (aim: <= 2.5x), and, for scale, against dealing into a clean folder;
//   the host library's dealing (quorvane_deal, its transaction) of 5 and 255 shares into a clean
//   folder against writing the same files unnamed and linking them in (aim: <= 1.15x), and its
//   recovery from those files against only reading them (aim: <= 1.15x);
//   the host library's re-deal of 5 and 255 shares over as many against a dealing of as many into
//   free names followed by one syncfs, the re-deal's one flush (aim: <= 1.3x);
//   a dealing into a folder that holds 10,000 other files and the record of its share files
//   against one into a folder of its own (aim: <= 1.15x).
// Files go to a fresh folder under TMPDIR (or /tmp); the dealing's prefix line is discarded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "quorvane.h"
#include "quorvane_host.h"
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

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// The host library's side: share files of N shares under gPrefix + "host/", made by a dealing.
std::string hostPrefix() { return gPrefix + "host/"; }
std::string hostShare(int x) { return hostPrefix() + "share-" + std::to_string(x) + ".txt"; }

// Every share a benchmark here deals, so that none finds an earlier dealing.
void removeHostShares(int n = 255) {
    for (int x = 1; x <= n; ++x) ::unlink(hostShare(x).c_str());
}

// A host dealing of n shares, alone in its folder; the paths of its files.
std::vector<std::string> dealtHostShares(int n) {
    removeHostShares();
    quorvane_deal(123456789, n, kThreshold, hostPrefix().c_str(), 0, nullptr);
    std::vector<std::string> names;
    for (int x = 1; x <= n; ++x) names.push_back(hostShare(x));
    return names;
}

template <int N>
void BM_HostDealClean(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        removeHostShares();
        state.ResumeTiming();
        if (quorvane_deal(123456789, N, kThreshold, hostPrefix().c_str(), 0, nullptr) != 0) {
            state.SkipWithError("dealing failed");
            return;
        }
    }
}

// The floor of the host's dealing: the same N files, each written unnamed and linked in.
template <int N>
void BM_WriteUnnamedAndLink(benchmark::State& state) {
    std::vector<std::string> contents;
    for (const std::string& name : dealtHostShares(N)) contents.push_back(readWhole(name));
    const int folder = ::open(hostPrefix().c_str(), O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        state.PauseTiming();
        removeHostShares();
        state.ResumeTiming();
        for (int x = 1; x <= N; ++x) {
            const std::string& content = contents[static_cast<std::size_t>(x - 1)];
            const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY, 0600);
            const std::string name = "share-" + std::to_string(x) + ".txt";
            if (fd < 0 || ::write(fd, content.data(), content.size()) < 0 ||
                ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) != 0 || ::close(fd) != 0) {
                state.SkipWithError("cannot write a share file");
                return;
            }
        }
    }
    ::close(folder);
}

template <int N>
void BM_HostRecoverFiles(benchmark::State& state) {
    const std::vector<std::string> names = dealtHostShares(N);
    std::vector<const char*> paths;
    for (const std::string& name : names) paths.push_back(name.c_str());
    for (auto _ : state) {
        int64_t secret = 0;
        int verified = 0;
        if (quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, nullptr) != 0) {
            state.SkipWithError("recovery failed");
            return;
        }
        benchmark::DoNotOptimize(secret);
    }
}

// The floor of a recovery from files: opening, reading and closing each of them.
template <int N>
void BM_ReadFiles(benchmark::State& state) {
    const std::vector<std::string> names = dealtHostShares(N);
    char buffer[512];
    for (auto _ : state) {
        for (const std::string& name : names) {
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
    }
}

template <int N>
void BM_HostRedeal(benchmark::State& state) {
    dealtHostShares(N);
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
    for (auto _ : state) {
        if (quorvane_deal_with(123456789, N, kThreshold, hostPrefix().c_str(), &replace, nullptr,
                               nullptr) != 0) {
            state.SkipWithError("re-dealing failed");
            return;
        }
    }
}

// What a re-deal cannot do without: a dealing of as many files, and one flush.
template <int N>
void BM_HostDealCleanAndFlush(benchmark::State& state) {
    const int folder = ::open(hostPrefix().c_str(), O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        state.PauseTiming();
        removeHostShares();
        state.ResumeTiming();
        if (quorvane_deal(123456789, N, kThreshold, hostPrefix().c_str(), 0, nullptr) != 0 ||
            ::syncfs(folder) != 0) {
            state.SkipWithError("dealing failed");
            return;
        }
    }
    ::close(folder);
}

// A dealing of 5 shares into `folder`, which may hold other files: before each, another dealing
// there (paused) leaves the record of the folder's share files as a dealing finds it.
void dealBesideOthers(benchmark::State& state, const std::string& folder) {
    const std::string prefix = folder + "a-", other = folder + "b-";
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
    for (auto _ : state) {
        state.PauseTiming();
        for (int x = 1; x <= kShares; ++x) {
            ::unlink((prefix + "share-" + std::to_string(x) + ".txt").c_str());
        }
        quorvane_deal_with(1, kShares, kThreshold, other.c_str(), &replace, nullptr, nullptr);
        state.ResumeTiming();
        if (quorvane_deal(123456789, kShares, kThreshold, prefix.c_str(), 0, nullptr) != 0) {
            state.SkipWithError("dealing failed");
            return;
        }
    }
}

void BM_HostDealIntoItsOwnFolder(benchmark::State& state) {
    dealBesideOthers(state, gPrefix + "own/");
}

void BM_HostDealBesideTenThousandFiles(benchmark::State& state) {
    dealBesideOthers(state, gPrefix + "crowded/");
}

BENCHMARK(BM_IsPrime);
BENCHMARK(BM_TrialDivision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFiveFilesDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OverwriteFiveFilesDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DealIntoCleanFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RedealOverExistingFiles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WriteUnnamedAndLink, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostDealClean, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WriteUnnamedAndLink, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostDealClean, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReadFiles, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostRecoverFiles, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReadFiles, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostRecoverFiles, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostDealCleanAndFlush, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostRedeal, 5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostDealCleanAndFlush, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HostRedeal, 255)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostDealIntoItsOwnFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostDealBesideTenThousandFiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return runDealingBenchmarks(
        argc, argv,
        [](const std::string& folder) {
            gPrefix = folder + "/";
            ::mkdir(hostPrefix().c_str(), 0700);
            ::mkdir((gPrefix + "own").c_str(), 0700);
            ::mkdir((gPrefix + "crowded").c_str(), 0700);
            for (int i = 0; i < 10000; ++i) {
                std::ofstream(gPrefix + "crowded/other-" + std::to_string(i)) << i;
            }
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
            for (const char* n : {"5", "255"}) {
                const std::string of = std::string("<") + n + ">";
                const std::string dealing =
                    std::string("host dealing of ") + n + " / writing them unnamed and linking";
                const std::string recovery =
                    std::string("host recovery from ") + n + " files / reading them";
                printRatio(std::cout, reporter, dealing.c_str(), "BM_HostDealClean" + of,
                           "BM_WriteUnnamedAndLink" + of, "<= 1.15x");
                printRatio(std::cout, reporter, recovery.c_str(), "BM_HostRecoverFiles" + of,
                           "BM_ReadFiles" + of, "<= 1.15x");
                const std::string redeal = std::string("host re-deal of ") + n + " over " + n +
                                           " / dealing into free names and one syncfs";
                printRatio(std::cout, reporter, redeal.c_str(), "BM_HostRedeal" + of,
                           "BM_HostDealCleanAndFlush" + of, "<= 1.3x");
            }
            printRatio(std::cout, reporter,
                       "host dealing beside 10,000 files and a record / in a folder of its own",
                       "BM_HostDealBesideTenThousandFiles", "BM_HostDealIntoItsOwnFolder",
                       "<= 1.15x");
        });
}
