// SPDX-License-Identifier: MIT
// The host library's dealing into memory, share texts, check and re-dealing, through the built
// libquorvane-host.so: the same draws and bytes as a dealing into files, the same verdicts as
// quorvane_recover, a secret that never comes out, and nothing written by a refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "quorvane_host.h"
#include "test_support.h"

namespace {

// A secret whose digits stand out in any text.
constexpr int64_t kSecret = 1357924;

// Keeps the directory and the paths of one dealing together; files is in share order, so index i
// is share number i + 1.
struct Dealt {
    ScratchDir dir;
    std::vector<std::string> files;
    // The pointers lead into the strings of files, so they hold only while this object lives and
    // files is not changed.
    std::vector<const char*> paths() const {
        std::vector<const char*> out;
        for (const std::string& f : files) out.push_back(f.c_str());
        return out;
    }
};

// Seeds first, so a test can repeat the same draws by another way with the same seed. It returns
// void because a gtest ASSERT needs that; a failed dealing leaves files as it was and does not by
// itself stop the calling test.
void dealInto(Dealt& d, int64_t secret, int n, int t, unsigned seed) {
    quorvane_seed(seed);
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(secret, n, t, d.dir.prefix().c_str(), 0, &error), QUORVANE_OK)
        << error.message;
    for (int x = 1; x <= n; ++x)
        d.files.push_back(d.dir.file("share-" + std::to_string(x) + ".txt"));
}

// A share is pushed even when its file could not be read, so positions in the result keep matching
// those in files.
std::vector<quorvane_share> read(const std::vector<std::string>& files) {
    std::vector<quorvane_share> shares;
    for (const std::string& f : files) {
        quorvane_share s{};
        EXPECT_EQ(quorvane_read_share(f.c_str(), &s, nullptr), QUORVANE_OK) << f;
        shares.push_back(s);
    }
    return shares;
}

