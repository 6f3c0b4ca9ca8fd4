// SPDX-License-Identifier: MIT
#include "share_input.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "cli.h"
#include "secret_input.h"

namespace {

// What the prompts take at a terminal: room for many thousands of shares, never an endless stream.
constexpr std::size_t kMaxSharesInput = 16u << 20;

// How long the rest of a pasted share (its empty line and reminder) may take to arrive.
constexpr int kPasteMs = 100;

// A share typed by hand is its three labelled lines; the library judges them.
constexpr int kShareLines = 3;

// Records that are wiped when they go; reserved once, so no copy is left by a reallocation.
void wipe(std::vector<quorvane_share>& shares) {
    if (!shares.empty()) explicit_bzero(shares.data(), shares.size() * sizeof(quorvane_share));
}

struct WipedShares {
    std::vector<quorvane_share> records;
    ~WipedShares() { wipe(records); }
};

[[noreturn]] void inputError() { throw Refusal{std::string("standard input: ") + strerror(errno)}; }

void say(std::string_view text) { writeAll(STDERR_FILENO, text); }

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; });
}

// Standard input read into one buffer of the largest size allowed, which the system maps only
// as it is filled; what was read is wiped.
class StandardInput {
public:
    StandardInput() : bytes_(new char[kMaxSharesInput + 1]), wipe_{bytes_.get(), 0} {}
    char* data() { return bytes_.get(); }
    std::size_t size() const { return wipe_.size(); }
    void keep(std::size_t size) { kept_ = size; }
    std::size_t kept() const { return kept_; }

    // Reads what is there; false at the end of input. Refuses more than any set of shares.
    bool readMore() {
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, data() + size(), kMaxSharesInput + 1 - size());
            if (n < 0 && errno == EINTR && EchoOff::caught() == 0) continue;
            if (n < 0) {
                if (errno == EINTR) return true;  // a caught signal, for the caller to act on
                inputError();
            }
            wipe_.resize(size() + static_cast<std::size_t>(n));
            kept_ = size();
            if (size() > kMaxSharesInput) {
                throw Refusal{"standard input: more than " + std::to_string(kMaxSharesInput) +
                              " bytes, more than any set of shares"};
            }
            return n > 0;
        }
    }

private:
    std::unique_ptr<char[]> bytes_;
    WipeOnExit wipe_;
    std::size_t kept_ = 0;
};

// What the line reader gives: a whole line, [start, end) without its line feed; the end of
// input; or a pause, when the rest of a paste was awaited and none came in time.
struct Line {
    enum Kind { whole, ended, pause } kind;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The terminal's lines with echo off: reads as lines are asked for, waits a moment for the rest
// of a paste, and gives signals their own action with the terminal restored.
class PromptLines {
public:
    // `prompt` asks again after a stop.
    PromptLines(StandardInput& in, std::function<void()> prompt)
        : in_(in), prompt_(std::move(prompt)) {
        echo_.emplace();
    }

    // The next line; with `pasteMayFollow` a pause when none comes within kPasteMs.
    Line next(bool pasteMayFollow) {
        for (;;) {
            const char* from = in_.data() + scanned_;
            const void* feed = std::memchr(from, '\n', in_.size() - scanned_);
            if (feed != nullptr || (ended_ && scanned_ < in_.size())) {
                const std::size_t start = scanned_;
                const std::size_t end =
                    feed != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(feed) - in_.data())
                        : in_.size();
                scanned_ = std::min(end + 1, in_.size());
                return {Line::whole, start, end};
            }
            if (ended_) return {Line::ended};
            if (pasteMayFollow && !ready()) return {Line::pause};
            if (!in_.readMore()) ended_ = true;
            if (EchoOff::caught() != 0) interrupted();
        }
    }

private:
    bool ready() const {
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int polled = poll(&ready, 1, kPasteMs);
        if (polled < 0 && errno != EINTR) inputError();
        return polled != 0;
    }

    // The signal's own action with the terminal restored: the end of the process, or a stop
    // after which echo goes off again and the prompt comes back.
    void interrupted() {
        const int signal = EchoOff::caught();
        const bool cancelled = echo_->ignored(signal);
        echo_.reset();
        if (cancelled) {
            say("\n");
            throw Refusal{"no shares: the prompt was cancelled"};
        }
        say("\n");
        raise(signal);
        EchoOff::clear();
        echo_.emplace();
        prompt_();
    }

    StandardInput& in_;
    const std::function<void()> prompt_;
    std::optional<EchoOff> echo_;  // dropped last: what was typed beyond what was read goes
    std::size_t scanned_ = 0;      // where the next line starts
    bool ended_ = false;
};

// Shares out of the prompt's lines, one prompt each: three labelled lines make a share, which
// the library judges; a pasted share's empty line and reminder stay with it.
class ShareAssembler {
public:
    ShareAssembler(StandardInput& in, bool more) : in_(in), more_(more) {}

    void prompt() const {
        const std::string k = std::to_string(count_ + 1);
        if (count_ == 0) {
            say("share 1: ");
        } else if (count_ < threshold_) {
            say("share " + k + " of " + std::to_string(threshold_) + ": ");
        } else {
            say("share " + k + " (an empty line ends): ");
        }
    }

