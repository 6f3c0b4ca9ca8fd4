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

#include "quorvane_host.h"
#include "secret_input.h"

namespace {

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char* const kDealSynopsis =
    "quorvane deal [-fq] -n N -t T [-p FOLDER] [--wait S] [--seed S] [--] [SECRET | -]";
const char* const kRecoverSynopsis = "quorvane recover [-q] [--verify] [--] FILE... | -";

std::string usage(std::string_view command) {
    if (command == "deal") return "usage: " + std::string(kDealSynopsis) + "\n";
    if (command == "recover") return "usage: " + std::string(kRecoverSynopsis) + "\n";
    return "usage: " + std::string(kDealSynopsis) + "\n       " + kRecoverSynopsis +
           "\n       quorvane --version\n";
}

const char* const kMainHelp =
    "\n"
    "Threshold secret sharing of an integer: deal splits SECRET into N share\n"
    "files, any T of which give it back with recover. Run\n"
    "'quorvane COMMAND --help' for the details of a command.\n"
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
    "  -p, --prefix FOLDER  the folder of the share files (default: the current\n"
    "                       one), with or without its final '/'; a missing\n"
    "                       last folder is created (mode 0700)\n"
    "  -f, --force          replace the share files of an earlier dealing in\n"
    "                       FOLDER, removing those the new one does not replace\n"
    "      --wait S         wait at most S seconds (default 10) for another\n"
    "                       dealing into FOLDER to finish\n"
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

const char* const kRecoverHelp =
    "\n"
    "Reads share files written by 'quorvane deal' and prints the secret alone on\n"
    "its line; '-' reads shares from standard input, one after another. A share\n"
    "may carry CRLF line ends, trailing blanks, a final line feed or a UTF-8\n"
    "byte-order mark, or be only its three labelled lines. An exact copy of a\n"
    "share (an editor's backup) counts once, with a note. Refuses, naming the\n"
    "file, anything else, a share number given twice with different contents,\n"
    "shares whose 'Minimum share required' differ (naming the odd one out), and\n"
    "fewer shares than that.\n"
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
    "  -q, --quiet          print the secret alone, without the notice that it\n"
    "                       is unverified or the notes\n"
    "  -h, --help           print this help;  --version  print the version\n";

// Standard input for `recover -`: room for many thousands of shares, never an endless stream.
constexpr std::size_t kMaxSharesInput = 16u << 20;

// A command-line problem: the message is printed with the usage line, exit status 2.
struct UsageError {
    std::string message;
};
// Input that is well-formed but refused: exit status 1.
struct Refusal {
    std::string message;
};

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Clears its text when it goes, on every way out.
struct WipeOnExit {
    char* data;
    std::size_t size;
    ~WipeOnExit() { explicit_bzero(data, size); }
};

// Decimal digits with an optional '-'; nothing else is a number. Values beyond 64 bits come
// back clamped, which every range below then refuses. The secret passes through here: it is
// read where it lies, with no copy to wipe and no terminator to rely on.
std::optional<long long> parseInteger(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
    }
    long long value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        return negative ? std::numeric_limits<long long>::min()
                        : std::numeric_limits<long long>::max();
    }
    return value;
}

long long optionValue(const char* name, const char* text, long long min, long long max,
                      const std::string& range) {
    const std::optional<long long> value = parseInteger(text);
    if (!value) throw UsageError{std::string(name) + " must be an integer, not '" + text + "'"};
    if (*value < min || *value > max) {
        throw Refusal{std::string(name) + " " + text + " is out of range: " + range};
    }
    return *value;
}

// The keys of the long options without a short form.
enum { kSeed = 256, kVerify, kVersion, kWait };

// The options every command takes.
struct CommonFlags {
    bool quiet = false, help = false, version = false;
};

