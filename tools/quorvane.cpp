// SPDX-License-Identifier: MIT
// quorvane — the command-line host of libquorvane: deals a secret into share files and recovers
// it from them, refusing anything it cannot vouch for. Built on the C host interface.
#include <getopt.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "common/spent_stack.h"
#include "prefix_dealing.h"
#include "quorvane_host.h"
#include "secret_input.h"
#include "share_input.h"

namespace {

// Turns a command line into one of five commands, runs deal and recover here and hands the other
// three to their own functions. Control goes from main through runAndTell to run. A command parses
// its options into a small struct, settles what can be refused early, then reads the secret or the
// shares and calls the library. Failures travel up as UsageError, Refusal or another exception,
// and runAndTell turns them into a message and an exit status. Locals that hold the secret get a
// WipeOnExit beside them, and main clears the spent stack last, so the order of steps there
// matters.
const char* const kDealSynopsis =
    "quorvane deal [-fq] -n N -t T [-p FOLDER | --stdout] [--wait S] [--seed S] [--]\n"
    "                     [SECRET | -]";
const char* const kRecoverSynopsis =
    "quorvane recover [-q] [--verify] [--skip-damaged] [--wait S] [--]\n"
    "                        FILE... | -";

}  // namespace

// An empty or unknown name falls through to the list of all the synopses, which is how run asks
// for the general help and how runAndTell answers an unknown command. The seven blanks after a
// line break line the later synopses up under the first, behind "usage: ".
std::string usage(std::string_view command) {
    if (command == "deal") return "usage: " + std::string(kDealSynopsis) + "\n";
    if (command == "recover") return "usage: " + std::string(kRecoverSynopsis) + "\n";
    if (command == "check") return "usage: " + std::string(kCheckSynopsis) + "\n";
    if (command == "reshare") return "usage: " + std::string(kReshareSynopsis) + "\n";
    if (command == "words") return "usage: " + std::string(kWordsSynopsis) + "\n";
    return "usage: " + std::string(kDealSynopsis) + "\n       " + kRecoverSynopsis + "\n       " +
           kCheckSynopsis + "\n       " + kReshareSynopsis + "\n       " + kWordsSynopsis +
           "\n       quorvane --version\n";
}

