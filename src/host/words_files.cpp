// SPDX-License-Identifier: MIT
// quorvane_words_write_files: mnemonics into share files, through the one dealing transaction.
#include <cstring>
#include <string>
#include <string_view>

#include "host/dealing_transaction.h"
#include "host/guarded.h"
#include "host/notes.h"
#include "quorvane_host.h"
#include "share_files/names.h"
#include "share_files/staging.h"

namespace {

// Each file one line of printable ASCII, as the library writes a mnemonic.
void checkMnemonics(const quorvane_mnemonic* m, std::size_t count) {
    // The count is tested before the pointer, so a null array with count 0 is reported as having
    // no mnemonics. The code after each refusal relies on refuse not returning.
    if (count == 0) refuse(QUORVANE_E_ARGUMENT, "no mnemonics given");
    requireNonNull(m, "mnemonics");
    // One bit mask per group, with bit member - 1 set once that member has been seen; 16 members
    // fit easily in 32 bits.
    std::uint32_t taken[QUORVANE_WORDS_MAX_GROUPS] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string which = "mnemonic " + std::to_string(i + 1);
        // The message counts mnemonics from 1, while the index handed to the error counts from 0.
        const auto index = static_cast<std::int64_t>(i);
        // This has to come before the mask lookup, which uses both numbers less one as an array
        // index and a shift count.
        if (m[i].group_index < 1 || m[i].group_index > QUORVANE_WORDS_MAX_GROUPS ||
            m[i].member_index < 1 || m[i].member_index > QUORVANE_WORDS_MAX_GROUPS) {
            refuse(QUORVANE_E_ARGUMENT, which + ": a group or member index outside 1 … 16", index);
        }
        std::uint32_t& group = taken[m[i].group_index - 1];
        const std::uint32_t member = 1u << (m[i].member_index - 1);
        // Group 2, member 3 tests bit 4 of taken[1]. A repeated pair would give two mnemonics the
        // same file name.
        if ((group & member) != 0) {
            refuse(QUORVANE_E_ARGUMENT,
                   which + ": group " + std::to_string(m[i].group_index) + " member " +
                       std::to_string(m[i].member_index) + " given twice",
                   index);
        }
        group |= member;
        requireNonNull(m[i].text, "a mnemonic's text");
        const std::string_view text(m[i].text);
        // The strict limit keeps a byte for the newline added on writing. Line breaks, digits and
        // punctuation fall outside the allowed set.
        if (text.empty() || text.size() >= kMaxStagedBytes ||
            text.find_first_not_of(" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                std::string_view::npos) {
            refuse(QUORVANE_E_ARGUMENT, which + ": not one line of words", index);
        }
    }
}

}  // namespace

extern "C" {

int quorvane_words_write_files(const quorvane_mnemonic* mnemonics, size_t count, const char* prefix,
                               const quorvane_deal_options* options, quorvane_notes* notes,
                               quorvane_error* error) {
    return guarded(error, Allocating{count, "mnemonic"}, [&] {
        requireNonNull(prefix, "prefix");
        const FileDealing where =
            fileDealing(prefix, options,
                        QUORVANE_DEAL_PRINT_PREFIX | QUORVANE_DEAL_REPLACE | QUORVANE_DEAL_ADD);
        // The callbacks below use the indexes and texts unchecked, so this must run first. They
        // read the caller's array again, which must stay unchanged until dealFiles returns.
        checkMnemonics(mnemonics, count);
        const std::string done = dealFiles(where, [&] {
            return ShareFileSet{count,
                                [mnemonics](std::size_t i) {
                                    // The prefix went to fileDealing above, so this name is built
                                    // without it.
                                    return memberFileName("", mnemonics[i].group_index,
                                                          mnemonics[i].member_index);
                                },
                                [mnemonics](std::size_t i, char* buffer) {
                                    // A text of 200 characters gives 201 bytes: the newline takes
                                    // the place of the terminating null, which is not written.
                                    const std::size_t size = std::strlen(mnemonics[i].text);
                                    std::memcpy(buffer, mnemonics[i].text, size);
                                    buffer[size] = '\n';
                                    return size + 1;
                                }};
        });
        setNotes(notes, done);
    });
}

int quorvane_words_file_name(const char* prefix, int32_t group, int32_t member, char* buffer,
                             size_t size, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireNonNull(prefix, "prefix");
        requireNonNull(buffer, "buffer");
        if (group < 1 || group > QUORVANE_WORDS_MAX_GROUPS || member < 1 ||
            member > QUORVANE_WORDS_MAX_GROUPS) {
            refuse(QUORVANE_E_ARGUMENT, "a group or member index outside 1 … 16");
        }
        const std::string name = memberFileName(prefix, group, member);
        // size must also cover the terminating null: a 20-character name needs 21. A refusal
        // leaves the buffer untouched.
        if (name.size() >= size) {
            refuse(QUORVANE_E_ARGUMENT, "the file name needs " + std::to_string(name.size() + 1) +
                                            " bytes, not " + std::to_string(size));
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    });
}

}  // extern "C"