std::string text(const quorvane_share& share) {
    char buffer[QUORVANE_SHARE_TEXT_SIZE];
    std::size_t length = 0;
    quorvane_error error{};
    EXPECT_EQ(quorvane_format_share(&share, buffer, sizeof buffer, &length, &error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(std::strlen(buffer), length);
    return std::string(buffer, length);
}

TEST(DealShares, TheFilesSharesDrawForDrawAndTheirExactBytes) {
    struct Case {
        unsigned seed;
        int64_t secret;
        int n, t;
    };
    for (const Case c : {Case{1, 42, 5, 3}, Case{7, INT_MIN, 1, 1}, Case{12345, INT_MAX, 12, 4},
                         Case{99, -5, 255, 2}}) {
        Dealt d;
        dealInto(d, c.secret, c.n, c.t, c.seed);
        // The value that follows the dealing in the seeded sequence. It has to be taken at once,
        // before anything else draws; the same value after the second dealing means both consumed
        // the same number of draws.
        const int afterFiles = std::rand();
        // One record more than n, and the call is told of it, so a dealing that filled the whole
        // capacity instead of n shares would overwrite the last -1.
        std::vector<quorvane_share> shares(static_cast<std::size_t>(c.n) + 1, {-1, -1, -1});
        quorvane_seed(c.seed);
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal_shares(c.secret, c.n, c.t, shares.data(), shares.size(), &error),
                  QUORVANE_OK)
            << error.message;
        EXPECT_EQ(std::rand(), afterFiles) << "a different number of draws";
        const std::vector<quorvane_share> fromFiles = read(d.files);
        for (int i = 0; i < c.n; ++i) {
            const quorvane_share& s = shares[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.x, fromFiles[static_cast<std::size_t>(i)].x);
            EXPECT_EQ(s.y, fromFiles[static_cast<std::size_t>(i)].y);
            EXPECT_EQ(s.threshold, c.t);
            EXPECT_EQ(text(s), readFile(d.files[static_cast<std::size_t>(i)])) << "share " << s.x;
        }
        EXPECT_EQ(shares.back().x, -1) << "written past the count";
    }
}

TEST(DealShares, RefusalsDrawNothingAndLeaveTheRecordsAlone) {
    struct Case {
        int64_t secret;
        int n, t;
        std::size_t capacity;
        bool nullShares;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {42, 3, 2, 2, false, QUORVANE_E_ARGUMENT, "room for 2 shares, not 3"},
        {42, 3, 2, 3, true, QUORVANE_E_ARGUMENT, "shares is NULL"},
        {int64_t{INT_MAX} + 1, 3, 2, 3, false, QUORVANE_E_RANGE, "outside the 32-bit"},
        {42, 3, 4, 3, false, QUORVANE_E_ARGUMENT, "threshold 4 is outside 1 to"},
        {42, 16, 15, 16, false, QUORVANE_E_RANGE, "beyond 64 bits"},
    };
    for (const Case& c : cases) {
        std::vector<quorvane_share> shares(c.capacity + 1, {-1, -1, -1});
        // Seeding twice gives the first value of the sequence and then puts the generator back at
        // its start. A refusal that drew even once would make the later std::rand() return the
        // second value instead.
        quorvane_seed(5);
        const int next = std::rand();
        quorvane_seed(5);
        quorvane_error error{};
        EXPECT_EQ(quorvane_deal_shares(c.secret, c.n, c.t, c.nullShares ? nullptr : shares.data(),
                                       c.capacity, &error),
                  c.status);
        EXPECT_NE(std::string(error.message).find(c.message), std::string::npos) << error.message;
        EXPECT_EQ(std::rand(), next) << error.message;
        for (const quorvane_share& s : shares) EXPECT_EQ(s.x, -1);
    }
}

// The shares a sink is handed, and the status it answers with from the share `stopAt` on.
struct Sink {
    std::vector<quorvane_share> taken;
    int32_t stopAt = 0;
    int status = QUORVANE_OK;
};

// C linkage, as the library calls it through a C function pointer, with the Sink handed over as
// the void pointer. The record is copied before the answer is chosen, so the share that stops the
// dealing is in taken too. The set status is returned at the one share whose number equals stopAt;
// the default 0 matches none.
extern "C" int takeInto(const quorvane_share* share, void* sink) {
    Sink& s = *static_cast<Sink*>(sink);
    s.taken.push_back(*share);
    return share->x == s.stopAt ? s.status : QUORVANE_OK;
}

// One share at a time: the records quorvane_deal_shares fills, draw for draw; a sink that answers
// with a failure stops the dealing there; refusals hand over nothing.
TEST(DealEach, TheSharesOfDealSharesOneAtATime) {
    for (const auto& [seed, n, t] : {std::tuple{1u, 5, 3}, {99u, 255, 2}, {3u, 1, 1}}) {
        std::vector<quorvane_share> records(static_cast<std::size_t>(n));
        quorvane_seed(seed);
        ASSERT_EQ(quorvane_deal_shares(-77, n, t, records.data(), records.size(), nullptr),
                  QUORVANE_OK);
        const int afterRecords = std::rand();
        Sink sink;
        quorvane_seed(seed);
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal_each(-77, n, t, takeInto, &sink, &error), QUORVANE_OK)
            << error.message;
        EXPECT_EQ(std::rand(), afterRecords) << "a different number of draws";
        ASSERT_EQ(sink.taken.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(text(sink.taken[i]), text(records[i])) << "share " << i + 1;
        }
    }
    // Shares 1 and 2 are answered with OK and share 3 with the file error, so three are taken out
    // of ten, and the sink's own status comes back as the result.
    Sink stopped{{}, 3, QUORVANE_E_FILE};
    quorvane_error error{};
    EXPECT_EQ(quorvane_deal_each(5, 10, 2, takeInto, &stopped, &error), QUORVANE_E_FILE);
    EXPECT_STREQ(error.message, "the dealing was stopped at share 3");
    EXPECT_EQ(stopped.taken.size(), 3u);
    // One sink serves three refusals, so its being empty at the end shows that none of them called
    // it: a threshold above the count, shares out of range, and no function to call.
    Sink none;
    EXPECT_EQ(quorvane_deal_each(5, 3, 4, takeInto, &none, &error), QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_deal_each(5, 16, 15, takeInto, &none, &error), QUORVANE_E_RANGE);
    EXPECT_EQ(quorvane_deal_each(5, 3, 2, nullptr, &none, &error), QUORVANE_E_ARGUMENT);
    EXPECT_STREQ(error.message, "each is NULL");
    EXPECT_TRUE(none.taken.empty());
    quorvane_seed_from_system(nullptr);
}

