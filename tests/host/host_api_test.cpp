// SPDX-License-Identifier: MIT
// The C host interface through the built libquorvane-host.so: dealing draw for draw as
// newSecretInternal, refusals that draw and write nothing, failed allocations as a status,
// recovery of real dealings at the bounds' extremes, messages that keep to their record, and the
// helpers for file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "dealt_shares.h"
#include "memory_scan.h"
#include "quorvane.h"
#include "quorvane_host.h"
#include "quorvane_version.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
__extension__ typedef __int128 i128;

std::vector<std::string> filesUnder(const ScratchDir& dir) { return dir.names(); }

TEST(HostDeal, SameFilesDrawForDrawAsNewSecretInternalAndPrintsOnlyWhenAsked) {
    struct Case {
        unsigned seed;
        long secret;
        int n, t;
    };
    for (const Case c : {Case{1, 42, 5, 3}, Case{7, -2147483648L, 1, 1},
                         Case{12345, 2147483647L, 12, 4}, Case{99, -5, 255, 2}}) {
        ScratchDir library, host;
        std::srand(c.seed);
        const std::string printed =
            captureStdout([&] { newSecretInternal(c.secret, c.n, c.t, library.prefix().c_str()); });
        const int nextAfterLibrary = std::rand();
        quorvane_seed(c.seed);
        quorvane_error error{};
        int status = -1;
        EXPECT_EQ(captureStdout([&] {
                      status = quorvane_deal(c.secret, c.n, c.t, host.prefix().c_str(), 0, &error);
                  }),
                  "");
        ASSERT_EQ(status, QUORVANE_OK) << error.message;
        EXPECT_EQ(std::rand(), nextAfterLibrary) << "a different number of draws";
        ASSERT_EQ(filesUnder(library), filesUnder(host));
        for (const std::string& name : filesUnder(host)) {
            EXPECT_EQ(readFile(host.file(name)), readFile(library.file(name))) << name;
        }
        EXPECT_EQ(printed, library.prefix() + "\n");
        EXPECT_EQ(captureStdout([&] {
                      quorvane_deal(c.secret, c.n, c.t, host.prefix().c_str(),
                                    QUORVANE_DEAL_PRINT_PREFIX | QUORVANE_DEAL_REPLACE, &error);
                  }),
                  host.prefix() + "\n");
    }
}

TEST(HostDeal, RefusalsDrawNothingAndWriteNothing) {
    ScratchDir dir;
    const std::string p = dir.prefix();
    struct Case {
        long secret;
        int n, t;
        const char* prefix;
        unsigned flags;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {2147483648L, 3, 2, p.c_str(), 0, QUORVANE_E_RANGE,
         "the secret is outside the 32-bit signed range"},
        {-2147483649L, 3, 2, p.c_str(), 0, QUORVANE_E_RANGE,
         "the secret is outside the 32-bit signed range"},
        {42, 0, 1, p.c_str(), 0, QUORVANE_E_ARGUMENT, "the share count 0 is below 1"},
        {42, -4, 1, p.c_str(), 0, QUORVANE_E_ARGUMENT, "the share count -4 is below 1"},
        {42, 3, 4, p.c_str(), 0, QUORVANE_E_ARGUMENT,
         "threshold 4 is outside 1 to the share count 3"},
        {42, 3, 0, p.c_str(), 0, QUORVANE_E_ARGUMENT,
         "threshold 0 is outside 1 to the share count 3"},
        {42, 16, 15, p.c_str(), 0, QUORVANE_E_RANGE,
         "16 shares with threshold 15 can give share values beyond 64 bits; deal fewer shares or "
         "lower the threshold"},
        {42, 3, 2, nullptr, 0, QUORVANE_E_ARGUMENT, "prefix is NULL"},
        {42, 3, 2, p.c_str(), 4, QUORVANE_E_ARGUMENT, "unknown flags 4"},
        {42, 3, 2, p.c_str(), 0x10000, QUORVANE_E_ARGUMENT, "unknown flags 65536"},
    };
    for (const Case& c : cases) {
        std::srand(5);
        const int expectedDraw = std::rand();
        quorvane_seed(5);
        quorvane_error error{};
        EXPECT_EQ(quorvane_deal(c.secret, c.n, c.t, c.prefix, c.flags, &error), c.status);
        EXPECT_EQ(std::rand(), expectedDraw) << c.message;
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.share_index, -1);
        EXPECT_EQ(std::string(error.message), c.message);
        if (c.prefix != nullptr && c.flags == 0) {
            quorvane_error checked{};
            EXPECT_EQ(quorvane_check_dealing(c.secret, c.n, c.t, &checked), c.status);
            EXPECT_STREQ(checked.message, error.message);
        }
        // A null error is allowed: the status alone.
        EXPECT_EQ(quorvane_deal(c.secret, c.n, c.t, c.prefix, c.flags, nullptr), c.status);
    }
    EXPECT_TRUE(dir.empty());
}

