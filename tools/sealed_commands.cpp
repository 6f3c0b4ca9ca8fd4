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

const char* const kCheckSynopsis = "quorvane check [-q] [--] FILE... | -";
const char* const kReshareSynopsis =
    "quorvane reshare [-fq] [-n N] [-t T] -p NEWPREFIX [--unverified] [--wait S] [--]\n"
    "                        FILE... | -";

namespace {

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

// The operands' shares judged as recover judges them: share files read by the library, so that
// messages name them as files, or with '-' the shares gathered here. Refusals throw.
struct Judged {
    std::optional<GatheredShares> gathered;  // with '-' only
    int32_t threshold = 0;
    int verified = 0;
};

Judged judge(const std::vector<char*>& operands, bool more) {
    Judged judged;
    quorvane_error error{};
    if (readsStandardInput(operands)) {
        const GatheredShares& g = judged.gathered.emplace(gatherShares(operands, more));
        check(quorvane_check(g.shares.data(), g.shares.size(), g.nameList().data(),
                             &judged.threshold, &judged.verified, &error),
              error);
    } else {
        check(quorvane_check_files(operands.data(), operands.size(), &judged.threshold,
                                   &judged.verified, nullptr, &error),
              error);
    }
    return judged;
}

}  // namespace

int checkCommand(int argc, char** argv) {
    static const option kLong[] = {{"quiet", no_argument, nullptr, 'q'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    CommonFlags flags;
    const std::vector<char*> files =
        parseOptions(argc, argv, "-:qh", kLong, flags, [](int, const char*) {});
    if (flags.help) return printOut(usage("check") + kCheckHelp);
    if (flags.version) return printVersion();
    Judged judged = judge(files, true);
    // Share files are read again, for their share numbers.
    if (!judged.gathered) judged.gathered.emplace(gatherShares(files, true));
    const GatheredShares& gathered = *judged.gathered;
    const int32_t threshold = judged.threshold;
    const std::size_t count = gathered.shares.size();
    if (!judged.verified) {
        throw Refusal{"not verified: exactly the threshold of shares (" + std::to_string(count) +
                      ") always agree, so a damaged or foreign one would not show; give one "
                      "more share"};
    }
    if (flags.quiet) return kOk;
    std::vector<int32_t> numbers;
    for (const quorvane_share& share : gathered.shares) numbers.push_back(share.x);
    return printOut("one dealing: " + std::to_string(count) + " shares (share numbers " +
                    shareNumbers(numbers) + "), threshold " + std::to_string(threshold) +
                    "; verified: up to " +
                    std::to_string(count - static_cast<std::size_t>(threshold)) +
                    " of them damaged or foreign would have shown\n");
}

int reshareCommand(int argc, char** argv) {
    static const option kLong[] = {{"shares", required_argument, nullptr, 'n'},
                                   {"threshold", required_argument, nullptr, 't'},
                                   {"prefix", required_argument, nullptr, 'p'},
                                   {"force", no_argument, nullptr, 'f'},
                                   {"unverified", no_argument, nullptr, kUnverified},
                                   {"wait", required_argument, nullptr, kWait},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    const char *sharesText = nullptr, *thresholdText = nullptr, *prefixText = nullptr,
               *waitText = nullptr;
    bool force = false, unverified = false;
    CommonFlags flags;
    const std::vector<char*> files =
        parseOptions(argc, argv, "-:n:t:p:fqh", kLong, flags, [&](int key, const char* value) {
            if (key == 'n') setOnce(sharesText, "--shares", value);
            if (key == 't') setOnce(thresholdText, "--threshold", value);
            if (key == 'p') setOnce(prefixText, "--prefix", value);
            if (key == 'f') force = true;
            if (key == kUnverified) unverified = true;
            if (key == kWait) setOnce(waitText, "--wait", value);
        });
    const bool quiet = flags.quiet;
    if (flags.help) return printOut(usage("reshare") + kReshareHelp);
    if (flags.version) return printVersion();
    if (prefixText == nullptr) throw UsageError{"missing --prefix, where the new dealing goes"};
    readsStandardInput(files);
    constexpr long long kIntMax = std::numeric_limits<int32_t>::max();
    int32_t shares =
        sharesText == nullptr
            ? 0
            : static_cast<int32_t>(optionValue("--shares", sharesText, 1, kIntMax, "at least 1"));
    int32_t threshold = thresholdText == nullptr
                            ? 0
                            : static_cast<int32_t>(optionValue("--threshold", thresholdText, 1,
                                                               kIntMax, "at least 1"));
    const int32_t waitMs =
        waitText == nullptr
            ? QUORVANE_DEFAULT_WAIT_MS
            : static_cast<int32_t>(
                  optionValue("--wait", waitText, 0, kIntMax / 1000, "0 to 2147483 seconds") *
                  1000);
    quorvane_error error{};
    // What can never be dealt is refused before anyone types a share.
    if (shares != 0 && threshold != 0) {
        check(quorvane_check_dealing(0, shares, threshold, &error), error);
    }
    const std::string folder = dealingFolder(prefixText);
    if (!force) refuseEarlierDealing(folder);

    // Judged first, so that a refusal says what to do about it.
    const Judged judged = judge(files, !unverified);
    if (!judged.verified && !unverified) {
        throw Refusal{"the shares cannot be verified: exactly the threshold (" +
                      std::to_string(judged.threshold) +
                      ") of them agree, and a damaged or foreign share would not show; give one "
                      "more share, or --unverified to re-deal them as they are"};
    }
    const std::optional<GatheredShares>& gathered = judged.gathered;
    seedGenerator(std::nullopt);
    const unsigned int dealFlags =
        (force ? QUORVANE_DEAL_REPLACE : 0u) | (unverified ? QUORVANE_RESHARE_UNVERIFIED : 0u);
    const std::string notes = dealWaiting(
        "reshare", folder, waitMs,
        [&](const quorvane_deal_options& options, quorvane_notes& told, quorvane_error& failed) {
            return gathered
                       ? quorvane_reshare(gathered->shares.data(), gathered->shares.size(),
                                          gathered->nameList().data(), &shares, &threshold,
                                          folder.c_str(), &options, &told, &failed)
                       : quorvane_reshare_files(files.data(), files.size(), &shares, &threshold,
                                                folder.c_str(), &options, &told, &failed);
        },
        dealFlags);
    // What the dealing did beside, an unverified re-dealing among it: never hidden by --quiet.
    if (!notes.empty()) writeAll(STDERR_FILENO, "quorvane reshare: " + notes);
    warnIfThresholdOne(threshold, "reshare");
    if (quiet) return kOk;
    return printOut(dealingReport(folder, shares, threshold, ""), "; the share files were written");
}