// Parses the options of a command (argv[0] is the command) in order, operands among them, with
// getopt_long; `onOption` receives the key and value of each option not in `flags`. Returns the
// operands.
template <class OnOption>
std::vector<char*> parseOptions(int argc, char** argv, const char* shortOptions,
                                const option* longOptions, CommonFlags& flags, OnOption onOption) {
    std::vector<char*> operands;
    opterr = 0;
    optind = 1;
    for (;;) {
        // The argument getopt_long looks at; it has moved past it when it reports a problem.
        const std::string_view current = optind < argc ? argv[optind] : "";
        const int key = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
        if (key == -1) break;
        const bool isLong = current.substr(0, 2) == "--";
        const std::string shown = isLong ? std::string(current.substr(0, current.find('=')))
                                         : std::string("-") + static_cast<char>(optopt);
        if (key == 1) {
            operands.push_back(optarg);
        } else if (key == '?' && isLong && optopt != 0) {
            throw UsageError{"option '" + shown + "' takes no value"};
        } else if (key == '?') {
            const bool number = !isLong && optopt >= '0' && optopt <= '9';
            throw UsageError{"unrecognized option '" + shown + "'" +
                             (number ? " (a negative number goes after '--')" : "")};
        } else if (key == ':') {
            throw UsageError{"option '" + shown + "' needs a value"};
        } else if (key == 'q') {
            flags.quiet = true;
        } else if (key == 'h') {
            flags.help = true;
        } else if (key == kVersion) {
            flags.version = true;
        } else {
            onOption(key, optarg);
        }
    }
    for (; optind < argc; ++optind) operands.push_back(argv[optind]);
    return operands;
}

// Standard output that fails is refused; `done` tells what happened before.
int printOut(std::string_view text, const char* done = "") {
    if (!writeAll(STDOUT_FILENO, text)) {
        throw Refusal{std::string("cannot write to standard output: ") + strerror(errno) + done};
    }
    return kOk;
}

int printVersion() { return printOut(std::string("quorvane ") + quorvane_version() + "\n"); }

void setOnce(const char*& slot, const char* name, const char* value) {
    if (slot != nullptr) throw UsageError{std::string(name) + " given twice"};
    slot = value;
}

std::string shareFileName(const std::string& prefix, int32_t x) {
    std::vector<char> name(prefix.size() + 32);
    quorvane_error error{};
    if (quorvane_share_file_name(prefix.c_str(), x, name.data(), name.size(), &error) !=
        QUORVANE_OK) {
        throw Refusal{error.message};
    }
    return name.data();
}

// Refused before a secret on standard input is read, so that nobody types it in vain; the host
// library looks again under the folder's lock, and its refusal is told in these words too.
void refuseEarlierDealing(const std::string& prefix) {
    quorvane_error error{};
    int32_t first = 0;
    std::size_t count = 0;
    if (quorvane_find_share_files(prefix.c_str(), &first, 1, &count, &error) != QUORVANE_OK) {
        throw Refusal{error.message};
    }
    if (count == 0) return;
    throw Refusal{shareFileName(prefix, first) +
                  " exists, a share file of an earlier dealing; deal into another folder, or "
                  "give --force to replace that dealing"};
}

void check(int status, const quorvane_error& error) {
    if (status != QUORVANE_OK) throw Refusal{error.message};
}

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
    // Digits past the leading zeros: more than a 32-bit integer has is too long, not a range.
    const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
    const std::size_t first = digits.find_first_not_of('0');
    const bool tooLong = first != std::string_view::npos && digits.size() - first > 10;
    const bool fromInput = operand == nullptr || std::string_view(operand) == "-";
    if (operand != nullptr) explicit_bzero(operand, std::strlen(operand));
    // Never echoed: standard error may well end up in a log. A bad operand is a usage error; bad
    // input is refused like any other.
    if (!value && !fromInput) throw UsageError{"SECRET must be an integer"};
    if (!value) throw Refusal{"the secret on standard input must be an integer"};
    if (tooLong) throw Refusal{"SECRET is too long: a 32-bit signed integer has at most 10 digits"};
    return *value;
}

// What a dealing asks for, from the command line.
struct DealArguments {
    int32_t shares = 0, threshold = 0;
    std::string folder;
    bool force = false;
    int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS;
    std::optional<unsigned int> seed;
    char* secret = nullptr;  // the operand, or null for standard input
    bool quiet = false;
};

// The texts of deal's options, as given (null when not).
struct DealTexts {
    const char *shares, *threshold, *prefix, *seed, *wait;
};

// Turns the option texts into `a`'s numbers and folder, refusing what is out of range.
void settleDeal(DealArguments& a, const DealTexts& t) {
    if (t.shares == nullptr) throw UsageError{"missing --shares"};
    if (t.threshold == nullptr) throw UsageError{"missing --threshold"};
    constexpr long long kIntMax = std::numeric_limits<int32_t>::max();
    a.shares = static_cast<int32_t>(optionValue("--shares", t.shares, 1, kIntMax, "at least 1"));
    a.threshold =
        static_cast<int32_t>(optionValue("--threshold", t.threshold, 1, a.shares,
                                         "1 to --shares (" + std::to_string(a.shares) + ")"));
    if (t.seed != nullptr) {
        a.seed = static_cast<unsigned int>(optionValue(
            "--seed", t.seed, 0, std::numeric_limits<unsigned int>::max(), "0 to 4294967295"));
    }
    if (t.wait != nullptr) {
        a.waitMs = static_cast<int32_t>(
            optionValue("--wait", t.wait, 0, kIntMax / 1000, "0 to 2147483 seconds") * 1000);
    }
    // Always a folder, whether it exists or not: never glued onto the file names.
    a.folder = t.prefix == nullptr ? "./" : t.prefix;
    if (a.folder.empty()) throw UsageError{"--prefix needs a folder"};
    if (a.folder.back() != '/') a.folder += '/';
}

