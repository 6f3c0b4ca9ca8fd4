// SPDX-License-Identifier: MIT
// The command-line host, run as a user runs it: deal -> recover from any threshold of the files,
// every refusal naming its file, the consistency check, usage errors and reproducible seeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

ToolRun tool(const std::vector<std::string>& args, const std::string& input = "",
             const std::string& stdoutPath = "") {
    return runTool(args, {input, stdoutPath, 0});
}

// One line on standard error, nothing on standard output: how every refusal looks.
void expectRefused(const ToolRun& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos)
        << "stderr: " << r.err << "\nexpected: " << message;
}

std::vector<std::string> dealInto(const ScratchDir& dir, long secret, int n, int t,
                                  const std::string& seed = "7") {
    const ToolRun r = tool({"deal", "-n", std::to_string(n), "-t", std::to_string(t), "-p",
                            dir.prefix(), "--seed", seed, "--", std::to_string(secret)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (int x = 1; x <= n; ++x) files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    return files;
}

ToolRun recover(const std::vector<std::string>& files) {
    std::vector<std::string> args{"recover"};
    args.insert(args.end(), files.begin(), files.end());
    return tool(args);
}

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
    for (const Case c :
         {Case{42, 5, 3}, Case{-2147483648L, 4, 4}, Case{2147483647L, 3, 1}, Case{-1, 7, 2}}) {
        ScratchDir dir;
        const std::vector<std::string> files = dealInto(dir, c.secret, c.n, c.t);
        for (unsigned mask = 1; mask < (1u << c.n); ++mask) {
            std::vector<std::string> subset;
            for (int i = 0; i < c.n; ++i) {
                if (mask & (1u << i)) subset.push_back(files[static_cast<std::size_t>(i)]);
            }
            if (subset.size() < static_cast<std::size_t>(c.t)) continue;
            if (mask % 2 == 0) std::reverse(subset.begin(), subset.end());
            const ToolRun r = recover(subset);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, std::to_string(c.secret) + "\n") << "mask " << mask;
            // Exactly the threshold cannot tell a damaged share; the tool says so.
            const bool exact = subset.size() == static_cast<std::size_t>(c.t);
            EXPECT_EQ(r.err.find("unverified") != std::string::npos, exact) << r.err;
        }
    }
}

