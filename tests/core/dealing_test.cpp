// SPDX-License-Identifier: MIT
// Dealing through the built library: primes, random draws, the polynomial, the shares, and the
// entry point's refusals. Expected values are drawn here from the same rand() sequence.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "quorvane.h"
#include "test_support.h"

namespace {

// Checks prime drawing, polynomial building, evaluation and share files against slower models
// written here. The models and the library read the same rand() sequence, so a test seeds it,
// works out the expected values, seeds it again and runs the library. drawsSince then tells how
// many values were taken, which also shows how far a refused call got. Since rand() is shared
// state, the order of seeding, drawing and counting matters throughout.
__extension__ typedef __int128 i128;

// Odd trial division: slow, but plainly right.
bool trialDivisionPrime(long n) {
    if (n < 2) {
        return false;
    }
    if (n % 2 == 0) {
        return n == 2;
    }
    // Comparing d with n / d avoids the overflow that d * d could meet near LONG_MAX.
    for (long d = 3; d <= n / d; d += 2) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

// The random integer of a given bit length from the drawn value r, with powers through pow.
long randIntFrom(int bits, long r) {
    // For 10 bits the range is 513 to 1023, which is 511 values: both ends are odd and 512 itself
    // is left out.
    const long high = static_cast<long>(std::pow(2.0, bits)) - 1;
    const long low = static_cast<long>(std::pow(2.0, bits - 1)) + 1;
    return low + r % (high - low + 1);
}

// What a dealing draws from `seed`: the prime, the coefficients (highest power first, the secret
// last) and how many values it takes from rand().
struct Dealing {
    // A composite start makes the loop in expectedDealing draw at least once.
    long prime = 10;
    std::vector<int> coefficients;
    int draws = 0;
};

Dealing expectedDealing(unsigned seed, int secret, int threshold) {
    // This reseeds and advances the shared generator, so a caller must seed again before running
    // the library on the same sequence.
    std::srand(seed);
    Dealing d;
    while (!trialDivisionPrime(d.prime)) {
        // Rejected candidates count as draws too, so the number of draws depends on the seed.
        d.prime = randIntFrom(50, std::rand());
        ++d.draws;
    }
    for (int i = 0; i < threshold - 1; ++i) {
        // The modulus lies between 513 and 1023, so a coefficient lies between 0 and 1022 and the
        // cast to int loses nothing.
        d.coefficients.push_back(static_cast<int>(d.prime % randIntFrom(10, std::rand())));
        ++d.draws;
    }
    d.coefficients.push_back(secret);
    return d;
}

// Sum of the terms, each power exact in 128 bits (small degrees and x only).
i128 exactValue(const std::vector<int>& coefficients, int x) {
    i128 sum = 0;
    i128 power = 1;
    // Walking backwards starts at the constant term, where the power is 1. For {5, 7, 42} at x = 2
    // the sum grows as 42, 56, 76.
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
        sum += power * *c;
        power *= x;
    }
    return sum;
}

// How many values have been drawn since srand(seed): the position of the next value in the
// fresh sequence (draws of one test stay far below the limit).
int drawsSince(unsigned seed) {
    // Counting takes one value itself and then replays the sequence until that value turns up.
    // Afterwards the generator stands just past it, so a second call without reseeding reports one
    // more. -1 means the value did not turn up within the limit.
    const int next = std::rand();
    std::srand(seed);
    for (int consumed = 0; consumed < 100000; ++consumed) {
        if (std::rand() == next) {
            return consumed;
        }
    }
    return -1;
}

TEST(IsPrime, KnownAnswers) {
    struct Case {
        long n;
        bool prime;
    };
    const Case cases[] = {
        {LONG_MIN, false},
        {-7, false},
        {-2, false},
        {-1, false},
        {0, false},
        {1, false},
        {2, true},
        {3, true},
        {4, false},
        {37, true},
        {41, true},
        {49, false},
        {1369, false},  // 37², the largest square the small primes settle
        {1681, false},  // 41², the first composite past them
        {561, false},
        {1105, false},  // Carmichael numbers
        // Strong pseudoprimes to the first 1, 2, 3, 4, 5, 6, 7 and 11 prime bases.
        {2047, false},
        {1373653, false},
        {25326001, false},
        {3215031751, false},
        {2152302898747, false},
        {3474749660383, false},
        {341550071728321, false},
        {3825123056546413051, false},
        {562949953421313, false},      // 2^49 + 1
        {562949953421381, true},       // the smallest 50-bit prime
        {1125899906842597, true},      // the largest 50-bit prime
        {998244359987710471, false},   // 1000000007 · 998244353
        {2305843009213693951, true},   // 2^61 − 1
        {4611686014132420609, false},  // (2^31 − 1)²
        {4611686018427387847, true},
        {9223371994482243049, false},  // 3037000493², the largest prime square below 2^63
        {9223372021822390277, false},  // 2147483647 · 4294967291
        {9223372036854775783, true},   // the largest prime below 2^63
        {LONG_MAX, false},
    };
    // The table mixes values below 2, small primes and their squares, numbers that deceive weaker
    // tests, and both sides of the long range.
    for (const Case& c : cases) {
        EXPECT_EQ(isPrime(c.n), c.prime) << c.n;
    }
}

TEST(IsPrime, AgreesWithASieveBelowTwoMillion) {
    const long limit = 2000000;
    std::vector<bool> composite(limit, false);
    // Marking can begin at p * p because smaller multiples of p have a smaller prime factor and
    // are already marked.
    for (long p = 2; p * p < limit; ++p) {
        for (long m = p * p; m < limit; m += p) {
            composite[m] = true;
        }
    }
    for (long n = 2; n < limit; ++n) {
        // ASSERT stops at the first wrong answer, which keeps a broken isPrime from printing a
        // line for each of nearly two million numbers.
        ASSERT_EQ(isPrime(n), !composite[n]) << n;
    }
}

TEST(GenRandInt, MatchesThePowFormulaWithOneDrawPerCall) {
    for (unsigned seed : {1u, 77u, 123456789u}) {
        for (int bits = 2; bits <= 62; ++bits) {
            std::srand(seed);
            const long expected = randIntFrom(bits, std::rand());
            // The expectation above used up the first value, so the sequence is restarted to let
            // genRandInt see the same one.
            std::srand(seed);
            EXPECT_EQ(genRandInt(bits), expected) << "bits " << bits;
            EXPECT_EQ(drawsSince(seed), 1) << "bits " << bits;
        }
    }
    std::srand(5);
    for (int i = 0; i < 1000; ++i) {
        // With 2 bits the lowest and highest values are both 3, so the remainder is taken modulo 1
        // and the result cannot vary.
        EXPECT_EQ(genRandInt(2), 3);
        const long m = genRandInt(10);
        EXPECT_TRUE(m >= 513 && m <= 1023) << m;
    }
    std::srand(9);
    const long r = std::rand();
    std::srand(9);
    // The range for 50 bits holds 2^49 - 1 values, more than a 32-bit rand() can reach, so the
    // modulus leaves r unchanged.
    EXPECT_EQ(genRandInt(50), (1L << 49) + 1 + r);
}

TEST(GenRandInt, RefusesBitLengthsOutsideTwoToSixtyTwoWithoutDrawing) {
    for (int bits : {INT_MIN, -1, 0, 1, 63, 64, INT_MAX}) {
        std::srand(3);
        // The limits are checked before rand() is touched, which the count of 0 below confirms.
        EXPECT_THROW(genRandInt(bits), std::invalid_argument) << bits;
        EXPECT_EQ(drawsSince(3), 0) << bits;
    }
}

TEST(GenPrime, SamePrimeAndDrawsAsTrialDivision) {
    for (unsigned seed : {1u, 2024u, 4000000007u}) {
        // Threshold 1 has no random coefficients, so d.draws counts the prime candidates alone.
        const Dealing d = expectedDealing(seed, 0, 1);
        std::srand(seed);
        EXPECT_EQ(genPrime(), d.prime) << seed;
        EXPECT_EQ(drawsSince(seed), d.draws) << seed;
        EXPECT_GE(d.draws, 1);
        EXPECT_GE(d.prime, (1L << 49) + 1);
        EXPECT_LE(d.prime, (1L << 50) - 1);
    }
}

TEST(GenPoly, DrawsOneModulusPerCoefficientAndLeavesTheLastSlot) {
    const long prime = 1125899906842597;
    std::srand(11);
    int* c = genPoly(3, prime, 42);
    // Keeping the value that follows genPoly lets the replay below prove that exactly three were
    // drawn: the fourth replayed value must equal it.
    const int next = std::rand();
    std::srand(11);
    for (int i = 0; i < 3; ++i) {
        const long m = randIntFrom(10, std::rand());
        EXPECT_EQ(c[i], prime % m) << i;
    }
    EXPECT_EQ(std::rand(), next);
    // encodeSecret writes at index threshold - 1, here 3, and returns the pointer it was given.
    // The array from genPoly(3, ...) therefore needs a fourth slot, and `c` still has a single
    // owner.
    EXPECT_EQ(encodeSecret(c, -9, 4), c);
    EXPECT_EQ(c[3], -9);
    delete[] c;

    std::srand(11);
    c = genPoly(0, prime, 42);
    EXPECT_EQ(drawsSince(11), 0);
    delete[] c;
    EXPECT_THROW(genPoly(-1, prime, 42), std::bad_array_new_length);
    // The one value counted here was taken by the drawsSince call before it; the refused genPoly
    // drew none.
    EXPECT_EQ(drawsSince(11), 1);
}

TEST(EncodeSecret, RefusesAThresholdWithoutAConstantTerm) {
    int c[1] = {5};
    // The secret belongs at index threshold - 1, which does not exist for 0 or less. The check on
    // c[0] shows that the refusal comes before any write.
    EXPECT_THROW(encodeSecret(c, 42, 0), std::out_of_range);
    EXPECT_THROW(encodeSecret(c, 42, INT_MIN), std::out_of_range);
    EXPECT_EQ(c[0], 5);
}

TEST(GetPolyY, KnownAnswersAndLimits) {
    const int X = INT_MAX;
    struct Case {
        std::vector<int> coefficients;
        int x;
        long value;
    };
    const Case cases[] = {
        {{5, 7, 42}, 1, 54},
        {{5, 7, 42}, 2, 76},
        {{5, 7, 42}, 5, 202},
        {{5, 7, 42}, 0, 42},
        {{5, 7, -42}, -3, -18},
        {{42}, 1000, 42},
        {{2, 4, 1}, X, LONG_MAX},     // 2X² + 4X + 1 = 2^63 − 1
        {{-2, -4, -2}, X, LONG_MIN},  // −2^63
        {{-2, 0, 0}, INT_MIN, LONG_MIN},
        {{1, -X, 5, 7}, X, 5L * X + 7},  // X³ − X·X² cancels; no term fits, the value does
        {std::vector<int>(35, 1), 3, 25015772549499853},  // (3^35 − 1) / 2, past 2^53
    };
    for (const Case& c : cases) {
        const int degree = static_cast<int>(c.coefficients.size()) - 1;
        // Coefficients run from the highest power down: {5, 7, 42} at 5 is 125 + 35 + 42 = 202.
        // The rows at X and INT_MIN reach the exact ends of long, so an overflow check that is too
        // eager fails here.
        EXPECT_EQ(getPolyY(c.coefficients.data(), degree, c.x, 0), c.value) << c.x;
    }
    const int none[1] = {9};
    // Degree -1 means no terms, so the sum is 0 and the 9 is not used.
    EXPECT_EQ(getPolyY(none, -1, 5, 0), 0);

    // The last two would leave even 128 bits if evaluation went on past the first overflow.
    const std::vector<int> overflows[] = {{2, 4, 2},    {-2, -4, -3},       {1, 0, 0, 0},
                                          {1022, 0, 0}, {1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}};
    // The first two rows miss the range by one: at X = 2^31 - 1, 2X² + 4X + 2 is 2(X + 1)² = 2^63,
    // and -2X² - 4X - 3 is -2^63 - 1.
    for (const std::vector<int>& c : overflows) {
        EXPECT_THROW(getPolyY(c.data(), static_cast<int>(c.size()) - 1, X, 0), std::overflow_error);
    }
    const int twice[3] = {2, 0, 0};  // 2^63 at INT_MIN, one past the top; −2 gives LONG_MIN
    EXPECT_THROW(getPolyY(twice, 2, INT_MIN, 0), std::overflow_error);

    // Values past 2^64 whose low 128 bits are a small number: x^5 = 2^130 at x = 2^26, so an
    // evaluation that went on after the first overflow would wrap to 7, 0 or -7 and return it.
    const std::vector<int> wrapping[] = {
        {1, 0, 0, 0, 0, 7}, {1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, -7}, {4, 0, 0, 0, 0}};
    for (const std::vector<int>& c : wrapping) {
        for (int x : {1 << 26, -(1 << 26), 1 << 30}) {
            EXPECT_THROW(getPolyY(c.data(), static_cast<int>(c.size()) - 1, x, 0),
                         std::overflow_error)
                << testing::PrintToString(c) << " at " << x;
        }
    }
}

TEST(GetPolyY, SameAsTermByTermDoublesWhereThoseAreExact) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> random(0, 1022);
    std::uniform_int_distribution<int> secret(INT_MIN, INT_MAX);
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        const int degree = round % 7;
        std::vector<int> c(static_cast<std::size_t>(degree) + 1);
        for (int& v : c) {
            v = random(gen);
        }
        // Only the constant term takes the full int range, as a secret does; the others stay
        // within what a dealing can draw.
        c.back() = secret(gen);
        const int x = 1 + round % 255;
        long viaDoubles = 0;
        bool exact = true;
        for (int i = 0; i <= degree; ++i) {
            const double term = std::pow(static_cast<double>(x), degree - i) * c[i];
            // Below 2^53 a double holds each integer exactly, so a term under this limit can serve
            // as a reference.
            exact = exact && std::fabs(term) < 9007199254740992.0;
            // The cast is in range even for terms too large to be exact: the largest is about
            // 255^6 · 1022, near 2.8 · 10^17.
            viaDoubles += static_cast<long>(term);
        }
        if (exact) {
            ++compared;
            ASSERT_EQ(getPolyY(c.data(), degree, x, 0), viaDoubles) << round;
        }
    }
    // The filter drops rounds with large terms; this makes sure that more than half of the 2000
    // were really compared.
    EXPECT_GT(compared, 1000);
}

