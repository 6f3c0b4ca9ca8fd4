// SPDX-License-Identifier: MIT
#include "words_input.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "cli.h"
#include "quorvane_host.h"
#include "secret_input.h"

namespace {

// What a file or standard input may hold: room for thousands of mnemonics, never an endless
// stream.
constexpr std::size_t kMaxMnemonicInput = 1u << 20;

// The longest line typed at a prompt: a mnemonic of the longest secret, its words given whole and
// spaced out, fits many times over.
constexpr std::size_t kMaxTypedLine = 4096;

// The longest passphrase read; the library refuses what is not printable ASCII.
constexpr std::size_t kMaxPassphrase = 1024;

// Hex digits of the longest master secret.
constexpr std::size_t kMaxHexSecret = 2 * QUORVANE_WORDS_MAX_SECRET;

void say(std::string_view text) { writeAll(STDERR_FILENO, text); }

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// Whether a line holds no mnemonic: blank, or a comment.
bool isSkipped(std::string_view line) {
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    return first == line.end() || *first == '#';
}

// The lines of `data` that hold mnemonics, each named "<source> line N".
void takeLines(std::string_view data, const std::string& source, Mnemonics& out) {
    std::size_t number = 0;
    while (!data.empty()) {
        const std::size_t end = std::min(data.find('\n'), data.size());
        const std::string_view line = data.substr(0, end);
        ++number;
        if (!isSkipped(line)) out.add(line, source + " line " + std::to_string(number));
        data.remove_prefix(std::min(end + 1, data.size()));
    }
}

// The whole of `fd`, bounded; `source` names it in messages.
WipedVector<char> readAll(int fd, const std::string& source) {
    WipedVector<char> data;
    data.reserve(kMaxMnemonicInput + 1);
    char chunk[4096];
    const WipeOnExit wipeChunk(chunk);
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refusal{source + ": " + strerror(errno)};
        if (n == 0) return data;
        if (data.size() + static_cast<std::size_t>(n) > kMaxMnemonicInput) {
            throw Refusal{source + ": more than " + std::to_string(kMaxMnemonicInput) +
                          " bytes, more than any set of mnemonics"};
        }
        data.insert(data.end(), chunk, chunk + n);
    }
}

// An open file descriptor, closed when it goes.
struct OpenFile {
    int fd;
    ~OpenFile() { close(fd); }
};

WipedVector<char> readFile(const char* path) {
    const OpenFile file{open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) throw Refusal{std::string(path) + ": " + strerror(errno)};
    return readAll(file.fd, path);
}

// Whether the set so far is complete; refuses a set the library refuses for anything but its
// missing shares, and says what is missing.
bool completeSoFar(const Mnemonics& set) {
    const std::vector<const char*> texts = set.texts();
    quorvane_words_report report{};
    quorvane_error error{};
    const int status = quorvane_words_check(texts.data(), texts.size(), nullptr, &report, &error);
    if (status == QUORVANE_OK) return true;
    if (status != QUORVANE_E_TOO_FEW_GROUPS && status != QUORVANE_E_TOO_FEW_MEMBERS) {
        throw Refusal{error.message};
    }
    say(std::string("(") + error.message + ")\n");
    return false;
}

// Mnemonics typed at the terminal, one per prompt, until the set is complete or an empty line.
void readPrompted(Mnemonics& out) {
    const WipedArray<char> line(new char[kMaxTypedLine + 1](), kMaxTypedLine + 1);
    for (std::size_t number = 1;; ++number) {
        const std::string prompt = "mnemonic " + std::to_string(number) + ": ";
        std::size_t length = 0;
        try {
            length = promptSecretLine(line.get(), kMaxTypedLine + 1, prompt.c_str(), "mnemonic");
        } catch (const std::runtime_error& e) {
            throw Refusal{e.what()};
        }
        const std::string_view text(line.get(), length);
        if (std::all_of(text.begin(), text.end(), isBlank)) return;
        if (isSkipped(text)) continue;
        out.add(text, "mnemonic " + std::to_string(out.size() + 1));
        if (completeSoFar(out)) return;
    }
}

std::size_t hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return static_cast<std::size_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<std::size_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<std::size_t>(ch - 'A' + 10);
    return 16;
}