TEST(Tool, DealPrintsThePrefixAndTheFiles) {
    ScratchDir dir;
    const std::string folder = dir.file("vault");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A folder named without its trailing separator still receives the files.
    const ToolRun r =
        tool({"deal", "5", "--shares=2", "--threshold=2", "--prefix", folder, "--seed", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, folder + "/\nwrote " + folder + "/share-1.txt ... " + folder +
                         "/share-2.txt; any 2 of them recover the secret\n");
    EXPECT_EQ(recover({folder + "/share-2.txt", folder + "/share-1.txt"}).out, "5\n");
}

TEST(Tool, SeedMakesDealingsReproducible) {
    ScratchDir a, b, c, d;
    const auto first = dealInto(a, 99, 4, 3, "12345");
    const auto same = dealInto(b, 99, 4, 3, "12345");
    const auto other = dealInto(c, 99, 4, 3, "54321");
    EXPECT_EQ(readFile(first[3]), readFile(same[3]));
    EXPECT_NE(readFile(first[3]), readFile(other[3]));
    // Without --seed the generator is seeded from the system: two runs differ. Threshold 8 draws
    // seven coefficients, which two dealings do not share by chance.
    for (const ScratchDir* dir : {&a, &d}) {
        const ToolRun r = tool(
            {"deal", "99", "--shares", "8", "--threshold", "8", "--prefix", dir->prefix(), "-f"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(shareFiles(a, 8), shareFiles(d, 8));
}

TEST(Tool, SecretFromStandardInputIsBoundedAndNeverEchoed) {
    struct Case {
        std::vector<std::string> secret;  // the operand, if any
        std::string input, stdinPath;
        int status;
        std::string result;  // the secret recovered, or the message
    };
    const Case cases[] = {
        {{"-"}, "-77\n", "", 0, "-77"},
        {{}, "2147483647", "", 0, "2147483647"},  // no operand; the end of input ends the line
        {{"-"}, "12\n34\n", "", 0, "12"},
        {{"-"}, "4294967296\n", "", 1, "the secret is outside the 32-bit signed range"},
        {{"-"}, "", "", 1, "no secret on standard input"},
        {{},
         std::string(64, '1') + "\n",
         "",
         1,
         "SECRET is too long: a 32-bit signed integer has at most 10 digits"},
        {{"-"}, "-21474836470\n", "", 1, "SECRET is too long"},
        {{"-"}, "000000000000042\n", "", 0, "42"},
        {{std::string(64, '7')}, "", "", 1, "SECRET is too long"},
        // Bad input is refused (1) like any other; a bad operand is a usage error (2, below).
        {{"-"}, "12x45\n", "", 1, "the secret on standard input must be an integer"},
        {{}, "-\n", "", 1, "the secret on standard input must be an integer"},
        {{}, std::string(65, '1') + "\n", "", 1, "longer than 64 characters"},
        {{"-"}, "", "/dev/zero", 1, "longer than 64 characters"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args{"deal", "-n", "3", "-t", "2", "-p", dir.prefix()};
        args.insert(args.end(), c.secret.begin(), c.secret.end());
        const ToolRun r = runTool(args, {c.input, "", 0, c.stdinPath});
        if (c.status == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(recover({dir.file("share-1.txt"), dir.file("share-3.txt")}).out,
                      c.result + "\n");
        } else {
            expectRefused(r, c.status, c.result);
            EXPECT_TRUE(dir.empty());
        }
        // Standard error may end up in a log: the secret never shows there.
        if (!c.input.empty()) {
            EXPECT_EQ(r.err.find(c.input.substr(0, 5)), std::string::npos);
        }
    }
}

TEST(Tool, EveryReaderRefusalNamesTheFileAndLine) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 42, 3, 2);
    const std::string good = readFile(files[0]);
    struct Case {
        std::string bytes, message;
    };
    const Case cases[] = {
        {good.substr(0, 40), ": line 3: expected \"Minimum share required: \""},
        {"", ": line 1: file is empty"},
        {shareText(1, 42, 2).insert(14, "0"), ": line 1: share number has a leading zero"},
        {shareText(0, 42, 2), ": line 1: share number must be at least 1"},
        {shareText(1, 42, 0), ": line 3: threshold must be at least 1"},
        {good + "x", ": line 5: unexpected text after the reminder"},
        {good + std::string(600, '\n'),
         ": file is larger than 400 bytes, more than any share file"},
    };
    for (const Case& c : cases) {
        const std::string bad = dir.file("bad.txt");
        writeFile(bad, c.bytes);
        expectRefused(recover({files[1], bad, files[2]}), 1,
                      "quorvane recover: " + bad + c.message);
    }
    expectRefused(recover({files[1], dir.file("missing.txt")}), 1,
                  dir.file("missing.txt") + ": No such file");
    expectRefused(recover({files[1], dir.prefix()}), 1, dir.prefix() + ": Is a directory");
}

TEST(Tool, ReadsSharesAsEditorsSaveThemAndAsTypedByHand) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 42, 3, 2);
    std::string windows;
    for (char ch : readFile(files[0]) + "\n") windows += ch == '\n' ? "\r\n" : std::string(1, ch);
    const std::string second = readFile(files[1]);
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
    // An editor's backup is the same share: counted once, with a note, and -q leaves the note out.
    const std::string backup = files[0] + "~";
    writeFile(backup, readFile(files[0]));
    ToolRun r = recover({files[0], files[1], backup, files[2]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    EXPECT_NE(r.err.find("quorvane recover: " + backup + " is the same share as " + files[0] +
                         "; counted once\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("unverified"), std::string::npos) << "3 distinct shares: " << r.err;
    r = tool({"recover", "-q", files[0], "-", files[2]}, readFile(backup) + readFile(files[1]));
    EXPECT_EQ(r.out, "42\n");
    EXPECT_EQ(r.err, "");
    // Another share under the same number is refused.
    writeFile(backup, shareText(1, 55, 3));
    expectRefused(recover({files[0], files[1], backup}), 1,
                  backup + ": share number 1 is also in " + files[0] + ", with different contents");
    expectRefused(recover({files[2], files[1]}), 1,
                  files[2] + ", " + files[1] + ": 2 share files given, but at least 3 are needed");
    // The share whose threshold differs from the others' is named, wherever it is, where the
    // others are more than their threshold and verify; otherwise none is.
    const std::vector<std::string> four = dealInto(other, 42, 6, 4);
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{files[0], files[1], files[2], files[3], four[5]},
          std::vector<std::string>{four[5], files[0], files[1], files[2], files[3]}}) {
        expectRefused(recover(set), 1,
                      four[5] +
                          ": line 3: minimum share required is 4, but 4 of the 5 share "
                          "files say 3 and agree on one dealing");
    }
    expectRefused(recover({files[0], files[1], four[5]}), 1,
                  "the share files disagree on the minimum share required: 2 of the 3 share "
                  "files say 3, 1 says 4; none can be told to be the odd one, since the 2 that "
                  "say 3 are fewer than 3");
}

TEST(Tool, InconsistentSharesPrintNoNumberAndNameTheDamagedFileOnlyWhereSound) {
    ScratchDir dir, other;
    const std::vector<std::string> files = dealInto(dir, 42, 6, 3);
    const std::vector<std::string> foreign = dealInto(other, 42, 6, 3, "8");
    const std::string damaged = dir.file("share-4.txt");
    const std::string text = readFile(damaged);
    const std::size_t value = text.find("secret: ") + 8;
    writeFile(damaged, text.substr(0, value) + "1" + text.substr(value));  // one more leading digit

    // With exactly the threshold the damage shows but cannot be placed.
    expectRefused(recover({files[0], damaged, files[2]}), 1,
                  "shares are inconsistent (with exactly the threshold of shares none can be "
                  "named)");
    // With threshold + 1 or + 2, two damaged shares can look like one elsewhere: none is named.
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{damaged, files[0], files[1], files[2]},
          std::vector<std::string>{files[0], files[1], files[2], files[4], damaged}}) {
        const ToolRun r = recover(set);
        expectRefused(r, 1,
                      "shares are inconsistent: a share is damaged or from another dealing, "
                      "and two may be, so " +
                          std::to_string(set.size()) +
                          " shares of threshold 3 cannot tell which (6 shares name a "
                          "single damaged one)");
        EXPECT_EQ(r.err.find(damaged), std::string::npos) << r.err;
    }
    // With threshold + 3 the one that does not fit is named, damaged or foreign.
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{damaged, files[0], files[1], files[2], files[4], files[5]},
          std::vector<std::string>{files[4], files[0], foreign[3], files[2], files[1], files[5]}}) {
        const std::string& bad =
            std::find(set.begin(), set.end(), damaged) != set.end() ? damaged : foreign[3];
        expectRefused(recover(set), 1,
                      "shares are inconsistent: " + bad +
                          " does not fit the other 5, which agree on one dealing: it is damaged "
                          "or from another dealing (unless 3 or more of the others are)");
    }
    // Two damaged files among six: no file can be singled out, and it says why.
    expectRefused(recover({files[0], files[1], foreign[2], damaged, files[4], files[5]}), 1,
                  "shares are inconsistent: at least two shares are damaged or from other "
                  "dealings");
}

