// SPDX-License-Identifier: MIT
// The tool's shares without files and its commands that keep the secret, run as a user runs
// them: deal --stdout, recover - at a terminal, check and reshare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "at_a_terminal.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

// Digits that stand out wherever they would be printed.
const std::string kSecret = "1357924";

ToolRun tool(const std::vector<std::string>& args, const std::string& input = "") {
    return runTool(args, {input, "", 0});
}

std::vector<std::string> dealInto(const std::string& prefix, int n, int t,
                                  const std::string& seed = "9",
                                  const std::string& secret = kSecret) {
    const ToolRun r = tool({"deal", "-q", "-n", std::to_string(n), "-t", std::to_string(t), "-p",
                            prefix, "--seed", seed, "--", secret});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (int x = 1; x <= n; ++x) files.push_back(prefix + "share-" + std::to_string(x) + ".txt");
    return files;
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void expectNoSecret(const ToolRun& r) {
    EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
}

// Runs in `dir` as its current folder, so that a file written "here" shows.
ToolRun toolIn(const ScratchDir& dir, const std::vector<std::string>& args) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.prefix());
    const ToolRun r = tool(args);
    std::filesystem::current_path(before);
    return r;
}

TEST(ToolStdout, EachShareIsItsFilesBytesAndRecoverReadsThemBack) {
    for (const int n : {1, 3, 255}) {
        const int t = n == 255 ? 2 : n;
        ScratchDir files, here;
        const std::vector<std::string> dealt = dealInto(files.prefix(), n, t);
        const ToolRun r = toolIn(here, {"deal", "--stdout", "-n", std::to_string(n), "-t",
                                        std::to_string(t), "--seed", "9", "--", kSecret});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(here.empty()) << "--stdout wrote a file";
        std::string expected;
        for (const std::string& file : dealt) {
            expected += (expected.empty() ? "" : "\n") + readFile(file) + "\n";
        }
        EXPECT_EQ(r.out, expected) << "n = " << n;
        const ToolRun back = tool({"recover", "-q", "-"}, r.out);
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, kSecret + "\n");
    }
    // --stdout writes no files, so a prefix or --force would be ignored: refused, nothing read.
    for (const char* option : {"-p", "-f"}) {
        std::vector<std::string> args{"deal", "--stdout", "-n", "2", "-t", "2", option};
        if (std::string(option) == "-p") args.push_back("vault/");
        const ToolRun r = tool(args, kSecret + "\n");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--stdout writes no files"), std::string::npos) << r.err;
    }
    const ToolRun one = tool({"deal", "--stdout", "-n", "2", "-t", "1", "--", kSecret});
    EXPECT_EQ(one.err,
              "quorvane deal: warning: with threshold 1 every share holds the secret "
              "itself\n");
}

// The line of standard input that `at` is on, counted from 1.
std::size_t lineAt(const std::string& text, std::size_t at) {
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
}

// Standard input is read part by part, however long: a stream far beyond any one buffer is taken
// whole, with the shares as deal --stdout prints them or as `cat` puts their files one after
// another (the next share on the reminder's line); a damaged share deep in it is named by its
// line; an endless share is refused at its bound, never read into memory.
TEST(ToolStream, StandardInputOfAnyLengthIsReadPartByPart) {
    // About 17 MB, more than the 16 MiB the tool once held.
    const ToolRun dealt =
        tool({"deal", "--stdout", "-n", "100000", "-t", "3", "--seed", "9", "--", kSecret});
    ASSERT_EQ(dealt.status, 0) << dealt.err;
    ASSERT_GT(dealt.out.size(), 16u << 20);
    const std::string catted =
        std::regex_replace(dealt.out, std::regex("server\n\nShare"), "serverShare");
    ASSERT_LT(catted.size(), dealt.out.size());
    for (const std::string* input : {&dealt.out, &catted}) {
        const ToolRun back = tool({"recover", "-q", "-"}, *input);
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, kSecret + "\n");
        const ToolRun checked = tool({"check", "-"}, *input);
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_NE(checked.out.find("100000 shares (share numbers 1-100000)"), std::string::npos)
            << checked.out;
    }
    // Share 87654's value made unreadable: named by its line in the whole stream.
    for (std::string input : {dealt.out, catted}) {
        const std::size_t share = input.find("Share number: 87654\n");
        const std::size_t value = input.find("Share secret: ", share) + 14;
        input.insert(value, "x");
        const ToolRun r = tool({"recover", "-"}, input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quorvane recover: standard input: line " +
                             std::to_string(lineAt(input, value)) +
                             ": share secret is not a plain decimal number\n");
    }
    // An endless stream holds no whole share within the bound.
    const ToolRun endless = runTool({"recover", "-"}, {"", "", 0, "/dev/zero"});
    EXPECT_EQ(endless.status, 1);
    EXPECT_NE(endless.err.find("more than 65536 bytes hold no whole share"), std::string::npos)
        << endless.err;
}