TEST(GenShares, EvaluatesAtOneToCount) {
    const int c[3] = {5, 7, 42};
    // The second argument is the threshold, one more than the degree. Share 3 is 5 · 9 + 7 · 3 +
    // 42 = 108.
    shareStruct* s = genShares(5, 3, c, 0);
    const long expected[5] = {54, 76, 108, 150, 202};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i].x, i + 1);
        EXPECT_EQ(s[i].y, expected[i]);
    }
    delete[] s;
    s = genShares(0, 3, c, 0);
    EXPECT_NE(s, nullptr);
    delete[] s;
    EXPECT_THROW(genShares(-1, 3, c, 0), std::bad_array_new_length);
    const int steep[3] = {1 << 30, 0, 0};
    // 2^30 · x² first reaches 2^63 at x = 92682, so the failure comes after many shares have been
    // computed, and it must still surface as an exception.
    EXPECT_THROW(genShares(100000, 3, steep, 0), std::overflow_error);
}

TEST(Dealing, SharesComeFromTheDrawnPrimeAndCoefficients) {
    struct Case {
        unsigned seed;
        int secret;
        int shareCount;
        int threshold;
    };
    const Case cases[] = {
        {42, 42, 5, 3}, {7, -1000000, 4, 4}, {99, INT_MAX, 6, 1}, {5, INT_MIN, 3, 2}};
    for (const Case& c : cases) {
        const ScratchDir dir;
        const Dealing d = expectedDealing(c.seed, c.secret, c.threshold);
        // expectedDealing has moved the generator on, so the same seed is set again for the
        // library.
        std::srand(c.seed);
        const std::string printed = captureStdout(
            [&] { newSecretInternal(c.secret, c.shareCount, c.threshold, dir.prefix().c_str()); });
        EXPECT_EQ(printed, dir.prefix() + "\n");
        // The count is taken before anything else calls rand(), so it covers the dealing alone.
        EXPECT_EQ(drawsSince(c.seed), d.draws) << "seed " << c.seed;
        for (int x = 1; x <= c.shareCount; ++x) {
            const auto y = static_cast<long>(exactValue(d.coefficients, x));
            EXPECT_EQ(readFile(dir.file("share-" + std::to_string(x) + ".txt")),
                      shareText(x, y, c.threshold))
                << "seed " << c.seed << " share " << x;
        }
        // One number past the end must be absent, since a surplus share would pass the loop above
        // unnoticed.
        EXPECT_FALSE(std::filesystem::exists(
            dir.file("share-" + std::to_string(c.shareCount + 1) + ".txt")));
    }
}

