// SPDX-License-Identifier: MIT
// check and reshare: what a set of shares says, and a new dealing of its secret, both with the
// secret kept inside the host library, never printed.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "prefix_dealing.h"
#include "share_input.h"

// Judges a set of shares and either reports on it or deals its secret into a new folder, while the
// secret itself stays in the library's calls and no variable here holds it. Both commands go
// through judge, which fills a Judged with the share numbers, the threshold and whether the shares
// were verified. The check command prints from that; resharing passes it to redeal, which needs
// the gathered shares again when they came from standard input. Judging precedes dealing, so
// shares that are refused lead to no new files.
const char* const kCheckSynopsis = "quorvane check [-q] [--] FILE... | -";
const char* const kReshareSynopsis =
    "quorvane reshare [-fq] [-n N] [-t T] -p NEWPREFIX [--unverified] [--wait S] [--]\n"
    "                        FILE... | -";

namespace {

// The rule that exactly the threshold is refused is enforced in checkCommand and not by the
// library call, which reports such shares as agreeing but unverified.
const char* const kCheckHelp =
    "\n"
    "Says whether the shares are of one dealing, without printing or keeping the\n"
    "secret: it is recovered in memory, checked and wiped. The shares are judged\n"
    "as 'quorvane recover' judges them; when they agree it prints how many there\n"
    "are, their share numbers and their threshold. Shares that cannot come from\n"
    "one dealing are refused (exit 1), naming the damaged file when it can tell;\n"
    "so is exactly the threshold of shares, which always agree, so that nothing\n"
    "is checked. '-' reads shares from standard input (at a terminal: a prompt\n"
    "per share, echo off, until an empty line).\n"
    "\n"
    "  -q, --quiet          print nothing: the exit status says it\n"
    "  -h, --help           print this help;  --version  print the version\n";

// The defaults for -n and -t described here are filled in by the library during the dealing; this
// tool passes 0 for an option that was not given.
const char* const kReshareHelp =
    "\n"
    "Deals the secret of the shares anew into NEWPREFIXshare-1.txt ...\n"
    "NEWPREFIXshare-N.txt, as 'quorvane deal' does, without printing it: it is\n"
    "recovered in memory from the shares, dealt and wiped. The shares must be\n"
    "verified, more of them than their threshold, as 'quorvane recover --verify'\n"
    "asks; nothing is dealt otherwise. '-' reads shares from standard input (at a\n"
    "terminal: a prompt per share, echo off, until an empty line). Reshare into\n"
    "the old prefix with --force to change N and T of a dealing in place.\n"
    "\n"
    "  -n, --shares N       number of new share files; default: the largest share\n"
    "                       number given (the old count when its last share is\n"
    "                       among them)\n"
    "  -t, --threshold T    shares needed to recover; default: the old threshold\n"
    "  -p, --prefix NEWPREFIX  the folder of the new share files, as deal's\n"
    "  -f, --force          replace the share files of an earlier dealing under\n"
    "                       NEWPREFIX, removing those the new one does not replace\n"
    "      --wait S         wait at most S seconds (default 10) for another\n"
    "                       dealing into NEWPREFIX to finish\n"
    "      --unverified     re-deal exactly the threshold of shares, which cannot\n"
    "                       be verified (a damaged one goes unnoticed)\n"
    "  -q, --quiet          print nothing on success\n"
    "  -h, --help           print this help;  --version  print the version\n";

// "1-3, 5": the share numbers, ascending, runs joined.
std::string shareNumbers(std::vector<int32_t> numbers) {
    // Sorts its own copy, so the caller's order is untouched. For 5, 1, 3, 2 the sorted list is 1,
    // 2, 3, 5: the first run stretches from index 0 to 2 and gives "1-3", the next starts at index
    // 3 and gives "5", joined as "1-3, 5". An empty list gives an empty text.
    std::sort(numbers.begin(), numbers.end());
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(numbers[i]);
        if (j > i) out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

// The operands' shares judged as recover judges them: share files read by the library, once, so
// that messages name them as files, or with '-' the shares gathered here. Refusals throw.
struct Judged {
    // Also the sign of where the shares came from: redeal takes the file route when this is empty.
    std::optional<GatheredShares> gathered;  // with '-' only
    std::vector<int32_t> numbers;            // of every share, in the order given
    int32_t threshold = 0;
    // An int and not a bool because the library writes it through a pointer; zero means that no
    // share was left over to check the others.
    int verified = 0;
};

// With more set, reading at a terminal goes on past the threshold, which is what verification
// needs. It makes no difference to share files, whose number the operands fix.
Judged judge(const std::vector<char*>& operands, bool more) {
    Judged judged;
    quorvane_error error{};
    if (readsStandardInput(operands)) {
        // The shares are stored in the result before being checked, since standard input cannot be
        // read a second time and a re-dealing needs them again.
        const GatheredShares& g = judged.gathered.emplace(gatherShares(operands, more));
        check(quorvane_check(g.shares.data(), g.shares.size(), g.nameList(), &judged.threshold,
                             &judged.verified, &error),
              error);
        judged.numbers.reserve(g.shares.size());
        for (const quorvane_share& share : g.shares) judged.numbers.push_back(share.x);
    } else {
        // Resized and not just reserved, because the library writes one number per operand
        // straight into the vector's memory.
        judged.numbers.resize(operands.size());
        check(quorvane_check_files_numbered(operands.data(), operands.size(), judged.numbers.data(),
                                            &judged.threshold, &judged.verified, nullptr, &error),
              error);
    }
    return judged;
}

}  // namespace

int checkCommand(int argc, char** argv) {
    static const std::vector<option> kLong = withCommonOptions({});
    CommonFlags flags;
    const std::vector<char*> files =
        parseOptions(argc, argv, "-:qh", kLong.data(), flags, [](int, const char*) {});
    if (flags.help) return printOut(usage("check") + kCheckHelp);
    if (flags.version) return printVersion();
    // Asks for more than the threshold, as a check with nothing left over is refused just below.
    Judged judged = judge(files, true);
    judged.gathered.reset();  // the numbers are all that is shown
    const int32_t threshold = judged.threshold;
    const std::size_t count = judged.numbers.size();
    // Precedes the quiet test, so that with -q the exit status still tells verified shares from
    // unverified ones.
    if (!judged.verified) {
        throw Refusal{"not verified: exactly the threshold of shares (" + std::to_string(count) +
                      ") always agree, so a damaged or foreign one would not show; give one "
                      "more share"};
    }
    if (flags.quiet) return kOk;
    // The difference cannot go below zero here, since verified shares are more than their
    // threshold. Five shares of threshold 3 print "up to 2".
    return printOut("one dealing: " + std::to_string(count) + " shares (share numbers " +
                    shareNumbers(judged.numbers) + "), threshold " + std::to_string(threshold) +
                    "; verified: up to " +
                    std::to_string(count - static_cast<std::size_t>(threshold)) +
                    " of them damaged or foreign would have shown\n");
}

namespace {

// What a re-dealing asks for, from the command line; 0 for a count or threshold not given.
struct ReshareArguments {
    std::vector<char*> files;
    // Zero is free to mean "not given" because optionalCount refuses a typed value below 1. The
    // library replaces the zeros during the dealing.
    int32_t shares = 0, threshold = 0;
    std::string folder;
    int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS;
    bool force = false, unverified = false, quiet = false;
};

// The threshold is not held against the share count here, as deal does it, because either may be
// missing and get its default only once the shares are known.
int32_t optionalCount(const char* name, const char* text) {
    constexpr long long kIntMax = std::numeric_limits<int32_t>::max();
    return text == nullptr
               ? 0
               : static_cast<int32_t>(optionValue(name, text, 1, kIntMax, "at least 1"));
}

// Parses reshare's command line; returns nothing when --help or --version answered it.
std::optional<ReshareArguments> parseReshare(int argc, char** argv) {
    static const std::vector<option> kLong =
        folderDealingOptions({{"unverified", no_argument, nullptr, kUnverified}});
    FolderDealingTexts texts;
    ReshareArguments a;
    CommonFlags flags;
    a.files = parseOptions(argc, argv, "-:n:t:p:fqh", kLong.data(), flags,
                           [&](int key, const char* value) {
                               texts.take(key, value);
                               if (key == kUnverified) a.unverified = true;
                           });
    if (flags.help || flags.version) {
        flags.help ? printOut(usage("reshare") + kReshareHelp) : printVersion();
        return std::nullopt;
    }
    // Unlike deal, which falls back to the current folder, resharing insists on being told where
    // to write.
    if (texts.prefix == nullptr) throw UsageError{"missing --prefix, where the new dealing goes"};
    // The answer is dropped, and judge asks again later; asking now lets an objection to the
    // operands come before the option values are parsed and before a share is read.
    readsStandardInput(a.files);
    a.shares = optionalCount("--shares", texts.shares);
    a.threshold = optionalCount("--threshold", texts.threshold);
    if (texts.wait != nullptr) a.waitMs = waitOption(texts.wait);
    a.folder = dealingFolder(texts.prefix);
    a.force = texts.force;
    a.quiet = flags.quiet;
    return a;
}

// The shares judged, refused when they cannot be verified unless --unverified says to go on.
Judged judgeForResharing(const ReshareArguments& a) {
    // With --unverified the threshold is enough, so nobody at a terminal is asked for a share
    // beyond it.
    Judged judged = judge(a.files, !a.unverified);
    if (!judged.verified && !a.unverified) {
        throw Refusal{"the shares cannot be verified: exactly the threshold (" +
                      std::to_string(judged.threshold) +
                      ") of them agree, and a damaged or foreign share would not show; give one "
                      "more share, or --unverified to re-deal them as they are"};
    }
    return judged;
}

// Re-deals the judged shares into the folder under the host library's transaction; sets the
// count and threshold the new dealing has. Returns its notes.
std::string redeal(ReshareArguments& a, const Judged& judged) {
    const std::optional<GatheredShares>& gathered = judged.gathered;
    // Resharing offers no --seed, so the generator is seeded without one.
    seedGenerator(std::nullopt);
    const unsigned int dealFlags =
        (a.force ? QUORVANE_DEAL_REPLACE : 0u) | (a.unverified ? QUORVANE_RESHARE_UNVERIFIED : 0u);
    return dealWaiting(
        "reshare", a.folder, a.waitMs,
        [&](const quorvane_deal_options& options, quorvane_notes& told, quorvane_error& failed) {
            // The addresses of the count and threshold go in both directions: 0 goes in for a
            // default, and the value used comes back. That is why the arguments are taken by a
            // reference that can be changed.
            return gathered ? quorvane_reshare(gathered->shares.data(), gathered->shares.size(),
                                               gathered->nameList(), &a.shares, &a.threshold,
                                               a.folder.c_str(), &options, &told, &failed)
                            : quorvane_reshare_files(a.files.data(), a.files.size(), &a.shares,
                                                     &a.threshold, a.folder.c_str(), &options,
                                                     &told, &failed);
        },
        dealFlags);
}

}  // namespace

// Early refusals come first, then the judging, then the dealing, then the report. The report and
// the threshold warning have to follow redeal, since until then the count or threshold may still
// be 0.
int reshareCommand(int argc, char** argv) {
    std::optional<ReshareArguments> a = parseReshare(argc, argv);
    if (!a) return kOk;
    quorvane_error error{};
    // What can never be dealt is refused before anyone types a share.
    if (a->shares != 0 && a->threshold != 0) {
        check(quorvane_check_dealing(0, a->shares, a->threshold, &error), error);
    }
    // Looks at the folder whether the shares are files or typed; with --force an earlier dealing
    // there is meant to be replaced.
    if (!a->force) refuseEarlierDealing(a->folder);
    // Judged first, so that a refusal says what to do about it.
    const Judged judged = judgeForResharing(*a);
    const std::string notes = redeal(*a, judged);
    // What the dealing did beside, an unverified re-dealing among it: never hidden by --quiet.
    if (!notes.empty()) writeAll(STDERR_FILENO, "quorvane reshare: " + notes);
    warnIfThresholdOne(a->threshold, "reshare");
    if (a->quiet) return kOk;
    // The notes went to standard error above, so the report is given an empty text in their place
    // and does not repeat them.
    return printOut(dealingReport(a->folder, a->shares, a->threshold, ""),
                    "; the share files were written");
}
