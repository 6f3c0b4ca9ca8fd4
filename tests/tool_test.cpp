// The command-line host, run as a user runs it: deal -> recover from any threshold of the files,
// every refusal naming its file, the consistency check, usage errors and reproducible seeds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run_tool.h"
#include "test_support.h"

namespace {

// Runs the tool's integer deal and recover commands in scratch folders and checks exit status,
// standard output and standard error. The usual path is to deal a number into share files, pick,
// reorder or damage some of them, and pass their paths to recover, which must print the number or
// refuse with one line. Status 1 stands for a refusal and 2 for a command line that cannot be
// understood. Fixed seeds keep the dealt files the same from run to run, so tests that damage a
// file always start from the same text.
ToolRun tool(const std::vector<std::string>& args, const std::string& input = "",
             const std::string& stdoutPath = "") {
    // A path given here receives the tool's standard output, which lets a test make writing fail.
    return runTool(args, {input, stdoutPath, 0});
}

// One line on standard error, nothing on standard output: how every refusal looks.
void expectRefused(const ToolRun& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out, "");
    // Exactly one newline, so a message spread over two lines fails as surely as one left unended.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos)
        << "stderr: " << r.err << "\nexpected: " << message;
}

// Returns the paths in share order, so files[i] holds share i + 1. They are built from the naming
// rule and not read from the tool's output. A failed dealing is reported with EXPECT because
// ASSERT can only be used in functions returning void. The secret goes in as a plain operand, so a
// negative one must not be taken for an option.
std::vector<std::string> dealInto(const ScratchDir& dir, long secret, int n, int t,
                                  const std::string& seed = "7") {
    const ToolRun r =
        tool({"deal", std::to_string(secret), "--shares", std::to_string(n), "--threshold",
              std::to_string(t), "--prefix", dir.prefix(), "--seed", seed});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (int x = 1; x <= n; ++x) files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    return files;
}

// Passes the files in the order given, which matters because refusals name files in that order.
ToolRun recover(const std::vector<std::string>& files) {
    std::vector<std::string> args{"recover"};
    args.insert(args.end(), files.begin(), files.end());
    return tool(args);
}

// Binary mode keeps carriage returns and missing final newlines just as the test wrote them. An
// existing file is replaced.
void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(Tool, RecoversFromEveryThresholdSubsetInAnyOrder) {
    struct Case {
        long secret;
        int n, t;
    };
    // The secrets include both ends of the 32-bit signed range, and the thresholds include 1 and
    // the full number of shares.
    for (const Case c :
         {Case{42, 5, 3}, Case{-2147483648L, 4, 4}, Case{2147483647L, 3, 1}, Case{-1, 7, 2}}) {
        ScratchDir dir;
        const std::vector<std::string> files = dealInto(dir, c.secret, c.n, c.t);
        // Bit i of the mask picks files[i], so the loop visits every non-empty subset. For five
        // shares, mask 22 (binary 10110) picks shares 2, 3 and 5.
        for (unsigned mask = 1; mask < (1u << c.n); ++mask) {
            std::vector<std::string> subset;
            for (int i = 0; i < c.n; ++i) {
                if (mask & (1u << i)) subset.push_back(files[static_cast<std::size_t>(i)]);
            }
            // Subsets below the threshold are left out; how they are refused is tested elsewhere.
            // With five shares and threshold 3, 16 of the 31 masks remain.
            if (subset.size() < static_cast<std::size_t>(c.t)) continue;
            // Even masks are those without share 1. Turning them round means recover also sees
            // descending order: mask 22 is passed as shares 5, 3, 2.
            if (mask % 2 == 0) std::reverse(subset.begin(), subset.end());
            const ToolRun r = recover(subset);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, std::to_string(c.secret) + "\n") << "mask " << mask;
        }
    }
}

