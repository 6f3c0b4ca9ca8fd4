// SPDX-License-Identifier: MIT
// The C functions of quorvane_host.h for word shares: each runs its work inside `guarded`; the
// scheme itself is the words module's, the draws and the C records are this layer's.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/secret_memory.h"
#include "host/guarded.h"
#include "host/system_draws.h"
#include "quorvane_host.h"
#include "words/scheme.h"

namespace {

// The random bytes of a word dealing: one byte of each draw of the integer dealings' source
// (rand() after quorvane_seed, else the system's), whose low 8 bits are uniform either way.
RandomBytes wordDraws(SystemDraws& system) {
    // The source is chosen once, here, and kept in the returned function, so a later quorvane_seed
    // does not switch a dealing halfway. When the source is the system's, the function refers to
    // `system`, which must outlive it; callers therefore declare their SystemDraws first.
    return [draw = dealingDraws(system)](std::uint8_t* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(draw() & 0xFF);
    };
}

// Copies the C record into the words module's type and checks it on the way, for checking, dealing
// and resharing alike. Every refusal leaves as an exception, which is why callers run it inside
// `guarded`.
WordsLayout layoutOf(const quorvane_words_layout* layout) {
    requireNonNull(layout, "layout");
    // Tested before anything else is copied, since this count bounds the array reads in the loop
    // below and checkLayout runs only after that loop.
    if (layout->group_count < 1 || layout->group_count > QUORVANE_WORDS_MAX_GROUPS) {
        refuse(QUORVANE_E_ARGUMENT,
               std::to_string(layout->group_count) + " groups; a dealing has 1 to 16");
    }
    // Negative values become large ones, which checkLayout refuses.
    WordsLayout words{static_cast<unsigned>(layout->group_threshold),
                      {},
                      static_cast<unsigned>(layout->iteration_exponent),
                      layout->extendable != 0};
    for (std::int32_t g = 0; g < layout->group_count; ++g) {
        words.groups.push_back({static_cast<unsigned>(layout->member_thresholds[g]),
                                static_cast<unsigned>(layout->member_counts[g])});
    }
    checkLayout(words);
    return words;
}

// The count is tested before the pointer, so a null array with count 0 is refused as "no
// mnemonics". `names` is passed on without a check here.
MnemonicTexts textsOf(const char* const* mnemonics, std::size_t count, const char* const* names) {
    if (count == 0) refuse(QUORVANE_E_ARGUMENT, "no mnemonics");
    requireNonNull(mnemonics, "mnemonics");
    for (std::size_t i = 0; i < count; ++i) {
        // The message counts from 1 and the error's index from 0: a NULL in mnemonics[2] gives
        // "mnemonic 3" with index 2.
        if (mnemonics[i] == nullptr) {
            refuse(QUORVANE_E_ARGUMENT, "mnemonic " + std::to_string(i + 1) + " is NULL",
                   static_cast<std::int64_t>(i));
        }
    }
    return {mnemonics, count, names};
}

// Owns the array while handOut fills it. `count` is the number of records whose text is allocated,
// not the array's length, so that an exception midway frees just those texts and then the array.
struct MnemonicArray {
    quorvane_mnemonic* data = nullptr;
    std::size_t count = 0;
    ~MnemonicArray() { quorvane_words_free(data, count); }
};

// Hands the mnemonics over as the library's allocation, all or nothing.
void handOut(const std::vector<DealtMnemonic>& dealt, quorvane_mnemonic** out, std::size_t* count) {
    MnemonicArray array;
    array.data = static_cast<quorvane_mnemonic*>(std::calloc(dealt.size(), sizeof *array.data));
    if (array.data == nullptr) throw std::bad_alloc();
    for (const DealtMnemonic& mnemonic : dealt) {
        quorvane_mnemonic& record = array.data[array.count];
        record.text = static_cast<char*>(std::malloc(mnemonic.text.size() + 1));
        if (record.text == nullptr) throw std::bad_alloc();
        // Counted as soon as its text exists, so a failure at a later record frees this one too:
        // if the third malloc fails, count is 2. Nothing can throw between here and the copy
        // below, so the destructor does not run strlen over unfilled memory.
        ++array.count;
        // The extra byte is the terminating zero, by which quorvane_words_free later finds the
        // text's length.
        std::memcpy(record.text, mnemonic.text.c_str(), mnemonic.text.size() + 1);
        record.group_index = static_cast<std::int32_t>(mnemonic.group);
        record.member_index = static_cast<std::int32_t>(mnemonic.member);
    }
    *out = array.data;
    *count = array.count;
    // The caller owns the array from here on. Without this reset the destructor would free what
    // was just handed over. Both outputs are written after the last allocation, so a failure
    // leaves them as they were.
    array.data = nullptr;
    array.count = 0;
}

// Called before the mnemonics are made, as handOut writes through both pointers without looking at
// them again.
void requireOutputs(const void* mnemonics, const void* count) {
    requireNonNull(mnemonics, "mnemonics_out");
    requireNonNull(count, "count_out");
}

}  // namespace