TEST(ToolCheck, SaysWhetherSharesAreOneDealingWithoutTheSecret) {
    ScratchDir dir, other;
    // Six shares of threshold 3: enough to name a single damaged one.
    std::vector<std::string> files = dealInto(dir.prefix(), 6, 3);
    const std::vector<std::string> foreign = dealInto(other.prefix(), 5, 3, "10");
    const ToolRun whole = tool(with({"check"}, files));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out,
              "one dealing: 6 shares (share numbers 1-6), threshold 3; verified: up to 3 of "
              "them damaged or foreign would have shown\n");
    expectNoSecret(whole);
    const ToolRun some = tool({"check", "-", files[4]},
                              readFile(files[0]) + readFile(files[2]) + readFile(files[1]));
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_NE(some.out.find("4 shares (share numbers 1-3, 5), threshold 3"), std::string::npos)
        << some.out;
    // Runs of two numbers keep both ends.
    const ToolRun pairs = tool({"check", files[4], files[0], files[3], files[1]});
    EXPECT_NE(pairs.out.find("4 shares (share numbers 1-2, 4-5), threshold 3"), std::string::npos)
        << pairs.out << pairs.err;
    EXPECT_EQ(tool({"check", "-q", files[0], files[1], files[2], files[3]}).out, "");

    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    const Case refused[] = {
        {{files[0], files[1], files[2]}, "not verified: exactly the threshold of shares (3)"},
        {{files[0], files[1], foreign[2], files[3]}, "shares are inconsistent"},
        {{files[0], files[1]}, "2 share files given, but at least 3 are needed"},
        {{files[0], files[1], foreign[0]}, "share number 1 is also in"},
    };
    for (const Case& c : refused) {
        const ToolRun r = tool(with({"check"}, c.files));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("quorvane check: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        expectNoSecret(r);
    }
    // A share changed by hand is named, and the secret shows nowhere.
    const std::string text = readFile(files[3]);
    writeFile(files[3], text.substr(0, text.find("secret: ") + 8) + "7" +
                            text.substr(text.find("secret: ") + 8));
    const ToolRun damaged = tool(with({"check"}, files));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find(files[3] + " does not fit the other"), std::string::npos)
        << damaged.err;
    expectNoSecret(damaged);
}