// --skip-damaged leaves out the one share the check names, prints the secret of the rest and
// says which share it left out, even with -q; whatever is refused without it and names no share
// (two damaged, too few to tell, thresholds that differ) is refused with it the same way.
TEST(Tool, SkipDamagedRecoversFromTheRestOnlyWhereOneShareIsNamed) {
    ScratchDir dir, other;
    const std::vector<std::string> files = dealInto(dir, -5150, 7, 3);
    const std::vector<std::string> foreign = dealInto(other, -5150, 7, 3, "8");
    const std::string damaged = dir.file("share-4.txt");
    const std::string text = readFile(damaged);
    const std::size_t value = text.find("secret: ") + 8;
    writeFile(damaged, text.substr(0, value) + "1" + text.substr(value));
    const std::string leftOut = "quorvane recover: left out " + damaged +
                                ": it does not fit the others, which agree on one dealing; it is "
                                "damaged or from another dealing\n";
    for (const char* quiet : {"", "-q"}) {
        std::vector<std::string> args{"recover", "--skip-damaged"};
        if (*quiet != '\0') args.push_back(quiet);
        args.insert(args.end(), files.begin(), files.end());
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "-5150\n");
        EXPECT_EQ(r.err, leftOut);
    }
    // Without the option nothing changes: the damaged file is named, no secret.
    expectRefused(recover(files), 1, damaged + " does not fit the other 6");
    // On standard input the share left out goes by its number.
    std::string input;
    for (const std::string& f : files) input += readFile(f) + "\n";
    const ToolRun piped = tool({"recover", "--skip-damaged", "-"}, input);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "-5150\n");
    EXPECT_NE(piped.err.find("left out share 4: "), std::string::npos) << piped.err;
    // Two damaged, or too few to tell which: refused as without the option.
    const std::string thresholdFour = dir.file("share-7.txt");
    std::string seventh = readFile(thresholdFour);
    seventh.replace(seventh.find("required: 3"), 11, "required: 4");
    const std::vector<std::vector<std::string>> refused = {
        {files[0], files[1], foreign[2], damaged, files[4], files[5], files[6]},
        {files[0], files[1], files[2], damaged, files[4]},
    };
    for (const std::vector<std::string>& set : refused) {
        std::vector<std::string> args{"recover", "--skip-damaged"};
        args.insert(args.end(), set.begin(), set.end());
        const ToolRun with = tool(args), without = recover(set);
        EXPECT_EQ(with.status, 1);
        EXPECT_EQ(with.out, "");
        EXPECT_EQ(with.err, without.err);
        EXPECT_NE(with.err.find("shares are inconsistent"), std::string::npos) << with.err;
    }
    writeFile(thresholdFour, seventh);
    std::vector<std::string> args{"recover", "--skip-damaged"};
    args.insert(args.end(), files.begin(), files.end());
    expectRefused(tool(args), 1, "disagree on the minimum share required");
}

TEST(Tool, UsageErrorsNameTheProblemAndShowTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "quorvane: expected a command"},
        {{"split"}, "quorvane: unknown command 'split'"},
        {{"deal", "42", "--threshold", "2"}, "quorvane deal: missing --shares"},
        {{"deal", "42", "-n", "3"}, "quorvane deal: missing --threshold"},
        {{"deal", "42", "43", "-n", "3", "-t", "2"}, "expected one SECRET"},
        {{"deal", "42", "-n", "3", "-t", "2", "--colour", "red"},
         "quorvane deal: unrecognized option '--colour'"},
        {{"deal", "42", "-n", "3", "-zt", "2"}, "quorvane deal: unrecognized option '-z'"},
        {{"deal", "-42", "-n", "3", "-t", "2"},
         "unrecognized option '-4' (a negative number goes after '--')"},
        {{"deal", "42", "-qn", "3", "--quiet=yes", "-t", "2"}, "option '--quiet' takes no value"},
        {{"deal", "42", "--shares", "3", "-n", "4", "--threshold", "2"}, "--shares given twice"},
        {{"deal", "42", "--shares", "three", "--threshold", "2"},
         "--shares must be an integer, not 'three'"},
        {{"deal", "4x2", "--shares", "3", "--threshold", "2"}, "SECRET must be an integer"},
        {{"deal", "42", "--shares", "3", "--threshold"}, "option '--threshold' needs a value"},
        {{"deal", "42", "-t", "2", "-n"}, "option '-n' needs a value"},
        {{"recover"}, "quorvane recover: expected share FILEs"},
        {{"recover", "--force", "share-1.txt"}, "quorvane recover: unrecognized option '--force'"},
        {{"recover", "-", "-"}, "'-' given twice"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = c.args;
        if (!args.empty() && args[0] == "deal") args.insert(args.begin() + 1, {"-p", dir.prefix()});
        const ToolRun r = tool(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(dir.empty());
        // The message, the command's usage line, where to read more.
        const std::string command = args.empty() || args[0] == "split" ? "" : " " + args[0];
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nusage: quorvane" + command), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Run 'quorvane" + command + " --help'"), std::string::npos) << r.err;
    }
}