extern "C" {

// `count` must be the one handed out with the array: it decides how many texts are freed and how
// many bytes of records are wiped. A null array is accepted and does nothing.
void quorvane_words_free(quorvane_mnemonic* mnemonics, size_t count) {
    if (mnemonics == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        char* text = mnemonics[i].text;
        if (text == nullptr) continue;
        // The record keeps no length, so the text must still be terminated when it comes back.
        // Wiping has to come before the free, after which the memory is no longer ours to touch.
        wipeSecret(text, std::strlen(text));
        std::free(text);
    }
    wipeSecret(mnemonics, count * sizeof *mnemonics);
    std::free(mnemonics);
}

int quorvane_words_check_layout(const quorvane_words_layout* layout, quorvane_error* error) {
    // The converted layout is dropped; the call is made for its refusals.
    return guarded(error, kAnyMemory, [&] { layoutOf(layout); });
}

int quorvane_words_deal(const uint8_t* secret, size_t secret_size, const char* passphrase,
                        size_t passphrase_size, const quorvane_words_layout* layout,
                        quorvane_mnemonic** mnemonics, size_t* count, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireOutputs(mnemonics, count);
        const WordsLayout words = layoutOf(layout);
        // A null secret of size 0 passes here and is left to checkSecretSize, which judges the
        // length. Both checks come before the pointer range below is formed.
        if (secret == nullptr && secret_size != 0) refuse(QUORVANE_E_ARGUMENT, "secret is NULL");
        checkSecretSize(secret_size);
        const Bytes master(secret, secret + secret_size);
        // Lives until the dealing is handed out or fails; its destructor then wipes the fetched
        // block either way.
        SystemDraws system;
        handOut(dealSecret(master, {passphrase, passphrase_size}, words, wordDraws(system)),
                mnemonics, count);
    });
}

int quorvane_words_recover(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size, uint8_t* secret,
                           size_t capacity, size_t* secret_size, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        const MnemonicTexts texts = textsOf(mnemonics, count, names);
        requireNonNull(secret, "secret");
        requireNonNull(secret_size, "secret_size");
        const Passphrase phrase{passphrase, passphrase_size};
        checkPassphrase(phrase);
        const ShareSet set = readShareSet(texts);
        // The first share's value is as long as the secret, so the room is checked before any
        // decryption and the copy below cannot overrun. With room for 16 bytes and a 32-byte value
        // the call is refused, and neither output is written.
        if (capacity < set.first().value.size()) {
            refuse(QUORVANE_E_ARGUMENT, "room for " + std::to_string(capacity) +
                                            " bytes, where the secret has " +
                                            std::to_string(set.first().value.size()));
        }
        // encryptedSecret reports through this flag; recovery does not pass it on, unlike
        // quorvane_words_check.
        bool verified = false;
        const Bytes master = decryptSecret(encryptedSecret(set, verified), phrase, set.cipher());
        std::memcpy(secret, master.data(), master.size());
        *secret_size = master.size();
    });
}

}  // extern "C"