namespace {

// Printed straight after usage(""), whose text ends in a line feed; the leading "\n" here makes
// the empty line between the two. The other help texts are joined to their synopsis in the same
// way.
const char* const kMainHelp =
    "\n"
    "Threshold secret sharing of an integer: deal splits SECRET into N share\n"
    "files, any T of which give it back with recover. check says whether shares\n"
    "are of one dealing, and reshare deals their secret anew, both without\n"
    "showing it. 'quorvane words' does the same with word shares (SLIP-0039),\n"
    "which tell nothing below their threshold: 'quorvane words --help'.\n"
    "Run 'quorvane COMMAND --help' for the details of a command.\n"
    "Exit status: 0 success, 1 bad input or refused, 2 usage error.\n";

// The numbers in this text are typed by hand. The 10 seconds of --wait stand for
// QUORVANE_DEFAULT_WAIT_MS and the seed range repeats the limits in settleDeal, so a change there
// needs one here too.
const char* const kDealHelp =
    "\n"
    "Deals SECRET, a 32-bit signed integer, into the share files\n"
    "PREFIXshare-1.txt ... PREFIXshare-N.txt, mode 0600; any T of them recover\n"
    "it. Without SECRET, or with '-', the first line of standard input is the\n"
    "secret (at a terminal: asked for twice, echo off, and refused when the two\n"
    "differ), which keeps it out of the process list and the shell history. A\n"
    "negative SECRET goes after '--'.\n"
    "\n"
    "  -n, --shares N       number of share files, at least 1\n"
    "  -t, --threshold T    shares needed to recover, 1 to N; refused when N and\n"
    "                       T are so large that a share value could leave 64\n"
    "                       bits. With 1, every share file holds the secret.\n"
    "  -p, --prefix FOLDER  the folder of the share files (default: the current\n"
    "                       one), with or without its final '/'; a missing\n"
    "                       last folder is created (mode 0700)\n"
    "  -f, --force          replace the share files of an earlier dealing in\n"
    "                       FOLDER, removing those the new one does not replace\n"
    "      --wait S         wait at most S seconds (default 10) for another\n"
    "                       dealing into FOLDER to finish\n"
    "      --stdout         write no files: print the shares' texts one after\n"
    "                       another, an empty line between two, exactly as their\n"
    "                       files would hold them ('recover -' reads them back)\n"
    "  -q, --quiet          print nothing on success but warnings\n"
    "      --seed S         seed the random generator with S (0 to 4294967295)\n"
    "                       instead of the operating system's randomness: the\n"
    "                       same S deals the same shares. For reproducible tests\n"
    "                       only; shares dealt this way are predictable. (Seeds\n"
    "                       0 and 1 deal the same shares: rand() takes 0 as 1.)\n"
    "  -h, --help           print this help;  --version  print the version\n"
    "\n"
    "Without --force, share files already in FOLDER are refused before anything\n"
    "is drawn, so a folder never holds two dealings. A dealing is one\n"
    "transaction: it fails or dies (even killed) leaving the earlier dealing\n"
    "whole, or puts the new one wholly in place; after a crash the next\n"
    "dealing or recovery there finishes the undoing and says so. Dealings into\n"
    "one folder take turns. A folder that another user owns, or that others\n"
    "may write to, is refused. Prints the folder, then the files written.\n"
    "Shares are computed over the integers: they are not information-\n"
    "theoretically hiding, so keep every share file private.\n";

// What this promises about checking and naming damaged shares is decided in the library's recover
// calls, not in this tool; only the refusal of --verify and the notices are made below.
const char* const kRecoverHelp =
    "\n"
    "Reads share files written by 'quorvane deal' and prints the secret alone on\n"
    "its line; '-' reads shares from standard input, one after another (at a\n"
    "terminal: a prompt per share, echo off, up to the threshold, or with\n"
    "--verify or --skip-damaged up to an empty line). A share may carry CRLF line\n"
    "ends, trailing blanks, a final line feed or a UTF-8 byte-order mark, or be\n"
    "only its three labelled lines. An exact copy of a share (an editor's backup)\n"
    "counts once, with a note. Refuses, naming the file, anything else, a share\n"
    "number given twice with different contents, shares whose 'Minimum share\n"
    "required' differ (naming the odd one out only where the others are more than\n"
    "their threshold and verify; else saying how many say what), and fewer shares\n"
    "than that.\n"
    "\n"
    "The shares are checked against each other first: they must agree on one\n"
    "polynomial a dealing can make. With N shares of threshold T that rules out\n"
    "any N - T damaged or foreign shares (any one with T + 1 shares, more with\n"
    "more), not N - T + 1: those can agree on another dealing. When the shares\n"
    "disagree it prints no number but 'shares are inconsistent', and names the\n"
    "damaged file only where two damaged files could not mislead it (T + 3\n"
    "shares or more, all but one agreeing); otherwise it says that at least two\n"
    "shares may be damaged.\n"
    "\n"
    "With exactly the threshold of shares nothing is left to check the others:\n"
    "the secret is printed, and standard error says that it is unverified.\n"
    "\n"
    "      --verify         print the secret only when it is verified, else\n"
    "                       refuse (exit 1)\n"
    "      --skip-damaged   where the damaged file is named, leave it out and\n"
    "                       recover from the rest, saying on standard error which\n"
    "                       one was left out (also with -q); two damaged shares,\n"
    "                       or thresholds that differ, are still refused\n"
    "      --wait S         wait at most S seconds (default 10) for a dealing\n"
    "                       that is putting share files in place in a folder of\n"
    "                       the files, saying so, so that they are read whole\n"
    "  -q, --quiet          print the secret alone, without the notice that it\n"
    "                       is unverified or the notes\n"
    "  -h, --help           print this help;  --version  print the version\n";

// The secret from its operand or from standard input, wiped everywhere it was read.
int64_t readSecret(char* operand) {
    // The wipe is set up before anything is read into the buffer, so it also covers the paths that
    // leave by a throw.
    SecretLine line = {};
    const WipeOnExit wipeLine(line);
    std::string_view text;
    if (operand != nullptr && std::string_view(operand) != "-") {
        text = operand;
    } else {
        // A failure to read becomes a Refusal carrying the same text, so it ends in the refused
        // status and not as a usage error.
        try {
            text = std::string_view(line, readSecretLine(line));
        } catch (const std::runtime_error& e) {
            throw Refusal{e.what()};
        }
    }
    // Parsing has to come before the operand is zeroed below, since text may be a view of that
    // very memory.
    const std::optional<long long> value = parseInteger(text);
    // Digits past the leading zeros: more than a 32-bit integer has is too long, not a range.
    const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    // Leading zeros do not count: "00000000012" has its first other digit at index 9, leaving 2
    // digits, while "-12345678901" leaves 11 and is too long. For "0" or an empty text the search
    // gives npos, and the test on it keeps the subtraction from being done with that value.
    const std::size_t first = digits.find_first_not_of('0');
    const bool tooLong = first != std::string_view::npos && digits.size() - first > 10;
    // Worked out before the wipe: once the operand is zeroed it no longer compares equal to "-",
    // and bad input would be reported as a usage error.
    const bool fromInput = operand == nullptr || std::string_view(operand) == "-";
    // Overwrites the argument where it stands, so that the process's argument list stops showing
    // the secret. The length is taken first, as the call's argument, because strlen would find
    // nothing afterwards.
    if (operand != nullptr) explicit_bzero(operand, std::strlen(operand));
    // Never echoed: standard error may well end up in a log. A bad operand is a usage error; bad
    // input is refused like any other.
    if (!value && !fromInput) throw UsageError{"SECRET must be an integer"};
    if (!value) throw Refusal{"the secret on standard input must be an integer"};
    if (tooLong) throw Refusal{"SECRET is too long: a 32-bit signed integer has at most 10 digits"};
    // Ten digits can still exceed 32 bits, as 9999999999 does, so the value goes back as 64 bits
    // uncut and the caller passes it to quorvane_check_dealing before dealing.
    return *value;
}

// What a dealing asks for, from the command line.
struct DealArguments {
    // Zero until settleDeal fills them in; the values it accepts are at least 1.
    int32_t shares = 0, threshold = 0;
    std::string folder;
    bool force = false;
    int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS;
    // Empty when --seed was not given, which differs from a given seed of 0.
    std::optional<unsigned int> seed;
    // Kept as the original pointer and not copied into a string, so that readSecret can zero the
    // one place the operand stands in.
    char* secret = nullptr;  // the operand, or null for standard input
    bool quiet = false;
    bool toStdout = false;  // no files: the shares on standard output
};

// Turns the option texts into `a`'s numbers and folder, refusing what is out of range.
void settleDeal(DealArguments& a, const FolderDealingTexts& t, const char* seed) {
    // Null means that the option was not on the command line. Both are tested before either number
    // is parsed, so a missing option is reported ahead of a bad value.
    if (t.shares == nullptr) throw UsageError{"missing --shares"};
    if (t.threshold == nullptr) throw UsageError{"missing --threshold"};
    constexpr long long kIntMax = std::numeric_limits<int32_t>::max();
    // Shares come first because their count is the upper limit of the threshold: with -n 5 -t 6
    // the second call refuses 6 and names the range as "1 to --shares (5)".
    a.shares = static_cast<int32_t>(optionValue("--shares", t.shares, 1, kIntMax, "at least 1"));
    a.threshold =
        static_cast<int32_t>(optionValue("--threshold", t.threshold, 1, a.shares,
                                         "1 to --shares (" + std::to_string(a.shares) + ")"));
    if (seed != nullptr) {
        // The range is checked as a long long, wide enough for 4294967295, so the cast to unsigned
        // int loses nothing.
        a.seed = static_cast<unsigned int>(optionValue(
            "--seed", seed, 0, std::numeric_limits<unsigned int>::max(), "0 to 4294967295"));
    }
    // Without --wait the default already in the struct stands.
    if (t.wait != nullptr) a.waitMs = waitOption(t.wait);
    a.folder = dealingFolder(t.prefix);
    a.force = t.force;
}

// Parses deal's command line; returns nothing when --help or --version answered it.
std::optional<DealArguments> parseDeal(int argc, char** argv) {
    // Static, so the table is built on the first call and its data stays in place while
    // parseOptions uses the pointer.
    static const std::vector<option> kLong = folderDealingOptions(
        {{"seed", required_argument, nullptr, kSeed}, {"stdout", no_argument, nullptr, kStdout}});
    FolderDealingTexts texts;
    const char* seedText = nullptr;
    DealArguments a;
    CommonFlags flags;
    // By getopt_long's rules the leading '-' in the option string hands operands over in their
    // order among the options, and the ':' after it makes a missing option value distinguishable
    // from an unknown option.
    const std::vector<char*> operands = parseOptions(argc, argv, "-:n:t:p:fqh", kLong.data(), flags,
                                                     [&](int key, const char* value) {
                                                         // The shared options -n, -t, -p, -f and --wait are
                                                         // collected here as texts; the two tests after it
                                                         // pick out what deal alone adds. Nothing is
                                                         // converted to a number until the whole line has
                                                         // been read.
                                                         texts.take(key, value);
                                                         if (key == kSeed)
                                                             setOnce(seedText, "--seed", value);
                                                         if (key == kStdout) a.toStdout = true;
                                                     });
    // Answered before anything is required, so 'quorvane deal --help' works without -n and -t. The
    // empty result tells deal to stop with success.
    if (flags.help || flags.version) {
        flags.help ? printOut(usage("deal") + kDealHelp) : printVersion();
        return std::nullopt;
    }
    if (operands.size() > 1)
        throw UsageError{"expected one SECRET, or none to read it from standard input"};
    // Tests whether the options were given, not what they say, and so has to look at the texts:
    // after settleDeal a default wait or folder could not be told from one that was asked for.
    if (a.toStdout && (texts.prefix != nullptr || texts.force || texts.wait != nullptr)) {
        throw UsageError{"--stdout writes no files: it takes no --prefix, --force or --wait"};
    }
    settleDeal(a, texts, seedText);
    a.secret = operands.empty() ? nullptr : operands[0];
    a.quiet = flags.quiet;
    return a;
}

// Deals under the host library's transaction; says so when another dealing holds the folder.
std::string dealIntoFolder(const DealArguments& a, int64_t secret) {
    // Seeding precedes the dealing because the library draws from the generator inside the call
    // below. An empty seed selects the operating system's randomness, as the help says.
    seedGenerator(a.seed);
    return dealWaiting(
        "deal", a.folder, a.waitMs,
        [&](const quorvane_deal_options& options, quorvane_notes& notes, quorvane_error& error) {
            // The lambda binds the secret and the counts, while dealWaiting supplies the options,
            // including what comes of the wait and the flags, and the places for notes and error.
            return quorvane_deal_with(secret, a.shares, a.threshold, a.folder.c_str(), &options,
                                      &notes, &error);
        },
        a.force ? QUORVANE_DEAL_REPLACE : 0u);
}

// The order is from cheap to costly: options, then counts, then the folder, then the secret, then
// the dealing. The secret is read as late as possible, so that most refusals come before it is in
// memory or has been typed.
int deal(int argc, char** argv) {
    const std::optional<DealArguments> a = parseDeal(argc, argv);
    if (!a) return kOk;
    quorvane_error error{};
    // Refused here, the count and threshold never make the user type the secret in vain.
    check(quorvane_check_dealing(0, a->shares, a->threshold, &error), error);
    if (a->toStdout) {
        // The --stdout branch touches no folder, so it goes through neither the early look nor the
        // transaction, and seeds the generator itself where dealIntoFolder would.
        int64_t secret = readSecret(a->secret);
        const WipeOnExit wipe(secret);
        // The earlier check used 0 in place of the secret; this one judges the real value together
        // with the count and threshold, since a larger secret can be refused where 0 passes.
        check(quorvane_check_dealing(secret, a->shares, a->threshold, &error), error);
        seedGenerator(a->seed);
        dealToStandardOutput(secret, a->shares, a->threshold);
        warnIfThresholdOne(a->threshold, "deal", "share");
        return kOk;
    }
    // Only a secret still to be typed needs the early look: the dealing looks anyway.
    const bool typed = a->secret == nullptr || std::string_view(a->secret) == "-";
    if (!a->force && typed) refuseEarlierDealing(a->folder);

    int64_t secret = readSecret(a->secret);
    const WipeOnExit wipe(secret);
    check(quorvane_check_dealing(secret, a->shares, a->threshold, &error), error);
    const std::string notes = dealIntoFolder(*a, secret);
    // Stands before the quiet test, as the help promises that -q still lets warnings through.
    warnIfThresholdOne(a->threshold, "deal");
    if (a->quiet) return kOk;
    return printOut(dealingReport(a->folder, a->shares, a->threshold, notes),
                    "; the share files were written");
}

// What recover asks for beside the shares.
struct RecoverFlags {
    bool verify = false, skipDamaged = false;
    int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS;  // for a dealing in a folder of the files
};

// The folder the files are in, as the wait names it: "vault/", or "a folder of the share files".
std::string foldersOf(const std::vector<char*>& files) {
    // "vault/share-1.txt" gives "vault/" and a bare "share-1.txt" gives "./". The first file sets
    // the folder, and the first one that differs ends the search with the general wording. The
    // comparison is of the text alone, so "vault/" and "./vault/" count as two folders; the result
    // serves only to word the wait.
    std::string folder;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view path = files[i];
        const std::size_t slash = path.rfind('/');
        const std::string mine =
            slash == std::string_view::npos ? "./" : std::string(path.substr(0, slash + 1));
        if (i > 0 && mine != folder) return "a folder of the share files";
        folder = mine;
    }
    return folder;
}

