// SPDX-License-Identifier: MIT
// `quorvane words` run as a user runs it: the published vectors, its forms and exit statuses,
// files under a prefix, and its prompts at a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "at_a_terminal.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

// Runs the tool with chosen arguments and input and judges it by its exit status, standard output
// and standard error. The usual path is to deal a fixed secret, split the printed mnemonics into
// lines and feed picked lines back to another subcommand, which must give the secret again or
// refuse. Positions in that output therefore matter: a group's mnemonics stand together and a
// blank line parts one group from the next. File tests work in a scratch folder, and the prompt
// tests drive a terminal, where each prompt has to be awaited before its answer is typed.
const std::string kSecret = "0fabf4db4fc9e28984e52b5d08b5f9df";

ToolRun tool(const std::vector<std::string>& args, const std::string& input = "") {
    return runTool(args, {input, "", 0});
}

// Blank lines inside the text are kept as empty strings, since tests count on them as group
// separators, while a final newline adds no extra entry: "a\n\nb\n" gives three strings.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string>& mnemonics) {
    std::string out;
    for (const std::string& m : mnemonics) out += m + "\n";
    return out;
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is on disk before the tool is started.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The status each kind of invalid vector is refused with, told by the words of its description;
// the tool says it by exit 1 and the library's message.
const std::vector<std::string> kKinds = {"invalid checksum",
                                         "invalid padding",
                                         "different identifiers",
                                         "different iteration exponents",
                                         "mismatching group thresholds",
                                         "mismatching group counts",
                                         "greater group threshold than group counts",
                                         "duplicate member indices",
                                         "mismatching member thresholds",
                                         "invalid digest",
                                         "Insufficient number of groups",
                                         "insufficient number of members",
                                         "Basic sharing 2-of-3",
                                         "insufficient length",
                                         "invalid master secret length"};

// Each vector goes through recover and check with the same input. A valid one must give its secret
// from recover and status 0 from both; an invalid one must be refused by both in the same words.
TEST(ToolWords, EveryPublishedVectorGivesItsSecretOrIsRefused) {
    std::ifstream in(QUORVANE_SOURCE_DIR "/tests/words/vectors.json");
    const nlohmann::json vectors = nlohmann::json::parse(in);
    // Stops here if the vector file has grown or shrunk, since the two totals at the end add up to
    // 45.
    ASSERT_EQ(vectors.size(), 45u);
    ScratchDir dir;
    write(dir.file("pass"), "TREZOR\n");
    int valid = 0, refused = 0;
    // Each vector is an array read by position: the description, the mnemonics, then the expected
    // secret in hex.
    for (const auto& v : vectors) {
        const std::string description = v[0].get<std::string>();
        SCOPED_TRACE(description);
        const std::string input = joined(v[1].get<std::vector<std::string>>());
        const std::string secret = v[2].get<std::string>();
        // Recover reads standard input because no file is named, while check is told so by "-".
        // Only recover gets the passphrase, as check never decrypts anything to compare it with.
        const ToolRun r = tool({"words", "recover", "--passphrase-file", dir.file("pass")}, input);
        const ToolRun c = tool({"words", "check", "-q", "-"}, input);
        // An empty secret field marks a vector that has to be refused.
        if (!secret.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, secret + "\n");
            EXPECT_EQ(c.status, 0) << c.err;
            ++valid;
            continue;
        }
        // The match is by substring and case matters. A refused vector whose description fits no
        // listed kind fails here, so a new kind has to be added to the list on purpose.
        EXPECT_TRUE(std::any_of(kKinds.begin(), kKinds.end(), [&](const std::string& k) {
            return description.find(k) != std::string::npos;
        }));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("quorvane words: "), std::string::npos) << r.err;
        EXPECT_EQ(c.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);  // the same refusal, the check's
        ++refused;
    }
    // Without these totals, vectors moving from one branch to the other could go unnoticed.
    EXPECT_EQ(valid, 15);
    EXPECT_EQ(refused, 30);
}

