// SPDX-License-Identifier: MIT
// The C functions of quorvane_host.h: each runs its work inside `guarded` (host/guarded.h).
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/secret_memory.h"
#include "dealing/deal.h"
#include "dealing/share_format.h"
#include "host/dealing_transaction.h"
#include "host/guarded.h"
#include "host/host_error.h"
#include "host/notes.h"
#include "host/recovery.h"
#include "host/share_folder.h"
#include "host/share_reader.h"
#include "host/system_draws.h"
#include "quorvane_host.h"
#include "quorvane_version.h"
#include "share_files/names.h"

namespace {

// Returns quietly when the numbers can be dealt. The faults secretRange and valuesBeyond64 are
// refused as QUORVANE_E_RANGE, every other one as QUORVANE_E_ARGUMENT. The reason is built from
// the fault and the two counts alone; the secret is not passed on, so it cannot end up in the
// message.
void checkDealing(std::int64_t secret, std::int32_t shareCount, std::int32_t threshold) {
    const DealingFault fault = dealingFault(secret, shareCount, threshold, DealingRules::every);
    if (fault == DealingFault::none) return;
    const bool range = fault == DealingFault::secretRange || fault == DealingFault::valuesBeyond64;
    refuse(range ? QUORVANE_E_RANGE : QUORVANE_E_ARGUMENT,
           dealingReason(fault, shareCount, threshold));
}

// quorvane_recover_with, and with `leftOut` its skipping form: a damaged share the check names
// is left out, its index in `*leftOut` (-1 when none was).
int recoverRecords(const quorvane_share* shares, std::size_t count, const char* const* names,
                   std::int64_t* secret, int* verified, std::int64_t* leftOut,
                   quorvane_notes* notes, quorvane_error* error) {
    return guarded(error, Allocating{count, "share"}, [&] {
        // These two are required. `leftOut` and `notes` may be null, and the simpler entry points
        // below pass them so.
        requireNonNull(secret, "secret");
        requireNonNull(verified, "verified");
        // The results are collected in locals and copied out only after recoverShares has
        // returned, so a recovery that throws leaves the caller's variables untouched.
        std::int64_t s = 0, left = -1;
        int v = 0;
        std::string said;
        // `leftOut` also selects the mode: with a null pointer the caller could not learn that a
        // share was skipped, so a damaged one is refused instead.
        recoverShares(shares, count, ShareNames{shares, names, ShareSource::records}, s, v, said,
                      leftOut != nullptr ? DamagedShare::leaveOut : DamagedShare::refuse, left);
        *secret = s;
        *verified = v;
        if (leftOut != nullptr) *leftOut = left;
        setNotes(notes, said);
    });
}

// quorvane_recover_files_waiting, and with `leftOut` its skipping form, as recoverRecords.
int recoverFiles(const char* const* paths, std::size_t count, std::int32_t waitMs,
                 std::int64_t* secret, int* verified, std::int64_t* leftOut, quorvane_notes* notes,
                 quorvane_error* error) {
    return guarded(error, Allocating{count, "share"}, [&] {
        // Checked before the files are read, so a call that has nowhere to put its result fails
        // without touching them.
        requireNonNull(secret, "secret");
        requireNonNull(verified, "verified");
        const WipedVector<quorvane_share> shares = readShareFiles(paths, count, notes, waitMs);
        std::int64_t s = 0, left = -1;
        int v = 0;
        std::string said;
        // The paths serve as the names of the shares here, so both arrays must run in the same
        // order: shares[i] was read from paths[i].
        recoverShares(shares.data(), count, ShareNames{shares.data(), paths, ShareSource::files}, s,
                      v, said, leftOut != nullptr ? DamagedShare::leaveOut : DamagedShare::refuse,
                      left);
        *secret = s;
        *verified = v;
        if (leftOut != nullptr) *leftOut = left;
        // After the repair's notes, which were set before the recovery could fail.
        appendNotes(notes, said);
    });
}

}  // namespace

