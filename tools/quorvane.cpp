// quorvane — the command-line host of libquorvane: deals a secret into share files and recovers
// it from them, refusing anything it cannot vouch for.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane_host.h"

namespace {

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char* const kMainHelp =
    "usage: quorvane deal SECRET --shares N --threshold T [--prefix PREFIX] [--seed S]\n"
    "       quorvane recover FILE...\n"
    "       quorvane --version\n"
    "\n"
    "Threshold secret sharing of an integer: deal splits SECRET into N share files, any T of\n"
    "which give it back with recover. Run 'quorvane COMMAND --help' for the details of a command.\n"
    "Exit status: 0 success, 1 bad input or refused, 2 usage error.\n";

const char* const kDealHelp =
    "usage: quorvane deal SECRET --shares N --threshold T [--prefix PREFIX] [--seed S]\n"
    "\n"
    "Deals SECRET (a 32-bit signed integer; '-' reads it from standard input, which keeps it out "
    "of\n"
    "the process list and the shell history) into the share files PREFIXshare-1.txt ...\n"
    "PREFIXshare-N.txt, mode 0600, replacing files of those names. Any T of them recover it.\n"
    "\n"
    "  --shares N        number of share files, at least 1\n"
    "  --threshold T     shares needed to recover, 1 to N; refused when N and T are so large\n"
    "                    that a share value could leave 64 bits\n"
    "  --prefix PREFIX   put before each file name as given (default: ./, the current folder);\n"
    "                    when PREFIX names an existing folder a '/' is added if it lacks one\n"
    "  --seed S          seed the random generator with S (0 to 4294967295) instead of the\n"
    "                    operating system's randomness: the same S deals the same shares.\n"
    "                    For reproducible tests only; shares dealt this way are predictable.\n"
    "                    (Seeds 0 and 1 deal the same shares: the C library takes 0 as 1.)\n"
    "\n"
    "Prints the prefix, then the files written. Shares are computed over the integers: they are\n"
    "not information-theoretically hiding, so keep every share file private.\n";

const char* const kRecoverHelp =
    "usage: quorvane recover FILE...\n"
    "\n"
    "Reads share files written by 'quorvane deal' and prints the secret alone on its line.\n"
    "A file may carry CRLF line ends, trailing blanks or a final line feed, or hold only the\n"
    "three labelled lines. Refuses, naming the file, anything else, two files with the same\n"
    "share number, files whose 'Minimum share required' differ, and fewer files than that.\n"
    "The shares are checked against each other first: when they cannot come from one dealing it\n"
    "prints no number but 'shares are inconsistent', naming the damaged file when it can tell.\n";

// A command-line problem: the message is printed with a hint to --help, exit status 2.
struct UsageError {
    std::string message;
};
// Input that is well-formed but refused: exit status 1.
struct Refusal {
    std::string message;
};

// Decimal digits with an optional '-'; nothing else is a number. Values beyond 64 bits come
// back clamped, which every range below then refuses.
std::optional<long long> parseInteger(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
    }
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

// The secret is never echoed back in a message: stderr may well end up in a log.
long long integerArgument(const std::string& what, const std::string& text, long long min,
                          long long max, const std::string& range) {
    const bool echo = what != "SECRET";
    const std::optional<long long> value = parseInteger(text);
    if (!value)
        throw UsageError{what + " must be an integer" + (echo ? ", not '" + text + "'" : "")};
    if (*value < min || *value > max) {
        throw Refusal{what + (echo ? " " + text : "") + " is out of range: " + range};
    }
    return *value;
}

// Options of the form "--name VALUE" or "--name=VALUE"; everything else is positional.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

Arguments parseArguments(int argc, char** argv, int first, const std::vector<std::string>& known) {
    Arguments args;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!optionsEnded && arg == "-h") {
                args.help = true;
                continue;
            }
            args.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            args.help = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        bool isKnown = false;
        for (const std::string& k : known) isKnown = isKnown || k == name;
        if (!isKnown) throw UsageError{"unknown option " + name};
        if (args.options.count(name) != 0) throw UsageError{name + " given twice"};
        if (eq != std::string::npos) {
            args.options[name] = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            args.options[name] = argv[++i];
        } else {
            throw UsageError{name + " needs a value"};
        }
    }
    return args;
}