TEST(ToolWords, DealPrintsGroupsApartAndRecoverReadsFilesLineByLine) {
    // Three mnemonics, a blank line and one more make five lines: 0 to 2 are group 1, 3 is the
    // separator and 4 is group 2. Both groups are needed, with two members from the first.
    const ToolRun d = tool({"words", "deal", "-G", "2/3", "--group", "1/1", "--group-threshold",
                            "2", "-e", "0", "--seed", "4", kSecret});
    ASSERT_EQ(d.status, 0) << d.err;
    const std::vector<std::string> out = lines(d.out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[3], "");
    // The same seed deals the same mnemonics.
    EXPECT_EQ(tool({"words", "deal", "-G", "2/3", "-G", "1/1", "--group-threshold", "2", "-e", "0",
                    "--seed", "4", kSecret})
                  .out,
              d.out);
    ScratchDir dir;
    // Puts a comment, an empty line, a carriage return and a line of spaces around two good
    // mnemonics; none of them may count as a mnemonic or spoil one.
    write(dir.file("a"), "# group 1\n\n" + out[0] + "\r\n  \n" + out[2] + "\n");
    // Written without a final newline, so the last line of a file must be read even when nothing
    // ends it.
    write(dir.file("b"), out[4]);
    // "-" stands among the file operands, so group 1 comes from the file and group 2 from standard
    // input in the same run.
    const ToolRun r = tool({"words", "recover", dir.file("a"), "-", "-q"}, out[4] + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kSecret + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tool({"words", "recover", dir.file("a"), dir.file("b")}).out, kSecret + "\n");
    // A fault is named by its file and line.
    std::string bad = out[2];
    // Swaps the last word for one that is not accepted. The replacement starts just after the last
    // space and runs to the end of the string.
    bad.replace(bad.rfind(' ') + 1, std::string::npos, "zzzz");
    write(dir.file("c"), out[0] + "\n\n" + bad + "\n");
    const ToolRun named = tool({"words", "recover", dir.file("c"), dir.file("b")});
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find(dir.file("c") + " line 3"), std::string::npos) << named.err;
}

TEST(ToolWords, CheckReportsAndExitsOneWhenIncomplete) {
    const ToolRun d = tool(
        {"words", "deal", "-G", "2/3", "-G", "2/2", "--group-threshold", "2", "-e", "0", kSecret});
    const std::vector<std::string> out = lines(d.out);
    ASSERT_EQ(out.size(), 6u) << d.err;
    const ToolRun part = tool({"words", "check"}, out[0] + "\n" + out[1] + "\n" + out[4] + "\n");
    EXPECT_EQ(part.status, 1);
    EXPECT_NE(part.out.find("group 1: threshold 2, 2 given (members 1-2): complete"),
              std::string::npos)
        << part.out;
    EXPECT_NE(part.out.find("group 2: threshold 2, 1 given (member 1): 1 more needed"),
              std::string::npos)
        << part.out;
    EXPECT_NE(part.out.find("incomplete"), std::string::npos);
    EXPECT_NE(part.err.find("group 2 needs 1 more"), std::string::npos) << part.err;
    // The dealing is passed on exactly as printed, separator included, so the output of deal has
    // to be valid input for check.
    const ToolRun whole = tool({"words", "check", "-"}, d.out);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("extendable, iteration exponent 0, 16-byte secret"), std::string::npos)
        << whole.out;
    // The mnemonics given here are enough to recover the secret, yet the report must not show it.
    EXPECT_EQ(whole.out.find(kSecret), std::string::npos);
    EXPECT_EQ(tool({"words", "check", "-q"}, d.out).out, "");
}

