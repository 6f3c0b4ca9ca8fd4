// SPDX-License-Identifier: MIT
// Reading a set of mnemonics back: each checked alone, then against the first, then within its
// group; then completeness, and each level's recovery with its digest and extra shares.
#include <string>

#include "quorvane_host.h"
#include "words/scheme.h"
#include "words/words_error.h"

namespace {

// Turns a list of mnemonics into a ShareSet and recovers the encrypted secret from it in two
// levels. readShareSet decodes each text, compares it with the first share and files it under its
// group, dropping exact copies. encryptedSecret then interpolates each complete group to a group
// value and those values to the result, while extendGroup computes further members of one group.
// The levels are tied by indices: a group lists positions in set.shares, which run parallel to
// set.names and set.origins. Refusals are thrown as WordsError, with the mnemonic's zero-based
// position where one can be blamed.
std::string nameOf(const MnemonicTexts& mnemonics, std::size_t i) {
    if (mnemonics.names != nullptr && mnemonics.names[i] != nullptr) return mnemonics.names[i];
    return "mnemonic " + std::to_string(i + 1);
}

// Adds a plain "s" to the whole phrase, so the counted noun must come last: 2 with "more member
// share" gives "2 more member shares".
std::string plural(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Ties an unsigned member of WordShare to the status and wording of its refusal, so that one loop
// can compare them all. The extendable flag is a bool and cannot be reached through this member
// pointer type, hence its own check in checkAgainstFirst.
struct Field {
    int status;
    const char* what;
    unsigned WordShare::*member;
};

constexpr Field kCommonFields[] = {
    {QUORVANE_E_IDENTIFIER, "identifier", &WordShare::identifier},
    {QUORVANE_E_EXPONENT, "iteration exponent", &WordShare::exponent},
    {QUORVANE_E_GROUP_THRESHOLD, "group threshold", &WordShare::groupThreshold},
    {QUORVANE_E_GROUP_COUNT, "group count", &WordShare::groupCount},
};

[[noreturn]] void refuseAgainstFirst(int status, const std::string& name, std::int64_t index,
                                     const std::string& what, const std::string& mine,
                                     const std::string& first, const std::string& firstName) {
    throw WordsError(status,
                     name + ": " + what + " " + mine + ", where " + firstName + " has " + first +
                         ": shares of different dealings",
                     index);
}

// The parameters every mnemonic of a set shares, against the set's first.
void checkAgainstFirst(const ShareSet& set, const WordShare& share, std::int64_t index) {
    const WordShare& first = set.first();
    // readShareSet pushes the name before the share is decoded, so the last name belongs to the
    // share under test although that share is not in set.shares yet.
    const std::string& name = set.names.back();
    if (share.identifier != first.identifier) {
        refuseAgainstFirst(QUORVANE_E_IDENTIFIER, name, index, "identifier",
                           std::to_string(share.identifier), std::to_string(first.identifier),
                           set.names.front());
    }
    if (share.extendable != first.extendable) {
        refuseAgainstFirst(QUORVANE_E_EXTENDABLE, name, index, "extendable flag",
                           share.extendable ? "1" : "0", first.extendable ? "1" : "0",
                           set.names.front());
    }
    for (const Field& field : kCommonFields) {
        if (share.*field.member != first.*field.member) {
            refuseAgainstFirst(field.status, name, index, field.what,
                               std::to_string(share.*field.member),
                               std::to_string(first.*field.member), set.names.front());
        }
    }
    // Shares of one secret have equal length, and interpolate takes its size from the first point
    // alone, so a shorter value must be refused before any recovery reads it.
    if (share.value.size() != first.value.size()) {
        refuseAgainstFirst(QUORVANE_E_LENGTH, name, index, "a secret of",
                           plural(share.value.size(), "byte"), plural(first.value.size(), "byte"),
                           set.names.front());
    }
}

// Places `share` in its group; false for an exact copy of a share already there.
bool placeInGroup(ShareSet& set, const WordShare& share, std::int64_t index) {
    GroupShares& group = set.groups[share.groupIndex];
    const std::string& name = set.names.back();
    const std::string groupName = "group " + std::to_string(share.groupIndex + 1);
    // A threshold of 0 marks a group without shares. A decoded member threshold is at least 1,
    // because the mnemonic stores it less one, so 0 cannot be mistaken for a real one.
    if (group.threshold != 0 && group.threshold != share.memberThreshold) {
        throw WordsError(QUORVANE_E_MEMBER_THRESHOLD,
                         name + ": member threshold " + std::to_string(share.memberThreshold) +
                             ", where the other shares of " + groupName + " have " +
                             std::to_string(group.threshold),
                         index);
    }
    for (const std::size_t other : group.shares) {
        const WordShare& given = set.shares[other];
        // Two points with the same x cannot be interpolated, so a repeated member index ends here:
        // equal bytes make it a harmless copy, different bytes a refusal. The group is unchanged
        // in both cases.
        if (given.memberIndex != share.memberIndex) continue;
        if (sameBytes(given.value, share.value)) return false;
        throw WordsError(QUORVANE_E_MEMBER_INDEX,
                         name + ": member " + std::to_string(share.memberIndex + 1) + " of " +
                             groupName + " again, but not the same share as " + set.names[other],
                         index);
    }
    group.threshold = share.memberThreshold;
    group.members |= 1u << share.memberIndex;
    // Records the position the share is about to take. The caller must append it to set.shares
    // straight after a true result, or the group would point at the wrong share.
    group.shares.push_back(set.shares.size());
    return true;
}

}  // namespace

CipherParameters ShareSet::cipher() const {
    return {first().identifier, first().extendable, first().exponent};
}

ShareSet readShareSet(const MnemonicTexts& mnemonics) {
    ShareSet set;
    for (std::size_t i = 0; i < mnemonics.count; ++i) {
        const auto index = static_cast<std::int64_t>(i);
        set.names.push_back(nameOf(mnemonics, i));
        WordShare share = shareOf(mnemonics.texts[i], set.names.back(), index);
        // The first share kept has nothing to be compared with and becomes the reference for the
        // rest.
        if (!set.shares.empty()) checkAgainstFirst(set, share, index);
        if (placeInGroup(set, share, index)) {
            set.shares.push_back(std::move(share));
            // Remembers the position in the caller's list, which differs from the position in
            // set.shares once a copy is dropped. If mnemonic 1 repeats mnemonic 0, mnemonic 2
            // becomes share 1 with origin 2.
            set.origins.push_back(i);
        } else {
            // Takes back the name pushed above, so that names[i] still belongs to shares[i] after
            // a copy is skipped.
            set.names.pop_back();
        }
    }
    return set;
}

// Counts the groups with at least one share, and among them those that reach their own member
// threshold. A group with spare shares still counts once.
Completeness completenessOf(const ShareSet& set) {
    Completeness completeness{0, 0};
    for (const GroupShares& group : set.groups) {
        if (group.threshold == 0) continue;
        ++completeness.groupsGiven;
        if (group.shares.size() >= group.threshold) ++completeness.completeGroups;
    }
    return completeness;
}

namespace {

// "group 2 needs 1 more member share (1 of 3 given)" for each group given but incomplete.
std::string incompleteGroups(const ShareSet& set) {
    std::string text;
    for (unsigned g = 0; g < kMaxGroups; ++g) {
        const GroupShares& group = set.groups[g];
        if (group.threshold == 0 || group.shares.size() >= group.threshold) continue;
        text += (text.empty() ? "" : "; ") + std::string("group ") + std::to_string(g + 1) +
                " needs " + plural(group.threshold - group.shares.size(), "more member share") +
                " (" + std::to_string(group.shares.size()) + " of " +
                std::to_string(group.threshold) + " given)";
    }
    return text;
}

}  // namespace

// Returns quietly when enough groups are complete. Otherwise it tells two cases apart: shares of
// too few groups, or enough groups of which some lack members. With 2 groups needed, 2 given and 1
// complete, the second case is reported.
void requireComplete(const ShareSet& set) {
    const Completeness completeness = completenessOf(set);
    const unsigned needed = set.first().groupThreshold;
    if (completeness.completeGroups >= needed) return;
    const std::string incomplete = incompleteGroups(set);
    const std::string more = incomplete.empty() ? "" : "; " + incomplete;
    if (completeness.groupsGiven < needed) {
        throw WordsError(QUORVANE_E_TOO_FEW_GROUPS,
                         plural(needed - completeness.groupsGiven, "more group") +
                             " needed: shares of " + std::to_string(completeness.groupsGiven) +
                             " of the " + std::to_string(needed) + " groups the secret needs" +
                             " are given" + more);
    }
    // In this case at least one given group is incomplete, so the text before this part is not
    // empty. When a single group is needed, completing the one described is enough and the extra
    // sentence would add nothing.
    const std::string groups =
        needed == 1 ? ""
                    : "; " + plural(needed - completeness.completeGroups, "more complete group") +
                          " needed";
    throw WordsError(QUORVANE_E_TOO_FEW_MEMBERS, incomplete + groups);
}

namespace {

std::string groupNames(const ShareSet& set, const GroupShares& group) {
    std::string text;
    for (const std::size_t i : group.shares) text += (text.empty() ? "" : ", ") + set.names[i];
    return text;
}

}  // namespace

// Recovers the value of group g from all its shares, not just a threshold of them, so that spare
// ones are compared too. The group must hold at least its threshold of shares, which
// completeGroupValues ensures. `verified` is set when there was a spare share and is otherwise
// left as the caller had it.
Bytes groupSecret(const ShareSet& set, unsigned g, bool& verified) {
    const GroupShares& group = set.groups[g];
    std::vector<SharePoint> points;
    for (const std::size_t i : group.shares) {
        // The points borrow the share values, so the set must stay unchanged until recoverSecret
        // returns. Their order is that of group.shares, which lets recovery.off be used as an
        // index into it below.
        points.push_back(
            {static_cast<std::uint8_t>(set.shares[i].memberIndex), &set.shares[i].value});
    }
    Bytes secret;
    const Recovery recovery = recoverSecret(group.threshold, points.data(), points.size(), secret);
    const std::string groupName = "group " + std::to_string(g + 1);
    switch (recovery.agreement) {
        case Agreement::agree:
            verified = verified || group.shares.size() > group.threshold;
            return secret;
        case Agreement::oneOff: {
            // Two steps lead back to the caller's mnemonic: the point's position gives the share,
            // and set.origins gives where that share stood in the list.
            const std::size_t share = group.shares[recovery.off];
            throw WordsError(QUORVANE_E_INCONSISTENT,
                             set.names[share] + " does not fit the other shares of " + groupName +
                                 ", which agree: it is damaged or of another dealing",
                             static_cast<std::int64_t>(set.origins[share]));
        }
        case Agreement::disagree:
            throw WordsError(QUORVANE_E_INCONSISTENT,
                             "the shares of " + groupName + " (" + groupNames(set, group) +
                                 ") do not agree, and too few agree to tell which is damaged");
        case Agreement::digestMismatch:
            // Leaves the switch for the digest refusal at the end, which is the one outcome
            // handled there.
            break;
    }
    throw WordsError(QUORVANE_E_DIGEST, "the shares of " + groupName + " (" +
                                            groupNames(set, group) +
                                            ") do not match their digest: one is forged or of "
                                            "another dealing");
}

namespace {

// The values of the complete groups, each checked, and their group indices.
struct GroupValues {
    // Runs parallel to `groups`: secrets[i] is the value of group groups[i]. Incomplete groups are
    // skipped, so i is not itself a group index.
    std::vector<Bytes> secrets;
    std::vector<unsigned> groups;
};

GroupValues completeGroupValues(const ShareSet& set, bool& verified) {
    GroupValues values;
    values.secrets.reserve(kMaxGroups);  // the points below keep pointers into it
    for (unsigned g = 0; g < kMaxGroups; ++g) {
        const GroupShares& group = set.groups[g];
        if (group.threshold == 0 || group.shares.size() < group.threshold) continue;
        values.secrets.push_back(groupSecret(set, g, verified));
        values.groups.push_back(g);
    }
    return values;
}

[[noreturn]] void refuseGroups(const ShareSet& set, const GroupValues& values,
                               const Recovery& recovery) {
    if (recovery.agreement == Agreement::oneOff) {
        const unsigned g = values.groups[recovery.off];
        const GroupShares& off = set.groups[g];
        // A whole group is at odds here, not a known member of it, so the message names all its
        // shares and the index points to the first of them.
        throw WordsError(QUORVANE_E_INCONSISTENT,
                         "group " + std::to_string(g + 1) + " (" + groupNames(set, off) +
                             ") does not fit the other groups, which agree: a share of it is "
                             "forged or of another dealing",
                         static_cast<std::int64_t>(set.origins[off.shares.front()]));
    }
    if (recovery.agreement == Agreement::disagree) {
        throw WordsError(QUORVANE_E_INCONSISTENT,
                         "the complete groups do not agree, and too few agree to tell which is "
                         "damaged");
    }
    throw WordsError(QUORVANE_E_DIGEST,
                     "the groups do not match their digest: a share is forged or of another "
                     "dealing");
}

}  // namespace

Bytes encryptedSecret(const ShareSet& set, bool& verified) {
    // Every complete group is checked before completeness, so that a forged share is told even
    // in a set that lacks a group.
    const GroupValues values = completeGroupValues(set, verified);
    // Must precede the second recovery, which needs at least the group threshold of points.
    requireComplete(set);
    std::vector<SharePoint> points;
    for (std::size_t i = 0; i < values.groups.size(); ++i) {
        // At this level a group's index is its x and its recovered value its y, as the member
        // index and share value were one level down.
        points.push_back({static_cast<std::uint8_t>(values.groups[i]), &values.secrets[i]});
    }
    Bytes encrypted;
    const unsigned threshold = set.first().groupThreshold;
    const Recovery recovery = recoverSecret(threshold, points.data(), points.size(), encrypted);
    if (recovery.agreement != Agreement::agree) refuseGroups(set, values, recovery);
    // A spare group confirms the result just as a spare share does within a group; either one is
    // enough.
    verified = verified || values.groups.size() > threshold;
    return encrypted;
}

// Computes `count` member shares from index `first` on, for the group of the set's first share.
// That group must hold at least its threshold of shares, since they are read without a check, and
// the new indices must stay below 16 to fit the mnemonic's 4 bits. An index already given yields
// that same share again.
std::vector<DealtMnemonic> extendGroup(const ShareSet& set, unsigned first, unsigned count) {
    const WordShare& model = set.first();
    const GroupShares& group = set.groups[model.groupIndex];
    std::vector<SharePoint> points;
    // Exactly the threshold of points fixes the polynomial; further shares would add work but no
    // information if they agree.
    for (std::size_t k = 0; k < group.threshold; ++k) {
        const WordShare& share = set.shares[group.shares[k]];
        points.push_back({static_cast<std::uint8_t>(share.memberIndex), &share.value});
    }
    std::vector<DealtMnemonic> mnemonics;
    // Works on a copy because interpolate clears its output first. The points refer to values
    // inside the set, which must not be overwritten between rounds.
    WordShare share = model;
    for (unsigned m = first; m < first + count; ++m) {
        share.memberIndex = m;
        interpolate(points.data(), points.size(), static_cast<std::uint8_t>(m), share.value);
        mnemonics.push_back({model.groupIndex + 1, m + 1, mnemonicOf(share)});
    }
    return mnemonics;
}