// Known answers as committed files (tests/golden/README.md says how they were made).
TEST(Dealing, SeededDealingsMatchTheGoldenFiles) {
    const struct {
        unsigned seed;
        long secret;
        int shareCount;
        int threshold;
        const char* folder;
    } cases[] = {{2026, 1234567890, 5, 3, "5-of-3"}, {255, -2000000000, 255, 5, "255-of-5"}};
    for (const auto& c : cases) {
        const ScratchDir dir;
        const std::string golden = std::string(QUORVANE_SOURCE_DIR) + "/tests/golden/" + c.folder;
        std::srand(c.seed);
        captureStdout(
            [&] { newSecretInternal(c.secret, c.shareCount, c.threshold, dir.prefix().c_str()); });
        std::size_t goldenFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(golden)) {
            // rfind with position 0 matches only at the start of the name, and the resulting bool
            // adds 0 or 1, so other files in the folder don't count.
            goldenFiles += entry.path().filename().string().rfind("share-", 0) == 0;
        }
        // The two counts catch a golden file or a written share beyond shareCount, which the
        // comparison by number would not visit.
        EXPECT_EQ(goldenFiles, static_cast<std::size_t>(c.shareCount)) << golden;
        EXPECT_EQ(dir.names().size(), static_cast<std::size_t>(c.shareCount)) << c.folder;
        for (int x = 1; x <= c.shareCount; ++x) {
            const std::string name = "share-" + std::to_string(x) + ".txt";
            EXPECT_EQ(readFile(dir.file(name)), readFile(golden + "/" + name))
                << c.folder << "/" << name;
        }
    }
}