TEST(ToolWords, UsageErrorsExitTwoAndRefusalsOne) {
    // Status 2 is for a command line that cannot be understood, 1 for one that reads well but asks
    // for something refused. So an odd number of hex digits gives 2, while "0011", proper hex but
    // only two bytes, gives 1.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"words"}, 2},
        {{"words", "split"}, 2},
        {{"words", "deal", kSecret}, 2},                                      // no -G
        {{"words", "deal", "-G", "2", kSecret}, 2},                           // not T/N
        {{"words", "deal", "-G", "2/3", "zz"}, 2},                            // not hex
        {{"words", "deal", "-G", "2/3", "abc"}, 2},                           // odd
        {{"words", "deal", "-G", "2/3", "-p", "x", "--stdout", kSecret}, 2},  // both
        {{"words", "deal", "-G", "2/3", "-f", kSecret}, 2},                   // -f without -p
        {{"words", "deal", "-G", "2/3", "--passphrase-file", "a", "--passphrase-prompt"}, 2},
        {{"words", "deal", "-G", "2/3", "--members", "3", kSecret}, 2},  // extend's
        {{"words", "recover", "-G", "2/3"}, 2},
        {{"words", "check", "--passphrase-prompt"}, 2},
        {{"words", "extend", "-n", "1"}, 2},
        {{"words", "deal", "-G", "2/3", "0011"}, 1},   // 2 bytes
        {{"words", "deal", "-G", "1/2", kSecret}, 1},  // threshold 1 of 2
        {{"words", "deal", "-G", "2/3", "--group-threshold", "2", kSecret}, 1},
        {{"words", "deal", "-G", "2/3", "-e", "16", kSecret}, 1},
        {{"words", "recover", "/nonexistent/file"}, 1},
    };
    for (const auto& [args, status] : cases) {
        // The secret is also offered on standard input, so the search for it in the error text
        // covers cases that do not carry it as an operand.
        const ToolRun r = tool(args, kSecret + "\n");
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.status, status) << shown << r.err;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.find(kSecret), std::string::npos) << shown << r.err;
    }
    std::vector<std::string> seventeen = {"words", "deal"};
    // Each turn appends two arguments. Every group is well formed by itself, so their number is
    // refused with 1 and not as a usage error.
    for (int i = 0; i < 17; ++i) seventeen.insert(seventeen.end(), {"-G", "2/3"});
    seventeen.push_back(kSecret);
    EXPECT_EQ(tool(seventeen).status, 1);
}

TEST(ToolWords, PassphraseFromAFileFirstLineAndSecretFromInput) {
    ScratchDir dir;
    // Only "correct horse" may be used: the carriage return, the newline and the second line are
    // all left out. The file "same", which holds just those words, must therefore unlock the
    // dealing.
    write(dir.file("pass"), "correct horse\r\nsecond line\n");
    const ToolRun d =
        tool({"words", "deal", "-G", "1/1", "-e", "0", "--passphrase-file", dir.file("pass"), "-"},
             kSecret + "\n");
    ASSERT_EQ(d.status, 0) << d.err;
    write(dir.file("same"), "correct horse");
    EXPECT_EQ(tool({"words", "recover", "--passphrase-file", dir.file("same")}, d.out).out,
              kSecret + "\n");
    // Without it, another secret: the standard's passphrase cannot be checked.
    const ToolRun other = tool({"words", "recover"}, d.out);
    // The run succeeds and prints a wrong secret, so status 0 from recover is no proof that the
    // passphrase was right.
    EXPECT_EQ(other.status, 0);
    EXPECT_NE(other.out, kSecret + "\n");
    // The letters "caf" are bytes 1 to 3, so the first byte outside ASCII, 0xc3, is at position 4
    // counted from one.
    write(dir.file("bad"), "caf\xc3\xa9\n");
    const ToolRun bad =
        tool({"words", "deal", "-G", "1/1", "--passphrase-file", dir.file("bad"), kSecret});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("4"), std::string::npos) << bad.err;  // the byte's position
    // A prompt cannot share standard input with the secret or the mnemonics.
    EXPECT_EQ(tool({"words", "deal", "-G", "1/1", "--passphrase-prompt", "-"}, kSecret).status, 2);
    EXPECT_EQ(tool({"words", "recover", "--passphrase-prompt"}, d.out).status, 2);
}

// Keeps the permission, set-id and sticky bits and drops the file type. For a path that does not
// exist the zeroed struct gives 0, which cannot pass for 0600.
int modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return static_cast<int>(st.st_mode & 07777);
}