TEST(HostDeal, FileErrorsNameTheFileWithTheSystemsReason) {
    ScratchDir dir;
    // Only the last folder is made: a mistyped parent is an error, not a new tree.
    const std::string missing = dir.prefix() + "no/such/";
    quorvane_error error{};
    EXPECT_EQ(quorvane_deal(42, 3, 2, missing.c_str(), 0, &error), QUORVANE_E_FILE);
    EXPECT_EQ(error.system_errno, ENOENT);
    EXPECT_EQ(std::string(error.message),
              "cannot create folder " + missing + ": No such file or directory");
    EXPECT_EQ(error.share_index, -1);
    EXPECT_TRUE(dir.empty());

    // A folder in the way of share 2: the index points at it, nothing is replaced.
    std::filesystem::create_directory(dir.file("share-2.txt"));
    EXPECT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), QUORVANE_DEAL_REPLACE, &error),
              QUORVANE_E_FILE);
    EXPECT_EQ(error.system_errno, EISDIR);
    EXPECT_EQ(error.share_index, 1);
    EXPECT_EQ(std::string(error.message),
              "cannot replace share file " + dir.file("share-2.txt") + ": Is a directory");
    EXPECT_EQ(filesUnder(dir), std::vector<std::string>{"share-2.txt"});
}

// Every share of the polynomial `c` (lowest power first) at `xs`, exactly.
std::vector<quorvane_share> sharesOf(const std::vector<long>& c, const std::vector<int>& xs) {
    std::vector<quorvane_share> shares;
    for (int x : xs) {
        i128 y = 0;
        for (std::size_t i = c.size(); i-- > 0;) y = y * x + c[i];
        EXPECT_TRUE(y >= LONG_MIN && y <= LONG_MAX) << "x " << x;
        shares.push_back({x, static_cast<int64_t>(y), static_cast<int32_t>(c.size())});
    }
    return shares;
}

int recover(const std::vector<quorvane_share>& s, int64_t& secret, int& verified,
            quorvane_error& error) {
    return quorvane_recover(s.data(), s.size(), nullptr, &secret, &verified, &error);
}

// The largest share count that a dealing of threshold t may have, 0 when none may.
int largestShareCount(int t) {
    if (quorvane_check_dealing(INT_MAX, t, t, nullptr) != QUORVANE_OK) return 0;
    long lo = t, hi = INT_MAX;
    while (lo < hi) {
        const long mid = lo + (hi - lo + 1) / 2;
        const bool ok =
            quorvane_check_dealing(INT_MAX, static_cast<int>(mid), t, nullptr) == QUORVANE_OK;
        (ok ? lo : hi) = ok ? mid : mid - 1;
    }
    return static_cast<int>(lo);
}

TEST(HostRecover, EveryDealingTheBoundsAllowAtTheirExtremes) {
    std::mt19937 random(11);
    int largestThreshold = 0;
    for (int t = 1; largestShareCount(t) > 0; ++t) {
        largestThreshold = t;
        const int n = largestShareCount(t);
        // The highest share numbers and the lowest ones, in a random order.
        std::vector<int> xs;
        for (int x = n; x > n - t && x > 0; --x) xs.push_back(x);
        for (int x = 1; x <= 3 && x <= n - t; ++x) xs.push_back(x);
        std::shuffle(xs.begin(), xs.end(), random);
        // Every coefficient a dealing can draw: 1 to 1022, never 0.
        std::uniform_int_distribution<long> coefficient(1, 1022);
        std::vector<long> random_(static_cast<std::size_t>(t));
        for (long& c : random_) c = coefficient(random);
        random_[0] = -12345;
        for (const std::vector<long>& c :
             {std::vector<long>(static_cast<std::size_t>(t), 1022), random_,
              std::vector<long>(static_cast<std::size_t>(t), 1)}) {
            std::vector<long> poly = c;
            poly[0] = c[0] == 1022 ? INT_MAX : c[0] == 1 ? INT_MIN : c[0];
            const std::vector<quorvane_share> shares = sharesOf(poly, xs);
            int64_t secret = 0;
            int verified = -1;
            quorvane_error error{};
            ASSERT_EQ(recover(shares, secret, verified, error), QUORVANE_OK)
                << "t " << t << ", n " << n << ": " << error.message;
            EXPECT_EQ(secret, poly[0]);
            EXPECT_EQ(verified, shares.size() > static_cast<std::size_t>(t) ? 1 : 0);
            // Exactly the threshold, the highest numbers only.
            std::vector<quorvane_share> top = sharesOf(poly, {});
            for (const quorvane_share& s : shares) {
                if (s.x > n - t) top.push_back(s);
            }
            ASSERT_EQ(recover(top, secret, verified, error), QUORVANE_OK) << error.message;
            EXPECT_EQ(secret, poly[0]);
            EXPECT_EQ(verified, 0);
        }
    }
    EXPECT_GE(largestThreshold, 14);
}

