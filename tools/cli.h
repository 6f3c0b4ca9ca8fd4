// SPDX-License-Identifier: MIT
// What every command of the tool shares: exit statuses, the two kinds of error, option parsing,
// output, and the commands that live in files of their own.
#ifndef QUORVANE_TOOLS_CLI_H
#define QUORVANE_TOOLS_CLI_H

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret_memory.h"
#include "quorvane_host.h"
#include "share_files/writing.h"

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// A command-line problem: the message is printed with the usage line, exit status 2.
struct UsageError {
    std::string message;
};
// Input that is well-formed but refused: exit status 1.
struct Refusal {
    std::string message;
};

// Decimal digits with an optional '-' (common/decimal.h; leading zeros and "-0" allowed, as
// people type options and secrets); nothing else is a number. Values beyond 64 bits come
// back clamped, which every range then refuses. The secret passes through here: it is read where
// it lies, with no copy to wipe and no terminator to rely on.
std::optional<long long> parseInteger(std::string_view text);

long long optionValue(const char* name, const char* text, long long min, long long max,
                      const std::string& range);

// The keys of the long options without a short form.
enum { kSeed = 256, kVerify, kVersion, kWait, kStdout, kUnverified, kSkipDamaged };

// The options every command takes.
struct CommonFlags {
    bool quiet = false, help = false, version = false;
};

// A command's long options: its own, then those every command takes (CommonFlags), then the
// end of the table.
std::vector<option> withCommonOptions(std::vector<option> own);

// What deal and reshare, both dealings into a folder, take alike: the texts of their options as
// given (null when not), and --force.
struct FolderDealingTexts {
    const char *shares = nullptr, *threshold = nullptr, *prefix = nullptr, *wait = nullptr;
    bool force = false;
    // Takes the option `key` when it is one of these.
    void take(int key, const char* value);
};

// The long options of a dealing into a folder: FolderDealingTexts', `own`, the common ones.
std::vector<option> folderDealingOptions(std::initializer_list<option> own);

// --wait's seconds as milliseconds.
int32_t waitOption(const char* text);

// What follows "unrecognized option '-x'" for a command with `shortOptions`: a hint where the
// option is a common slip, else "".
std::string unrecognizedHint(const std::string& shown, const char* shortOptions);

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
            throw UsageError{"unrecognized option '" + shown + "'" +
                             unrecognizedHint(shown, shortOptions)};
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
int printOut(std::string_view text, const char* done = "");

int printVersion();

void setOnce(const char*& slot, const char* name, const char* value);

// A failed call of the host library is a refusal with its message.
void check(int status, const quorvane_error& error);

// The usage lines of `command`, or of every command for "".
std::string usage(std::string_view command);

// The commands in files of their own, as `run` calls them, and their usage lines.
extern const char* const kCheckSynopsis;
extern const char* const kReshareSynopsis;
extern const char* const kWordsSynopsis;
int checkCommand(int argc, char** argv);
int reshareCommand(int argc, char** argv);
// `quorvane words COMMAND ...`: argv[0] is "words".
int wordsCommand(int argc, char** argv);

// `deal --stdout`: deals into memory and prints the shares' texts.
void dealToStandardOutput(int64_t secret, int32_t shares, int32_t threshold);

#endif  // QUORVANE_TOOLS_CLI_H