TEST(Tool, RefusedDealingsWriteNothing) {
    ScratchDir dir;
    const std::string p = dir.prefix();
    expectRefused(tool({"deal", "42", "--shares", "2", "--threshold", "3", "--prefix", p}), 1,
                  "--threshold 3 is out of range: 1 to --shares (2)");
    expectRefused(tool({"deal", "2147483648", "--shares", "3", "--threshold", "2", "--prefix", p}),
                  1, "the secret is outside the 32-bit signed range");
    expectRefused(tool({"deal", "42", "--shares", "0", "--threshold", "1", "--prefix", p}), 1,
                  "at least 1");
    // Share values that could leave 64 bits: refused whatever the seed, not only for unlucky ones.
    for (const char* seed : {"1", "2", "3", "4", "5"}) {
        expectRefused(tool({"deal", "42", "--shares", "16", "--threshold", "15", "--prefix", p,
                            "--seed", seed}),
                      1, "16 shares with threshold 15 can give share values beyond 64 bits");
    }
    // Only the last folder of a prefix is created: a mistyped parent is an error.
    expectRefused(tool({"deal", "42", "-n", "2", "-t", "2", "-p", dir.file("no/such/")}), 1,
                  "quorvane deal: cannot create folder " + dir.file("no/such/") +
                      ": No such file or directory");
    EXPECT_TRUE(dir.empty());
}

