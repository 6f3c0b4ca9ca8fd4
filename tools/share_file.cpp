#include "share_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::string_view kNumberLabel = "Share number: ";
constexpr std::string_view kSecretLabel = "Share secret: ";
constexpr std::string_view kThresholdLabel = "Minimum share required: ";
constexpr std::string_view kReminder =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from "
    "the server";

[[noreturn]] void fail(int line, const std::string& reason) {
    throw ShareFileError("line " + std::to_string(line) + ": " + reason);
}

// Walks the file line by line; `line` is the number of the line being read (1-based).
struct Cursor {
    std::string_view rest;
    int line = 0;
};

// The next line without its line feed; every line but the last must end in one.
std::string_view takeLine(Cursor& c) {
    ++c.line;
    const std::size_t end = c.rest.find('\n');
    if (end == std::string_view::npos) {
        fail(c.line,
             c.rest.empty() ? "file ends before this line" : "line does not end in a line feed");
    }
    const std::string_view text = c.rest.substr(0, end);
    c.rest.remove_prefix(end + 1);
    if (text.find('\r') != std::string_view::npos) {
        fail(c.line, "carriage return in line (line ends must be a single line feed)");
    }
    return text;
}

// Plain ASCII decimal as the library writes it: optional '-', digits, no leading zero but in
// "0" itself, no "-0". Accumulates negatively so that the minimum of the range is reachable.
long parseDecimal(std::string_view text, long min, long max, int line, const char* what) {
    const std::string name(what);
    if (text.empty()) fail(line, "missing " + name);
    const bool negative = text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (text.front() == '+') fail(line, name + " has a '+' sign");
    if (digits.empty()) fail(line, name + " has no digits");
    for (char ch : digits) {
        if (ch < '0' || ch > '9') fail(line, name + " is not a plain decimal number");
    }
    if (digits.size() > 1 && digits.front() == '0') fail(line, name + " has a leading zero");
    if (negative && digits == "0") fail(line, name + " is \"-0\"");

    const char* range = " is out of range";
    std::int64_t value = 0;  // built as a non-positive number
    for (char ch : digits) {
        const int digit = ch - '0';
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            fail(line, name + range);
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value < -std::numeric_limits<std::int64_t>::max()) fail(line, name + range);
        value = -value;
    }
    if (value < min || value > max) fail(line, name + range);
    return value;
}

long parseLabelled(Cursor& c, std::string_view label, long min, long max, const char* what) {
    const std::string_view text = takeLine(c);
    if (text.substr(0, label.size()) != label) {
        fail(c.line, "expected \"" + std::string(label) + "\" at the start of the line");
    }
    return parseDecimal(text.substr(label.size()), min, max, c.line, what);
}

}  // namespace

ShareFile parseShareFile(std::string_view bytes) {
    if (bytes.size() > kMaxShareFileBytes) {
        // Name the line where the limit is crossed, so the reason reads like every other one.
        const std::string_view head = bytes.substr(0, kMaxShareFileBytes);
        const int line = 1 + static_cast<int>(std::count(head.begin(), head.end(), '\n'));
        fail(line, "file is larger than " + std::to_string(kMaxShareFileBytes) + " bytes");
    }
    if (bytes.empty()) fail(1, "file is empty");

    constexpr long kIntMin = std::numeric_limits<int>::min();
    constexpr long kIntMax = std::numeric_limits<int>::max();
    Cursor c{bytes};
    ShareFile share{};
    share.x = static_cast<int>(parseLabelled(c, kNumberLabel, kIntMin, kIntMax, "share number"));
    share.y = parseLabelled(c, kSecretLabel, std::numeric_limits<long>::min(),
                            std::numeric_limits<long>::max(), "share secret");
    share.threshold =
        static_cast<int>(parseLabelled(c, kThresholdLabel, kIntMin, kIntMax, "threshold"));
    if (share.threshold < 1) fail(c.line, "threshold must be at least 1");

    if (!takeLine(c).empty()) fail(c.line, "expected an empty line");

    ++c.line;  // the reminder, which ends the file without a line feed
    const std::string_view last = c.rest;
    if (last.empty()) fail(c.line, "missing reminder line");
    if (last.substr(0, kReminder.size()) != kReminder) {
        if (last.find('\r') != std::string_view::npos) {
            fail(c.line, "carriage return in line (line ends must be a single line feed)");
        }
        fail(c.line, "not the reminder line the dealing writes");
    }
    if (last.size() > kReminder.size()) {
        fail(c.line, last[kReminder.size()] == '\n'
                         ? "line feed after the reminder (the file ends right after it)"
                         : "unexpected bytes after the reminder");
    }
    return share;
}
