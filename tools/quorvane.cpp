// SPDX-License-Identifier: MIT
// quorvane — the command-line host of libquorvane: deals a secret into share files and recovers
// it from them, refusing anything it cannot vouch for. Built on the C host interface.
#include <getopt.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "prefix_dealing.h"
#include "quorvane_host.h"
#include "secret_input.h"
#include "share_input.h"

namespace {

const char* const kDealSynopsis =
    "quorvane deal [-fq] -n N -t T [-p PREFIX | --stdout] [--seed S] [--] [SECRET | -]";
const char* const kRecoverSynopsis = "quorvane recover [-q] [--verify] [--] FILE... | -";

}  // namespace

std::string usage(std::string_view command) {
    if (command == "deal") return "usage: " + std::string(kDealSynopsis) + "\n";
    if (command == "recover") return "usage: " + std::string(kRecoverSynopsis) + "\n";
    if (command == "check") return "usage: " + std::string(kCheckSynopsis) + "\n";
    if (command == "reshare") return "usage: " + std::string(kReshareSynopsis) + "\n";
    return "usage: " + std::string(kDealSynopsis) + "\n       " + kRecoverSynopsis + "\n       " +
           kCheckSynopsis + "\n       " + kReshareSynopsis + "\n       quorvane --version\n";
}

