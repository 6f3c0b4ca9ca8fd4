// SPDX-License-Identifier: MIT
// Internal: the two-level scheme of word shares. Dealing (groups of member shares of an encrypted
// master secret) and reading a set of mnemonics back, with every check between them; where the
// mnemonics go, and where they come from, is the caller's.
#ifndef QUORVANE_WORDS_SCHEME_H
#define QUORVANE_WORDS_SCHEME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "words/feistel.h"
#include "words/mnemonic.h"
#include "words/sharing.h"

constexpr unsigned kMaxGroups = 16;  // groups, and members of a group
constexpr unsigned kMaxExponent = 15;

struct GroupLayout {
    unsigned threshold;
    unsigned count;
};

struct WordsLayout {
    unsigned groupThreshold;
    std::vector<GroupLayout> groups;
    unsigned exponent;
    bool extendable;
};

// Refuses (WordsError, QUORVANE_E_ARGUMENT) a layout beyond the standard's limits, saying why.
void checkLayout(const WordsLayout& layout);

// Refuses a secret of a length no share can hold, and a passphrase byte outside 32 … 126.
void checkSecretSize(std::size_t size);
void checkPassphrase(Passphrase passphrase);

struct DealtMnemonic {
    unsigned group;   // from 1
    unsigned member;  // from 1
    SecretText text;
};

// A fresh 15-bit identifier, other than `other` when it is one (0 … 32767).
unsigned newIdentifier(const RandomBytes& random, int other = -1);

// The mnemonics of `encrypted` under `identifier` (the layout's exponent and flag being those it
// was encrypted with), group by group.
std::vector<DealtMnemonic> dealEncrypted(const Bytes& encrypted, unsigned identifier,
                                         const WordsLayout& layout, const RandomBytes& random);

// The mnemonics of `secret` under `passphrase`: checks, a new identifier, encryption, dealing.
std::vector<DealtMnemonic> dealSecret(const Bytes& secret, Passphrase passphrase,
                                      const WordsLayout& layout, const RandomBytes& random);

// Mnemonics as a caller gives them.
struct MnemonicTexts {
    const char* const* texts;
    std::size_t count;
    const char* const* names;  // may be null, or hold null
};

struct GroupShares {
    unsigned threshold = 0;           // 0: none of the group given
    std::vector<std::size_t> shares;  // indices in ShareSet::shares
    std::uint32_t members = 0;        // bit m set for member index m (from 0)
};

// A set of mnemonics that agree on everything a single one can be checked against: parameters,
// member thresholds, distinct member indices (exact copies dropped).
struct ShareSet {
    std::vector<WordShare> shares;
    std::vector<std::size_t> origins;  // each share's mnemonic
    std::vector<std::string> names;    // each share's name in messages
    GroupShares groups[kMaxGroups];
    const WordShare& first() const { return shares.front(); }
    CipherParameters cipher() const;
};

// Reads and checks mnemonics, in the order quorvane_words_recover documents, up to completeness.
ShareSet readShareSet(const MnemonicTexts& mnemonics);

struct Completeness {
    unsigned groupsGiven;
    unsigned completeGroups;
};
Completeness completenessOf(const ShareSet& set);

// Refuses a set without enough complete groups (QUORVANE_E_TOO_FEW_GROUPS,
// QUORVANE_E_TOO_FEW_MEMBERS), saying what is missing.
void requireComplete(const ShareSet& set);

// The group share of complete group `group` (from 0), checked: its digest and extra shares.
// Sets `verified` when an extra share was checked.
Bytes groupSecret(const ShareSet& set, unsigned group, bool& verified);

// The encrypted master secret of a complete set, every complete group checked.
Bytes encryptedSecret(const ShareSet& set, bool& verified);

// `count` more member shares of the one group of `set` at member indices `first` … (from 0).
std::vector<DealtMnemonic> extendGroup(const ShareSet& set, unsigned first, unsigned count);

#endif  // QUORVANE_WORDS_SCHEME_H