// The bytes of hex `text`; never echoed, since standard error may end up in a log.
WipedVector<std::uint8_t> fromHex(std::string_view text, bool fromInput) {
    WipedVector<std::uint8_t> bytes;
    const bool allHex =
        std::all_of(text.begin(), text.end(), [](char ch) { return hexValue(ch) < 16; });
    if (!allHex || text.empty() || text.size() % 2 != 0) {
        const char* what = fromInput ? "the secret on standard input" : "SECRET_HEX";
        if (!fromInput)
            throw UsageError{std::string(what) + " must be an even count of hex digits"};
        throw Refusal{std::string(what) + " must be an even count of hex digits"};
    }
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
    }
    return bytes;
}

}  // namespace

void Mnemonics::add(std::string_view text, std::string name) {
    WipedVector<char> copy;
    copy.reserve(text.size() + 1);
    copy.assign(text.begin(), text.end());
    copy.push_back('\0');
    texts_.push_back(std::move(copy));
    names_.push_back(std::move(name));
}

std::vector<const char*> Mnemonics::texts() const {
    std::vector<const char*> out;
    for (const WipedVector<char>& text : texts_) out.push_back(text.data());
    return out;
}

std::vector<const char*> Mnemonics::names() const {
    std::vector<const char*> out;
    for (const std::string& name : names_) out.push_back(name.c_str());
    return out;
}

bool readsMnemonicsFromStandardInput(const std::vector<char*>& operands) {
    const auto dashes = std::count_if(operands.begin(), operands.end(),
                                      [](const char* f) { return std::string_view(f) == "-"; });
    if (dashes > 1) throw UsageError{"'-' given twice: standard input is read once"};
    return operands.empty() || dashes == 1;
}

Mnemonics gatherMnemonics(const std::vector<char*>& operands) {
    Mnemonics set;
    static char dash[] = "-";
    std::vector<char*> sources = operands;
    if (sources.empty()) sources.push_back(dash);
    for (const char* source : sources) {
        if (std::string_view(source) != "-") {
            const WipedVector<char> data = readFile(source);
            takeLines(std::string_view(data.data(), data.size()), source, set);
        } else if (isatty(STDIN_FILENO)) {
            readPrompted(set);
        } else {
            const WipedVector<char> data = readAll(STDIN_FILENO, "standard input");
            takeLines(std::string_view(data.data(), data.size()), "standard input", set);
        }
    }
    return set;
}

WipedVector<char> readPassphrase(const PassphraseSource& source, bool twice,
                                 bool mnemonicsOnInput) {
    WipedVector<char> line(kMaxPassphrase + 1);
    std::size_t length = 0;
    if (source.file != nullptr) {
        const WipedVector<char> data = readFile(source.file);
        const std::string_view text(data.data(), data.size());
        length = std::min(text.find('\n'), text.size());
        if (length > kMaxPassphrase) {
            throw Refusal{std::string(source.file) + ": the passphrase is longer than " +
                          std::to_string(kMaxPassphrase) + " characters"};
        }
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), line.begin());
    } else if (source.prompt) {
        if (mnemonicsOnInput && !isatty(STDIN_FILENO)) {
            throw UsageError{
                "--passphrase-prompt reads standard input, which holds the input "
                "here: give --passphrase-file"};
        }
        const LinePrompts prompts{"passphrase",
                                  "Passphrase: ", twice ? "The same passphrase again: " : nullptr,
                                  "nothing was dealt"};
        try {
            length = readSecretLine(line.data(), line.size(), prompts);
        } catch (const std::runtime_error& e) {
            throw Refusal{e.what()};
        }
    }
    // A line end of either kind is not part of the passphrase.
    if (length > 0 && line[length - 1] == '\r') --length;
    line.resize(length);
    return line;
}

WipedVector<std::uint8_t> readHexSecret(char* operand) {
    const bool fromInput = operand == nullptr || std::string_view(operand) == "-";
    if (!fromInput) {
        const WipeOnExit wipeOperand(operand, std::strlen(operand));
        return fromHex(operand, false);
    }
    const WipedArray<char> line(new char[kMaxHexSecret + 1](), kMaxHexSecret + 1);
    const LinePrompts prompts{
        "secret", "Secret to deal (hex): ", "The same secret again: ", "nothing was dealt"};
    std::size_t length = 0;
    try {
        length = readSecretLine(line.get(), kMaxHexSecret + 1, prompts);
    } catch (const std::runtime_error& e) {
        throw Refusal{e.what()};
    }
    std::string_view text(line.get(), length);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return fromHex(text, true);
}