TEST(ToolReshare, TheNewDealingRecoversTheOldSecretAndNothingIsPrintedOfIt) {
    ScratchDir dir, next, third;
    const std::vector<std::string> files = dealInto(dir.prefix(), 5, 3);
    const ToolRun r =
        tool(with({"reshare", "-n", "7", "-t", "4", "-p", next.prefix(), "--"}, files));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("share-7.txt; any 4 of them recover the secret"), std::string::npos)
        << r.out;
    expectNoSecret(r);
    std::vector<std::string> fresh;
    for (int x = 1; x <= 7; ++x) fresh.push_back(next.file("share-" + std::to_string(x) + ".txt"));
    EXPECT_EQ(tool(with({"recover", "--verify"}, fresh)).out, kSecret + "\n");
    for (const std::string& f : fresh) {
        struct stat st {};
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // A new count alone keeps the old threshold.
    ScratchDir counted;
    const ToolRun countOnly = tool(with({"reshare", "-n", "6", "-p", counted.prefix()}, files));
    EXPECT_EQ(countOnly.status, 0) << countOnly.err;
    EXPECT_NE(countOnly.out.find("share-6.txt; any 3 of them recover the secret"),
              std::string::npos)
        << countOnly.out;
    // From standard input, the count and threshold of the old dealing; then in place, with -f.
    const ToolRun piped = tool({"reshare", "-p", third.prefix(), "-", files[4]},
                               readFile(files[0]) + readFile(files[2]) + readFile(files[3]));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(third.names().size(), 5u);
    const ToolRun inPlace =
        tool(with({"reshare", "-f", "-n", "3", "-t", "2", "-p", dir.prefix()}, files));
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    // What the dealing did beside: the old dealing's surplus files removed, said on standard error.
    EXPECT_NE(inPlace.err.find("quorvane reshare: removed"), std::string::npos) << inPlace.err;
    EXPECT_NE(inPlace.err.find(files[4]), std::string::npos) << inPlace.err;
    EXPECT_FALSE(std::filesystem::exists(files[3]));
    EXPECT_EQ(tool({"recover", "--verify", files[0], files[1], files[2]}).out, kSecret + "\n");
}

TEST(ToolReshare, RefusesWhatItCannotVouchForAndLeavesNothing) {
    ScratchDir dir, other, taken;
    const std::vector<std::string> files = dealInto(dir.prefix(), 5, 3);
    const std::vector<std::string> foreign = dealInto(other.prefix(), 5, 3, "10");
    dealInto(taken.prefix(), 2, 2);
    const std::string target = dir.file("new/");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {with({"reshare", "-p", target}, {files[0], files[1], files[2]}), 1,
         "cannot be verified: exactly the threshold (3)"},
        {with({"reshare", "-p", target}, {files[0], files[1], foreign[2], files[3]}), 1,
         "shares are inconsistent"},
        {with({"reshare", "-n", "2", "-t", "3", "-p", target}, files), 1,
         "threshold 3 is outside 1 to the share count 2"},
        {with({"reshare", "-p", taken.prefix()}, files), 1, taken.file("share-1.txt") + " exists"},
        // The occupied folder first: judging the shares would be in vain.
        {with({"reshare", "-p", taken.prefix()}, {files[0], files[1], foreign[2], files[3]}), 1,
         taken.file("share-1.txt") + " exists"},
        {with({"reshare"}, files), 2, "missing --prefix"},
        {{"reshare", "-p", target}, 2, "expected share FILEs"},
        {with({"reshare", "-m", "3", "-p", target}, files), 2, "gfsplit's -n is its threshold"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        expectNoSecret(r);
        EXPECT_FALSE(std::filesystem::exists(target)) << r.err;
        EXPECT_EQ(taken.names().size(), 2u);
    }
    // Asked for, exactly the threshold is re-dealt, with a warning that -q does not hide.
    const ToolRun unverified =
        tool(with({"reshare", "-q", "--unverified", "-p", target}, {files[0], files[1], files[2]}));
    EXPECT_EQ(unverified.status, 0) << unverified.err;
    EXPECT_EQ(unverified.out, "");
    EXPECT_NE(unverified.err.find("not verified"), std::string::npos) << unverified.err;
    EXPECT_EQ(std::filesystem::exists(target + "share-3.txt"), true);
}