namespace {

const char* const kMainHelp =
    "\n"
    "Threshold secret sharing of an integer: deal splits SECRET into N share\n"
    "files, any T of which give it back with recover. check says whether shares\n"
    "are of one dealing, and reshare deals their secret anew, both without\n"
    "showing it. Run 'quorvane COMMAND --help' for the details of a command.\n"
    "Exit status: 0 success, 1 bad input or refused, 2 usage error.\n";

const char* const kDealHelp =
    "\n"
    "Deals SECRET, a 32-bit signed integer, into the share files\n"
    "PREFIXshare-1.txt ... PREFIXshare-N.txt, mode 0600; any T of them recover\n"
    "it. Without SECRET, or with '-', the first line of standard input is the\n"
    "secret (at a terminal: a prompt, echo off), which keeps it out of the\n"
    "process list and the shell history. A negative SECRET goes after '--'.\n"
    "\n"
    "  -n, --shares N       number of share files, at least 1\n"
    "  -t, --threshold T    shares needed to recover, 1 to N; refused when N and\n"
    "                       T are so large that a share value could leave 64\n"
    "                       bits. With 1, every share file holds the secret.\n"
    "  -p, --prefix PREFIX  put before each file name as given (default: ./);\n"
    "                       a missing last folder is created (mode 0700), an\n"
    "                       existing folder named without its '/' gets one\n"
    "  -f, --force          replace the share files of an earlier dealing under\n"
    "                       PREFIX, removing those the new one does not replace\n"
    "      --stdout         write no files: print the shares' texts one after\n"
    "                       another, an empty line between two, exactly as their\n"
    "                       files would hold them ('recover -' reads them back)\n"
    "  -q, --quiet          print nothing on success\n"
    "      --seed S         seed the random generator with S (0 to 4294967295)\n"
    "                       instead of the operating system's randomness: the\n"
    "                       same S deals the same shares. For reproducible tests\n"
    "                       only; shares dealt this way are predictable. (Seeds\n"
    "                       0 and 1 deal the same shares: rand() takes 0 as 1.)\n"
    "  -h, --help           print this help;  --version  print the version\n"
    "\n"
    "Without --force, share files already under PREFIX are refused before\n"
    "anything is drawn, so a prefix never holds two dealings; dealings into one\n"
    "folder wait for each other. Prints the prefix, then the files written.\n"
    "Shares are computed over the integers: they are not information-\n"
    "theoretically hiding, so keep every share file private.\n";

const char* const kRecoverHelp =
    "\n"
    "Reads share files written by 'quorvane deal' and prints the secret alone on\n"
    "its line; '-' reads shares from standard input, one after another (at a\n"
    "terminal: a prompt per share, echo off, up to the threshold, or with\n"
    "--verify up to an empty line). A share may carry CRLF line ends, trailing\n"
    "blanks or a final line feed, or be only its three labelled lines. Refuses,\n"
    "naming the file, anything else, two shares with the same share number,\n"
    "shares whose 'Minimum share required' differ, and fewer shares than that.\n"
    "The shares are checked against each other first: when they cannot come\n"
    "from one dealing it prints no number but 'shares are inconsistent',\n"
    "naming the damaged file when it can tell.\n"
    "\n"
    "With exactly the threshold of shares a damaged or foreign share cannot be\n"
    "detected: the secret is printed, and standard error says that it is\n"
    "unverified. One more share verifies it.\n"
    "\n"
    "      --verify         print the secret only when it is verified, else\n"
    "                       refuse (exit 1)\n"
    "  -q, --quiet          print the secret alone, without the notice that it\n"
    "                       is unverified\n"
    "  -h, --help           print this help;  --version  print the version\n";

// The secret from its operand or from standard input, wiped everywhere it was read.
int64_t readSecret(char* operand) {
    SecretLine line = {};
    WipeOnExit wipeLine{line, sizeof line};
    std::string_view text;
    if (operand != nullptr && std::string_view(operand) != "-") {
        text = operand;
    } else {
        try {
            text = std::string_view(line, readSecretLine(line));
        } catch (const std::runtime_error& e) {
            throw Refusal{e.what()};
        }
    }
    const std::optional<long long> value = parseInteger(text);
    if (operand != nullptr) explicit_bzero(operand, std::strlen(operand));
    // Never echoed: standard error may well end up in a log.
    if (!value) throw UsageError{"SECRET must be an integer"};
    return *value;
}

int deal(int argc, char** argv) {
    static const option kLong[] = {
        {"shares", required_argument, nullptr, 'n'}, {"threshold", required_argument, nullptr, 't'},
        {"prefix", required_argument, nullptr, 'p'}, {"force", no_argument, nullptr, 'f'},
        {"quiet", no_argument, nullptr, 'q'},        {"seed", required_argument, nullptr, kSeed},
        {"stdout", no_argument, nullptr, kStdout},   {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0}};
    const char *sharesText = nullptr, *thresholdText = nullptr, *prefixText = nullptr,
               *seedText = nullptr;
    bool force = false, toStdout = false;
    CommonFlags flags;
    const std::vector<char*> operands =
        parseOptions(argc, argv, "-:n:t:p:fqh", kLong, flags, [&](int key, const char* value) {
            if (key == 'n') setOnce(sharesText, "--shares", value);
            if (key == 't') setOnce(thresholdText, "--threshold", value);
            if (key == 'p') setOnce(prefixText, "--prefix", value);
            if (key == kSeed) setOnce(seedText, "--seed", value);
            if (key == 'f') force = true;
            if (key == kStdout) toStdout = true;
        });
    if (flags.help) return printOut(usage("deal") + kDealHelp);
    if (flags.version) return printVersion();
    if (operands.size() > 1)
        throw UsageError{"expected one SECRET, or none to read it from standard input"};
    if (sharesText == nullptr) throw UsageError{"missing --shares"};
    if (thresholdText == nullptr) throw UsageError{"missing --threshold"};
    constexpr long long kIntMax = std::numeric_limits<int32_t>::max();
    const auto shares =
        static_cast<int32_t>(optionValue("--shares", sharesText, 1, kIntMax, "at least 1"));
    const auto threshold = static_cast<int32_t>(optionValue(
        "--threshold", thresholdText, 1, shares, "1 to --shares (" + std::to_string(shares) + ")"));
    std::optional<unsigned int> seed;
    if (seedText != nullptr) {
        seed = static_cast<unsigned int>(optionValue(
            "--seed", seedText, 0, std::numeric_limits<unsigned int>::max(), "0 to 4294967295"));
    }
    quorvane_error error{};
    // Refused here, the count and threshold never make the user type the secret in vain.
    check(quorvane_check_dealing(0, shares, threshold, &error), error);

    if (toStdout) {
        if (prefixText != nullptr || force) {
            throw UsageError{"--stdout writes no files: it takes no --prefix or --force"};
        }
        int64_t secret = readSecret(operands.empty() ? nullptr : operands[0]);
        WipeOnExit wipeSecret{reinterpret_cast<char*>(&secret), sizeof secret};
        check(quorvane_check_dealing(secret, shares, threshold, &error), error);
        seedGenerator(seed);
        dealToStandardOutput(secret, shares, threshold);
        if (!flags.quiet) warnIfThresholdOne(threshold, "deal", "share");
        return kOk;
    }

    const std::string prefix = dealingPrefix(prefixText);
    refuseEarlierDealing(prefix, force);

    int64_t secret = readSecret(operands.empty() ? nullptr : operands[0]);
    WipeOnExit wipeSecret{reinterpret_cast<char*>(&secret), sizeof secret};
    check(quorvane_check_dealing(secret, shares, threshold, &error), error);

    const std::vector<std::string> removed = dealUnderLock(prefix, force, [&] {
        seedGenerator(seed);
        check(quorvane_deal(secret, shares, threshold, prefix.c_str(), 0, &error), error);
        return shares;
    });
    if (flags.quiet) return kOk;
    warnIfThresholdOne(threshold, "deal");
    return printOut(prefix + "\n" + dealingReport(prefix, shares, threshold, removed),
                    "; the share files were written");
}

int recover(int argc, char** argv) {
    static const option kLong[] = {{"verify", no_argument, nullptr, kVerify},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    bool verify = false;
    CommonFlags flags;
    const std::vector<char*> files = parseOptions(
        argc, argv, "-:qh", kLong, flags, [&](int key, const char*) { verify = key == kVerify; });
    if (flags.help) return printOut(usage("recover") + kRecoverHelp);
    if (flags.version) return printVersion();
    int64_t secret = 0;
    WipeOnExit wipeSecret{reinterpret_cast<char*>(&secret), sizeof secret};
    int verified = 0;
    std::size_t count = files.size();
    quorvane_error error{};
    if (!readsStandardInput(files)) {
        check(quorvane_recover_files(files.data(), files.size(), &secret, &verified, &error),
              error);
    } else {
        const GatheredShares gathered = gatherShares(files, verify);
        check(quorvane_recover(gathered.shares.data(), gathered.shares.size(),
                               gathered.nameList().data(), &secret, &verified, &error),
              error);
        count = gathered.shares.size();
    }
    const std::string exactly = "exactly the threshold of shares (" + std::to_string(count) + ")";
    if (!verified && verify) {
        throw Refusal{"the secret cannot be verified with " + exactly +
                      "; give one more share (nothing is printed)"};
    }
    if (!verified && !flags.quiet) {
        writeAll(STDERR_FILENO, "quorvane recover: unverified: with " + exactly +
                                    " a damaged or foreign share cannot be detected; one more "
                                    "share verifies the secret\n");
    }
    char text[32];
    WipeOnExit wipeText{text, sizeof text};
    const int length = std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(secret));
    return printOut(std::string_view(text, static_cast<std::size_t>(length)));
}

int run(int argc, char** argv) {
    if (argc < 2) throw UsageError{"expected a command"};
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        return printOut(usage("") + kMainHelp);
    }
    if (command == "--version") return printVersion();
    if (command == "deal") return deal(argc - 1, argv + 1);
    if (command == "recover") return recover(argc - 1, argv + 1);
    if (command == "check") return checkCommand(argc - 1, argv + 1);
    if (command == "reshare") return reshareCommand(argc - 1, argv + 1);
    throw UsageError{"unknown command '" + std::string(command) + "'"};
}

// No core file and no debugger can take the secret from this process's memory.
void keepMemoryPrivate() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    keepMemoryPrivate();
    // A closed standard output is an error to report, not a signal that ends the tool unheard.
    signal(SIGPIPE, SIG_IGN);
    const std::string_view command = argc >= 2 ? argv[1] : "";
    const bool known =
        command == "deal" || command == "recover" || command == "check" || command == "reshare";
    const std::string name = known ? "quorvane " + std::string(command) : "quorvane";
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        writeAll(STDERR_FILENO, name + ": " + e.message + "\n" + usage(command) + "Run '" + name +
                                    " --help' for the details.\n");
        return kUsage;
    } catch (const Refusal& e) {
        writeAll(STDERR_FILENO, name + ": " + e.message + "\n");
    } catch (const std::exception& e) {
        writeAll(STDERR_FILENO, name + ": " + e.what() + "\n");
    } catch (...) {
        writeAll(STDERR_FILENO, name + ": unexpected error\n");
    }
    return kRefused;
}