// The secret of the shares FILE... (or standard input's), into `secret` and `verified`; with
// --skip-damaged, the name of the damaged share left out into `leftOut`.
void recoverFrom(const std::vector<char*>& files, const RecoverFlags& f, int64_t& secret,
                 int& verified, quorvane_notes& notes, std::string& leftOut) {
    quorvane_error error{};
    // An index into the shares, so 0 is a real answer and -1 stands for none left out.
    int64_t left = -1;
    if (!readsStandardInput(files)) {
        // Nothing was read when a folder was busy: the second try reads the files whole.
        check(runWaiting("recover", foldersOf(files), f.waitMs,
                         [&](int32_t wait) {
                             return quorvane_recover_files_waiting(
                                 files.data(), files.size(), wait, &secret, &verified,
                                 f.skipDamaged ? &left : nullptr, &notes, &error);
                         }),
              error);
        // The library counts in the order of the files it was handed, so the index leads straight
        // back to the operand's name.
        if (left >= 0) leftOut = files[static_cast<std::size_t>(left)];
        return;
    }
    // Only more shares than the threshold can show a damaged one.
    const GatheredShares g = gatherShares(files, f.verify || f.skipDamaged);
    // Shares in memory have two entry points where the files have one with an optional pointer.
    // The second call is not given left, which therefore stays -1 and ends the function at the
    // test below.
    check(f.skipDamaged
              ? quorvane_recover_skipping_damaged(g.shares.data(), g.shares.size(), g.nameList(),
                                                  &secret, &verified, &left, &notes, &error)
              : quorvane_recover_with(g.shares.data(), g.shares.size(), g.nameList(), &secret,
                                      &verified, &notes, &error),
          error);
    if (left < 0) return;
    const auto i = static_cast<std::size_t>(left);
    // Both the table of names and a single entry in it may be null. The share is then named by its
    // number, so one whose x is 4 becomes "share 4".
    const char* const* names = g.nameList();
    leftOut = names != nullptr && names[i] != nullptr ? names[i]
                                                      : "share " + std::to_string(g.shares[i].x);
}

