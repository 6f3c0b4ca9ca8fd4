// SPDX-License-Identifier: MIT
// No refusal ever shows the secret: a recognisable secret is dealt (with threshold 1 every share
// value is the secret itself) and every refusal of the library, the C host interface and the
// command-line host is checked for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane.h"
#include "quorvane_host.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

// Three tests provoke refusals at three levels: exceptions from the library, statuses with a
// quorvane_error from the C interface, and exit codes with error output from the command-line
// tool. Files builds the share files on disk, and its refusedSets() gives the last two tests the
// same unusable combinations. Messages from all three levels end in expectNoSecret, which searches
// the text for decimal digits. The tests must therefore first establish that a refusal took place,
// or there would be no message to search.
constexpr long kSecret = 1357913579;
// Its low 32 bits are kSecret: what a 64-bit secret outside the dealt range would be cut to.
constexpr long kWideSecret = kSecret + (1L << 32);

// An empty message fails as well, since a search of nothing would pass without proving anything.
// The argument `what` only labels a failure and is not searched itself.
void expectNoSecret(const std::string& message, const std::string& what) {
    EXPECT_FALSE(message.empty()) << what;
    // The last value is the one other.txt holds, so a message quoting the odd share of an
    // inconsistent set is caught too. As text these are 1357913579, 5652880875 and 1357913580.
    // None contains another, so each needs its own search.
    for (long s : {kSecret, kWideSecret, kSecret + 1}) {
        EXPECT_EQ(message.find(std::to_string(s)), std::string::npos) << what << ": " << message;
    }
}