namespace {

// The common fields are read from the first share and stand for the whole set. `verified` stays 0
// here, for the caller to set once the secret has been combined.
quorvane_words_report reportOf(const ShareSet& set) {
    quorvane_words_report report{};
    const WordShare& first = set.first();
    report.identifier = static_cast<std::int32_t>(first.identifier);
    report.extendable = first.extendable ? 1 : 0;
    report.iteration_exponent = static_cast<std::int32_t>(first.exponent);
    report.group_threshold = static_cast<std::int32_t>(first.groupThreshold);
    report.group_count = static_cast<std::int32_t>(first.groupCount);
    report.secret_size = static_cast<std::int32_t>(first.value.size());
    // Groups beyond the threshold must not make the needed number negative: 3 complete groups with
    // a threshold of 2 give 0, while 1 gives 1.
    const Completeness completeness = completenessOf(set);
    report.complete_groups = static_cast<std::int32_t>(completeness.completeGroups);
    report.groups_needed =
        completeness.completeGroups >= first.groupThreshold
            ? 0
            : static_cast<std::int32_t>(first.groupThreshold - completeness.completeGroups);
    for (unsigned g = 0; g < QUORVANE_WORDS_MAX_GROUPS; ++g) {
        const GroupShares& group = set.groups[g];
        quorvane_words_group_report& out = report.groups[g];
        out.member_threshold = static_cast<std::int32_t>(group.threshold);
        out.present = static_cast<std::int32_t>(group.shares.size());
        out.members = group.members;
        // A threshold of 0 has to be excluded first, or a group with no shares would count as
        // complete, since 0 >= 0.
        out.complete = group.threshold != 0 && group.shares.size() >= group.threshold ? 1 : 0;
    }
    return report;
}

// The two failures after which a report is still of use, because it tells what is missing.
bool incomplete(int status) {
    return status == QUORVANE_E_TOO_FEW_GROUPS || status == QUORVANE_E_TOO_FEW_MEMBERS;
}

// The one group of mnemonics given to quorvane_words_extend, checked for extending.
unsigned groupToExtend(const ShareSet& set, std::int32_t present) {
    // The first share sets the group that all the others must match.
    const unsigned g = set.first().groupIndex;
    for (std::size_t i = 0; i < set.shares.size(); ++i) {
        const WordShare& share = set.shares[i];
        // Errors carry the share's origin, not its place in `set.shares`.
        const auto index = static_cast<std::int64_t>(set.origins[i]);
        if (share.groupIndex != g) {
            refuse(QUORVANE_E_ARGUMENT,
                   set.names[i] + ": of group " + std::to_string(share.groupIndex + 1) +
                       ", where " + set.names.front() + " is of group " + std::to_string(g + 1) +
                       "; extend one group at a time",
                   index);
        }
        // Member indexes count from 0: with 3 present members, indexes 0 to 2 pass and index 3 is
        // refused as member 4.
        if (static_cast<std::int64_t>(share.memberIndex) >= present) {
            refuse(QUORVANE_E_ARGUMENT,
                   set.names[i] + ": member " + std::to_string(share.memberIndex + 1) +
                       " is beyond the group's " + std::to_string(present) + " members",
                   index);
        }
    }
    const GroupShares& group = set.groups[g];
    if (group.threshold == 1) {
        refuse(QUORVANE_E_ARGUMENT,
               "group " + std::to_string(g + 1) +
                   " has member threshold 1: every member would hold the same share; copy it");
    }
    // With threshold 3 and one share given, the message asks for 2 more (1 of 3 given). This test
    // also keeps the subtraction from going below zero.
    if (group.shares.size() < group.threshold) {
        refuse(QUORVANE_E_TOO_FEW_MEMBERS,
               "group " + std::to_string(g + 1) + " needs " +
                   std::to_string(group.threshold - group.shares.size()) + " more member " +
                   (group.threshold - group.shares.size() == 1 ? "share" : "shares") + " (" +
                   std::to_string(group.shares.size()) + " of " + std::to_string(group.threshold) +
                   " given)");
    }
    return g;
}

// `present` is bounded before it is subtracted, and the sum of the two is never formed, so huge
// arguments cannot overflow. With 14 present, 2 more pass and 3 are refused.
void checkExtension(std::int32_t present, std::int32_t more) {
    if (present < 1 || more < 1 || present > QUORVANE_WORDS_MAX_GROUPS ||
        more > QUORVANE_WORDS_MAX_GROUPS - present) {
        refuse(QUORVANE_E_ARGUMENT, std::to_string(present) + " members and " +
                                        std::to_string(more) +
                                        " more: a group has 1 to 16 members, and extending adds "
                                        "at least one");
    }
}

}  // namespace