TEST(FormatShare, TheLongestTextsReadBackAndSmallBuffersAreRefused) {
    // INT64_MIN with two INT_MAX gives the longest text: 10, 20 and 10 characters for the three
    // values. It must be shorter than the constant, not equal, to leave a place for the NUL.
    for (const quorvane_share share : {quorvane_share{INT_MAX, INT64_MIN, INT_MAX},
                                       quorvane_share{1, INT64_MAX, 1}, quorvane_share{3, 0, 2}}) {
        const std::string t = text(share);
        ASSERT_LT(t.size(), std::size_t{QUORVANE_SHARE_TEXT_SIZE});
        quorvane_share back{};
        ASSERT_EQ(quorvane_parse_share(t.data(), t.size(), &back, nullptr), QUORVANE_OK) << t;
        EXPECT_EQ(back.x, share.x);
        EXPECT_EQ(back.y, share.y);
        EXPECT_EQ(back.threshold, share.threshold);
        // Exactly the text and its NUL fit; one byte less is refused, the buffer untouched.
        std::vector<char> exact(t.size() + 2, '#');
        std::size_t length = 0;
        // The call is told of one byte less than the vector has, so the last '#' is a guard behind
        // the NUL.
        EXPECT_EQ(quorvane_format_share(&share, exact.data(), t.size() + 1, &length, nullptr),
                  QUORVANE_OK);
        EXPECT_EQ(exact[t.size()], '\0');
        EXPECT_EQ(exact[t.size() + 1], '#');
        // Room for the text but not for its NUL. length is set to 7 to show that a refusal leaves
        // it alone as well as the buffer.
        std::vector<char> small(t.size(), '#');
        length = 7;
        quorvane_error error{};
        EXPECT_EQ(quorvane_format_share(&share, small.data(), small.size(), &length, &error),
                  QUORVANE_E_ARGUMENT);
        EXPECT_EQ(std::string(small.begin(), small.end()), std::string(t.size(), '#'));
        EXPECT_EQ(length, 7u);
    }
    char buffer[QUORVANE_SHARE_TEXT_SIZE];
    std::size_t length = 0;
    for (const quorvane_share share : {quorvane_share{0, 5, 2}, quorvane_share{2, 5, 0}}) {
        EXPECT_EQ(quorvane_format_share(&share, buffer, sizeof buffer, &length, nullptr),
                  QUORVANE_E_ARGUMENT);
    }
}