TEST(ToolWords, FilesUnderAPrefixAreOneDealingAndRefuseAnEarlierOne) {
    ScratchDir dir;
    const std::string vault = dir.file("vault");
    // Nothing in the test creates the vault folder; the dealing has to do it.
    const ToolRun d = tool({"words", "deal", "-G", "2/3", "-e", "0", "-p", vault, kSecret});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find("group-1-member-1.txt ... " + vault + "/group-1-member-3.txt"),
              std::string::npos)
        << d.out;
    for (int m = 1; m <= 3; ++m) {
        const std::string file = vault + "/group-1-member-" + std::to_string(m) + ".txt";
        EXPECT_EQ(modeOf(file), 0600) << file;
        EXPECT_EQ(lines(readFile(file)).size(), 1u);
    }
    // Kept to show that the refused second dealing leaves the first one's file as it was.
    const std::string first = readFile(vault + "/group-1-member-1.txt");
    const ToolRun again = tool({"words", "deal", "-G", "2/3", "-p", vault, kSecret});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(vault + "/group-1-member-1.txt"), first);
    // Integer share files are an earlier dealing too, refused before the secret is read.
    ASSERT_EQ(tool({"deal", "-q", "-n", "2", "-t", "2", "-p", dir.file("ints"), "--", "5"}).status,
              0);
    // A 1/1 dealing would write no name that the integer shares use, so it is their presence that
    // is refused. "zz" is not hex; had it been read first, the message would be about the secret
    // and would not name share-1.txt.
    const ToolRun mixed = tool({"words", "deal", "-G", "1/1", "-p", dir.file("ints")}, "zz\n");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("share-1.txt"), std::string::npos) << mixed.err;
    // -f replaces the dealing as a whole.
    ASSERT_EQ(tool({"words", "deal", "-qf", "-G", "2/2", "-e", "0", "-p", vault, kSecret}).status,
              0);
    // The new dealing has two members, so it overwrites files 1 and 2 only. The old third file
    // must be removed, or it would lie among mnemonics it does not belong with.
    EXPECT_FALSE(std::filesystem::exists(vault + "/group-1-member-3.txt"));
    // extend adds to it; a name taken is refused.
    const std::string kept =
        readFile(vault + "/group-1-member-1.txt") + readFile(vault + "/group-1-member-2.txt");
    // Here --members tells how many members the group already has, so the one new mnemonic becomes
    // member 3.
    const ToolRun more = tool({"words", "extend", "-n", "1", "--members", "2", "-p", vault,
                               vault + "/group-1-member-1.txt", vault + "/group-1-member-2.txt"});
    EXPECT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(modeOf(vault + "/group-1-member-3.txt"), 0600);
    // Joins the added member with an old one: together they meet the threshold of 2 only if both
    // belong to the same sharing.
    EXPECT_EQ(
        tool({"words", "recover", vault + "/group-1-member-3.txt", vault + "/group-1-member-2.txt"})
            .out,
        kSecret + "\n");
    // With --members 1 the new mnemonic would be member 2, whose file is already in the vault.
    EXPECT_EQ(tool({"words", "extend", "-n", "1", "--members", "1", "-p", vault, "-"}, kept).status,
              1);
}

