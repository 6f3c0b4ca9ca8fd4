// SPDX-License-Identifier: MIT
#include "cli.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

WipeOnExit::~WipeOnExit() { explicit_bzero(data, size); }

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

std::string unrecognizedHint(const std::string& shown, const char* shortOptions) {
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

void check(int status, const quorvane_error& error) {
    if (status != QUORVANE_OK) throw Refusal{error.message};
}