// quorvane_check answers as quorvane_recover does, status, message and share for share, and
// gives no secret.
TEST(Check, TheVerdictOfRecoveryWithoutTheSecret) {
    Dealt d, other;
    dealInto(d, kSecret, 5, 3, 3);
    // The same secret and seed with a threshold of 4, so its shares are well formed but belong to
    // another dealing than those of d.
    dealInto(other, kSecret, 5, 4, 3);
    std::vector<quorvane_share> s = read(d.files);
    quorvane_share damaged = s[3];
    damaged.y += 1;
    const quorvane_share foreign = read(other.files)[1];
    // With a threshold of 3, four shares leave one to check the rest against, three leave none and
    // two are too few. The row {s[0], s[1], s[0]} has only two distinct shares.
    const std::vector<std::vector<quorvane_share>> sets = {
        s,                            // verified
        read(other.files),            // verified, threshold 4
        {s[0], s[2], s[4]},           // exactly the threshold
        {s[0], s[1], s[2], damaged},  // the damaged one named
        {s[0], s[1], damaged},        // damaged, but cannot be placed
        {s[0], s[1], s[0]},           // duplicate
        {s[0], s[1], foreign, s[2]},  // thresholds differ
        {s[0], s[1]},                 // too few
    };
    for (const auto& set : sets) {
        int64_t secret = 0;
        int verified = -1;
        quorvane_error recovered{};
        // Recovery runs first and its answer is the expected one, so this loop tests that the two
        // agree and does not fix which verdict each set gets.
        const int wanted =
            quorvane_recover(set.data(), set.size(), nullptr, &secret, &verified, &recovered);
        // -7 is neither a threshold nor a verified flag, so the refusal branch can tell that
        // nothing was stored.
        int32_t threshold = -7;
        int checkedVerified = -7;
        quorvane_error error{};
        EXPECT_EQ(
            quorvane_check(set.data(), set.size(), nullptr, &threshold, &checkedVerified, &error),
            wanted);
        if (wanted == QUORVANE_OK) {
            EXPECT_EQ(threshold, set[0].threshold);
            EXPECT_EQ(checkedVerified, verified);
        } else {
            EXPECT_STREQ(error.message, recovered.message);
            EXPECT_EQ(error.share_index, recovered.share_index);
            EXPECT_EQ(threshold, -7);
            EXPECT_EQ(checkedVerified, -7);
        }
        EXPECT_EQ(std::string(error.message).find(std::to_string(kSecret)), std::string::npos);
    }
    // Share files, named by their paths; the damaged one found.
    const std::string bad = d.dir.file("share-4.txt");
    std::string t = readFile(bad);
    // find gives the place of the s in "secret: ", which is 8 characters long, so the 9 goes in
    // right before the number: 54 would become 954. The line still reads as a number, but the
    // share no longer fits the others.
    t.replace(t.find("secret: ") + 8, 0, "9");
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs(t.c_str(), f);
    std::fclose(f);
    const std::vector<const char*> paths = d.paths();
    int32_t threshold = 0;
    int verified = 0;
    quorvane_error error{};
    EXPECT_EQ(
        quorvane_check_files(paths.data(), paths.size(), &threshold, &verified, nullptr, &error),
        QUORVANE_E_INCONSISTENT);
    int64_t secret = 0;
    quorvane_error recovered{};
    EXPECT_EQ(quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, &recovered),
              QUORVANE_E_INCONSISTENT);
    EXPECT_STREQ(error.message, recovered.message);
    EXPECT_EQ(error.share_index, recovered.share_index);
    const char* good[] = {paths[0], paths[1], paths[2], paths[4]};
    quorvane_notes notes{};
    // Old content put there on purpose: a call with nothing to note has to clear the text, not
    // leave it.
    std::strcpy(notes.text, "stale");
    EXPECT_EQ(quorvane_check_files(good, 4, &threshold, &verified, &notes, &error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(threshold, 3);
    EXPECT_EQ(verified, 1);
    EXPECT_STREQ(notes.text, "");
    // Numbered: the same verdicts, and each file's share number, in the order given.
    int32_t numbers[5] = {-1, -1, -1, -1, -1};
    const char* shuffled[] = {paths[4], paths[0], paths[2], paths[1]};
    EXPECT_EQ(
        quorvane_check_files_numbered(shuffled, 4, numbers, &threshold, &verified, nullptr, &error),
        QUORVANE_OK)
        << error.message;
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 5), (std::vector<int32_t>{5, 1, 3, 2, -1}));
    std::fill(numbers, numbers + 5, -1);
    EXPECT_EQ(quorvane_check_files_numbered(paths.data(), paths.size(), numbers, &threshold,
                                            &verified, nullptr, &error),
              QUORVANE_E_INCONSISTENT);
    EXPECT_STREQ(error.message, recovered.message);
    EXPECT_EQ(numbers[0], -1) << "numbers stored on a refusal";
    EXPECT_EQ(
        quorvane_check_files_numbered(good, 4, nullptr, &threshold, &verified, nullptr, &error),
        QUORVANE_E_ARGUMENT);
}