// Shared by the unverified notice and by the refusal under --verify, so that both describe the
// situation in the same words.
const char* const kExactly = "exactly the threshold of shares";

// The notes (an interrupted dealing undone, leftovers removed, exact copies counted once) and
// the warning of an unverified secret, on standard error.
void tellRecovery(const quorvane_notes& notes, bool verified) {
    std::string said;
    // Takes the notes apart line by line to put the command's name before each: "a\nb\n" becomes
    // two prefixed lines and no empty third. A last line without a line feed gives npos, which
    // substr reads as "to the end" and remove_prefix must be spared.
    for (std::string_view rest = notes.text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        said += "quorvane recover: " + std::string(rest.substr(0, end)) + "\n";
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    if (!verified) {
        said += std::string("quorvane recover: unverified: with ") + kExactly +
                " a damaged or foreign share cannot be detected; one more share verifies the "
                "secret\n";
    }
    // Collected first and written in one call, so the notes and the warning go out together.
    writeAll(STDERR_FILENO, said);
}

int printSecret(int64_t secret) {
    // The longest 64-bit number takes 20 characters with its sign; with the line feed and the
    // closing zero that makes 22, so the text is never cut. An array on the stack is used and not
    // a std::string, so that the wipe reaches the digits.
    char text[32];
    const WipeOnExit wipeText(text);
    const int length = std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(secret));
    return printOut(std::string_view(text, static_cast<std::size_t>(length)));
}