// Parses deal's command line; returns nothing when --help or --version answered it.
std::optional<DealArguments> parseDeal(int argc, char** argv) {
    static const option kLong[] = {
        {"shares", required_argument, nullptr, 'n'}, {"threshold", required_argument, nullptr, 't'},
        {"prefix", required_argument, nullptr, 'p'}, {"force", no_argument, nullptr, 'f'},
        {"quiet", no_argument, nullptr, 'q'},        {"wait", required_argument, nullptr, kWait},
        {"seed", required_argument, nullptr, kSeed}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0}};
    const char *sharesText = nullptr, *thresholdText = nullptr, *prefixText = nullptr,
               *seedText = nullptr, *waitText = nullptr;
    DealArguments a;
    CommonFlags flags;
    const std::vector<char*> operands =
        parseOptions(argc, argv, "-:n:t:p:fqh", kLong, flags, [&](int key, const char* value) {
            if (key == 'n') setOnce(sharesText, "--shares", value);
            if (key == 't') setOnce(thresholdText, "--threshold", value);
            if (key == 'p') setOnce(prefixText, "--prefix", value);
            if (key == kSeed) setOnce(seedText, "--seed", value);
            if (key == kWait) setOnce(waitText, "--wait", value);
            if (key == 'f') a.force = true;
        });
    if (flags.help) {
        printOut(usage("deal") + kDealHelp);
        return std::nullopt;
    }
    if (flags.version) {
        printVersion();
        return std::nullopt;
    }
    if (operands.size() > 1)
        throw UsageError{"expected one SECRET, or none to read it from standard input"};
    settleDeal(a, {sharesText, thresholdText, prefixText, seedText, waitText});
    a.secret = operands.empty() ? nullptr : operands[0];
    a.quiet = flags.quiet;
    return a;
}

// Deals under the host library's transaction; says so when another dealing holds the folder.
std::string dealIntoFolder(const DealArguments& a, int64_t secret) {
    quorvane_error error{};
    if (a.seed) {
        quorvane_seed(*a.seed);
    } else {
        check(quorvane_seed_from_system(&error), error);
    }
    quorvane_deal_options options{a.force ? QUORVANE_DEAL_REPLACE : 0u, 0};
    quorvane_notes notes{};
    int status = quorvane_deal_with(secret, a.shares, a.threshold, a.folder.c_str(), &options,
                                    &notes, &error);
    if (status == QUORVANE_E_BUSY && a.waitMs > 0) {
        // Nothing was drawn: the second try deals what the first would have.
        writeAll(STDERR_FILENO, "quorvane deal: another dealing into " + a.folder +
                                    " is running; waiting up to " +
                                    std::to_string(a.waitMs / 1000) + " s for it to finish\n");
        options.wait_ms = a.waitMs;
        status = quorvane_deal_with(secret, a.shares, a.threshold, a.folder.c_str(), &options,
                                    &notes, &error);
    }
    // The library's refusal, in the tool's words (the early look is made for standard input).
    if (status == QUORVANE_E_EXISTS) refuseEarlierDealing(a.folder);
    check(status, error);
    return notes.text;
}

int deal(int argc, char** argv) {
    const std::optional<DealArguments> a = parseDeal(argc, argv);
    if (!a) return kOk;
    quorvane_error error{};
    // Refused here, the count and threshold never make the user type the secret in vain.
    check(quorvane_check_dealing(0, a->shares, a->threshold, &error), error);
    const bool typed = a->secret == nullptr || std::string_view(a->secret) == "-";
    if (!a->force && typed) refuseEarlierDealing(a->folder);

    int64_t secret = readSecret(a->secret);
    WipeOnExit wipeSecret{reinterpret_cast<char*>(&secret), sizeof secret};
    check(quorvane_check_dealing(secret, a->shares, a->threshold, &error), error);
    const std::string notes = dealIntoFolder(*a, secret);
    // A warning about the secret's safety, which --quiet does not hide.
    if (a->threshold == 1) {
        writeAll(STDERR_FILENO,
                 "quorvane deal: warning: with threshold 1 every share file holds the secret "
                 "itself\n");
    }
    if (a->quiet) return kOk;
    std::string report = a->folder + "\nwrote " + a->folder + "share-1.txt";
    if (a->shares > 1)
        report += " ... " + a->folder + "share-" + std::to_string(a->shares) + ".txt";
    report += "; any " + std::to_string(a->threshold) + " of them recover the secret\n" + notes;
    return printOut(report, "; the share files were written");
}