// With an exact copy counted once, the damaged share is still named by its place in the caller's
// array, not among the distinct shares.
TEST(Check, ADamagedShareIsNamedByItsPlaceInTheCallersArray) {
    Dealt d;
    dealInto(d, kSecret, 7, 3, 4);
    std::vector<quorvane_share> s = read(d.files);
    s[5].y += 1;
    // Six distinct shares (threshold + 3, so one damaged share can be named), one given twice.
    const std::vector<quorvane_share> given = {s[0], s[1], s[0], s[2], s[3], s[4], s[5]};
    int64_t secret = 0;
    int32_t threshold = 0;
    int verified = 0;
    quorvane_error error{};
    EXPECT_EQ(quorvane_recover(given.data(), given.size(), nullptr, &secret, &verified, &error),
              QUORVANE_E_INCONSISTENT);
    // Among the distinct shares this one would be at 5; in the array as given it is at 6, counted
    // from zero. The 6 in the message equals its share number too, s[5] being share 6.
    EXPECT_EQ(error.share_index, 6) << error.message;
    EXPECT_NE(std::string(error.message).find("share 6 does not fit"), std::string::npos)
        << error.message;
    EXPECT_EQ(quorvane_check(given.data(), given.size(), nullptr, &threshold, &verified, &error),
              QUORVANE_E_INCONSISTENT);
    EXPECT_EQ(error.share_index, 6) << error.message;
}

// Recovers from share-1.txt up to the file numbered count and passes on the status. The pointers
// are collected in a second loop, after files has stopped growing, because a growing vector moves
// its strings and could leave earlier pointers dangling.
int recoverFiles(const ScratchDir& dir, int count, int64_t& secret, int& verified) {
    std::vector<std::string> files;
    for (int x = 1; x <= count; ++x)
        files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    std::vector<const char*> paths;
    for (const std::string& f : files) paths.push_back(f.c_str());
    return quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, nullptr);
}

TEST(Reshare, TheNewDealingRecoversTheOldSecret) {
    Dealt d;
    dealInto(d, kSecret, 5, 3, 8);
    const std::vector<quorvane_share> s = read(d.files);
    struct Case {
        int32_t n, t;  // asked for
        std::vector<quorvane_share> from;
        int32_t dealtN, dealtT;
    };
    // A 0 asks for the old value. In the second row only four shares are given, but the largest
    // number among them is 5, so five new ones are dealt. In the third the old threshold 3 meets a
    // count of 2, and dealtT above dealtN marks the row as one to be refused.
    const Case cases[] = {
        {7, 4, s, 7, 4},                         // more custodians, a higher threshold
        {0, 0, {s[4], s[0], s[2], s[1]}, 5, 3},  // the old count (largest number) and threshold
        {2, 0, {s[0], s[1], s[2], s[3]}, 2, 3},  // refused by the dealing: 3 of 2
    };
    for (const Case& c : cases) {
        ScratchDir next;
        int32_t n = c.n, t = c.t;
        // What the caller's notes held before is not this call's to keep.
        quorvane_notes notes{};
        std::strcpy(notes.text, "a note of an earlier call\n");
        quorvane_error error{};
        // dealInto left its fixed seed in force; this moves the generator off that sequence before
        // the new dealing draws.
        quorvane_seed_from_system(nullptr);
        const int status = quorvane_reshare(c.from.data(), c.from.size(), nullptr, &n, &t,
                                            next.prefix().c_str(), nullptr, &notes, &error);
        EXPECT_EQ(std::string(error.message).find(std::to_string(kSecret)), std::string::npos);
        if (c.dealtT > c.dealtN) {
            EXPECT_EQ(status, QUORVANE_E_ARGUMENT) << error.message;
            EXPECT_EQ(n, c.n);
            EXPECT_TRUE(next.empty());
            continue;
        }
        ASSERT_EQ(status, QUORVANE_OK) << error.message;
        EXPECT_EQ(n, c.dealtN);
        EXPECT_EQ(t, c.dealtT);
        EXPECT_STREQ(notes.text, "");
        int64_t secret = 0;
        int verified = 0;
        ASSERT_EQ(recoverFiles(next, n, secret, verified), QUORVANE_OK);
        EXPECT_EQ(secret, kSecret);
        // Verified needs at least one share beyond the threshold: 7 against 4 and 5 against 3 both
        // have it.
        EXPECT_EQ(verified, n > t);
        EXPECT_EQ(next.names().size(), static_cast<std::size_t>(n));
    }
}