// What can never be dealt is refused before the secret is asked for: standard input stays open
// and silent, so a tool that read it first would wait until it is killed.
TEST(Tool, ImpossibleDealingsAreRefusedBeforeTheSecretIsRead) {
    const struct {
        const char *shares, *threshold, *message;
    } cases[] = {
        {"100", "60", "100 shares with threshold 60 can give share values beyond 64 bits"},
        {"16", "15", "16 shares with threshold 15 can give share values beyond 64 bits"},
        {"3", "4", "--threshold 4 is out of range: 1 to --shares (3)"},
        {"0", "1", "at least 1"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& secret :
             {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
            ScratchDir dir;
            std::vector<std::string> args{"deal",      "-n", c.shares,    "-t",
                                          c.threshold, "-p", dir.prefix()};
            args.insert(args.end(), secret.begin(), secret.end());
            ToolSetting silent{"", "", 0};
            silent.silentStdin = true;
            silent.seconds = 10;
            expectRefused(runTool(args, silent), 1, c.message);
            EXPECT_TRUE(dir.empty());
        }
    }
}

// Numbers as long as the tool takes them, leading zeros and all: read whole, not cut short or
// read past, from the command line and from standard input.
TEST(Tool, TheLongestNumbersAreReadWhole) {
    const struct {
        std::string text;
        std::string secret;
    } cases[] = {
        {"-00000000000000000042", "-42"},
        {"-00000000002147483648", "-2147483648"},
        {"00000000000000000042", "42"},
        {"00000000002147483647", "2147483647"},
        {"-0000000000000000004", "-4"},
        {"-0", "0"},
        {"-000", "0"},
    };
    for (const auto& c : cases) {
        for (bool fromInput : {false, true}) {
            ScratchDir dir;
            std::vector<std::string> args{
                "deal",       "-n",     "00000000000000000003", "-t", "00000000000000000002", "-p",
                dir.prefix(), "--seed", "00000000000000000009"};
            if (!fromInput) args.insert(args.end(), {"--", c.text});
            const ToolRun r = runTool(args, {fromInput ? c.text + "\n" : "", "", 0});
            ASSERT_EQ(r.status, 0) << c.text << ": " << r.err;
            EXPECT_EQ(recover({dir.file("share-1.txt"), dir.file("share-3.txt")}).out,
                      c.secret + "\n")
                << c.text << (fromInput ? " on standard input" : "");
        }
    }
}

// -p names a folder whether or not it exists, with or without its '/': never a stem glued onto
// the file names beside it.
TEST(Tool, DealCreatesAMissingFolderPrivateToItsOwner) {
    ScratchDir dir;
    for (const std::string& folder : {dir.file("vault"), dir.file("other/")}) {
        for (const char* force : {"-q", "-f"}) {  // missing, then existing
            const ToolRun r = tool({"deal", "42", force, "-n", "2", "-t", "2", "-p", folder});
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string files = folder.back() == '/' ? folder : folder + "/";
            EXPECT_EQ(recover({files + "share-1.txt", files + "share-2.txt"}).out, "42\n");
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.prefix())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other", "vault"}));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("vault").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Left to itself a prefix would end up holding two dealings, and recover would answer with a
// secret nobody dealt; so an earlier dealing is refused, or with --force replaced as a whole.
TEST(Tool, DealNeverLeavesTwoDealingsUnderOnePrefix) {
    ScratchDir dir;
    const std::vector<std::string> first = dealInto(dir, 42, 5, 3);
    const std::string before = readFile(first[4]);
    const ToolRun again = tool({"deal", "7", "-n", "2", "-t", "2", "-p", dir.prefix()});
    expectRefused(again, 1, "quorvane deal: " + first[0] + " exists");
    EXPECT_NE(again.err.find("--force"), std::string::npos);
    EXPECT_EQ(readFile(first[4]), before);
    // Refused before the secret is asked for, which would be typed in vain.
    expectRefused(tool({"deal", "-n", "2", "-t", "2", "-p", dir.prefix()}, ""), 1,
                  first[0] + " exists");

    const ToolRun forced = tool({"deal", "7", "-f", "-n", "3", "-t", "2", "-p", dir.prefix()});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("removed " + first[3] + " ... " + first[4] +
                              " (2 files), left from the earlier dealing\n"),
              std::string::npos)
        << forced.out;
    EXPECT_FALSE(std::filesystem::exists(first[3]));
    EXPECT_FALSE(std::filesystem::exists(first[4]));
    EXPECT_EQ(recover({first[0], first[1], first[2]}).out, "7\n");

    // A stray share of another dealing counts as well, whatever its number.
    ScratchDir stray;
    writeFile(stray.file("share-9.txt"), shareText(9, 1, 2));
    expectRefused(tool({"deal", "7", "-n", "3", "-t", "2", "-p", stray.prefix()}), 1,
                  stray.file("share-9.txt") + " exists");
}

// Dealings into one prefix at the same moment take turns: with --force each replaces the one
// before, without it the first one wins; either way every file left belongs to one dealing.
TEST(Tool, ConcurrentDealingsIntoOnePrefixRunOneAfterAnother) {
    for (int round = 0; round < 12; ++round) {
        const bool force = round % 2 == 0;
        ScratchDir dir;
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const std::string shares = std::to_string(2 + (i * 5 + round) % 9);
            const std::string secret = std::to_string(100 + i);
            const pid_t child = forkChild();
            if (child == 0) {
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 1);
                dup2(null, 2);
                execl(QUORVANE_TOOL_PATH, "quorvane", "deal", force ? "-f" : "-q", "-n",
                      shares.c_str(), "-t", "2", "-p", dir.prefix().c_str(), secret.c_str(),
                      nullptr);
                _exit(127);
            }
            children.push_back(child);
        }
        int succeeded = 0;
        for (const pid_t child : children) {
            const int status = waitChild(child);
            EXPECT_TRUE(WIFEXITED(status)) << status;
            succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_EQ(succeeded, force ? 8 : 1) << "round " << round;
        std::vector<std::string> files;
        for (int x = 1; std::filesystem::exists(dir.file("share-" + std::to_string(x) + ".txt"));
             ++x) {
            files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
        }
        EXPECT_EQ(dir.names().size(), files.size());
        ASSERT_GE(files.size(), 2u);
        const ToolRun r = tool({"recover", "--verify", files[0], files[1], files.back()});
        EXPECT_EQ(r.status, files.size() > 2 ? 0 : 1) << "round " << round << ": " << r.err;
    }
}

TEST(Tool, QuietThresholdOneAndAFailingStandardOutputAfterTheFiles) {
    ScratchDir dir;
    const ToolRun one = tool({"deal", "42", "-n", "2", "-t", "1", "-p", dir.prefix()});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err,
              "quorvane deal: warning: with threshold 1 every share file holds the secret "
              "itself\n");
    // --quiet hides no warning about the secret's safety.
    const ToolRun quiet = tool({"deal", "-qf", "42", "-n", "2", "-t", "1", "-p", dir.prefix()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, one.err);
    const ToolRun quietRecover = tool({"recover", "-q", dir.file("share-2.txt")});
    EXPECT_EQ(quietRecover.out, "42\n");
    EXPECT_EQ(quietRecover.err, "");

    ScratchDir full;
    const ToolRun r =
        tool({"deal", "43", "-n", "2", "-t", "2", "-p", full.prefix()}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quorvane deal: cannot write to standard output: No space left on device; the share "
              "files were written\n");
    EXPECT_EQ(recover({full.file("share-1.txt"), full.file("share-2.txt")}).out, "43\n");
}

TEST(Tool, RecoverReadsSharesFromStandardInputAndVerifiesOnRequest) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, -5, 4, 3);
    const std::string three = readFile(files[0]) + readFile(files[1]) + readFile(files[3]);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
        bool unverified;
    };
    const Case cases[] = {
        {{"recover", "-"}, three, 0, "-5\n", true},
        {{"recover", "--verify", "-"}, three, 1, "", false},
        {{"recover", "--verify", "-", files[2]}, three, 0, "-5\n", false},
        {{"recover", files[2], "-"}, readFile(files[3]), 1, "", false},  // 2 of 3
        {{"recover", "--verify", files[0], files[1], files[2]}, "", 1, "", false},
        {{"recover", "--verify", "--", files[0], files[1], files[2], files[3]},
         "",
         0,
         "-5\n",
         false},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_EQ(r.err.find("unverified") != std::string::npos, c.unverified) << r.err;
    }
    expectRefused(
        tool({"recover", "--verify", files[0], files[1], files[2]}), 1,
        "cannot be verified with exactly the threshold of shares: none is left over to check the "
        "others; give one more share");
    // A damaged share among those on standard input is named by its place there.
    expectRefused(tool({"recover", "-"}, three + "Share number: x\n"), 1,
                  "quorvane recover: standard input: ");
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
    EXPECT_NE(tool({"deal", "--help"}).out.find("--seed S"), std::string::npos);
    ScratchDir dir;
    const auto files = dealInto(dir, 42, 2, 2);
    const ToolRun r = tool({"recover", files[0], files[1]}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
}

