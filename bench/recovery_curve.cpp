// SPDX-License-Identifier: MIT
// solveInternal against share count, 2 to 255 shares, for the plot that bench/peers.sh draws.
// The shares are those of one threshold-3 polynomial at x = 1 … n, as a dealing hands them out
// (two shares only give the line through them; the time is what is measured).
#include <benchmark/benchmark.h>

#include <vector>

#include "quorvane.h"

namespace {

void BM_SolveShares(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<shareStruct> shares;
    for (int x = 1; x <= n; ++x) {
        shares.push_back({x, 517L * x * x + 911L * x + 1234567890L});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveInternal(shares.data(), n));
    }
}

// The share counts that bench/peers.sh times as whole processes.
BENCHMARK(BM_SolveShares)
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int n : {2,  3,  4,  5,  6,  8,   10,  12,  16,  20,  24, 32,
                      40, 48, 64, 80, 96, 112, 128, 160, 192, 224, 255}) {
            b->Arg(n);
        }
    });

}  // namespace

// Its own main: the library exports one, which would otherwise be taken.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
