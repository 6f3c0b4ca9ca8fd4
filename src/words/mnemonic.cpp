// SPDX-License-Identifier: MIT
#include "words/mnemonic.h"

#include <cstddef>
#include <string>

#include "quorvane_host.h"
#include "words/rs1024.h"
#include "words/word_list.h"
#include "words/words_error.h"

namespace {

using WordValues = WipedVector<std::uint16_t>;

constexpr std::size_t kHeaderWords = 4;  // identifier … member threshold: 40 bits
constexpr std::size_t kChecksumWords = 3;
// Rounds up to whole words: 16 bytes are 128 bits, and (128 + 9) / 10 gives 13 words, with 2 bits
// left for padding.
constexpr std::size_t valueWordsFor(std::size_t bytes) { return (bytes * 8 + 9) / 10; }
// With 16 bytes as the smallest secret this is 4 + 13 + 3 = 20 words; with 64 bytes as the
// largest, the next line gives 4 + 52 + 3 = 59.
constexpr std::size_t kMinWords = kHeaderWords + valueWordsFor(kMinSecretBytes) + kChecksumWords;
constexpr std::size_t kMaxWords = kHeaderWords + valueWordsFor(kMaxSecretBytes) + kChecksumWords;

// Bits into 10-bit words, most significant first.
class BitWriter {
public:
    explicit BitWriter(WordValues& words) : words_(words) {}
    // Appends the lowest `bits` bits of value, highest first. A word reaches the vector when its
    // tenth bit arrives, so the bits written in all must be a multiple of 10 or the last ones are
    // lost.
    void put(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            current_ = static_cast<std::uint16_t>((static_cast<unsigned>(current_) << 1) |
                                                  ((value >> i) & 1u));
            if (++filled_ == 10) {
                words_.push_back(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }

private:
    WordValues& words_;
    std::uint16_t current_ = 0;
    unsigned filled_ = 0;
};

class BitReader {
public:
    explicit BitReader(const WordValues& words) : words_(words) {}
    // Reads the next `bits` bits in the order BitWriter wrote them; 0 bits give 0. It does not
    // test for the end of the words, so their number must be checked beforehand.
    unsigned take(unsigned bits) {
        unsigned value = 0;
        for (unsigned i = 0; i < bits; ++i, ++position_) {
            const unsigned word = words_[position_ / 10];
            // Bit 0 of a word is its highest. Position 15 is in word 1 at offset 5, and is
            // therefore shifted down by 4.
            value = (value << 1) | ((word >> (9 - position_ % 10)) & 1u);
        }
        return value;
    }

private:
    const WordValues& words_;
    std::size_t position_ = 0;
};

[[noreturn]] void refuseMnemonic(int status, const std::string& name, std::int64_t index,
                                 const std::string& reason) {
    throw WordsError(status, name + ": " + reason, index);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Changes ASCII letters alone, whatever the locale, and leaves other bytes as they are.
std::string lowered(std::string_view word) {
    std::string text(word);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

[[noreturn]] void refuseWord(std::string_view word, std::size_t position, const std::string& name,
                             std::int64_t index) {
    const std::string near = nearWords(lowered(word));
    // Shows at most 16 bytes, with unprintable ones as question marks, so that stray input cannot
    // flood or upset the terminal.
    std::string shown(word.substr(0, 16));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    refuseMnemonic(QUORVANE_E_WORD, name, index,
                   "word " + std::to_string(position) + " \"" + shown + "\" is not in the list" +
                       (near.empty() ? " nor near a word of it" : " (did you mean " + near + "?)"));
}

WordValues valuesOf(std::string_view text, const std::string& name, std::int64_t index) {
    WordValues values;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        const int value = valueOfWord(lowered(word));
        // The word's number is counted from 1 and equals the words accepted so far plus one.
        if (value < 0) refuseWord(word, values.size() + 1, name, index);
        values.push_back(static_cast<std::uint16_t>(value));
        // Stops with one word more than the maximum, which is enough for checkedPadding to refuse
        // the length. The count is not the true one then, so its message says "more than".
        if (values.size() > kMaxWords) break;  // too long already; the rest need not be read
        i = end;
    }
    return values;
}

}  // namespace

SecretText mnemonicOf(const WordShare& share) {
    WordValues words;
    BitWriter writer(words);
    writer.put(share.identifier, 15);
    writer.put(share.extendable ? 1 : 0, 1);
    writer.put(share.exponent, 4);
    writer.put(share.groupIndex, 4);
    // Thresholds and the group count run from 1 to 16 and are stored less one to fit 4 bits;
    // indices start at 0 and are stored as they are. The fields up to the member threshold fill 40
    // bits, exactly four words.
    writer.put(share.groupThreshold - 1, 4);
    writer.put(share.groupCount - 1, 4);
    writer.put(share.memberIndex, 4);
    writer.put(share.memberThreshold - 1, 4);
    const std::size_t valueBits = share.value.size() * 8;
    // Padding goes before the value, so that the value ends on a word boundary: 18 bytes are 144
    // bits in 15 words, which takes 6 zero bits.
    writer.put(0, static_cast<unsigned>(valueWordsFor(share.value.size()) * 10 - valueBits));
    for (const std::uint8_t byte : share.value) writer.put(byte, 8);
    std::uint16_t checksum[3];
    // Computed over the header and value words, before the checksum itself is appended.
    rs1024Checksum(share.extendable, words.data(), words.size(), checksum);
    words.insert(words.end(), checksum, checksum + 3);
    SecretText text;
    // Nine characters a word leave room for eight letters and a space, so the text need not be
    // moved while it grows.
    text.reserve(words.size() * 9);
    for (const std::uint16_t word : words) {
        if (!text.empty()) text += ' ';
        text += wordOf(word);
    }
    return text;
}

namespace {

// The padding bits of a mnemonic of `words`, after its length and checksum are checked.
unsigned checkedPadding(const WordValues& words, const std::string& name, std::int64_t index) {
    const std::string count = std::to_string(words.size()) + " words";
    // Comes first because the code below reads words[1] and subtracts the header and checksum
    // words from the size, which would wrap around for a short mnemonic.
    if (words.size() < kMinWords || words.size() > kMaxWords) {
        refuseMnemonic(
            QUORVANE_E_WORD_COUNT, name, index,
            (words.size() > kMaxWords ? "more than " + std::to_string(kMaxWords) + " words"
                                      : count) +
                ", where a share has " + std::to_string(kMinWords) + " to " +
                std::to_string(kMaxWords));
    }
    const bool extendable = ((words[1] >> 4) & 1u) != 0;  // bit 15 of the mnemonic
    if (!rs1024Holds(extendable, words.data(), words.size())) {
        refuseMnemonic(QUORVANE_E_CHECKSUM, name, index,
                       "the checksum does not hold: a word is mistyped, missing or out of place");
    }
    const std::size_t valueBits = (words.size() - kHeaderWords - kChecksumWords) * 10;
    // A secret is a whole number of 16-bit units, so what is left over is padding. 20 words have
    // 130 value bits and leave 2; 21 words have 140 and leave 12, which is refused.
    const unsigned padding = static_cast<unsigned>(valueBits % 16);
    if (padding > 8) {
        refuseMnemonic(QUORVANE_E_WORD_COUNT, name, index,
                       count + " leave " + std::to_string(padding) +
                           " bits of padding, more than 8: no secret has this length");
    }
    return padding;
}

}  // namespace

// Decodes one mnemonic in the field order mnemonicOf writes. Words are looked up first, then
// length and checksum are checked, and only then are bits read, so a mistyped word is reported as
// such and not as a strange field value.
WordShare shareOf(std::string_view text, const std::string& name, std::int64_t index) {
    const WordValues words = valuesOf(text, name, index);
    const unsigned padding = checkedPadding(words, name, index);
    BitReader reader(words);
    WordShare share;
    share.identifier = reader.take(15);
    share.extendable = reader.take(1) != 0;
    share.exponent = reader.take(4);
    share.groupIndex = reader.take(4);
    share.groupThreshold = reader.take(4) + 1;
    share.groupCount = reader.take(4) + 1;
    share.memberIndex = reader.take(4);
    share.memberThreshold = reader.take(4) + 1;
    // Nonzero padding is refused, so that one share value has a single valid spelling.
    if (reader.take(padding) != 0) {
        refuseMnemonic(QUORVANE_E_PADDING, name, index, "its padding bits are not 0");
    }
    const std::size_t valueBits = (words.size() - kHeaderWords - kChecksumWords) * 10;
    // The size divides evenly, as the padding was the remainder: (130 - 2) / 8 is 16 bytes.
    share.value.resize((valueBits - padding) / 8);
    for (std::uint8_t& byte : share.value) byte = static_cast<std::uint8_t>(reader.take(8));
    // No dealing could meet such a threshold, and the checksum does not rule it out, as it covers
    // whatever header was written.
    if (share.groupThreshold > share.groupCount) {
        refuseMnemonic(QUORVANE_E_GROUP_THRESHOLD, name, index,
                       "its group threshold " + std::to_string(share.groupThreshold) +
                           " is above its group count " + std::to_string(share.groupCount));
    }
    return share;
}