// At a terminal the secret is asked for twice with echo off, dealt only when both answers agree,
// and the terminal is given back as it was whether the answers come or Ctrl-C does.
TEST(Tool, PromptsTwiceAtATerminalWithEchoOffAndRestoresIt) {
    enum Outcome { dealt, differ, interrupted, cancelled, noSecret };
    struct Case {
        std::string first, second;  // second: typed at the second prompt, none when empty
        Outcome outcome;
        bool interruptIgnored;  // started as a background job or under nohup may start it
    };
    for (const Case& c :
         {Case{"-61\n", "-61\n", dealt, false}, Case{"-61\n", "-16\n", differ, false},
          Case{"-61\n", "-061\n", differ, false}, Case{"\x03", "", interrupted, false},
          Case{"-61\n", "\x03", interrupted, false}, Case{"\x04", "", noSecret, false},
          Case{"-61\n", "\x04", noSecret, false}, Case{"\x03", "", cancelled, true},
          Case{"-62\n", "\x03", cancelled, true}, Case{"-62\n", "-62\n", dealt, true}}) {
        const std::string what = c.first + "|" + c.second;
        ScratchDir dir;
        int master = -1, terminal = -1;
        ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        const pid_t child = forkChild();
        if (child == 0) {
            close(master);
            login_tty(terminal);
            if (c.interruptIgnored) signal(SIGINT, SIG_IGN);
            execl(QUORVANE_TOOL_PATH, "quorvane", "deal", "-n", "2", "-t", "2", "-p",
                  dir.file("vault/").c_str(), nullptr);
            _exit(127);
        }
        std::string seen;
        auto readUntil = [&](const std::string& wanted) {
            char buffer[256];
            while (seen.find(wanted) == std::string::npos) {
                pollfd ready{master, POLLIN, 0};
                if (poll(&ready, 1, 10000) <= 0) break;
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
        };
        const auto answer = [&](const char* prompt, const std::string& typed) {
            readUntil(prompt);
            termios asking{};
            tcgetattr(terminal, &asking);
            EXPECT_EQ(asking.c_lflag & ECHO, 0u) << what << seen;
            ASSERT_EQ(write(master, typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
        };
        answer("Secret to deal: ", c.first);
        if (!c.second.empty()) answer("The same secret again: ", c.second);
        readUntil(c.outcome == dealt       ? "recover the secret"
                  : c.outcome == differ    ? "differ"
                  : c.outcome == cancelled ? "cancelled"
                  : c.outcome == noSecret  ? "no secret"
                                           : "\n");
        bool timedOut = false;
        const int status = waitChild(child, 10, &timedOut);
        EXPECT_FALSE(timedOut) << what << seen;
        termios after{};
        tcgetattr(terminal, &after);
        EXPECT_NE(after.c_lflag & ECHO, 0u) << what;
        EXPECT_EQ(seen.find(c.first.substr(0, 3)), std::string::npos) << what << seen;
        // A single prompt would take the first answer and never ask again.
        EXPECT_EQ(seen.find("The same secret again: ") != std::string::npos,
                  !c.second.empty() || c.outcome == dealt)
            << what << seen;
        switch (c.outcome) {
            case dealt:
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << seen;
                EXPECT_EQ(
                    recover({dir.file("vault/share-1.txt"), dir.file("vault/share-2.txt")}).out,
                    c.first);
                break;
            case differ:
                // Equal as numbers is not enough: what was typed differs, so one may be a typo.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << seen;
                EXPECT_NE(seen.find("the two secrets typed differ: nothing was dealt"),
                          std::string::npos)
                    << seen;
                EXPECT_TRUE(dir.empty()) << what;
                break;
            case cancelled:
                // Ctrl-C still cancels the prompt; an ignored SIGINT cannot end the tool.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << seen;
                EXPECT_NE(seen.find("the prompt was cancelled"), std::string::npos) << seen;
                EXPECT_TRUE(dir.empty()) << what;
                break;
            case interrupted:
                // Ctrl-C ends the tool by its signal, as the shell expects.
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << what << seen;
                EXPECT_TRUE(dir.empty()) << what;
                break;
            case noSecret:
                // Ctrl-D is no secret.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what << seen;
                EXPECT_NE(seen.find("no secret"), std::string::npos) << what << seen;
                EXPECT_TRUE(dir.empty()) << what;
                break;
        }
        close(master);
        close(terminal);
    }
}

#if defined(__x86_64__)
// Whether the tracee's memory from `start` for `length` bytes holds `text`. Regions far larger
// than any input the tool takes (a sanitizer's shadow memory) are passed over.
bool memoryHolds(int mem, unsigned long start, unsigned long length, const std::string& text) {
    if (length > (256ul << 20)) return false;
    std::vector<char> chunk(1 << 20);
    for (unsigned long at = start; at < start + length;) {
        const std::size_t want = std::min<unsigned long>(chunk.size(), start + length - at);
        const ssize_t got = pread(mem, chunk.data(), want, static_cast<off_t>(at));
        if (got <= 0) return false;
        if (memmem(chunk.data(), static_cast<std::size_t>(got), text.data(), text.size())) {
            return true;
        }
        // Overlapping, so that the text is found across two chunks too.
        at += static_cast<unsigned long>(got) > text.size()
                  ? static_cast<unsigned long>(got) - text.size()
                  : static_cast<unsigned long>(got);
    }
    return false;
}

// Whether any writable mapping of the tracee holds `text`.
bool writableMemoryHolds(pid_t pid, int mem, const std::string& text) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && perms[1] == 'w' &&
            memoryHolds(mem, start, end - start, text)) {
            return true;
        }
    }
    return false;
}