// Appends the shares on standard input to `shares`, each named by its place there. The input is
// read into one buffer of the largest size allowed, which the system maps only as it is filled,
// so no copy is left behind by a reallocation; what was read is wiped.
void readSharesFromStandardInput(std::vector<quorvane_share>& shares,
                                 std::vector<std::string>& names) {
    const std::unique_ptr<char[]> bytes(new char[kMaxSharesInput + 1]);
    std::size_t size = 0;
    WipeOnExit wipe{bytes.get(), 0};
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, bytes.get() + size, kMaxSharesInput + 1 - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refusal{std::string("standard input: ") + strerror(errno)};
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        wipe.size = size;
        if (size > kMaxSharesInput) {
            throw Refusal{"standard input: more than " + std::to_string(kMaxSharesInput) +
                          " bytes, more than any set of shares"};
        }
    }
    quorvane_error error{};
    std::size_t count = 0;
    int status = quorvane_parse_shares(bytes.get(), size, nullptr, 0, &count, &error);
    const std::size_t first = shares.size();
    if (status == QUORVANE_OK) {
        shares.resize(first + count);
        status =
            quorvane_parse_shares(bytes.get(), size, shares.data() + first, count, &count, &error);
    }
    if (status != QUORVANE_OK) throw Refusal{"standard input: " + std::string(error.message)};
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("standard input (share " + std::to_string(i + 1) + ")");
    }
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
    if (files.empty()) throw UsageError{"expected share FILEs, or '-' for standard input"};

    const auto fromStdin = std::count_if(files.begin(), files.end(),
                                         [](const char* f) { return std::string_view(f) == "-"; });
    if (fromStdin > 1) throw UsageError{"'-' given twice: standard input is read once"};

    int64_t secret = 0;
    WipeOnExit wipeSecret{reinterpret_cast<char*>(&secret), sizeof secret};
    int verified = 0;
    quorvane_error error{};
    quorvane_notes notes{};
    if (fromStdin == 0) {
        check(quorvane_recover_files_with(files.data(), files.size(), &secret, &verified, &notes,
                                          &error),
              error);
    } else {
        std::vector<quorvane_share> shares;
        std::vector<std::string> names;
        for (const char* file : files) {
            if (std::string_view(file) == "-") {
                readSharesFromStandardInput(shares, names);
                continue;
            }
            quorvane_share share{};
            check(quorvane_read_share(file, &share, &error), error);
            shares.push_back(share);
            names.emplace_back(file);
        }
        std::vector<const char*> nameList;
        for (const std::string& name : names) nameList.push_back(name.c_str());
        const int status = quorvane_recover_with(shares.data(), shares.size(), nameList.data(),
                                                 &secret, &verified, &notes, &error);
        explicit_bzero(shares.data(), shares.size() * sizeof shares[0]);
        check(status, error);
    }
    const char* const exactly = "exactly the threshold of shares";
    if (!verified && verify) {
        throw Refusal{std::string("the secret cannot be verified with ") + exactly +
                      ": none is left over to check the others; give one more share (nothing "
                      "is printed)"};
    }
    if (!flags.quiet) {
        // The notes: an interrupted dealing undone, leftovers removed, exact copies counted once.
        std::string said;
        for (std::string_view rest = notes.text; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            said += "quorvane recover: " + std::string(rest.substr(0, end)) + "\n";
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        if (!verified) {
            said += std::string("quorvane recover: unverified: with ") + exactly +
                    " a damaged or foreign share cannot be detected; one more share verifies "
                    "the secret\n";
        }
        writeAll(STDERR_FILENO, said);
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
    // A closed standard output is an error to report, not a signal that ends the tool unheard;
    // a file-size limit is a file error of the dealing, which then undoes itself.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const std::string_view command = argc >= 2 ? argv[1] : "";
    const bool known = command == "deal" || command == "recover";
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