TEST(Tool, DealPrintsThePrefixAndTheFiles) {
    ScratchDir dir;
    const std::string folder = dir.file("vault");
    // The folder has to exist beforehand, because this deal does not create one.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A folder named without its trailing separator still receives the files.
    const ToolRun r =
        tool({"deal", "5", "--shares=2", "--threshold=2", "--prefix", folder, "--seed", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared. Its first line is the prefix actually used, with the separator
    // added, so a caller can read back where the files went.
    EXPECT_EQ(r.out, folder + "/\nwrote " + folder + "/share-1.txt ... " + folder +
                         "/share-2.txt; any 2 of them recover the secret\n");
    EXPECT_EQ(recover({folder + "/share-2.txt", folder + "/share-1.txt"}).out, "5\n");
}

TEST(Tool, SeedMakesDealingsReproducible) {
    ScratchDir a, b, c, d;
    const auto first = dealInto(a, 99, 4, 3, "12345");
    const auto same = dealInto(b, 99, 4, 3, "12345");
    const auto other = dealInto(c, 99, 4, 3, "54321");
    // Compares share 4 of each dealing. This has to come before the unseeded runs below, which
    // write over the files in the first folder.
    EXPECT_EQ(readFile(first[3]), readFile(same[3]));
    EXPECT_NE(readFile(first[3]), readFile(other[3]));
    // Without --seed the generator is seeded from the system: two runs differ.
    for (const ScratchDir* dir : {&a, &d}) {
        // The first folder already holds four shares, and dealing there again is expected to
        // succeed and replace them.
        const ToolRun r =
            tool({"deal", "99", "--shares", "4", "--threshold", "3", "--prefix", dir->prefix()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(readFile(a.file("share-4.txt")), readFile(d.file("share-4.txt")));
}

TEST(Tool, SecretFromStandardInputIsNeverEchoed) {
    ScratchDir dir;
    // "-" in place of the secret reads it from standard input; the newline after the number is not
    // part of it.
    const ToolRun r =
        tool({"deal", "-", "--shares", "3", "--threshold", "2", "--prefix", dir.prefix()}, "-77\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(recover({dir.file("share-1.txt"), dir.file("share-3.txt")}).out, "-77\n");
    // 4294967296 is 2 to the power 32, beyond a 32-bit signed number. The message speaks of SECRET
    // and leaves out the value, which the last check confirms.
    const ToolRun wide =
        tool({"deal", "-", "--shares", "3", "--threshold", "2", "--prefix", dir.prefix()},
             "4294967296\n");
    expectRefused(wide, 1, "SECRET is out of range");
    EXPECT_EQ(wide.err.find("4294967296"), std::string::npos);
}

TEST(Tool, EveryReaderRefusalNamesTheFileAndLine) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 42, 3, 2);
    const std::string good = readFile(files[0]);
    struct Case {
        std::string bytes, message;
    };
    // Each case is the content of a file and the end of its message. The zero inserted at offset
    // 14 lands in front of the share number's digit. In the last case it is the size that is
    // refused, not the extra blank lines.
    const Case cases[] = {
        {good.substr(0, 40), ": line 3: expected \"Minimum share required: \""},
        {"", ": line 1: file is empty"},
        {shareText(1, 42, 2).insert(14, "0"), ": line 1: share number has a leading zero"},
        {shareText(0, 42, 2), ": line 1: share number must be at least 1"},
        {shareText(1, 42, 0), ": line 3: threshold must be at least 1"},
        {good + "x", ": line 5: unexpected text after the reminder"},
        {good + std::string(600, '\n'), ": line 1: file is larger than"},
    };
    for (const Case& c : cases) {
        const std::string bad = dir.file("bad.txt");
        writeFile(bad, c.bytes);
        // The two good files already meet the threshold of 2, so a bad file has to stop the run
        // and may not be skipped.
        expectRefused(recover({files[1], bad, files[2]}), 1,
                      "quorvane recover: " + bad + c.message);
    }
    // For files that cannot be read at all, the message carries the system's reason and no line
    // number.
    expectRefused(recover({files[1], dir.file("missing.txt")}), 1,
                  dir.file("missing.txt") + ": No such file");
    expectRefused(recover({files[1], dir.prefix()}), 1, dir.prefix() + ": Is a directory");
}

TEST(Tool, ReadsSharesAsEditorsSaveThemAndAsTypedByHand) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 42, 3, 2);
    std::string windows;
    // Turns each newline into a carriage return and newline, after adding one more newline at the
    // end.
    for (char ch : readFile(files[0]) + "\n") windows += ch == '\n' ? "\r\n" : std::string(1, ch);
    const std::string second = readFile(files[1]);
    // Cuts the text at its first blank line, so the reminder after it is gone, and ends with stray
    // spaces. Only the lines above the blank one are needed to recover.
    const std::string typed = second.substr(0, second.find("\n\n")) + "  \n";
    writeFile(dir.file("windows.txt"), windows);
    writeFile(dir.file("typed.txt"), typed);
    const ToolRun r = recover({dir.file("windows.txt"), dir.file("typed.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
}

TEST(Tool, RefusesSetsThatCannotGiveTheSecret) {
    ScratchDir dir, other;
    const std::vector<std::string> files = dealInto(dir, 42, 4, 3);
    // Three files are given for a threshold of 3, but two are the same share. The duplicate has to
    // be refused, as counting files alone would accept the set.
    expectRefused(recover({files[0], files[1], files[0]}), 1,
                  files[0] + ": share number 1 is also in " + files[0]);
    expectRefused(recover({files[2], files[1]}), 1,
                  files[2] + ", " + files[1] + ": 2 share files given, but at least 3 are needed");
    // The same secret dealt with threshold 4. The first file given sets the expected threshold,
    // and the one that disagrees is the one blamed.
    const std::vector<std::string> four = dealInto(other, 42, 4, 4);
    expectRefused(recover({files[0], files[1], four[2]}), 1,
                  four[2] + ": line 3: minimum share required is 4, but " + files[0] + " says 3");
}

TEST(Tool, InconsistentSharesPrintNoNumberAndNameTheDamagedFile) {
    ScratchDir dir, other;
    const std::vector<std::string> files = dealInto(dir, 42, 5, 3);
    // Same secret, count and threshold but another seed, so each foreign file is well formed and
    // only its value fails to fit.
    const std::vector<std::string> foreign = dealInto(other, 42, 5, 3, "8");
    // This is the same path as files[3], which is why the sets below use the name damaged and
    // leave files[3] out.
    const std::string damaged = dir.file("share-4.txt");
    const std::string text = readFile(damaged);
    // The searched text is eight characters long, so adding 8 gives the position of the number's
    // first character.
    const std::size_t value = text.find("secret: ") + 8;
    writeFile(damaged, text.substr(0, value) + "1" + text.substr(value));  // one more leading digit

    // With exactly the threshold the damage shows but cannot be placed.
    expectRefused(recover({files[0], damaged, files[2]}), 1,
                  "shares are inconsistent (with more than 3");
    // Each set has one bad file beside at least three good ones, placed first, last and then in
    // between, so the blame cannot depend on position.
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{damaged, files[0], files[1], files[2]},
          std::vector<std::string>{files[0], files[1], files[2], files[4], damaged},
          std::vector<std::string>{files[4], files[0], foreign[3], files[2]}}) {
        // The first two sets hold the damaged file and the third holds the foreign one, so the
        // name expected in the message is worked out from the set.
        const std::string& bad =
            std::find(set.begin(), set.end(), damaged) != set.end() ? damaged : foreign[3];
        expectRefused(recover(set), 1,
                      "shares are inconsistent: " + bad + " does not fit the others");
    }
    // Two damaged files among five: inconsistent, no file can be singled out.
    expectRefused(recover({files[0], files[1], foreign[2], damaged, files[4]}), 1,
                  "shares are inconsistent (more than one share is damaged");
}

TEST(Tool, UsageErrorsExitWithTwo) {
    // Covers missing, unknown, repeated and valueless options, too few and too many operands, and
    // text that is not a number. A number that reads well but is out of range is a refusal with
    // status 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"split"},
        {"deal", "42", "--threshold", "2"},
        {"deal", "42", "--shares", "3"},
        {"deal", "--shares", "3", "--threshold", "2"},
        {"deal", "42", "43", "--shares", "3", "--threshold", "2"},
        {"deal", "42", "--shares", "3", "--threshold", "2", "--colour", "red"},
        {"deal", "42", "--shares", "3", "--shares", "4", "--threshold", "2"},
        {"deal", "42", "--shares", "three", "--threshold", "2"},
        {"deal", "4x2", "--shares", "3", "--threshold", "2"},
        {"deal", "42", "--shares", "3", "--threshold"},
        {"recover"},
        {"recover", "--force", "share-1.txt"},
    };
    for (const auto& args : cases) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << " " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Every usage error has to point the user to the help text within its single line.
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
}

TEST(Tool, RefusedDealingsWriteNothing) {
    ScratchDir dir;
    const std::string p = dir.prefix();
    // The upper limit is the number of shares, and the message gives it: threshold 3 with 2 shares
    // is outside 1 to 2.
    expectRefused(tool({"deal", "42", "--shares", "2", "--threshold", "3", "--prefix", p}), 1,
                  "--threshold 3 is out of range: 1 to --shares (2)");
    // 2147483648 is one more than the largest 32-bit signed number.
    expectRefused(tool({"deal", "2147483648", "--shares", "3", "--threshold", "2", "--prefix", p}),
                  1, "only 32-bit signed secrets");
    expectRefused(tool({"deal", "42", "--shares", "0", "--threshold", "1", "--prefix", p}), 1,
                  "at least 1");
    // Share values that could leave 64 bits: refused whatever the seed, not only for unlucky ones.
    for (const char* seed : {"1", "2", "3", "4", "5"}) {
        // The refusal rests on the share count and threshold alone, so each of the five seeds must
        // give the same message.
        expectRefused(tool({"deal", "42", "--shares", "16", "--threshold", "15", "--prefix", p,
                            "--seed", seed}),
                      1, "16 shares with threshold 15 can give share values beyond 64 bits");
    }
    // Has to be checked before the next dealing. Any file left by the refusals above, even a
    // partial one, would show here.
    EXPECT_TRUE(dir.empty());
    // A file that cannot be created is named (the prefix line is out by then).
    const ToolRun missing =
        tool({"deal", "42", "--shares", "2", "--threshold", "2", "--prefix", dir.file("no/")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, dir.file("no/") + "\n");
    EXPECT_EQ(missing.err, "quorvane deal: cannot create share file " + dir.file("no/share-1.txt") +
                               ": No such file or directory\n");
}

TEST(Tool, HelpVersionAndAFailingStandardOutput) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"deal", "--help"},
                                                 {"recover", "-h"},
                                                 {"--version"}}) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("quorvane"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // The help of a subcommand has to list its own options, not just the general text.
    EXPECT_NE(tool({"deal", "--help"}).out.find("--seed S"), std::string::npos);
    ScratchDir dir;
    const auto files = dealInto(dir, 42, 2, 2);
    // On Linux, writing to /dev/full fails as if the disk were full. The shares are good, so the
    // status of 1 can only come from the tool noticing that its result was not written.
    const ToolRun r = tool({"recover", files[0], files[1]}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
}

}  // namespace