// Shares given on standard input are wiped before the memory that held them goes back to the
// system, and none is left in the process at its end: the test traces the tool, looks into
// every region it unmaps just before it goes, and into all its writable memory as it exits, for
// the share as text and as the record the tool parsed it into.
TEST(Tool, SharesReadFromStandardInputAreWiped) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 24680, 3, 2);
    std::string input;
    for (const std::string& f : files) input += readFile(f) + "\n";
    const std::string share = readFile(files[1]);
    // "Share secret: <the value>" as the file holds it.
    const std::string value = share.substr(share.find("Share secret: "));
    const std::string text = value.substr(0, value.find('\n'));
    // And the share as a record holds it: its value followed by its threshold.
    const std::int64_t y = std::stoll(text.substr(std::strlen("Share secret: ")));
    const std::int32_t threshold = 2;  // as dealt above
    std::string record(reinterpret_cast<const char*>(&y), sizeof y);
    record.append(reinterpret_cast<const char*>(&threshold), sizeof threshold);
    static_assert(offsetof(quorvane_share, threshold) == offsetof(quorvane_share, y) + sizeof y);
    const std::string in = dir.file("input");
    std::ofstream(in) << input;

    const pid_t child = forkChild();
    if (child == 0) {
        const int fd = open(in.c_str(), O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(fd, 0);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execl(QUORVANE_TOOL_PATH, "quorvane", "recover", "-", nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);  // stopped at its exec
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    const int mem = open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDONLY);
    ASSERT_GE(mem, 0);
    const auto holds = [&](unsigned long start, unsigned long length) {
        return memoryHolds(mem, start, length, text) || memoryHolds(mem, start, length, record);
    };
    int unmapped = 0, leftAtRelease = 0;
    bool leftAtExit = false, sawExit = false;
    int signal = 0;
    // The child's alarm (forkChild) ends it should it hang: the wait below is bounded.
    while (ptrace(PTRACE_SYSCALL, child, nullptr, signal) == 0 &&
           waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        signal = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            user_regs_struct regs{};
            ptrace(PTRACE_GETREGS, child, nullptr, &regs);
            const bool entering = static_cast<long>(regs.rax) == -ENOSYS;
            if (entering && regs.orig_rax == SYS_munmap) {
                ++unmapped;
                leftAtRelease += holds(regs.rdi, regs.rsi);
            }
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            sawExit = true;
            leftAtExit =
                writableMemoryHolds(child, mem, text) || writableMemoryHolds(child, mem, record);
        } else if (WSTOPSIG(status) != SIGTRAP) {
            signal = WSTOPSIG(status);
        }
    }
    close(mem);
    waitChild(child);
    ASSERT_TRUE(sawExit);
    EXPECT_GT(unmapped, 0);
    EXPECT_EQ(leftAtRelease, 0) << "unmapped with \"" << text << "\" or its record in it";
    EXPECT_FALSE(leftAtExit) << "\"" << text << "\" or its record still in memory at the end";
}
#endif

// A crash must not leave the secret in a core file.
TEST(Tool, TurnsOffCoreDumpsForItself) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t child = forkChild();
    if (child == 0) {
        dup2(input[0], 0);
        close(input[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &any);
        execl(QUORVANE_TOOL_PATH, "quorvane", "deal", "-n", "2", "-t", "2", "-p", "/nonexistent/",
              nullptr);
        _exit(127);
    }
    close(input[0]);
    // The tool waits for the secret with its limits settled; soft and hard limit are 0.
    const std::string none = "Max core file size        0                    0 ";
    std::string limits;
    for (int i = 0; i < 500 && limits.find(none) == std::string::npos; ++i) {
        usleep(10000);
        limits = readFile("/proc/" + std::to_string(child) + "/limits");
    }
    close(input[1]);
    waitChild(child);
    EXPECT_NE(limits.find(none), std::string::npos) << limits;
}