TEST(ToolWords, ReshareAndExtendToStandardOutput) {
    const ToolRun d = tool({"words", "deal", "-G", "2/2", "-e", "0", "--no-extendable", kSecret});
    ASSERT_EQ(d.status, 0) << d.err;
    const ToolRun r = tool({"words", "reshare", "-G", "1/1", "-G", "2/3", "--stdout"}, d.out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(tool({"words", "recover"}, out[0] + "\n").out, kSecret + "\n");
    // The source was dealt with --no-extendable, so reshare does not carry that setting over. The
    // leading comma keeps a phrase like "not extendable" from matching.
    EXPECT_NE(tool({"words", "check"}, out[0] + "\n").out.find(", extendable"), std::string::npos);
    const ToolRun e =
        tool({"words", "extend", "-n", "2", "--members", "3"}, out[2] + "\n" + out[4]);
    ASSERT_EQ(e.status, 0) << e.err;
    const std::vector<std::string> added = lines(e.out);
    ASSERT_EQ(added.size(), 2u);
    // The two added members recover the secret with no original among them.
    EXPECT_EQ(tool({"words", "recover"}, added[0] + "\n" + added[1] + "\n").out, kSecret + "\n");
    // One mnemonic is below the group's threshold of 2, which is too few to make further members
    // from.
    EXPECT_EQ(tool({"words", "extend", "-n", "1", "--members", "3"}, out[2]).status, 1);
}

TEST(ToolWordsPrompt, DealAsksForTheSecretAndPassphraseTwiceWithEchoOff) {
    AtATerminal at({"words", "deal", "-G", "1/1", "-e", "0", "--passphrase-prompt"});
    ASSERT_TRUE(at.readUntil("Secret to deal (hex): "));
    // Checked once the prompt is out and before anything is typed; typing earlier could let the
    // terminal echo the secret.
    EXPECT_TRUE(at.echoOff());
    at.type(kSecret + "\n");
    ASSERT_TRUE(at.readUntil("The same secret again: "));
    at.type(kSecret + "\n");
    ASSERT_TRUE(at.readUntil("Passphrase: "));
    EXPECT_TRUE(at.echoOff());
    at.type("pw\n");
    ASSERT_TRUE(at.readUntil("The same passphrase again: "));
    at.type("pw\n");
    ASSERT_TRUE(at.readUntil("\n"));
    EXPECT_EQ(at.finish(), 0);
    // The tool has to give the terminal back with echo on, or the user's shell would stay silent.
    EXPECT_FALSE(at.echoOff());
    EXPECT_EQ(at.seen.find(kSecret), std::string::npos) << at.seen;
    // A terminal shows a typed newline as carriage return and newline, so an echoed passphrase
    // would appear as "pw\r". Plain "pw" could also turn up inside other text.
    EXPECT_EQ(at.seen.find("pw\r"), std::string::npos);
}

TEST(ToolWordsPrompt, TheSecretOperandIsWipedFromTheArgumentsBeforeThePrompt) {
    AtATerminal at({"words", "deal", "-G", "1/1", "-e", "0", "--passphrase-prompt", kSecret});
    ASSERT_TRUE(at.readUntil("Passphrase: "));
    // On Linux this file shows the process's arguments as they are in its memory now, so it is
    // read while the tool waits at the prompt and is still alive.
    const std::string arguments = readFile("/proc/" + std::to_string(at.pid()) + "/cmdline");
    // Shows that the arguments were really read and that only the secret was wiped; an empty read
    // would make the next check pass for nothing.
    EXPECT_NE(arguments.find("passphrase"), std::string::npos);
    // Looks for the first eight digits only, so a secret wiped in part is caught too.
    EXPECT_EQ(arguments.find(kSecret.substr(0, 8)), std::string::npos);
    at.type("pw\n");
    ASSERT_TRUE(at.readUntil("again: "));
    at.type("pw\n");
    EXPECT_EQ(at.finish(), 0);
}

TEST(ToolWordsPrompt, TwoDifferentSecretsDealNothing) {
    AtATerminal at({"words", "deal", "-G", "1/1", "-e", "0"});
    ASSERT_TRUE(at.readUntil("Secret to deal (hex): "));
    at.type(kSecret + "\n");
    ASSERT_TRUE(at.readUntil("again: "));
    // Changes the first byte from 0f to 00, which keeps the entry valid hex of the same length, so
    // only the comparison can refuse it.
    at.type("00" + kSecret.substr(2) + "\n");
    EXPECT_TRUE(at.readUntil("differ"));
    // The status comes in the form wait uses, with the exit code in the second byte: exit 1 reads
    // as 256.
    EXPECT_EQ(at.finish(), 1 << 8);
}

TEST(ToolWordsPrompt, RecoverAsksUntilTheSetIsComplete) {
    const ToolRun d = tool(
        {"words", "deal", "-G", "2/3", "-G", "1/1", "--group-threshold", "2", "-e", "0", kSecret});
    const std::vector<std::string> out = lines(d.out);
    ASSERT_EQ(out.size(), 5u) << d.err;
    AtATerminal at({"words", "recover"});
    ASSERT_TRUE(at.readUntil("mnemonic 1: "));
    EXPECT_TRUE(at.echoOff());
    at.type(out[1] + "\n");
    ASSERT_TRUE(at.readUntil("mnemonic 2: "));
    at.type(out[4] + "\n");
    ASSERT_TRUE(at.readUntil("group 1 needs 1 more"));
    ASSERT_TRUE(at.readUntil("mnemonic 3: "));
    // The second member of group 1 completes the set, and the secret must follow without another
    // prompt or any sign from the user that the list is finished.
    at.type(out[2] + "\n");
    ASSERT_TRUE(at.readUntil(kSecret));
    EXPECT_EQ(at.finish(), 0);
    EXPECT_EQ(at.seen.find(out[1]), std::string::npos);  // never echoed
}

}  // namespace