extern "C" {

const char* quorvane_version(void) { return QUORVANE_VERSION_STRING; }

// std::srand sets the one generator of the whole process, so any other use of std::rand in the
// host moves the sequence on, and a repeatable dealing needs the seed set again before it.
void quorvane_seed(unsigned int seed) {
    std::srand(seed);
    drawFromSeededRand(true);
}

int quorvane_seed_from_system(quorvane_error* error) {
    // Switched outside `guarded` and before the probe, so the seeded mode is off even when this
    // call goes on to report an error.
    drawFromSeededRand(false);
    return guarded(error, kAnyMemory, [] {
        // Tells now, not at the next dealing, when the system has no randomness to give.
        unsigned char probe = 0;
        SystemDraws::fill(&probe, sizeof probe);
        wipeSecret(&probe, sizeof probe);
    });
}

// Runs the same checkDealing as quorvane_deal_with, but looks at the numbers only: a dealing that
// passes here can still fail over its prefix, its options or its files.
int quorvane_check_dealing(int64_t secret, int32_t share_count, int32_t threshold,
                           quorvane_error* error) {
    const int status =
        guarded(error, kAnyMemory, [&] { checkDealing(secret, share_count, threshold); });
    // The by-value parameter is this function's own copy of the secret. The lambda holds it by
    // reference and makes no other, and the wipe comes after `guarded` so that it runs for a
    // refused dealing too.
    wipeSecret(&secret, sizeof secret);
    return status;
}

int quorvane_deal(int64_t secret, int32_t share_count, int32_t threshold, const char* prefix,
                  unsigned int flags, quorvane_error* error) {
    const quorvane_deal_options options{flags, -1};
    // No notes are asked for; a caller who wants them has to use quorvane_deal_with.
    const int status =
        quorvane_deal_with(secret, share_count, threshold, prefix, &options, nullptr, error);
    // quorvane_deal_with wipes its own copy of the parameter, which leaves this one to be wiped
    // here.
    wipeSecret(&secret, sizeof secret);
    return status;
}

int quorvane_deal_with(int64_t secret, int32_t share_count, int32_t threshold, const char* prefix,
                       const quorvane_deal_options* options, quorvane_notes* notes,
                       quorvane_error* error) {
    // The share count is raised to at least 0 before the cast, because -1 as a std::size_t would
    // become the largest value there is. Only this figure for `guarded` is adjusted: checkDealing
    // still gets the count as it was passed.
    const int status = guarded(
        error, Allocating{static_cast<std::size_t>(std::max(share_count, 0)), "share"}, [&] {
            requireNonNull(prefix, "prefix");
            // Prefix and options are worked out before the numbers are checked, so when both are
            // at fault it is the error from here that the caller sees.
            const FileDealing where =
                fileDealing(prefix, options, QUORVANE_DEAL_PRINT_PREFIX | QUORVANE_DEAL_REPLACE);
            checkDealing(secret, share_count, threshold);
            // Kept in a variable of this scope so that it lives until dealIntoFiles is done with
            // `draw`, which may refer to it.
            SystemDraws system;
            const DrawSource draw = dealingDraws(system);
            const std::string done = dealIntoFiles({secret, share_count, threshold, where, draw});
            // Reached only when the dealing has gone through; a failed one sets no notes here.
            setNotes(notes, done);
        });
    wipeSecret(&secret, sizeof secret);
    return status;
}

int quorvane_share_file_name(const char* prefix, int32_t x, char* buffer, size_t size,
                             quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireNonNull(prefix, "prefix");
        requireNonNull(buffer, "buffer");
        const std::string name = shareFileName(prefix, x);
        // `size` has to include the terminating NUL, hence >= and not >. With prefix "a/" and x =
        // 7 the name "a/share-7.txt" has 13 characters: a buffer of 13 is refused with a message
        // asking for 14, and nothing is written to it.
        if (name.size() >= size) {
            refuse(QUORVANE_E_ARGUMENT, "the share file name needs " +
                                            std::to_string(name.size() + 1) + " bytes, not " +
                                            std::to_string(size));
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    });
}

int quorvane_find_share_files(const char* prefix, int32_t* numbers, size_t capacity, size_t* count,
                              quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireNonNull(prefix, "prefix");
        requireNonNull(count, "count");
        // `numbers` may be null when `capacity` is 0, which lets a caller ask for the count first
        // and allocate afterwards.
        if (capacity > 0) requireNonNull(numbers, "numbers");
        const PrefixPlace place = splitPrefix(prefix);
        std::vector<std::int32_t> found;
        // O_DIRECTORY makes the open fail when the path is something other than a folder. A folder
        // that does not exist (ENOENT) takes neither branch below: `found` stays empty and the
        // call succeeds with a count of 0. Every other failure is an error.
        const Descriptor folder(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) {
            found = listShareNumbers(folder.get(), place.folder, place.stem);
        } else if (errno != ENOENT) {
            // Saved at once, since building the message could change errno before it is stored in
            // the error.
            const int e = errno;
            throw HostError(QUORVANE_E_FILE,
                            place.folder + ": " + std::generic_category().message(e), -1, e);
        }
        // Stores what fits, while the count is always the full number found: with room for 2 and 5
        // files found, two numbers are stored and the count is 5. A count above `capacity` tells
        // the caller to come back with more room; the folder may have changed by then, so the new
        // count needs the same check.
        std::copy_n(found.begin(), std::min(capacity, found.size()), numbers);
        *count = found.size();
    });
}

int quorvane_parse_share(const char* bytes, size_t size, quorvane_share* share,
                         quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        // Null is accepted for empty input only, where a string_view of length 0 never reads
        // through the pointer.
        if (size > 0) requireNonNull(bytes, "bytes");
        // The share is assigned only once parseShare has returned, so text it refuses leaves the
        // caller's share as it was.
        requireNonNull(share, "share");
        *share = parseShare(std::string_view(bytes, size));
    });
}