// A second dealing into a locked folder waits, and says so; meanwhile the process list no longer
// shows the secret given on the command line, and a closed standard output still ends in a
// message. Only the dealings' own lock file blocks: a flock on the folder itself, which anyone
// who can open it may take, does not.
TEST(Tool, WaitsForTheFolderLockWithTheSecretWipedFromItsArguments) {
    ScratchDir dir;
    const int whole = open(dir.prefix().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(whole, LOCK_EX), 0);
    const ToolRun unblocked = tool({"deal", "5", "-n", "2", "-t", "2", "-p", dir.file("free")});
    EXPECT_EQ(unblocked.status, 0) << unblocked.err;
    close(whole);
    ASSERT_EQ(mkdir(dir.file(".quorvane").c_str(), 0700), 0);
    const int folder = open(dir.file(".quorvane/lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    // --wait 0: refused at once, no wait announced.
    const ToolRun now =
        tool({"deal", "5", "-n", "2", "-t", "2", "--wait", "0", "-p", dir.prefix()});
    EXPECT_EQ(now.status, 1);
    EXPECT_EQ(now.err, "quorvane deal: another dealing into " + dir.prefix() +
                           " still holds its lock after 0 ms; try again when it is done\n");
    const ToolRun busy =
        tool({"deal", "5", "-n", "2", "-t", "2", "--wait", "1", "-p", dir.prefix()});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "quorvane deal: another dealing into " + dir.prefix() +
                            " is running; waiting up to 1 s for it to finish\nquorvane deal: "
                            "another dealing into " +
                            dir.prefix() +
                            " still holds its lock after 1000 ms; try again when it is done\n");
    int output[2], errors[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = forkChild();
    if (child == 0) {
        dup2(output[1], 1);
        dup2(errors[1], 2);
        close(output[0]);
        close(errors[0]);
        execl(QUORVANE_TOOL_PATH, "quorvane", "deal", "-n", "2", "-t", "2", "-p",
              dir.prefix().c_str(), "987654", nullptr);
        _exit(127);
    }
    close(output[1]);
    close(errors[1]);
    // Nobody reads its standard output: writing there fails with EPIPE once the lock is free.
    close(output[0]);
    std::string arguments;
    for (int i = 0; i < 500; ++i) {
        arguments = readFile("/proc/" + std::to_string(child) + "/cmdline");
        if (arguments.find("deal") != std::string::npos &&
            arguments.find("987654") == std::string::npos) {
            break;
        }
        usleep(10000);
    }
    EXPECT_NE(arguments.find("deal"), std::string::npos);
    EXPECT_EQ(arguments.find("987654"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("share-1.txt")));  // still waiting
    flock(folder, LOCK_UN);
    close(folder);
    const int status = waitChild(child);
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    close(errors[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(
        err,
        "quorvane deal: another dealing into " + dir.prefix() +
            " is running; waiting up to 10 s for it to finish\n"
            "quorvane deal: cannot write to standard output: Broken pipe; the share files were "
            "written\n");
    EXPECT_EQ(recover({dir.file("share-1.txt"), dir.file("share-2.txt")}).out, "987654\n");
}

// A recovery waits for a dealing that is putting files in place in the folder of its files, as a
// dealing does, and says so; --wait bounds the wait, 0 refuses at once, and standard input has no
// folder to wait for.
TEST(Tool, RecoverWaitsForADealingInTheFilesFolderAndSaysSo) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir, 4242, 3, 2);
    // A dealing at work: its lock held, a journal in the lock file.
    const int lock = open(dir.file(".quorvane/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ASSERT_EQ(write(lock, "running", 7), 7);
    const std::string busy = "another dealing into " + dir.prefix();
    const ToolRun waited = tool({"recover", "--wait", "1", files[0], files[1]});
    EXPECT_EQ(waited.status, 1);
    EXPECT_EQ(waited.out, "");
    EXPECT_EQ(waited.err, "quorvane recover: " + busy +
                              " is running; waiting up to 1 s for it to finish\n"
                              "quorvane recover: " +
                              busy +
                              " still holds its lock after 1000 ms; try again when it is done\n");
    const ToolRun atOnce = tool({"recover", "--wait=0", files[0], files[1]});
    EXPECT_EQ(atOnce.err, "quorvane recover: " + busy +
                              " still holds its lock after 0 ms; try again when it is done\n");
    const ToolRun noFolder = tool({"recover", "--wait", "1", "-"}, readFile(files[0]));
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.err.rfind("quorvane recover: --wait is for share files: '-' reads standard "
                                 "input\nusage: quorvane recover ",
                                 0),
              0u)
        << noFolder.err;
    // The default wait, which the dealing ends within: then the files are read.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    ScratchDir io;
    const pid_t child = forkChild();
    if (child == 0) {
        dup2(open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(errors[1], 2);
        close(errors[0]);
        execl(QUORVANE_TOOL_PATH, "quorvane", "recover", files[0].c_str(), files[2].c_str(),
              nullptr);
        _exit(127);
    }
    close(errors[1]);
    std::string said;
    char buffer[512];
    while (said.find('\n') == std::string::npos) {
        const ssize_t n = read(errors[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(said,
              "quorvane recover: " + busy + " is running; waiting up to 10 s for it to finish\n");
    // The dealing ends: its journal cleared, its lock released.
    ASSERT_EQ(ftruncate(lock, 0), 0);
    close(lock);
    const int status = waitChild(child);
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(errors[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << said;
    EXPECT_EQ(readFile(io.file("out")), "4242\n");
}

}  // namespace
