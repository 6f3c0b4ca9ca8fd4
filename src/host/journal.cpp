// SPDX-License-Identifier: MIT
// The journal's text:
//   "quorvane journal 3\n", then "KS\n" (staging: nothing follows), or "KN\n" / "KR\n" and
//   "T<stem>\0", one "F<size> <hash> <name>\0" per file, one "D<name>\0" per name a replacing
//   dealing removes, and the seal "E<hash of all before it>\n"; hashes as 16 lower-case hex digits.
#include "host/journal.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "common/decimal.h"
#include "share_files/names.h"
#include "share_files/staging.h"

namespace {

// Writes a Journal as sealed text and reads it back as untrusted input. journalText appends the
// records in the order readBody expects, then hashes everything so far, header included, into the
// seal. readJournal checks header, kind and seal, and only a text whose seal holds reaches
// readBody, which walks it with Records and ends in checkNames. A broken seal gives a plain
// staging journal, while sealed text with wrong contents throws JournalDamage.
constexpr std::string_view kHeader = "quorvane journal 3\n";
// The letter E, 16 hex digits and the newline: 18 bytes.
constexpr std::size_t kSealSize = 1 + 16 + 1;

char kindLetter(JournalKind kind) {
    switch (kind) {
        case JournalKind::staging:
            return 'S';
        case JournalKind::newNames:
            return 'N';
        case JournalKind::replacing:
            return 'R';
    }
    return '?';
}

std::string hex(std::uint64_t value) {
    char digits[16];
    // Filled from the last digit backwards, so leading zeros stay and the width is fixed: 31
    // becomes fourteen zeros and "1f".
    for (int i = 15; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 15];
    return std::string(digits, sizeof digits);
}

// Accepts just the form hex writes; 16 digits fill the 64 bits exactly, so the shift loses none.
// After a false return, `value` may hold a part.
bool readHex(std::string_view text, std::uint64_t& value) {
    if (text.size() != 16) return false;
    value = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
        if (!digit && !letter) return false;
        value = value << 4 | static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return true;
}

// The records of a sealed body, one at a time.
class Records {
public:
    explicit Records(std::string_view body) : body_(body) {}
    bool done() const { return body_.empty(); }
    // Needs a body that is not empty, so done() must be asked first.
    char kind() const { return body_.front(); }
    // The record's text after its letter, up to its NUL.
    std::string_view next() {
        // The caller has already matched a letter through kind(), so `end` is at least 1 and `end
        // - 1` cannot wrap. The view returned points into the journal's text; whoever keeps it
        // must copy it.
        const std::size_t end = body_.find('\0');
        if (end == std::string_view::npos) throw JournalDamage("a record without its end");
        const std::string_view record = body_.substr(1, end - 1);
        body_.remove_prefix(end + 1);
        return record;
    }

private:
    std::string_view body_;
};

JournalFile readFile(std::string_view record) {
    const std::size_t space = record.find(' ');
    std::int64_t size = -1;
    JournalFile file{};
    // In "12 0123456789abcdef share-1.txt" the first space is at 2, the hash at 3 to 18, the
    // second space at 19 and the name from 20. The length test must come before record[space + 17]
    // is read. An empty name passes here and is left to checkNames.
    if (space == std::string_view::npos || record.size() < space + 18 ||
        record[space + 17] != ' ' ||
        readDecimal(record.substr(0, space), true, size) != Decimal::number || size < 0 ||
        static_cast<std::uint64_t>(size) > kMaxStagedBytes ||
        !readHex(record.substr(space + 1, 16), file.hash)) {
        throw JournalDamage("a file record that gives no size and hash of a share file");
    }
    file.size = static_cast<std::uint64_t>(size);
    file.name = std::string(record.substr(space + 18));
    return file;
}

// Every name must be one the stem's dealing writes, and each once.
void checkNames(const Journal& journal) {
    // One set serves both lists: a name both written and removed would lose its new file, since
    // removal follows the renames.
    std::set<std::string_view> seen;
    const auto check = [&](const std::string& name) {
        if (!isShareFileName(journal.stem, name)) {
            throw JournalDamage("the name \"" + name.substr(0, 80) +
                                "\", which is no share file's of the prefix");
        }
        if (!seen.insert(name).second) throw JournalDamage("the name " + name + " twice");
    };
    for (const JournalFile& file : journal.files) check(file.name);
    for (const std::string& name : journal.removed) check(name);
    if (journal.files.empty()) throw JournalDamage("a dealing of no files");
}

Journal readBody(JournalKind kind, std::string_view body) {
    Journal journal;
    journal.kind = kind;
    Records records(body);
    if (records.done() || records.kind() != 'T') throw JournalDamage("no prefix");
    journal.stem = std::string(records.next());
    if (journal.stem.find('/') != std::string::npos || journal.stem.size() > kMaxFileNameBytes) {
        throw JournalDamage("a prefix that no folder holds");
    }
    while (!records.done()) {
        const char letter = records.kind();
        // A second 'T', or a 'D' where nothing is being replaced, ends as an unknown record.
        if (letter == 'F') {
            journal.files.push_back(readFile(records.next()));
        } else if (letter == 'D' && kind == JournalKind::replacing) {
            journal.removed.emplace_back(records.next());
        } else {
            throw JournalDamage("an unknown record");
        }
    }
    checkNames(journal);
    return journal;
}

}  // namespace

std::uint64_t contentHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // Without the cast, a byte above 127 could be sign-extended into the upper bits and change
        // the hash between platforms.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

std::string journalText(const Journal& journal) {
    std::string text(kHeader);
    text += 'K';
    text += kindLetter(journal.kind);
    text += '\n';
    if (journal.kind == JournalKind::staging) return text;
    // The NUL is added as a char; as a string literal it would add nothing.
    text += 'T' + journal.stem + '\0';
    for (const JournalFile& file : journal.files) {
        text += 'F' + std::to_string(file.size) + ' ' + hex(file.hash) + ' ' + file.name + '\0';
    }
    for (const std::string& name : journal.removed) text += 'D' + name + '\0';
    const std::uint64_t seal = contentHash(text);
    return text + 'E' + hex(seal) + '\n';
}

Journal readJournal(std::string_view text) {
    if (text.substr(0, kHeader.size()) != kHeader) {
        throw JournalDamage("it is no journal that this version of quorvane writes");
    }
    text.remove_prefix(kHeader.size());
    const std::string_view kind = text.substr(0, 3);
    if (kind == "KS\n" && text.size() == 3) return Journal{};
    if (kind != "KN\n" && kind != "KR\n") throw JournalDamage("an unknown kind of dealing");
    // Cut short or not sealed: the dealing died writing it, before any name changed.
    const std::size_t bodyEnd = text.size() - std::min(text.size(), kSealSize);
    std::uint64_t seal = 0;
    // Steps back over the header removed above, because the seal covers it too.
    const std::string_view whole(text.data() - kHeader.size(), kHeader.size() + bodyEnd);
    // The length test comes first: it keeps text[bodyEnd] on the seal's letter and clear of the
    // kind line.
    if (text.size() < 3 + kSealSize || text[bodyEnd] != 'E' || text.back() != '\n' ||
        !readHex(text.substr(bodyEnd + 1, 16), seal) || seal != contentHash(whole)) {
        return Journal{};
    }
    return readBody(kind[1] == 'N' ? JournalKind::newNames : JournalKind::replacing,
                    text.substr(3, bodyEnd - 3));
}
