// SPDX-License-Identifier: MIT
// The share-file reader: line by line, each line's end (LF or CRLF) and trailing blanks set
// aside, the labels and numbers compared exactly.
#include "host/share_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "common/decimal.h"
#include "common/secret_memory.h"
#include "host/host_error.h"

namespace {

[[noreturn]] void fail(std::int64_t line, const std::string& reason) {
    throw HostError(QUORVANE_E_FORMAT, "line " + std::to_string(line) + ": " + reason);
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// What some editors put before UTF-8 text; a share may start with it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutByteOrderMark(std::string_view text) {
    return startsWith(text, kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// In shares put one after another, where the next one begins.
bool startsShare(std::string_view text) {
    return startsWith(withoutByteOrderMark(text), kShareNumberLabel);
}

// Blanks that editors and mail leave at the end of a line; a CR is what remains of a CRLF.
bool isTrailingBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && isTrailingBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Walks the bytes line by line; `line` is the number of the line that `rest` starts on.
struct Cursor {
    std::string_view rest;
    std::int64_t line = 1;
};

// The next line without its line end and trailing blanks.
std::string_view takeLine(Cursor& c) {
    const std::size_t end = c.rest.find('\n');
    const std::string_view text = c.rest.substr(0, end);
    c.rest.remove_prefix(end == std::string_view::npos ? c.rest.size() : end + 1);
    ++c.line;
    return withoutTrailingBlanks(text);
}

void skipBlankLines(Cursor& c) {
    while (!c.rest.empty() && withoutTrailingBlanks(c.rest.substr(0, c.rest.find('\n'))).empty()) {
        takeLine(c);
    }
}

// A number as the dealing writes it (common/decimal.h), within min … max.
std::int64_t parseDecimal(std::string_view text, std::int64_t min, std::int64_t max,
                          std::int64_t line, const std::string& what) {
    std::int64_t value = 0;
    switch (readDecimal(text, true, value)) {
        case Decimal::number:
            if (value < min || value > max) fail(line, what + " is out of range");
            return value;
        case Decimal::empty:
            fail(line, "missing " + what);
        case Decimal::plusSign:
            fail(line, what + " has a '+' sign");
        case Decimal::noDigits:
            fail(line, what + " has no digits");
        case Decimal::notDigits:
            fail(line, what + " is not a plain decimal number");
        case Decimal::leadingZero:
            fail(line, what + " has a leading zero");
        case Decimal::minusZero:
            fail(line, what + " is \"-0\"");
        case Decimal::range:
            break;
    }
    fail(line, what + " is out of range");
}

std::int64_t parseLabelled(Cursor& c, std::string_view label, std::int64_t min, std::int64_t max,
                           const std::string& what) {
    const std::int64_t line = c.line;
    if (c.rest.empty()) fail(line, line == 1 ? "file is empty" : "file ends before this line");
    const std::string_view text = takeLine(c);
    if (!startsWith(text, label)) {
        // The label's own space went with the trailing blanks.
        if (text == withoutTrailingBlanks(label)) fail(line, "missing " + what);
        fail(line, "expected \"" + std::string(label) + "\" at the start of the line");
    }
    return parseDecimal(text.substr(label.size()), min, max, line, what);
}

// One share from the cursor on. With `more`, another share may follow it directly.
quorvane_share parseOne(Cursor& c, bool more) {
    constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
    quorvane_share share{};
    c.rest = withoutByteOrderMark(c.rest);
    const std::int64_t numberLine = c.line;
    share.x = static_cast<std::int32_t>(parseLabelled(
        c, kShareNumberLabel, std::numeric_limits<std::int32_t>::min(), kIntMax, "share number"));
    // No dealing writes a share number below 1; the consistency bounds rely on it.
    if (share.x < 1) fail(numberLine, "share number must be at least 1");
    share.y = parseLabelled(c, kShareSecretLabel, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(), "share secret");
    const std::int64_t thresholdLine = c.line;
    share.threshold = static_cast<std::int32_t>(parseLabelled(
        c, kThresholdLabel, std::numeric_limits<std::int32_t>::min(), kIntMax, "threshold"));
    if (share.threshold < 1) fail(thresholdLine, "threshold must be at least 1");

    // Then the end (a share typed by hand), or the reminder after the empty line.
    skipBlankLines(c);
    if (c.rest.empty() || (more && startsShare(c.rest))) {
        return share;
    }
    if (!startsWith(c.rest, kShareReminder)) {
        fail(c.line, "expected the reminder line the dealing writes, or the end of the share");
    }
    c.rest.remove_prefix(kShareReminder.size());
    // A dealt file ends right after the reminder, so in files put one after another the next
    // share starts on the reminder's line.
    if (more && startsShare(c.rest)) {
        return share;
    }
    const std::int64_t reminderLine = c.line;
    if (!takeLine(c).empty()) fail(reminderLine, "unexpected text after the reminder");
    skipBlankLines(c);
    if (!more && !c.rest.empty()) fail(c.line, "unexpected text after the share");
    return share;
}

// Closes a file descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};

[[noreturn]] void failFile(const std::string& path, int error) {
    throw HostError(QUORVANE_E_FILE, path + ": " + std::generic_category().message(error), -1,
                    error);
}

// Why the read of the share file `fd` failed (`got` < 0, with readError) or gave nothing or too
// much, looking at the file only now: a folder, what is no regular file, the read's error, a file
// too large. Returns for an empty regular file, which the parser then refuses.
void refuseUnread(const char* path, int fd, ssize_t got, int readError) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) failFile(path, errno);
    if (S_ISDIR(st.st_mode)) failFile(path, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        throw HostError(QUORVANE_E_FILE,
                        std::string(path) + ": not a regular file (a FIFO, device or socket)");
    }
    if (readError != 0) failFile(path, readError);
    if (got > 0) {
        throw HostError(QUORVANE_E_FORMAT, std::string(path) + ": file is larger than " +
                                               std::to_string(kShareReadLimit) +
                                               " bytes, more than any share file");
    }
}

}  // namespace

