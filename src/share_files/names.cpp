// SPDX-License-Identifier: MIT
// Share-file names: made here and recognised here, so that every dealing, listing and journal
// agrees on them.
#include "share_files/names.h"

#include <charconv>
#include <limits>

#include "common/decimal.h"

namespace {

// Builds share-file names and recognises them with the same literals. The two parsers strip the
// suffix and work back from the end, since a stem may itself hold dashes or words such as
// "share-"; each returns the stem's length, or npos when its form does not match.
// shareFileStemSize screens the whole name and then tries both forms, isShareFileName compares its
// result with an expected stem, and shareNumberOf uses the integer parser alone.
constexpr std::string_view kShareStem = "share-";
constexpr std::string_view kGroupStem = "group-";
constexpr std::string_view kMemberStem = "-member-";
constexpr std::string_view kSuffix = ".txt";
constexpr std::int64_t kMaxGroupOrMember = 16;

std::string& appendNumber(std::string& out, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars always has room; it
    // writes no terminator, hence the append up to its end pointer.
    char digits[24];
    return out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The number spelled by `digits` as a dealing spells it, within [1, max]; 0 otherwise.
std::int64_t numberIn(std::string_view digits, std::int64_t max) {
    std::int64_t value = 0;
    if (readDecimal(digits, true, value) != Decimal::number || value < 1 || value > max) return 0;
    return value;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size test comes first: without it the subtraction would wrap and substr would throw on a
    // short text.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The size of the stem before a share-file form that ends `name`, or npos.
std::size_t integerStemSize(std::string_view name) {
    if (!endsWith(name, kSuffix)) return std::string_view::npos;
    const std::string_view head = name.substr(0, name.size() - kSuffix.size());
    const std::size_t dash = head.rfind('-');
    // Keeps the subtraction below from wrapping when too little precedes the number.
    if (dash == std::string_view::npos || dash + 1 < kShareStem.size()) {
        return std::string_view::npos;
    }
    // For "a-share-7.txt" the last dash is at 7, so the stem size is 7 + 1 - 6 = 2, "a-". A bare
    // "share-7.txt" gives 0, a valid empty stem, which is why failure is npos.
    const std::size_t stem = dash + 1 - kShareStem.size();
    if (head.substr(stem, kShareStem.size()) != kShareStem ||
        numberIn(head.substr(dash + 1), std::numeric_limits<std::int32_t>::max()) == 0) {
        return std::string_view::npos;
    }
    return stem;
}

std::size_t memberStemSize(std::string_view name) {
    if (!endsWith(name, kSuffix)) return std::string_view::npos;
    const std::string_view head = name.substr(0, name.size() - kSuffix.size());
    const std::size_t member = head.rfind(kMemberStem);
    if (member == std::string_view::npos ||
        numberIn(head.substr(member + kMemberStem.size()), kMaxGroupOrMember) == 0) {
        return std::string_view::npos;
    }
    const std::string_view groupPart = head.substr(0, member);
    const std::size_t dash = groupPart.rfind('-');
    if (dash == std::string_view::npos || dash + 1 < kGroupStem.size() ||
        groupPart.substr(dash + 1 - kGroupStem.size(), kGroupStem.size()) != kGroupStem ||
        numberIn(groupPart.substr(dash + 1), kMaxGroupOrMember) == 0) {
        return std::string_view::npos;
    }
    // For "xgroup-2-member-3.txt" the group part is "xgroup-2" with its dash at 6, giving 6 + 1 -
    // 6 = 1.
    return dash + 1 - kGroupStem.size();
}

}  // namespace

PrefixPlace splitPrefix(const std::string& prefix) {
    // npos is the largest size_t, so adding 1 wraps to 0. "out/a" splits into "out/" and "a";
    // "out/" leaves an empty stem.
    const std::size_t folderEnd = prefix.rfind('/') + 1;  // 0 when there is no separator
    return {folderEnd == 0 ? std::string("./") : prefix.substr(0, folderEnd),
            prefix.substr(folderEnd)};
}

std::string shareFileName(const std::string& prefix, std::int64_t x) {
    std::string name = prefix;
    name.append(kShareStem);
    return appendNumber(name, x).append(kSuffix);
}

std::string memberFileName(const std::string& prefix, int group, int member) {
    std::string name = prefix;
    name.append(kGroupStem);
    appendNumber(name, group).append(kMemberStem);
    return appendNumber(name, member).append(kSuffix);
}

std::size_t shareFileStemSize(std::string_view name) {
    if (name.size() > kMaxFileNameBytes || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::size_t integer = integerStemSize(name);
    return integer != std::string_view::npos ? integer : memberStemSize(name);
}

bool isShareFileName(std::string_view stem, std::string_view name) {
    // Equal sizes matter as well as the prefix: under stem "a", "abshare-1.txt" starts alike but
    // its own stem has size 2.
    return name.substr(0, stem.size()) == stem && shareFileStemSize(name) == stem.size();
}

std::int32_t shareNumberOf(std::string_view stem, std::string_view name) {
    if (name.substr(0, stem.size()) != stem || integerStemSize(name) != stem.size() ||
        name.find('/') != std::string_view::npos) {
        return 0;
    }
    // What lies between the literals: "share-12.txt" under an empty stem leaves 12 - 0 - 6 - 4 = 2
    // characters.
    const std::string_view digits =
        name.substr(stem.size() + kShareStem.size(),
                    name.size() - stem.size() - kShareStem.size() - kSuffix.size());
    return static_cast<std::int32_t>(numberIn(digits, std::numeric_limits<std::int32_t>::max()));
}