// What goes to standard error is written before the secret, and the secret is the last thing done,
// so a refusal at an earlier step leaves standard output empty.
int recover(int argc, char** argv) {
    static const std::vector<option> kLong =
        withCommonOptions({{"verify", no_argument, nullptr, kVerify},
                           {"skip-damaged", no_argument, nullptr, kSkipDamaged},
                           {"wait", required_argument, nullptr, kWait}});
    RecoverFlags f;
    const char* waitText = nullptr;
    CommonFlags flags;
    const std::vector<char*> files =
        parseOptions(argc, argv, "-:qh", kLong.data(), flags, [&](int key, const char* value) {
            if (key == kVerify) f.verify = true;
            if (key == kSkipDamaged) f.skipDamaged = true;
            if (key == kWait) setOnce(waitText, "--wait", value);
        });
    if (flags.help) return printOut(usage("recover") + kRecoverHelp);
    if (flags.version) return printVersion();
    // The operands are looked at here only when --wait was given; without it recoverFrom asks the
    // same question when it chooses how to read.
    if (waitText != nullptr && readsStandardInput(files)) {
        throw UsageError{"--wait is for share files: '-' reads standard input"};
    }
    if (waitText != nullptr) f.waitMs = waitOption(waitText);
    int64_t secret = 0;
    // Set up while the secret is still 0: it is the variable that gets wiped on leaving, whatever
    // recoverFrom has put into it by then.
    const WipeOnExit wipe(secret);
    int verified = 0;
    quorvane_notes notes{};
    std::string leftOut;
    recoverFrom(files, f, secret, verified, notes, leftOut);
    // Asked for, and still what the user must know, however quiet: that share needs replacing.
    if (!leftOut.empty()) {
        writeAll(STDERR_FILENO, "quorvane recover: left out " + leftOut +
                                    ": it does not fit the others, which agree on one dealing; "
                                    "it is damaged or from another dealing\n");
    }
    // Comes after the left-out message, since leaving a share out can bring the rest down to the
    // bare threshold: four shares of threshold 3 less one are three, with none over to check them.
    if (!verified && f.verify) {
        throw Refusal{std::string("the secret cannot be verified with ") + kExactly +
                      ": none is left over to check the others; give one more share (nothing "
                      "is printed)"};
    }
    // Quiet silences the notes and the unverified notice alike, but not the left-out message
    // above.
    if (!flags.quiet) tellRecovery(notes, verified != 0);
    return printSecret(secret);
}