TEST(ToolPrompt, RecoverAsksForEachShareUpToTheThresholdWithEchoOff) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir.prefix(), 5, 3);
    AtATerminal at({"recover", "-"});
    ASSERT_TRUE(at.readUntil("share 1: ")) << at.seen;
    EXPECT_TRUE(at.echoOff());
    // A whole file pasted, its empty line and reminder with it; then one typed as three lines.
    at.type(readFile(files[4]) + "\n");
    ASSERT_TRUE(at.readUntil("(share number 5)\r\nshare 2 of 3: ")) << at.seen;
    const std::string second = readFile(files[1]);
    at.type(second.substr(0, second.find("\n\n") + 1));
    ASSERT_TRUE(at.readUntil("share 3 of 3: ")) << at.seen;
    at.type(readFile(files[0]) + "\n");
    ASSERT_TRUE(at.readUntil(kSecret + "\r\n")) << at.seen;
    const int status = at.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << at.seen;
    EXPECT_FALSE(at.echoOff());
    // Only the prompts, the share numbers and the secret: no share value was echoed.
    EXPECT_EQ(at.seen.find("Share secret"), std::string::npos) << at.seen;
    EXPECT_NE(at.seen.find("unverified"), std::string::npos) << at.seen;
}

TEST(ToolPrompt, WithVerifyItAsksForMoreUntilAnEmptyLine) {
    ScratchDir dir;
    const std::vector<std::string> files = dealInto(dir.prefix(), 5, 3);
    for (const std::string command : {"recover", "check"}) {
        std::vector<std::string> args{command, "-"};
        if (command == "recover") args.insert(args.begin() + 1, "--verify");
        AtATerminal at(args);
        for (int i = 0; i < 4; ++i) {
            const std::string prompt = i == 0  ? "share 1: "
                                       : i < 3 ? "share " + std::to_string(i + 1) + " of 3: "
                                               : "share 4 (an empty line ends): ";
            ASSERT_TRUE(at.readUntil(prompt)) << at.seen;
            at.type(readFile(files[static_cast<std::size_t>(i)]) + "\n");
        }
        ASSERT_TRUE(at.readUntil("share 5 (an empty line ends): ")) << at.seen;
        at.type("\n");
        const std::string answer = command == "recover" ? kSecret + "\r\n" : "4 shares";
        ASSERT_TRUE(at.readUntil(answer)) << at.seen;
        const int status = at.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << at.seen;
        EXPECT_EQ(at.seen.find("unverified"), std::string::npos) << at.seen;
    }
}

// The manual page and the completion offer every command and option --help shows.
TEST(ToolDocs, TheManualAndCompletionCoverEverythingHelpShows) {
    std::string manual = readFile(std::string(QUORVANE_SOURCE_DIR) + "/tools/quorvane.1");
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.replace(at, 2, "-");
    const std::string completion =
        readFile(std::string(QUORVANE_SOURCE_DIR) + "/tools/quorvane.bash-completion");
    const std::regex option("(^|[ ,\\[|])(--?[a-z][a-z-]*)");
    for (const std::string command : {"", "deal", "recover", "check", "reshare"}) {
        const ToolRun help = tool(command.empty() ? std::vector<std::string>{"--help"}
                                                  : std::vector<std::string>{command, "--help"});
        ASSERT_EQ(help.status, 0) << command;
        if (!command.empty()) {
            EXPECT_NE(manual.find(".SS " + command), std::string::npos) << command;
            EXPECT_NE(completion.find(command + ")"), std::string::npos) << command;
        }
        for (std::sregex_iterator m(help.out.begin(), help.out.end(), option), end; m != end; ++m) {
            const std::string word = (*m)[2];
            std::vector<std::string> names{word};
            if (word[1] != '-') {  // -fq: -f and -q
                names.clear();
                for (std::size_t i = 1; i < word.size(); ++i) names.push_back({'-', word[i]});
            }
            for (const std::string& name : names) {
                EXPECT_NE(manual.find(name), std::string::npos) << command << ": " << name;
                EXPECT_NE(completion.find(name), std::string::npos) << command << ": " << name;
            }
        }
    }
    EXPECT_NE(tool({"deal", "--help"}).out.find("0 and 1 deal the same shares"), std::string::npos);
    EXPECT_NE(manual.find("Seeds 0 and 1 deal the same shares"), std::string::npos);
}

}  // namespace