const std::string& required(const Arguments& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) throw UsageError{"missing " + name};
    return it->second;
}

std::string readSecretFromStdin() {
    std::string line;
    if (!std::getline(std::cin, line)) throw Refusal{"no secret on standard input"};
    return line;
}

// A refusal of the host interface, with its message.
void check(int status, const quorvane_error& error) {
    if (status != QUORVANE_OK) throw Refusal{error.message};
}

int deal(int argc, char** argv) {
    const Arguments args =
        parseArguments(argc, argv, 2, {"--shares", "--threshold", "--prefix", "--seed"});
    if (args.help) {
        std::cout << kDealHelp;
        return kOk;
    }
    if (args.positional.size() != 1) throw UsageError{"expected exactly one SECRET"};
    constexpr long long kIntMax = std::numeric_limits<int>::max();
    const std::string secretText =
        args.positional[0] == "-" ? readSecretFromStdin() : args.positional[0];
    const long long secret =
        integerArgument("SECRET", secretText, std::numeric_limits<int>::min(), kIntMax,
                        "only 32-bit signed secrets (-2147483648 to 2147483647) are dealt");
    const auto shares = static_cast<int>(
        integerArgument("--shares", required(args, "--shares"), 1, kIntMax, "at least 1"));
    const auto threshold =
        static_cast<int>(integerArgument("--threshold", required(args, "--threshold"), 1, shares,
                                         "1 to --shares (" + std::to_string(shares) + ")"));
    quorvane_error error{};
    check(quorvane_check_dealing(secret, shares, threshold, &error), error);
    std::string prefix = "./";
    if (const auto it = args.options.find("--prefix"); it != args.options.end()) {
        prefix = it->second;
        struct stat st {};
        if (!prefix.empty() && prefix.back() != '/' && stat(prefix.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode)) {
            prefix += '/';
        }
    }
    // The library never seeds rand(); its coefficients come from this seed alone.
    if (const auto it = args.options.find("--seed"); it != args.options.end()) {
        quorvane_seed(static_cast<unsigned int>(integerArgument(
            "--seed", it->second, 0, std::numeric_limits<unsigned int>::max(), "0 to 4294967295")));
    } else {
        check(quorvane_seed_from_system(&error), error);
    }
    check(quorvane_deal(secret, shares, threshold, prefix.c_str(), QUORVANE_DEAL_PRINT_PREFIX,
                        &error),
          error);
    std::cout << "wrote " << prefix << "share-1.txt";
    if (shares > 1) std::cout << " ... " << prefix << "share-" << shares << ".txt";
    std::cout << "; any " << threshold << " of them recover the secret\n";
    return kOk;
}

int recover(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {});
    if (args.help) {
        std::cout << kRecoverHelp;
        return kOk;
    }
    const std::vector<std::string>& files = args.positional;
    if (files.empty()) throw UsageError{"expected at least one share FILE"};

    std::vector<const char*> paths;
    for (const std::string& f : files) paths.push_back(f.c_str());
    std::int64_t secret = 0;
    int verified = 0;
    quorvane_error error{};
    check(quorvane_recover_files(paths.data(), paths.size(), &secret, &verified, &error), error);
    std::cout << secret << '\n';
    return kOk;
}

int run(int argc, char** argv) {
    if (argc < 2) throw UsageError{"expected a command"};
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kMainHelp;
        return kOk;
    }
    if (command == "--version") {
        std::cout << "quorvane " << quorvane_version() << "\n";
        return kOk;
    }
    if (command == "deal") return deal(argc, argv);
    if (command == "recover") return recover(argc, argv);
    throw UsageError{"unknown command '" + command + "'"};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name =
        argc >= 2 && (std::strcmp(argv[1], "deal") == 0 || std::strcmp(argv[1], "recover") == 0)
            ? std::string("quorvane ") + argv[1]
            : std::string("quorvane");
    int status = kRefused;
    try {
        status = run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << name << ": " << e.message << " (see '" << name << " --help')\n";
        return kUsage;
    } catch (const Refusal& e) {
        std::cerr << name << ": " << e.message << '\n';
        return kRefused;
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return kRefused;
    } catch (...) {
        std::cerr << name << ": unexpected error\n";
        return kRefused;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << name << ": cannot write to standard output\n";
        return kRefused;
    }
    return status;
}