int run(int argc, char** argv) {
    if (argc < 2) throw UsageError{"expected a command"};
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        return printOut(usage("") + kMainHelp);
    }
    if (command == "--version") return printVersion();
    // Shifting by one puts the command's name where a program's name would stand, so option
    // parsing starts at the first word after it.
    if (command == "deal") return deal(argc - 1, argv + 1);
    if (command == "recover") return recover(argc - 1, argv + 1);
    if (command == "check") return checkCommand(argc - 1, argv + 1);
    if (command == "reshare") return reshareCommand(argc - 1, argv + 1);
    if (command == "words") return wordsCommand(argc - 1, argv + 1);
    throw UsageError{"unknown command '" + std::string(command) + "'"};
}

// No core file and no debugger can take the secret from this process's memory.
void keepMemoryPrivate() {
    // Lowering the hard limit along with the soft one keeps an unprivileged process from raising
    // it again. The prctl below is needed beside it, because Linux does not apply this limit when
    // core dumps are piped to a program.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// Runs the command and tells its failure; its frames lie below main's.
__attribute__((noinline)) int runAndTell(int argc, char** argv) {
    const std::string_view command = argc >= 2 ? argv[1] : "";
    // Only a known command becomes part of the message's prefix. For "quorvane foo" the prefix
    // stays "quorvane", the usage lists every command, and the hint names 'quorvane --help', which
    // exists.
    const bool known = command == "deal" || command == "recover" || command == "check" ||
                       command == "reshare" || command == "words";
    const std::string name = known ? "quorvane " + std::string(command) : "quorvane";
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        // The one failure that shows the synopsis and returns its own status; the handlers below
        // print a single message and fall through to kRefused.
        writeAll(STDERR_FILENO, name + ": " + e.message + "\n" + usage(command) + "Run '" + name +
                                    " --help' for the details.\n");
        return kUsage;
    } catch (const Refusal& e) {
        writeAll(STDERR_FILENO, name + ": " + e.message + "\n");
    } catch (const std::exception& e) {
        writeAll(STDERR_FILENO, name + ": " + e.what() + "\n");
    } catch (...) {
        // Catches whatever is left, because an exception leaving main would end the process
        // through std::terminate, before the stack is wiped.
        writeAll(STDERR_FILENO, name + ": unexpected error\n");
    }
    return kRefused;
}

}  // namespace

// Core dumps are turned off before the arguments are looked at, and the status is held in a local
// so that the wipe can run after the command has returned and before the process ends.
int main(int argc, char** argv) {
    keepMemoryPrivate();
    // A closed standard output is an error to report, not a signal that ends the tool unheard;
    // a file-size limit is a file error of the dealing, which then undoes itself.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const int status = runAndTell(argc, argv);
    // The secret and the shares passed through the frames of the command (its parsing, its
    // formatting of the secret, the library's calls): none of them stays in memory at exit.
    wipeSpentStack();
    return status;
}