TEST(HostRecover, EverySubsetOfARealDealingInEveryOrder) {
    ScratchDir dir;
    quorvane_seed(2026);
    ASSERT_EQ(quorvane_deal(-987654, 5, 3, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    std::vector<quorvane_share> all(5);
    for (int x = 1; x <= 5; ++x) {
        const std::string path = dir.file("share-" + std::to_string(x) + ".txt");
        ASSERT_EQ(quorvane_read_share(path.c_str(), &all[x - 1], nullptr), QUORVANE_OK);
    }
    for (unsigned mask = 1; mask < 32; ++mask) {
        std::vector<quorvane_share> subset;
        for (int i = 0; i < 5; ++i) {
            if (mask & (1u << i)) subset.push_back(all[static_cast<std::size_t>(i)]);
        }
        std::sort(subset.begin(), subset.end(),
                  [](const quorvane_share& a, const quorvane_share& b) { return a.x < b.x; });
        do {
            int64_t secret = 0;
            int verified = -1;
            quorvane_error error{};
            const int status = recover(subset, secret, verified, error);
            if (subset.size() < 3) {
                EXPECT_EQ(status, QUORVANE_E_TOO_FEW);
                continue;
            }
            ASSERT_EQ(status, QUORVANE_OK) << error.message;
            EXPECT_EQ(secret, -987654);
            EXPECT_EQ(verified, subset.size() > 3 ? 1 : 0);
        } while (std::next_permutation(
            subset.begin(), subset.end(),
            [](const quorvane_share& a, const quorvane_share& b) { return a.x < b.x; }));
    }
    // Without their threshold the same shares are one polynomial through all of them: never
    // verified, and the secret when they are more than the dealing's threshold.
    std::vector<quorvane_share> unknown = all;
    for (quorvane_share& s : unknown) s.threshold = 0;
    int64_t secret = 0;
    int verified = -1;
    quorvane_error error{};
    ASSERT_EQ(recover(unknown, secret, verified, error), QUORVANE_OK) << error.message;
    EXPECT_EQ(secret, -987654);
    EXPECT_EQ(verified, 0);
}

// Skipping a damaged share: it is left out only where quorvane_recover names it (the rest agree
// and are enough to tell); everything else is refused exactly as quorvane_recover refuses it.
// left_out is the position in the caller's array, exact copies and all; files go the same way.
TEST(HostRecover, SkippingDamagedLeavesOutOnlyTheShareTheCheckNames) {
    ScratchDir dir;
    quorvane_seed(77);
    ASSERT_EQ(quorvane_deal(-424242, 8, 3, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    quorvane_seed_from_system(nullptr);
    std::vector<quorvane_share> all(8);
    for (int x = 1; x <= 8; ++x) {
        const std::string path = dir.file("share-" + std::to_string(x) + ".txt");
        ASSERT_EQ(quorvane_read_share(path.c_str(), &all[x - 1], nullptr), QUORVANE_OK);
    }
    struct Case {
        const char* what;
        std::vector<quorvane_share> shares;
        std::vector<std::size_t> damaged;  // positions whose value is made off by 1000
        int status;
        int64_t leftOut;
    };
    const std::vector<quorvane_share> six(all.begin(), all.begin() + 6);
    std::vector<quorvane_share> withCopy = six;
    withCopy.insert(withCopy.begin() + 1, six[0]);  // an editor's backup counts once
    std::vector<quorvane_share> mismatched = all;
    mismatched[7].threshold = 4;
    const Case cases[] = {
        {"none damaged", all, {}, QUORVANE_OK, -1},
        {"one of eight", all, {4}, QUORVANE_OK, 4},
        {"the first", all, {0}, QUORVANE_OK, 0},
        {"one of six, t + 3", six, {5}, QUORVANE_OK, 5},
        {"after an exact copy", withCopy, {4}, QUORVANE_OK, 4},
        {"two of eight", all, {2, 6}, QUORVANE_E_INCONSISTENT, -1},
        {"one of five, too few to tell",
         {all.begin(), all.begin() + 5},
         {3},
         QUORVANE_E_INCONSISTENT,
         -1},
        {"thresholds that differ", mismatched, {2}, QUORVANE_E_THRESHOLD, -1},
    };
    for (const Case& c : cases) {
        std::vector<quorvane_share> given = c.shares;
        for (std::size_t i : c.damaged) given[i].y += 1000;
        int64_t secret = 0, leftOut = -7;
        int verified = -1;
        quorvane_error skipped{}, plain{};
        const int status = quorvane_recover_skipping_damaged(
            given.data(), given.size(), nullptr, &secret, &verified, &leftOut, nullptr, &skipped);
        ASSERT_EQ(status, c.status) << c.what << ": " << skipped.message;
        int64_t plainSecret = 0;
        const int plainStatus =
            quorvane_recover(given.data(), given.size(), nullptr, &plainSecret, &verified, &plain);
        if (c.status != QUORVANE_OK) {
            // A refusal is the plain recovery's, and touches no output.
            EXPECT_EQ(plainStatus, status) << c.what;
            EXPECT_STREQ(skipped.message, plain.message) << c.what;
            EXPECT_EQ(leftOut, -7) << c.what;
            continue;
        }
        EXPECT_EQ(secret, -424242) << c.what;
        EXPECT_EQ(verified, 1) << c.what;
        EXPECT_EQ(leftOut, c.leftOut) << c.what;
        // Without the skipping, the same damaged share is what the plain recovery names.
        EXPECT_EQ(plainStatus, c.damaged.empty() ? QUORVANE_OK : QUORVANE_E_INCONSISTENT);
        if (!c.damaged.empty()) {
            EXPECT_EQ(plain.share_index, c.leftOut) << c.what;
        }
    }
    // Files: the index of the file left out, the repair notes kept.
    const std::string bad = dir.file("share-6.txt");
    std::string text = readFile(bad);
    const std::size_t value = text.find("Share secret: ") + 14;
    const std::size_t end = text.find('\n', value);
    text.replace(value, end - value, std::to_string(std::stoll(text.substr(value)) + 1000));
    std::ofstream(bad, std::ios::trunc) << text;
    std::vector<std::string> files;
    std::vector<const char*> paths;
    for (int x = 8; x >= 1; --x) files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    for (const std::string& f : files) paths.push_back(f.c_str());
    int64_t secret = 0, leftOut = -7;
    int verified = -1;
    quorvane_notes notes{};
    quorvane_error error{};
    ASSERT_EQ(quorvane_recover_files_skipping_damaged(paths.data(), paths.size(), &secret,
                                                      &verified, &leftOut, &notes, &error),
              QUORVANE_OK)
        << error.message;
    EXPECT_EQ(secret, -424242);
    EXPECT_EQ(leftOut, 2);  // share-6.txt, third of 8, 7, 6, ...
    EXPECT_STREQ(notes.text, "");
    EXPECT_EQ(quorvane_recover_files_skipping_damaged(paths.data(), paths.size(), &secret,
                                                      &verified, nullptr, &notes, &error),
              QUORVANE_E_ARGUMENT);
    EXPECT_STREQ(error.message, "left_out is NULL");
    EXPECT_EQ(quorvane_recover_skipping_damaged(all.data(), all.size(), nullptr, &secret, &verified,
                                                nullptr, nullptr, &error),
              QUORVANE_E_ARGUMENT);
}

TEST(HostRecover, ArgumentRefusalsLeaveTheOutputs) {
    const quorvane_share good[] = {{1, 54, 3}, {2, 76, 3}, {3, 108, 3}};
    const quorvane_share zero[] = {{0, 42, 1}};
    const quorvane_share negative[] = {{1, 54, -1}};
    const quorvane_share twice[] = {{2, 76, 3}, {1, 54, 3}, {2, 77, 3}, {1, 54, 3}};
    // The same number and value but another threshold: no copy, so no share to count once.
    const quorvane_share rethresholded[] = {{1, 54, 3}, {2, 76, 3}, {1, 54, 2}, {3, 108, 3}};
    const char* const names[] = {"a", "b", "c", "d"};
    struct Case {
        const quorvane_share* shares;
        size_t count;
        const char* const* names;
        int status;
        int64_t index;
        std::string message;
    };
    const Case cases[] = {
        {good, 0, nullptr, QUORVANE_E_ARGUMENT, -1, "no shares given"},
        {nullptr, 3, nullptr, QUORVANE_E_ARGUMENT, -1, "shares is NULL"},
        {zero, 1, nullptr, QUORVANE_E_ARGUMENT, 0,
         "share 0: share number 0 is below 1, which no dealing writes"},
        {negative, 1, nullptr, QUORVANE_E_ARGUMENT, 0, "share 1: threshold -1 is below 0"},
        {twice, 4, nullptr, QUORVANE_E_DUPLICATE, 2,
         "duplicate share number 2 with different contents"},
        {twice, 4, names, QUORVANE_E_DUPLICATE, 2,
         "c: share number 2 is also in a, with different contents"},
        {rethresholded, 4, nullptr, QUORVANE_E_DUPLICATE, 2,
         "duplicate share number 1 with different contents"},
        {good, 2, nullptr, QUORVANE_E_TOO_FEW, -1,
         "share 1, share 2: 2 shares given, but at least 3 are needed (Minimum share required)"},
    };
    for (const Case& c : cases) {
        int64_t secret = -1;
        int verified = -1;
        quorvane_error error{};
        EXPECT_EQ(quorvane_recover(c.shares, c.count, c.names, &secret, &verified, &error),
                  c.status);
        EXPECT_EQ(error.share_index, c.index) << c.message;
        EXPECT_EQ(std::string(error.message), c.message);
        EXPECT_EQ(secret, -1);
        EXPECT_EQ(verified, -1);
    }
    int64_t secret = 0;
    EXPECT_EQ(quorvane_recover(good, 3, nullptr, &secret, nullptr, nullptr), QUORVANE_E_ARGUMENT);
}

// A NULL among the paths is the caller's mistake, named by its position, before any file is read.
TEST(HostRecover, ANullPathIsRefusedByItsPosition) {
    ScratchDir dir;
    quorvane_seed(7);
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    const std::string first = dir.file("share-1.txt");
    const char* const paths[] = {first.c_str(), nullptr, first.c_str()};
    int64_t secret = -1;
    int verified = -1;
    quorvane_error error{};
    EXPECT_EQ(quorvane_recover_files(paths, 3, &secret, &verified, &error), QUORVANE_E_ARGUMENT);
    EXPECT_EQ(std::string(error.message), "paths[1] is NULL");
    EXPECT_EQ(secret, -1);
}

// Notes longer than their field are cut after the last whole line that fits.
TEST(HostRecover, NotesThatDoNotFitEndAtALineEnd) {
    std::vector<quorvane_share> shares(80, quorvane_share{1, 54, 2});
    shares.push_back({2, 76, 2});
    const std::string line = "share 1 was given twice; counted once\n";
    quorvane_notes notes{};
    int64_t secret = 0;
    int verified = -1;
    ASSERT_EQ(quorvane_recover_with(shares.data(), shares.size(), nullptr, &secret, &verified,
                                    &notes, nullptr),
              QUORVANE_OK);
    EXPECT_EQ(secret, 32);
    const std::string text = notes.text;
    const std::size_t whole = (sizeof notes.text - 1) / line.size();
    std::string expected;
    for (std::size_t i = 0; i < whole; ++i) expected += line;
    EXPECT_EQ(text, expected);
}

TEST(HostFiles, ShareFileNamesAndTheSharesUnderAPrefix) {
    char name[32] = "unchanged";
    quorvane_error error{};
    ASSERT_EQ(quorvane_share_file_name("vault/", 12, name, sizeof name, &error), QUORVANE_OK);
    EXPECT_STREQ(name, "vault/share-12.txt");
    // Exactly the room for the name and its NUL, and one byte less.
    EXPECT_EQ(quorvane_share_file_name("vault/", 12, name, 19, &error), QUORVANE_OK);
    std::strcpy(name, "unchanged");
    EXPECT_EQ(quorvane_share_file_name("vault/", 12, name, 18, &error), QUORVANE_E_ARGUMENT);
    EXPECT_STREQ(error.message, "the share file name needs 19 bytes, not 18");
    EXPECT_STREQ(name, "unchanged");

    ScratchDir dir;
    for (const char* file : {"share-1.txt", "share-10.txt", "share-3.txt", "share-01.txt",
                             "share-0.txt", "share-x.txt", "share-.txt", "share-2.txt.tmp",
                             "share-99999999999.txt", "other.txt", "p-share-7.txt"}) {
        std::ofstream(dir.file(file)) << "x";
    }
    int32_t numbers[4] = {-1, -1, -1, -1};
    size_t count = 0;
    ASSERT_EQ(quorvane_find_share_files(dir.prefix().c_str(), numbers, 4, &count, &error),
              QUORVANE_OK)
        << error.message;
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 3);
    EXPECT_EQ(numbers[2], 10);
    EXPECT_EQ(numbers[3], -1);
    ASSERT_EQ(quorvane_find_share_files((dir.prefix() + "p-").c_str(), numbers, 1, &count, &error),
              QUORVANE_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(numbers[0], 7);
    // Only the count: no room at all.
    ASSERT_EQ(quorvane_find_share_files(dir.prefix().c_str(), nullptr, 0, &count, &error),
              QUORVANE_OK);
    EXPECT_EQ(count, 3u);
    // A folder that does not exist holds no share files.
    ASSERT_EQ(quorvane_find_share_files(dir.file("none/").c_str(), numbers, 4, &count, &error),
              QUORVANE_OK);
    EXPECT_EQ(count, 0u);
    // One that cannot be opened is an error, with the system's reason.
    std::ofstream(dir.file("plain")) << "not a folder\n";
    EXPECT_EQ(quorvane_find_share_files(dir.file("plain/").c_str(), numbers, 4, &count, &error),
              QUORVANE_E_FILE);
    EXPECT_EQ(error.system_errno, ENOTDIR) << error.message;
}

TEST(HostSeed, TheSameSeedDealsTheSameSharesAndTheSystemSeedDiffers) {
    ScratchDir a, b, c;
    // Threshold 8: seven random coefficients, so the system's draws cannot match by chance.
    quorvane_seed(77);
    ASSERT_EQ(quorvane_deal(9, 8, 8, a.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    quorvane_seed(77);
    ASSERT_EQ(quorvane_deal(9, 8, 8, b.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    ASSERT_EQ(quorvane_deal(9, 8, 8, c.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    EXPECT_EQ(shareFiles(a, 8), shareFiles(b, 8));
    EXPECT_NE(shareFiles(a, 8), shareFiles(c, 8));
    EXPECT_STREQ(quorvane_version(), QUORVANE_VERSION_STRING);
}

// A quorvane_error with guard bytes right after it: a message written past its field shows.
struct GuardedError {
    quorvane_error error;
    unsigned char guard[16];
};
static_assert(offsetof(GuardedError, guard) == sizeof(quorvane_error) &&
                  offsetof(quorvane_error, message) + sizeof(quorvane_error::message) ==
                      sizeof(quorvane_error),
              "the guard follows the message");
constexpr unsigned char kGuardByte = 0x5A;

TEST(HostMessages, OneLineWithinTheirFieldWhateverThePathHolds) {
    // Folders of 200 characters each, so that no single name is too long for the system.
    std::string longPath = "/nonexistent-quorvane";
    while (longPath.size() < 1100) longPath += "/" + std::string(200, 'd');
    const std::string longFile = longPath + "/share-1.txt";
    const std::string lineFeed = "/nonexistent-quorvane/line\nfeed/share-1.txt";
    const std::string carriageReturn = "/nonexistent-quorvane/carriage\rreturn/share-1.txt";
    using Call = int (*)(const std::string&, quorvane_error*);
    const struct {
        const char* what;
        Call call;
    } calls[] = {
        {"quorvane_read_share",
         [](const std::string& path, quorvane_error* e) {
             quorvane_share share{};
             return quorvane_read_share(path.c_str(), &share, e);
         }},
        {"quorvane_recover_files",
         [](const std::string& path, quorvane_error* e) {
             const char* paths[] = {path.c_str()};
             int64_t secret = 0;
             int verified = 0;
             return quorvane_recover_files(paths, 1, &secret, &verified, e);
         }},
        {"quorvane_deal",
         [](const std::string& path, quorvane_error* e) {
             const std::string prefix = path.substr(0, path.rfind('/') + 1);
             return quorvane_deal(5, 3, 2, prefix.c_str(), 0, e);
         }},
    };
    for (const auto& c : calls) {
        for (const std::string* path : {&longFile, &lineFeed, &carriageReturn}) {
            GuardedError g;
            std::memset(&g.error, 'x', sizeof g.error);
            std::memset(g.guard, kGuardByte, sizeof g.guard);
            EXPECT_EQ(c.call(*path, &g.error), QUORVANE_E_FILE) << c.what;
            const std::string message(g.error.message,
                                      strnlen(g.error.message, sizeof g.error.message));
            EXPECT_LT(message.size(), sizeof g.error.message) << c.what << ": no NUL in the field";
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos)
                << c.what << ": " << message;
            EXPECT_NE(message.find("/nonexistent-quorvane/"), std::string::npos) << message;
            for (unsigned char b : g.guard) {
                EXPECT_EQ(b, kGuardByte) << c.what << ": written past the record";
            }
            if (path == &longFile) {
                EXPECT_EQ(message.size(), sizeof g.error.message - 1) << c.what << ": truncated";
            }
        }
    }
}

// A host may leave some names NULL: those shares are named by number, and every refusal keeps
// its own status.
TEST(HostRecover, NullNamesAreNamedByNumber) {
    const struct Case {
        quorvane_share shares[3];
        const char* names[3];
        int status;
        std::string named;
    } cases[] = {
        {{{1, 10, 2}, {2, 20, 2}, {2, 21, 2}},
         {"first", "second", nullptr},
         QUORVANE_E_DUPLICATE,
         "share 2"},
        {{{1, 10, 2}, {2, 20, 2}, {2, 21, 2}},
         {"first", nullptr, "third"},
         QUORVANE_E_DUPLICATE,
         "share 2"},
        // Two of threshold 1 that agree, more than their threshold: the odd one is named.
        {{{1, 10, 1}, {2, 10, 1}, {3, 30, 2}},
         {"first", "second", nullptr},
         QUORVANE_E_THRESHOLD,
         "share 3"},
        {{{1, 10, 2}, {2, 10, 1}, {3, 10, 1}},
         {nullptr, "second", "third"},
         QUORVANE_E_THRESHOLD,
         "share 1"},
        {{{1, 10, 4}, {2, 20, 4}, {3, 30, 4}},
         {nullptr, nullptr, nullptr},
         QUORVANE_E_TOO_FEW,
         "share 1, share 2, share 3"},
        {{{1, 10, 2}, {0, 20, 2}, {3, 30, 2}},
         {"first", nullptr, "third"},
         QUORVANE_E_ARGUMENT,
         "share 0"},
    };
    for (const Case& c : cases) {
        quorvane_error error{};
        int64_t secret = -1;
        int verified = -1;
        EXPECT_EQ(quorvane_recover(c.shares, 3, c.names, &secret, &verified, &error), c.status)
            << error.message;
        EXPECT_NE(std::string(error.message).find(c.named), std::string::npos) << error.message;
        EXPECT_EQ(secret, -1);
    }
}

// Without a threshold nothing is spare to check the others: never "verified", however many.
TEST(HostRecover, SharesOfUnknownThresholdAreNeverVerified) {
    ScratchDir dir;
    quorvane_seed(3);
    ASSERT_EQ(quorvane_deal(-12345, 100, 3, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    const std::vector<shareStruct> dealt = readDealing(dir.prefix(), 100);
    for (std::size_t n : {3, 4, 63, 64, 65, 66, 100}) {
        std::vector<quorvane_share> shares;
        for (std::size_t i = 0; i < n; ++i) shares.push_back({dealt[i].x, dealt[i].y, 0});
        quorvane_error error{};
        int64_t secret = 0;
        int verified = -1;
        // Past 64 shares the polynomial through the first 64 is confirmed by the others.
        ASSERT_EQ(quorvane_recover(shares.data(), n, nullptr, &secret, &verified, &error),
                  QUORVANE_OK)
            << n << ": " << error.message;
        EXPECT_EQ(secret, -12345) << n;
        EXPECT_EQ(verified, 0) << n << " shares of unknown threshold";
    }
}

// A claimed threshold above any dealing's is refused as such, before any interpolation, however
// many shares come; 64 is still judged on the shares themselves.
TEST(HostRecover, AThresholdAboveEveryDealingsIsRefusedAsSuch) {
    for (const int t : {64, 65, 66}) {
        for (const int n : {t, t + 1}) {
            std::vector<quorvane_share> shares;
            for (int x = 1; x <= n; ++x) shares.push_back({x, x, t});
            quorvane_error error{};
            int64_t secret = 0;
            int verified = 0;
            EXPECT_EQ(
                quorvane_recover(shares.data(), shares.size(), nullptr, &secret, &verified, &error),
                QUORVANE_E_INCONSISTENT);
            const bool above = std::string(error.message)
                                   .find("no dealing has a threshold above 64, not " +
                                         std::to_string(t)) != std::string::npos;
            EXPECT_EQ(above, t > 64) << t << " of " << n << ": " << error.message;
        }
    }
}

// A share far out whose value the polynomial of the others gives only modulo 2^128: at 2^30,
// -77 + 5x + 3x^2 + 256x^4 + 9x^5 is -77 + 5 * 2^30 + 3 * 2^60 plus multiples of 2^128. Checked
// without a bound on Horner's partial values, the wrapped value would confirm it.
TEST(HostRecover, AShareOffThePolynomialOnlyBeyond128BitsIsNotConfirmed) {
    // Lowest power first, no coefficient 0; eight shares on it, so that the far one can be named.
    const std::vector<i128> c = {-77, 5, 3, 1, 256, 9};
    std::vector<quorvane_share> shares;
    for (std::int32_t x = 1; x <= 8; ++x) {
        i128 y = 0;
        for (std::size_t i = c.size(); i-- > 0;) y = y * x + c[i];
        shares.push_back({x, static_cast<std::int64_t>(y), 6});
    }
    shares.push_back({1 << 30, -77 + 5 * (1L << 30) + 3 * (1L << 60), 6});
    quorvane_error error{};
    int64_t secret = 0;
    int verified = -1;
    EXPECT_EQ(quorvane_recover(shares.data(), shares.size(), nullptr, &secret, &verified, &error),
              QUORVANE_E_INCONSISTENT)
        << "secret " << secret << ", verified " << verified;
    EXPECT_EQ(error.share_index, 8) << error.message;
}

// The reader's buffer on the stack holds a share value while it parses it; once the read is
// over, nothing of it stays in the stack below the caller (tests/support/memory_scan.h).
// Formats a share a frame deeper than its caller, so that the library's frames lie past the part
// of the stack that the scan's own frame takes.
__attribute__((noinline)) int formatBelow(const quorvane_share& share, std::vector<char>& text,
                                          std::size_t& written) {
    volatile char pad[4096];
    pad[0] = 0;
    return quorvane_format_share(&share, text.data(), text.size(), &written, nullptr) + pad[0];
}

TEST(HostRead, NoCopyOfAShareValueStaysOnTheStack) {
#ifdef RUNNING_ON_VALGRIND
    // memcheck takes every read below the stack pointer for an error, which this one is meant to
    // be.
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "reads below the stack pointer, which memcheck refuses";
#endif
    ScratchDir dir;
    const std::string path = dir.file("share-1.txt");
    std::ofstream(path) << shareText(1, -7162534495123456789L, 2);
    const std::vector<Pattern> value = {{"the share value", "7162534495123456789"}};
    clearSpentStack();
    quorvane_share share{};
    const int status = quorvane_read_share(path.c_str(), &share, nullptr);
    const bool left = !spentStackHolds(value).empty();
    ASSERT_EQ(status, QUORVANE_OK);
    EXPECT_EQ(share.y, -7162534495123456789L);
    EXPECT_FALSE(left) << "the share value is still on the stack after the read";
    // Nor after its text is made, which the library builds on the stack.
    std::vector<char> text(QUORVANE_SHARE_TEXT_SIZE);
    std::size_t written = 0;
    clearSpentStack();
    const int formatted = formatBelow(share, text, written);
    const bool leftByFormat = !spentStackHolds(value).empty();
    ASSERT_EQ(formatted, QUORVANE_OK);
    EXPECT_EQ(std::string(text.data(), written), shareText(1, -7162534495123456789L, 2));
    EXPECT_FALSE(leftByFormat) << "the share value is still on the stack after its text is made";
}

}  // namespace
