// SPDX-License-Identifier: MIT
// A host's functions of the library's names change nothing inside it: this program defines its
// own isPrime (and main, in test_main.cpp), and the library's dealing still draws a real prime.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dealt_shares.h"
#include "quorvane.h"
#include "test_support.h"

// Takes every candidate, so a dealing that called it would keep the first candidate, 10.
bool isPrime(long) { return true; }

namespace {

TEST(Interposition, TheLibraryKeepsItsOwnCalls) {
    std::srand(3);
    const long prime = genPrime();
    EXPECT_NE(prime, 10);
    EXPECT_GT(prime, 1L << 49);
    ScratchDir dir;
    captureStdout([&] { newSecretInternal(42, 4, 3, dir.prefix().c_str()); });
    std::vector<shareStruct> shares = readDealing(dir.prefix(), 4);
    EXPECT_EQ(solveInternal(shares.data(), 4), 42);
}

}  // namespace