// The new dealing's file errors name a new share file in the message, never one of the old
// shares by index.
TEST(Reshare, AFailedNewDealingNamesNoneOfTheOldShares) {
    Dealt d;
    dealInto(d, kSecret, 4, 3, 2);
    const std::vector<quorvane_share> s = read(d.files);
    ScratchDir next;
    // A directory in the place of share 2 makes that file impossible to write even with
    // QUORVANE_DEAL_REPLACE, so the failure comes from the new dealing and not from the old
    // shares.
    ASSERT_EQ(mkdir(next.file("share-2.txt").c_str(), 0700), 0);
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
    int32_t n = 0, t = 0;
    quorvane_error error{};
    EXPECT_EQ(quorvane_reshare(s.data(), s.size(), nullptr, &n, &t, next.prefix().c_str(), &replace,
                               nullptr, &error),
              QUORVANE_E_FILE);
    EXPECT_NE(std::string(error.message).find("share-2.txt"), std::string::npos) << error.message;
    // -1 stands for no share of the caller's set; an index of 1 would wrongly point at old share
    // 2.
    EXPECT_EQ(error.share_index, -1) << error.message;
}

TEST(Reshare, RefusesUnverifiedAndBrokenSetsWritingNothing) {
    Dealt d;
    dealInto(d, kSecret, 4, 3, 2);
    std::vector<quorvane_share> s = read(d.files);
    // Three shares for a threshold of 3, so there is none to spare for a check.
    const std::vector<quorvane_share> exact = {s[0], s[1], s[3]};
    ScratchDir next;
    int32_t n = 0, t = 0;
    quorvane_error error{};
    EXPECT_EQ(quorvane_reshare(exact.data(), exact.size(), nullptr, &n, &t, next.prefix().c_str(),
                               nullptr, nullptr, &error),
              QUORVANE_E_UNVERIFIED);
    EXPECT_NE(std::string(error.message).find("cannot be verified"), std::string::npos);
    EXPECT_EQ(std::string(error.message).find(std::to_string(kSecret)), std::string::npos);
    // Flips the lowest bit, changing the value by one; exact and the files on disk keep the right
    // values.
    s[2].y ^= 1;
    EXPECT_EQ(quorvane_reshare(s.data(), s.size(), nullptr, &n, &t, next.prefix().c_str(), nullptr,
                               nullptr, &error),
              QUORVANE_E_INCONSISTENT);
    EXPECT_EQ(quorvane_reshare(s.data(), s.size(), nullptr, nullptr, &t, next.prefix().c_str(),
                               nullptr, nullptr, &error),
              QUORVANE_E_ARGUMENT);
    // After three refusals both are still 0, which the next call needs, as 0 asks for the old
    // count and threshold.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(next.empty());

    // Asked for, an unverified set is re-dealt, and the notes say it was not verified.
    const quorvane_deal_options options{QUORVANE_RESHARE_UNVERIFIED, -1};
    quorvane_notes notes{};
    // Share 3 is left out, so again there are just three files for a threshold of 3. The largest
    // number among them is 4, and that, not the number of files, becomes the new count.
    const std::vector<const char*> paths = {d.files[0].c_str(), d.files[1].c_str(),
                                            d.files[3].c_str()};
    ASSERT_EQ(quorvane_reshare_files(paths.data(), paths.size(), &n, &t, next.prefix().c_str(),
                                     &options, &notes, &error),
              QUORVANE_OK)
        << error.message;
    EXPECT_EQ(n, 4);
    EXPECT_EQ(t, 3);
    EXPECT_NE(std::string(notes.text).find("not verified"), std::string::npos) << notes.text;
    int64_t secret = 0;
    int verified = 0;
    ASSERT_EQ(recoverFiles(next, 4, secret, verified), QUORVANE_OK);
    EXPECT_EQ(secret, kSecret);
}

}  // namespace