    // A share was just read: the rest of its paste may follow.
    bool pasteMayFollow() const { return tail_; }

    // No more of the paste came; false when the input is complete.
    bool pauseAfterPaste() {
        tail_ = false;
        if (done()) return false;
        prompt();
        return true;
    }

    // Takes one line; false when the input is complete, what follows `line` left unread.
    bool take(const Line& line) {
        const std::string_view text(in_.data() + line.start, line.end - line.start);
        if (lines_ == 0) {
            // An empty line typed at a prompt ends the input; one pasted with a share is its
            // own, as is its reminder whenever it comes.
            if (isBlank(text) && !tail_) {
                in_.keep(line.start);
                return false;
            }
            if (count_ > 0 && belongsToPrevious(line.end)) return true;
            if (done()) {
                in_.keep(line.start);  // a share beyond the threshold, pasted with the others
                return false;
            }
            tail_ = false;
            start_ = line.start;
        }
        if (!isBlank(text) && ++lines_ == kShareLines) finishShare(line.end);
        return true;
    }

private:
    bool done() const { return !more_ && count_ > 0 && count_ >= threshold_; }

    // The previous share with the lines since, up to `end`, is still one share: its empty line
    // or reminder.
    bool belongsToPrevious(std::size_t end) const {
        quorvane_share share{};
        const WipeOnExit wipe(share);
        quorvane_error error{};
        const int status =
            quorvane_parse_share(in_.data() + previous_, end - previous_, &share, &error);
        return status == QUORVANE_OK;
    }

    void finishShare(std::size_t end) {
        quorvane_share share{};
        const WipeOnExit wipe(share);
        quorvane_error error{};
        ++count_;
        if (quorvane_parse_share(in_.data() + start_, end - start_, &share, &error) !=
            QUORVANE_OK) {
            say("\n");
            throw Refusal{"standard input (share " + std::to_string(count_) +
                          "): " + error.message};
        }
        if (count_ == 1) threshold_ = share.threshold;
        say("(share number " + std::to_string(share.x) + ")\n");
        previous_ = start_;
        lines_ = 0;
        tail_ = true;
    }

    StandardInput& in_;
    const bool more_;
    std::size_t start_ = 0;     // where the share being read starts
    std::size_t previous_ = 0;  // where the last whole share starts
    int lines_ = 0;             // its lines so far, blank ones aside
    int count_ = 0;
    int threshold_ = 0;
    bool tail_ = false;  // a share was just read: the rest of its paste may follow
};

// Shares typed or pasted at the terminal, up to what `in` keeps.
void readPrompted(StandardInput& in, bool more) {
    ShareAssembler shares(in, more);
    PromptLines lines(in, [&shares] { shares.prompt(); });
    shares.prompt();
    for (;;) {
        const Line line = lines.next(shares.pasteMayFollow());
        if (line.kind == Line::ended) return;
        if (line.kind == Line::pause ? !shares.pauseAfterPaste() : !shares.take(line)) return;
    }
}

// The shares on standard input: everything it holds, or at a terminal what the prompts took.
void readStandardInput(ShareRecords& out, bool more) {
    if (!isatty(STDIN_FILENO)) return readShareStream(STDIN_FILENO, out);
    StandardInput in;
    readPrompted(in, more);
    WipedShares typed;
    quorvane_error error{};
    std::size_t count = 0;
    int status = quorvane_parse_shares(in.data(), in.kept(), nullptr, 0, &count, &error);
    if (status == QUORVANE_OK) {
        typed.records.resize(count);
        status = quorvane_parse_shares(in.data(), in.kept(), typed.records.data(), count, &count,
                                       &error);
    }
    if (status != QUORVANE_OK) throw Refusal{"standard input: " + std::string(error.message)};
    for (const quorvane_share& share : typed.records) out.push_back(share);
}

}  // namespace

bool readsStandardInput(const std::vector<char*>& operands) {
    if (operands.empty()) throw UsageError{"expected share FILEs, or '-' for standard input"};
    const auto dashes = std::count_if(operands.begin(), operands.end(),
                                      [](const char* f) { return std::string_view(f) == "-"; });
    if (dashes > 1) throw UsageError{"'-' given twice: standard input is read once"};
    return dashes == 1;
}

GatheredShares gatherShares(const std::vector<char*>& operands, bool more) {
    // The files first, so that a missing one is named before anyone types a share.
    WipedShares files;
    files.records.reserve(operands.size());
    quorvane_error error{};
    for (const char* operand : operands) {
        if (std::string_view(operand) == "-") continue;
        quorvane_share share{};
        const WipeOnExit wipe(share);
        check(quorvane_read_share(operand, &share, &error), error);
        files.records.push_back(share);
    }
    // Then every share in the operands' order, standard input's read straight into place.
    GatheredShares gathered;
    std::size_t file = 0;
    for (const char* operand : operands) {
        if (std::string_view(operand) != "-") {
            gathered.shares.push_back(files.records[file++]);
            gathered.fileNames.push_back(operand);
            continue;
        }
        const std::size_t before = gathered.shares.size();
        readStandardInput(gathered.shares, more);
        if (!files.records.empty()) {
            gathered.fileNames.resize(gathered.fileNames.size() + gathered.shares.size() - before);
        }
    }
    return gathered;
}