void write(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it. Binary mode keeps the newlines exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Share files of the secret with threshold 1 and 3, and damaged, foreign and malformed ones.
struct Files {
    ScratchDir dir;
    std::string one1, one2, three1, three2, three3, other, copy1;
    std::vector<std::string> malformed;
    Files() {
        quorvane_seed(9);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(quorvane_deal(kSecret, 2, 1, dir.file("one-").c_str(), 0, nullptr), QUORVANE_OK);
        EXPECT_EQ(quorvane_deal(kSecret, 3, 3, dir.file("three-").c_str(), 0, nullptr),
                  QUORVANE_OK);
        one1 = dir.file("one-share-1.txt");
        one2 = dir.file("one-share-2.txt");
        three1 = dir.file("three-share-1.txt");
        three2 = dir.file("three-share-2.txt");
        three3 = dir.file("three-share-3.txt");
        other = dir.file("other.txt");
        write(other, shareText(2, kSecret + 1, 1));
        copy1 = dir.file("copy.txt");
        write(copy1, shareText(1, kSecret + 2, 1));
        const std::string good = readFile(one1);
        const std::string value = std::to_string(kSecret);
        // Each text keeps the secret's digits in one unbroken run, even behind a leading 0 or
        // before thirteen more zeros, so a message that quotes the bad line or number would be
        // found out.
        for (const std::string& bad :
             {shareText(1, kSecret, 0), "Share number: 1\nShare secret: 0" + value + "\n",
              "Share number: 1\nShare secret: " + value + "x\n",
              "Share number: 1\nShare secret: " + value + "0000000000000\n",
              "Share number: 1\nShare secret: " + value + "\nMinimum share required: 1\n" + value,
              good + value, "Share number: 1\nShare Secret: " + value + "\n"}) {
            // The size is read before the new name is added, so the files are numbered from
            // bad-0.txt to bad-6.txt.
            malformed.push_back(dir.file("bad-" + std::to_string(malformed.size()) + ".txt"));
            write(malformed.back(), bad);
        }
    }
    // The callers use the last path of a set as its failure label, so the file that spoils a set
    // belongs at the end.
    std::vector<std::vector<std::string>> refusedSets() const {
        std::vector<std::vector<std::string>> sets = {
            {one1, copy1},            // a share number twice, with another value
            {one1, three2},           // thresholds differ
            {three1, three2},         // too few
            {one1, other},            // inconsistent
            {three1, three2, other},  // inconsistent
            {one1, dir.file("missing.txt")},
            {one1, dir.prefix()},
        };
        // one1 comes from a dealing of threshold 1 and is well formed, which leaves the malformed
        // file as the reason for refusal.
        for (const std::string& bad : malformed) sets.push_back({one1, bad});
        return sets;
    }
};

TEST(SecretInMessages, NoRefusalOfTheLibraryShowsIt) {
    ScratchDir dir;
    const std::string p = dir.prefix();
    // Gives back the text of the exception, or an empty string when the dealing is accepted.
    // expectNoSecret rejects the empty string, so an accepted dealing fails the test too.
    const auto dealing = [&](long secret, int n, int t, const char* prefix) {
        try {
            captureStdout([&] { newSecretInternal(secret, n, t, prefix); });
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // Each call spoils one thing in an otherwise acceptable dealing, so that a different refusal
    // is reached each time.
    expectNoSecret(dealing(kWideSecret, 3, 2, p.c_str()), "a secret outside 32 bits");
    expectNoSecret(dealing(kSecret, 2, 3, p.c_str()), "threshold above the count");
    expectNoSecret(dealing(kSecret, 3, 0, p.c_str()), "threshold 0");
    expectNoSecret(dealing(kSecret, -1, 1, p.c_str()), "a negative count");
    expectNoSecret(dealing(kSecret, 3, 2, nullptr), "no prefix");
    expectNoSecret(dealing(kSecret, 3, 2, (p + "missing/").c_str()), "a missing folder");
    shareStruct shares[] = {{1, kSecret}, {1, kSecret}};
    try {
        solveInternal(shares, 2);
        // Without this, a normal return would skip the handler and the test would pass with no
        // message examined.
        ADD_FAILURE() << "duplicates recovered";
    } catch (const std::exception& e) {
        expectNoSecret(e.what(), "duplicate shares");
    }
}

TEST(SecretInMessages, NoRefusalOfTheHostInterfaceShowsIt) {
    Files files;
    quorvane_error error{};
    const std::string p = files.dir.prefix();
    struct Dealing {
        long secret;
        int n, t;
        std::string prefix;
    };
    for (const Dealing& d :
         {Dealing{kWideSecret, 3, 2, p}, Dealing{kSecret, 2, 3, p}, Dealing{kSecret, 16, 15, p},
          Dealing{kSecret, 0, 1, p}, Dealing{kSecret, 3, 2, p + "missing/too/"}}) {
        // The same error record serves every call in this test, so its message is read only once
        // the call is known to have been refused.
        ASSERT_NE(quorvane_deal(d.secret, d.n, d.t, d.prefix.c_str(), 0, &error), QUORVANE_OK);
        expectNoSecret(error.message, "dealing " + std::to_string(d.n) + " " + std::to_string(d.t));
    }
    for (const std::vector<std::string>& set : files.refusedSets()) {
        std::vector<const char*> paths;
        for (const std::string& s : set) paths.push_back(s.c_str());
        int64_t secret = 0;
        int verified = 0;
        ASSERT_NE(quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, &error),
                  QUORVANE_OK)
            << set.back();
        expectNoSecret(error.message, set.back());
        // The same bytes from one input, and as share records named by number.
        std::string input;
        for (const std::string& s : set) {
            // The missing file and the folder are skipped here, which leaves one1 alone in the
            // input for those sets. The newline keeps a file that ends without one, such as the
            // one ending in the bare value, from running into the next.
            if (std::filesystem::is_regular_file(s)) input += readFile(s) + "\n";
        }
        quorvane_share shares[16];
        size_t count = 0;
        // Neither this call nor the recovery below has to fail: a set refused because of a path
        // may be sound once only its readable text is left. A message is checked only where there
        // is a refusal.
        if (quorvane_parse_shares(input.data(), input.size(), shares, 16, &count, &error) !=
            QUORVANE_OK) {
            expectNoSecret(error.message, "from one input: " + set.back());
            continue;
        }
        if (quorvane_recover(shares, count, nullptr, &secret, &verified, &error) != QUORVANE_OK) {
            expectNoSecret(error.message, "as records: " + set.back());
        }
    }
}

TEST(SecretInMessages, NoRefusalOfTheToolShowsIt) {
    Files files;
    const std::string p = files.dir.prefix(), s = std::to_string(kSecret);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"deal", std::to_string(kWideSecret), "--shares", "3", "--threshold", "2"},
             {"deal", s, "--shares", "2", "--threshold", "3", "--prefix", p},
             {"deal", s, "--shares", "16", "--threshold", "15", "--prefix", p},
             {"deal", s, "--shares", "3", "--threshold", "2", "--prefix", p + "missing/deeper/"},
             {"deal", s, "--shares", "x", "--threshold", "2", "--prefix", p},
             {"deal", s, s, "--shares", "3", "--threshold", "2", "--prefix", p},
             {"deal", s + "x", "--shares", "3", "--threshold", "2", "--prefix", p},
         }) {
        const ToolRun r = runTool(args);
        EXPECT_NE(r.status, 0);
        // Every argument list above has at least four entries, which this label relies on.
        expectNoSecret(r.err, args[1] + " " + args[3]);
    }
    // The same refusals of a secret read from standard input, with and without '-'.
    for (const std::string& input : {s + "x\n", "x" + s + "\n", s + " " + s + "\n", "-" + s + "-",
                                     std::to_string(kWideSecret) + "\n"}) {
        for (bool dash : {false, true}) {
            std::vector<std::string> args{"deal", "--shares", "3", "--threshold", "2", "-p", p};
            if (dash) args.push_back("-");
            const ToolRun r = runTool(args, {input, "", 0});
            EXPECT_NE(r.status, 0) << input;
            expectNoSecret(r.err, "standard input " + input);
        }
    }
    // Taken by value because the command word is inserted at the front. The last element is still
    // the file that names the set.
    for (std::vector<std::string> set : files.refusedSets()) {
        set.insert(set.begin(), "recover");
        const ToolRun r = runTool(set);
        EXPECT_EQ(r.status, 1) << set.back();
        // A refused recovery must leave standard output empty, so a script reading it cannot take
        // anything for a secret.
        EXPECT_EQ(r.out, "");
        expectNoSecret(r.err, set.back());
    }
}

}  // namespace