int quorvane_parse_shares(const char* bytes, size_t size, quorvane_share* shares, size_t capacity,
                          size_t* count, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        if (size > 0) requireNonNull(bytes, "bytes");
        if (capacity > 0) requireNonNull(shares, "shares");
        requireNonNull(count, "count");
        // The view copies nothing and the text is gone through twice, so `bytes` must not change
        // during the call.
        const std::string_view text(bytes, size);
        // Checked whole before anything is stored, so a refusal leaves `shares` as it was.
        parseShares(text, nullptr, 0);
        *count = parseShares(text, shares, capacity);
    });
}

int quorvane_parse_shares_part(const char* bytes, size_t size, int64_t first_line, int end,
                               quorvane_share* shares, size_t capacity, size_t* count, size_t* used,
                               quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        if (size > 0) requireNonNull(bytes, "bytes");
        if (capacity > 0) requireNonNull(shares, "shares");
        requireNonNull(count, "count");
        requireNonNull(used, "used");
        // The number is handed to parseShares with the text, so a caller feeding a long input in
        // parts has to move it on by the lines already used.
        if (first_line < 1) refuse(QUORVANE_E_ARGUMENT, "first_line is below 1");
        const std::string_view all(bytes, size);
        // Unless this is the end of the input, the last share may still be incomplete, so the text
        // is cut where that share starts. If it starts at byte 120 of 200, 120 bytes are parsed
        // and reported as used, and the caller must pass the other 80 again at the front of the
        // next part.
        const std::string_view text = end != 0 ? all : all.substr(0, lastShareStart(all));
        // True for an empty text as well, such as a part that holds nothing but the start of one
        // share.
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Blank lines before a share, or none yet: nothing to parse but at the end of the input.
        std::size_t n = 0;
        // With `end` set even a blank text goes to parseShares, which then decides what an input
        // without shares means. Before the end a blank text counts as used and yields 0 shares.
        if (!blank || end != 0) {
            // The first pass stores nothing, so a fault anywhere in the text is thrown before
            // `shares` is touched.
            parseShares(text, nullptr, 0, first_line);
            n = parseShares(text, shares, capacity, first_line);
        }
        *count = n;
        *used = text.size();
    });
}

int quorvane_read_share(const char* path, quorvane_share* share, quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireNonNull(path, "path");
        requireNonNull(share, "share");
        *share = readShareFile(path);
    });
}

int quorvane_recover(const quorvane_share* shares, size_t count, const char* const* names,
                     int64_t* secret, int* verified, quorvane_error* error) {
    return quorvane_recover_with(shares, count, names, secret, verified, nullptr, error);
}

int quorvane_recover_with(const quorvane_share* shares, size_t count, const char* const* names,
                          int64_t* secret, int* verified, quorvane_notes* notes,
                          quorvane_error* error) {
    // The null `left_out` makes recoverRecords refuse a damaged share.
    return recoverRecords(shares, count, names, secret, verified, nullptr, notes, error);
}

int quorvane_recover_skipping_damaged(const quorvane_share* shares, size_t count,
                                      const char* const* names, int64_t* secret, int* verified,
                                      int64_t* left_out, quorvane_notes* notes,
                                      quorvane_error* error) {
    // Has to be caught here: passed on, a null pointer would quietly select the refusing mode.
    // This runs outside `guarded`, so the error is filled in directly and not thrown.
    if (left_out == nullptr) {
        fill(error, QUORVANE_E_ARGUMENT, 0, -1, "left_out is NULL");
        return QUORVANE_E_ARGUMENT;
    }
    return recoverRecords(shares, count, names, secret, verified, left_out, notes, error);
}

int quorvane_recover_files(const char* const* paths, size_t count, int64_t* secret, int* verified,
                           quorvane_error* error) {
    return quorvane_recover_files_with(paths, count, secret, verified, nullptr, error);
}

int quorvane_recover_files_with(const char* const* paths, size_t count, int64_t* secret,
                                int* verified, quorvane_notes* notes, quorvane_error* error) {
    return recoverFiles(paths, count, -1, secret, verified, nullptr, notes, error);
}

int quorvane_recover_files_skipping_damaged(const char* const* paths, size_t count, int64_t* secret,
                                            int* verified, int64_t* left_out, quorvane_notes* notes,
                                            quorvane_error* error) {
    // As in quorvane_recover_skipping_damaged, null would otherwise mean refusing the damaged
    // share.
    if (left_out == nullptr) {
        fill(error, QUORVANE_E_ARGUMENT, 0, -1, "left_out is NULL");
        return QUORVANE_E_ARGUMENT;
    }
    return recoverFiles(paths, count, -1, secret, verified, left_out, notes, error);
}

int quorvane_recover_files_waiting(const char* const* paths, size_t count, int32_t wait_ms,
                                   int64_t* secret, int* verified, int64_t* left_out,
                                   quorvane_notes* notes, quorvane_error* error) {
    // Here `left_out` may be null, unlike in the skipping form: the call then refuses a damaged
    // share and does not leave it out.
    return recoverFiles(paths, count, wait_ms, secret, verified, left_out, notes, error);
}

}  // extern "C"