quorvane_share parseShare(std::string_view bytes) {
    Cursor c{bytes};
    return parseOne(c, false);
}

std::size_t parseShares(std::string_view bytes, quorvane_share* out, std::size_t capacity,
                        std::int64_t firstLine) {
    Cursor c{bytes, firstLine};
    skipBlankLines(c);
    if (c.rest.empty()) fail(c.line, "no share in the input");
    std::size_t count = 0;
    while (!c.rest.empty()) {
        try {
            const quorvane_share share = parseOne(c, true);
            if (out != nullptr && count < capacity) out[count] = share;
        } catch (HostError& e) {
            e.index = static_cast<std::int64_t>(count);
            throw;
        }
        ++count;
        skipBlankLines(c);
    }
    return count;
}

std::size_t lastShareStart(std::string_view bytes) {
    for (std::size_t at = bytes.rfind(kShareNumberLabel); at != std::string_view::npos && at > 0;
         at = bytes.rfind(kShareNumberLabel, at - 1)) {
        std::size_t start = at;
        if (start >= kByteOrderMark.size() &&
            bytes.substr(start - kByteOrderMark.size(), kByteOrderMark.size()) == kByteOrderMark) {
            start -= kByteOrderMark.size();
        }
        // A share starts a line, or the reminder's line when files were put one after another.
        const std::string_view before = bytes.substr(0, start);
        if (start > 0 &&
            (before.back() == '\n' ||
             before.substr(before.size() - std::min(before.size(), kShareReminder.size())) ==
                 kShareReminder)) {
            return start;
        }
    }
    return 0;
}

quorvane_share readShareFile(const char* path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failFile(path, errno);
    const FileDescriptor closer{fd};
    // One byte more than the limit shows that a file is too large.
    constexpr std::size_t kBufferSize = kShareReadLimit + 1;
    char buffer[kBufferSize];
    // The file holds a share value: no copy of it stays on the stack.
    const WipeOnExit wipe(buffer);
    // One positioned read: a regular file gives all of itself that fits, a FIFO, socket or
    // terminal refuses (ESPIPE), a folder too (EISDIR). Only then is the file looked at, to say
    // which; a device that reads like a file fills the buffer or gives nothing.
    ssize_t got;
    do {
        got = ::pread(fd, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0 || static_cast<std::size_t>(got) > kShareReadLimit) {
        refuseUnread(path, fd, got, got < 0 ? errno : 0);
    }
    try {
        return parseShare(std::string_view(buffer, static_cast<std::size_t>(got)));
    } catch (const HostError& e) {
        throw HostError(e.status, std::string(path) + ": " + e.what());
    }
}
