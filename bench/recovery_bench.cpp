// SPDX-License-Identifier: MIT
// Recovery costs, printed at the end of one run:
//   solveInternal on 9 shares against recovery through cofactor expansion and a double-precision
//   inverse, the way it is written out below (aim: 1,000x faster or more);
//   findDet on the 9 x 9 Vandermonde matrix of x = 1 … 9 against cofactor expansion (aim: 100x);
//   solveInternal on all 255 shares of a threshold-3 dealing (aim: under 1 ms) and on 10,000
//   shares of one (aim: under 10 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

#include "quorvane.h"
#include "ratio_reporter.h"

namespace {

// --- Recovery by cofactor expansion, for comparison ---------------------------------------------
// Every minor is a fresh allocation and the determinant costs n! products. Sums run in unsigned
// 64-bit arithmetic: the intermediate products of a 9 x 9 Vandermonde expansion pass 2^63, and
// wrapping modulo 2^64 is what 64-bit signed code does on this machine, without being undefined.

long** plainMinor(long** m, int n, int column, int row) {
    long** out = new long*[n - 1];
    int next = 0;
    for (int r = 0; r < n; ++r) {
        if (r == row) {
            continue;
        }
        out[next] = new long[n - 1];
        int c2 = 0;
        for (int c = 0; c < n; ++c) {
            if (c != column) {
                out[next][c2++] = m[r][c];
            }
        }
        ++next;
    }
    return out;
}

void plainRelease(long** m, int rows) {
    for (int i = 0; i < rows; ++i) {
        delete[] m[i];
    }
    delete[] m;
}

unsigned long plainDet(long** m, int n) {
    if (n == 0) {
        return 1;
    }
    if (n == 1) {
        return static_cast<unsigned long>(m[0][0]);
    }
    auto u = [m](int r, int c) { return static_cast<unsigned long>(m[r][c]); };
    if (n == 2) {
        return u(0, 0) * u(1, 1) - u(0, 1) * u(1, 0);
    }
    unsigned long det = 0;
    for (int i = 0; i < n; ++i) {
        long** minor = plainMinor(m, n, i, 0);
        const unsigned long term = u(0, i) * plainDet(minor, n - 1);
        plainRelease(minor, n - 1);
        det = i % 2 == 1 ? det - term : det + term;
    }
    return det;
}

long plainSolve(const shareStruct* shares, int n) {
    long** a = new long*[n];
    for (int i = 0; i < n; ++i) {
        a[i] = new long[n];
        for (int j = 0; j < n; ++j) {
            a[i][j] = static_cast<long>(std::pow(shares[i].x, n - 1 - j));
        }
    }
    const double reciprocal = 1.0 / static_cast<double>(static_cast<long>(plainDet(a, n)));
    // The inverse is the transposed cofactor matrix times the reciprocal of the determinant.
    std::vector<std::vector<double>> inverse(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            long** minor = plainMinor(a, n, j, i);
            const auto cofactor = static_cast<long>(plainDet(minor, n - 1));
            plainRelease(minor, n - 1);
            inverse[j][i] =
                static_cast<double>((i + j) % 2 == 1 ? -cofactor : cofactor) * reciprocal;
        }
    }
    plainRelease(a, n);
    double s = 0.0;
    for (int j = 0; j < n; ++j) {
        s = static_cast<double>(shares[j].y) * inverse[n - 1][j] + s;
    }
    return static_cast<long>(s);
}

// --- Inputs --------------------------------------------------------------------------------------

// The shares of a dealing made by the library, in shuffled order.
std::vector<shareStruct> dealt(int count, int threshold) {
    const long prime = genPrime();
    int* coefficients = encodeSecret(genPoly(threshold - 1, prime, 0), 123456789, threshold);
    shareStruct* shares = genShares(count, threshold, coefficients, prime);
    std::vector<shareStruct> out(shares, shares + count);
    delete[] shares;
    delete[] coefficients;
    std::shuffle(out.begin(), out.end(), std::mt19937(5));
    return out;
}

struct Vandermonde9 {
    long values[9][9];
    long* rows[9];
    Vandermonde9() {
        for (int x = 1; x <= 9; ++x) {
            long p = 1;
            for (int j = 8; j >= 0; --j, p *= x) {
                values[x - 1][j] = p;
            }
            rows[x - 1] = values[x - 1];
        }
    }
};

// --- Benchmarks ----------------------------------------------------------------------------------

void solveBenchmark(benchmark::State& state, int count, int threshold) {
    std::vector<shareStruct> shares = dealt(count, threshold);
    if (solveInternal(shares.data(), count) != 123456789) {
        state.SkipWithError("wrong secret");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveInternal(shares.data(), count));
    }
}

void BM_Solve9(benchmark::State& state) { solveBenchmark(state, 9, 9); }
void BM_Solve255(benchmark::State& state) { solveBenchmark(state, 255, 3); }
void BM_Solve10000(benchmark::State& state) { solveBenchmark(state, 10000, 3); }

void BM_CofactorRecovery9(benchmark::State& state) {
    std::vector<shareStruct> shares = dealt(9, 9);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainSolve(shares.data(), 9));
    }
}

void BM_FindDet9(benchmark::State& state) {
    Vandermonde9 v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findDet(v.rows, 9));
    }
}

void BM_CofactorExpansionDet9(benchmark::State& state) {
    Vandermonde9 v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainDet(v.rows, 9));
    }
}

BENCHMARK(BM_Solve9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CofactorRecovery9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDet9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CofactorExpansionDet9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solve255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Solve10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::srand(1);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\n";
    printRatio(std::cout, reporter, "solveInternal, 9 shares: speed-up", "BM_CofactorRecovery9",
               "BM_Solve9", ">= 1000x");
    printRatio(std::cout, reporter, "findDet, 9 x 9 Vandermonde: speed-up",
               "BM_CofactorExpansionDet9", "BM_FindDet9", ">= 100x");
    printMilliseconds(std::cout, reporter, "solveInternal, 255 shares of threshold 3",
                      "BM_Solve255", "< 1 ms");
    printMilliseconds(std::cout, reporter, "solveInternal, 10,000 shares of threshold 3",
                      "BM_Solve10000", "< 10 ms");
    return 0;
}
