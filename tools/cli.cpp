// SPDX-License-Identifier: MIT
#include "cli.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "common/decimal.h"

// Turns command-line text into checked values and getopt tables, and failures into the two thrown
// error types. Option texts are first kept as pointers, each slot refusing a second value, and
// converted later through optionValue, which separates text that is no integer (UsageError) from
// an integer outside its range (Refusal). Failed output and failed host library calls end as
// Refusal too.
std::optional<long long> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    switch (readDecimal(text, false, value)) {
        case Decimal::number:
            return value;
        case Decimal::range:
            return text.front() == '-' ? std::numeric_limits<long long>::min()
                                       : std::numeric_limits<long long>::max();
        default:
            return std::nullopt;
    }
}

long long optionValue(const char* name, const char* text, long long min, long long max,
                      const std::string& range) {
    const std::optional<long long> value = parseInteger(text);
    if (!value) throw UsageError{std::string(name) + " must be an integer, not '" + text + "'"};
    // A clamped value is caught here as well, and the message quotes the text as typed, not the
    // clamped number.
    if (*value < min || *value > max) {
        throw Refusal{std::string(name) + " " + text + " is out of range: " + range};
    }
    return *value;
}

std::vector<option> withCommonOptions(std::vector<option> own) {
    std::vector<option> all = std::move(own);
    all.push_back({"quiet", no_argument, nullptr, 'q'});
    all.push_back({"help", no_argument, nullptr, 'h'});
    all.push_back({"version", no_argument, nullptr, kVersion});
    // The all-zero entry is where getopt_long stops reading, so a command's own options must be in
    // the table before this call.
    all.push_back({nullptr, 0, nullptr, 0});
    return all;
}

// Other keys are ignored, so a caller may pass keys of its own through here. The pointers are
// stored, not the text, so the values must outlive this object.
void FolderDealingTexts::take(int key, const char* value) {
    if (key == 'n') setOnce(shares, "--shares", value);
    if (key == 't') setOnce(threshold, "--threshold", value);
    if (key == 'p') setOnce(prefix, "--prefix", value);
    if (key == kWait) setOnce(wait, "--wait", value);
    if (key == 'f') force = true;
}

std::vector<option> folderDealingOptions(std::initializer_list<option> own) {
    std::vector<option> all = {{"shares", required_argument, nullptr, 'n'},
                               {"threshold", required_argument, nullptr, 't'},
                               {"prefix", required_argument, nullptr, 'p'},
                               {"force", no_argument, nullptr, 'f'},
                               {"wait", required_argument, nullptr, kWait}};
    all.insert(all.end(), own);
    return withCommonOptions(std::move(all));
}

int32_t waitOption(const char* text) {
    // Integer division gives 2147483, so the largest product is 2147483000, which fits int32_t.
    // The multiplication runs in long long, before the cast.
    constexpr long long kMaxSeconds = std::numeric_limits<int32_t>::max() / 1000;
    return static_cast<int32_t>(
        optionValue("--wait", text, 0, kMaxSeconds, "0 to 2147483 seconds") * 1000);
}

std::string unrecognizedHint(const std::string& shown, const char* shortOptions) {
    // parseOptions builds a short option from one character, so "-42" arrives here as "-4" and the
    // length test still holds.
    if (shown.size() == 2 && shown[1] >= '0' && shown[1] <= '9') {
        return " (a negative number goes after '--')";
    }
    // gfsplit's -m is the share count and its -n the threshold; here they are -n and -t.
    if (shown == "-m" && std::strchr(shortOptions, 'n') != nullptr) {
        return " (the share count is -n N and the threshold -t T, as in ssss-split; gfsplit's -n "
               "is its threshold)";
    }
    return "";
}

int printOut(std::string_view text, const char* done) {
    // writeAll gives 0 on success, otherwise the error number that strerror words.
    if (const int error = writeAll(STDOUT_FILENO, text)) {
        throw Refusal{std::string("cannot write to standard output: ") + strerror(error) + done};
    }
    return kOk;
}

int printVersion() { return printOut(std::string("quorvane ") + quorvane_version() + "\n"); }

void setOnce(const char*& slot, const char* name, const char* value) {
    // Null alone means not given, so an empty value also fills the slot and a repeat after it is
    // refused.
    if (slot != nullptr) throw UsageError{std::string(name) + " given twice"};
    slot = value;
}

void check(int status, const quorvane_error& error) {
    if (status != QUORVANE_OK) throw Refusal{error.message};
}
