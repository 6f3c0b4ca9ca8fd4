// SPDX-License-Identifier: MIT
// Dealing word shares: the layout's limits, then the two levels of splitting.
#include <string>

#include "quorvane_host.h"
#include "words/scheme.h"
#include "words/words_error.h"

namespace {

// Splits a secret into word shares in two levels, after refusing arguments that a mnemonic cannot
// carry. dealSecret checks the layout, secret size and passphrase, draws an identifier and
// encrypts the secret with it. dealEncrypted splits the result among the groups, then each group's
// share among its members, and encodes each member share as a mnemonic. The checks come first
// because the later steps narrow sizes and store indices in a few bits without testing them again.
[[noreturn]] void refuseArgument(const std::string& message) {
    throw WordsError(QUORVANE_E_ARGUMENT, message);
}

std::string groupName(std::size_t i) { return "group " + std::to_string(i + 1); }

void checkGroup(const GroupLayout& group, std::size_t i) {
    if (group.count < 1 || group.count > kMaxGroups) {
        refuseArgument(groupName(i) + " has " + std::to_string(group.count) +
                       " members; a group has 1 to 16");
    }
    // Relies on the count being checked above: a threshold from 1 to a count of at most 16 fits in
    // 4 bits once stored less one.
    if (group.threshold < 1 || group.threshold > group.count) {
        refuseArgument(groupName(i) + ": member threshold " + std::to_string(group.threshold) +
                       " is outside 1 to its " + std::to_string(group.count) + " members");
    }
    if (group.threshold == 1 && group.count > 1) {
        refuseArgument(groupName(i) + ": a member threshold of 1 with " +
                       std::to_string(group.count) +
                       " members gives every member the same share; deal one and copy it");
    }
}

}  // namespace

// The number of groups is checked first, as the group threshold is measured against it. Groups are
// then checked in order, so the first bad one is the one reported.
void checkLayout(const WordsLayout& layout) {
    const std::size_t groups = layout.groups.size();
    if (groups < 1 || groups > kMaxGroups) {
        refuseArgument(std::to_string(groups) + " groups; a dealing has 1 to 16");
    }
    if (layout.groupThreshold < 1 || layout.groupThreshold > groups) {
        refuseArgument("group threshold " + std::to_string(layout.groupThreshold) +
                       " is outside 1 to the group count " + std::to_string(groups));
    }
    for (std::size_t i = 0; i < groups; ++i) checkGroup(layout.groups[i], i);
    if (layout.exponent > kMaxExponent) {
        refuseArgument("iteration exponent " + std::to_string(layout.exponent) +
                       " is above 15, the most a mnemonic holds");
    }
}

void checkSecretSize(std::size_t size) {
    // The encryption works on two halves of equal length, so an odd size cannot be taken: 16 bytes
    // split into 8 and 8.
    if (size < kMinSecretBytes || size > kMaxSecretBytes || size % 2 != 0) {
        refuseArgument("a master secret of " + std::to_string(size) +
                       " bytes; word shares hold 16 to 64 bytes, an even number");
    }
}

void checkPassphrase(Passphrase passphrase) {
    // A null pointer with size 0 is accepted as the empty passphrase; only a null with a length is
    // refused.
    if (passphrase.bytes == nullptr && passphrase.size != 0) refuseArgument("passphrase is NULL");
    for (std::size_t i = 0; i < passphrase.size; ++i) {
        // Read as unsigned, since a plain char may be negative for bytes above 127. The message
        // gives the byte's position but not its value.
        const auto byte = static_cast<unsigned char>(passphrase.bytes[i]);
        if (byte < 32 || byte > 126) {
            refuseArgument("passphrase byte " + std::to_string(i + 1) +
                           " is not printable ASCII (32 to 126)");
        }
    }
}

// Draws until the identifier differs from `other`; a negative `other` matches nothing, so the
// first draw is taken.
unsigned newIdentifier(const RandomBytes& random, int other) {
    for (;;) {
        std::uint8_t bytes[2];
        random(bytes, sizeof bytes);
        // Joins two bytes and drops the top bit to leave the 15 bits a mnemonic holds: 0xFF and
        // 0x01 give 0xFF01, then 0x7F01.
        const unsigned identifier = (static_cast<unsigned>(bytes[0]) << 8 | bytes[1]) & 0x7FFF;
        if (static_cast<int>(identifier) != other) return identifier;
    }
}

// Takes the secret already encrypted under the given identifier and does not check the layout, so
// checkLayout must have passed. Mnemonics come out group by group, members in order, with both
// numbers counted from 1.
std::vector<DealtMnemonic> dealEncrypted(const Bytes& encrypted, unsigned identifier,
                                         const WordsLayout& layout, const RandomBytes& random) {
    const auto groupCount = static_cast<unsigned>(layout.groups.size());
    const std::vector<Bytes> groupShares =
        splitSecret(layout.groupThreshold, groupCount, encrypted, random);
    std::vector<DealtMnemonic> mnemonics;
    WordShare share;
    share.identifier = identifier;
    share.extendable = layout.extendable;
    share.exponent = layout.exponent;
    share.groupThreshold = layout.groupThreshold;
    share.groupCount = groupCount;
    for (unsigned g = 0; g < groupCount; ++g) {
        const GroupLayout& group = layout.groups[g];
        // The group's share becomes the secret of this second split, so a group's members recover
        // that share and not the encrypted secret itself.
        std::vector<Bytes> members =
            splitSecret(group.threshold, group.count, groupShares[g], random);
        share.groupIndex = g;
        share.memberThreshold = group.threshold;
        for (unsigned m = 0; m < group.count; ++m) {
            share.memberIndex = m;
            // Swapping hands over the member's bytes without making another copy of them; the
            // previous member's value goes back into `members`, where it is not read again.
            share.value.swap(members[m]);
            mnemonics.push_back({g + 1, m + 1, mnemonicOf(share)});
        }
    }
    return mnemonics;
}

std::vector<DealtMnemonic> dealSecret(const Bytes& secret, Passphrase passphrase,
                                      const WordsLayout& layout, const RandomBytes& random) {
    checkLayout(layout);
    checkSecretSize(secret.size());
    checkPassphrase(passphrase);
    const unsigned identifier = newIdentifier(random);
    // The identifier is drawn before encrypting because it goes into the salt when the dealing is
    // not extendable, and the shares must carry the same one.
    const Bytes encrypted =
        encryptSecret(secret, passphrase, {identifier, layout.extendable, layout.exponent});
    return dealEncrypted(encrypted, identifier, layout, random);
}