extern "C" {

int quorvane_words_check(const char* const* mnemonics, size_t count, const char* const* names,
                         quorvane_words_report* report, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        const MnemonicTexts texts = textsOf(mnemonics, count, names);
        requireNonNull(report, "report");
        const ShareSet set = readShareSet(texts);
        // Made before combining, which throws when shares are missing, so that the catch below has
        // something to give.
        quorvane_words_report found = reportOf(set);
        bool verified = false;
        try {
            encryptedSecret(set, verified);
        } catch (const WordsError& e) {
            // The caller then gets both the error status and a report, with `verified` 0. After
            // other errors the report is left untouched.
            if (incomplete(e.status)) *report = found;
            throw;
        }
        found.verified = verified ? 1 : 0;
        *report = found;
    });
}

int quorvane_words_reshare(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size,
                           const quorvane_words_layout* layout, quorvane_mnemonic** mnemonics_out,
                           size_t* count_out, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        const MnemonicTexts texts = textsOf(mnemonics, count, names);
        requireOutputs(mnemonics_out, count_out);
        WordsLayout words = layoutOf(layout);
        const ShareSet set = readShareSet(texts);
        const WordShare& old = set.first();
        const Passphrase phrase{passphrase, passphrase_size};
        // The passphrase is used only for a set that is not extendable; for an extendable one it
        // is neither checked nor needed.
        if (!old.extendable) checkPassphrase(phrase);
        // These two replace what the caller's layout said, though layoutOf has already checked it.
        // The exponent must stay the old one because an extendable set's encrypted secret is dealt
        // again as it is.
        words.exponent = old.exponent;
        words.extendable = true;
        bool verified = false;
        Bytes encrypted = encryptedSecret(set, verified);
        SystemDraws system;
        const RandomBytes random = wordDraws(system);
        const unsigned identifier = newIdentifier(random, static_cast<int>(old.identifier));
        // Such a secret is decrypted with the old set's cipher and encrypted anew under the new
        // identifier as extendable. On the other path the master secret is not recovered at all.
        if (!old.extendable) {
            const Bytes master = decryptSecret(encrypted, phrase, set.cipher());
            encrypted = encryptSecret(master, phrase, {identifier, true, old.exponent});
        }
        handOut(dealEncrypted(encrypted, identifier, words, random), mnemonics_out, count_out);
    });
}

int quorvane_words_extend(const char* const* mnemonics, size_t count, const char* const* names,
                          int32_t present_members, int32_t new_count,
                          quorvane_mnemonic** mnemonics_out, size_t* count_out,
                          quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        const MnemonicTexts texts = textsOf(mnemonics, count, names);
        requireOutputs(mnemonics_out, count_out);
        // Comes before groupToExtend, which takes the present count as its bound, and makes both
        // numbers positive for the unsigned casts below.
        checkExtension(present_members, new_count);
        const ShareSet set = readShareSet(texts);
        const unsigned g = groupToExtend(set, present_members);
        bool verified = false;
        // Needs the enough-shares check that groupToExtend has just made. An exception here stops
        // the call before any new share is made.
        groupSecret(set, g, verified);  // its digest and extra shares checked; wiped
        handOut(extendGroup(set, static_cast<unsigned>(present_members),
                            static_cast<unsigned>(new_count)),
                mnemonics_out, count_out);
    });
}

}  // extern "C"