TEST(Dealing, RefusalsDrawPrintAndWriteNothingTheyNeedNot) {
    const ScratchDir dir;
    const unsigned seed = 31;
    const Dealing d = expectedDealing(seed, 0, 3);
    // Threshold 3 draws two coefficients after the prime; taking them off leaves the draws spent
    // on the prime, which depend on the seed and not on the threshold.
    const int primeDraws = d.draws - 2;
    const std::string prefix = dir.prefix();
    struct Case {
        const char* what;
        long secret;
        int shareCount;
        int threshold;
        const char* prefix;
        // type_info objects last until the program ends, so holding references to them in the
        // table is valid.
        const std::type_info& thrown;
        int draws;
    };
    const Case cases[] = {
        {"null prefix", 42, 5, 3, nullptr, typeid(std::invalid_argument), 0},
        {"secret above int", 1L << 31, 5, 3, prefix.c_str(), typeid(std::out_of_range), 0},
        {"secret below int", -(1L << 31) - 1, 5, 3, prefix.c_str(), typeid(std::out_of_range), 0},
        {"low 32 bits fit", (1L << 32) + 42, 5, 3, prefix.c_str(), typeid(std::out_of_range), 0},
        {"threshold over count", 42, 2, 3, prefix.c_str(), typeid(std::invalid_argument), 0},
        {"no shares", 42, 0, 1, prefix.c_str(), typeid(std::invalid_argument), 0},
        {"threshold 0", 42, 5, 0, prefix.c_str(), typeid(std::bad_array_new_length), primeDraws},
        {"threshold INT_MIN", 42, 5, INT_MIN, prefix.c_str(), typeid(std::bad_array_new_length),
         primeDraws},
        {"negative count", 42, -1, 3, prefix.c_str(), typeid(std::bad_array_new_length), d.draws},
        {"count INT_MIN", 42, INT_MIN, 3, prefix.c_str(), typeid(std::bad_array_new_length),
         d.draws},
        {"values overflow", 42, 20, 20, prefix.c_str(), typeid(std::overflow_error),
         primeDraws + 19},
    };
    // The expected draws record how far each call got. Argument refusals come before any draw and
    // a threshold of 0 or less fails once the prime is found. A negative count fails after the
    // coefficients, although threshold 3 exceeds it, and the overflow row has drawn its 19
    // coefficients by then.
    for (const Case& c : cases) {
        std::srand(seed);
        const std::type_info* thrown = nullptr;
        const std::string printed = captureStdout([&] {
            try {
                newSecretInternal(c.secret, c.shareCount, c.threshold, c.prefix);
            } catch (const std::exception& e) {
                // typeid on a reference to a polymorphic type gives the type actually thrown, and
                // the pointer stays valid after the handler has ended.
                thrown = &typeid(e);
            }
        });
        // A call that did not throw leaves the pointer null, so this must stop the test before the
        // next line dereferences it.
        ASSERT_NE(thrown, nullptr) << c.what;
        // The types must be equal, so a base or derived exception does not pass as a catch clause
        // would let it.
        EXPECT_EQ(*thrown, c.thrown) << c.what << ": " << thrown->name();
        EXPECT_EQ(drawsSince(seed), c.draws) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        // The directory is shared by all rows, so it has to be empty after each one for the next
        // check to mean anything.
        EXPECT_TRUE(dir.empty()) << c.what;
    }
}

}  // namespace
