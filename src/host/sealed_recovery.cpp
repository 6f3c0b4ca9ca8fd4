// SPDX-License-Identifier: MIT
// The check and the re-dealing of a dealing: recoveries whose secret stays in this library. Each
// judges the shares with quorvane_recover's own verdict, keeps the secret in one local that is
// wiped on every way out, and deals with quorvane_deal_with, so a re-dealing gets everything a
// dealing does.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/secret_memory.h"
#include "common/spent_stack.h"
#include "host/guarded.h"
#include "host/notes.h"
#include "host/recovery.h"
#include "quorvane_host.h"

namespace {

// Recovers the secret only to learn whether the shares agree, then drops it. The caller's outputs
// are written last, so a refusal thrown by recoverShares leaves them as they were.
void check(const quorvane_share* shares, std::size_t count, const ShareNames& names,
           int32_t* threshold, int* verified, quorvane_notes* notes) {
    requireNonNull(threshold, "threshold");
    requireNonNull(verified, "verified");
    std::int64_t secret = 0;
    // Set up before recoverShares fills the secret, so that a throw from it, or from appendNotes,
    // wipes the secret too.
    const WipeOnExit wipe(secret);
    int v = 0;
    std::string said;
    recoverShares(shares, count, names, secret, v, said);
    appendNotes(notes, said);
    *threshold = shares[0].threshold;
    *verified = v;
}

// The new dealing's count and threshold, after the old one is recovered into `secret`.
struct Redealing {
    // Both numbers are final here: a zero in the caller's request has already been replaced.
    std::int32_t shareCount;
    std::int32_t threshold;
    bool verified;  // the old shares were
};

// Throws through refuse, so it must run inside guarded. The secret goes into the caller's
// variable, which the caller wipes; what is returned holds only numbers the dealing needs.
Redealing recoverForRedealing(const quorvane_share* shares, std::size_t count,
                              const ShareNames& names, const int32_t* shareCount,
                              const int32_t* threshold, const quorvane_deal_options* options,
                              std::int64_t& secret, quorvane_notes* notes) {
    // Both are read as requests here and written as results by redeal, so a null is refused before
    // any secret is recovered.
    requireNonNull(shareCount, "share_count");
    requireNonNull(threshold, "threshold");
    int verified = 0;
    std::string said;
    recoverShares(shares, count, names, secret, verified, said);
    appendNotes(notes, said);
    // Without options no flag is set, so unverified shares are refused.
    const unsigned int flags = options == nullptr ? 0 : options->flags;
    const std::int32_t old = shares[0].threshold;
    // A successful recovery is not enough here: an undetected bad share would give a wrong secret,
    // and the new shares would then agree with each other on it. With a threshold of 3, exactly 3
    // shares give a secret but leave none to check it against.
    if (verified == 0 && (flags & QUORVANE_RESHARE_UNVERIFIED) == 0) {
        refuse(
            QUORVANE_E_UNVERIFIED,
            std::string("the shares cannot be verified: ") +
                (old == 0 ? "they do not say their threshold"
                          : "exactly the threshold (" + std::to_string(old) + ") of them agree") +
                ", and a damaged or foreign share would not show; give one more share");
    }
    Redealing next{*shareCount, *threshold, verified != 0};
    // Zero asks to keep the old threshold. That can itself be zero, when the shares do not state
    // one, and is then refused below.
    if (next.threshold == 0) next.threshold = old;
    if (next.threshold == 0) {
        refuse(QUORVANE_E_ARGUMENT, "the shares do not say their threshold: give the new one");
    }
    if (next.shareCount == 0) {
        // The default is the highest share number given, not how many were given: shares 2, 5 and
        // 3 make a new count of 5. A higher-numbered share that was not handed in does not count.
        next.shareCount = std::max_element(shares, shares + count,
                                           [](const quorvane_share& a, const quorvane_share& b) {
                                               return a.x < b.x;
                                           })
                              ->x;
    }
    return next;
}

// Deals the recovered secret as quorvane_deal_with does, without the flag it does not know.
int redeal(const std::int64_t& secret, const Redealing& next, int32_t* shareCount,
           int32_t* threshold, const char* prefix, const quorvane_deal_options* options,
           quorvane_notes* notes, quorvane_error* error) {
    // A copy, so that the flag can be cleared without touching the caller's options.
    quorvane_deal_options dealing = options == nullptr ? quorvane_deal_options{0, -1} : *options;
    dealing.flags &= ~QUORVANE_RESHARE_UNVERIFIED;
    // The dealing gets notes of its own, which are then appended, so that what the recovery
    // already noted is kept.
    quorvane_notes dealt{};
    const int status = quorvane_deal_with(secret, next.shareCount, next.threshold, prefix, &dealing,
                                          &dealt, error);
    // Appended before the status is looked at, so the notes of a failed dealing reach the caller
    // as well.
    appendNotes(notes, dealt.text);
    if (status != QUORVANE_OK) {
        // share_index points into the old shares only; the message names a new file.
        if (error != nullptr) error->share_index = -1;
        return status;
    }
    *shareCount = next.shareCount;
    *threshold = next.threshold;
    // Reached only when the caller passed QUORVANE_RESHARE_UNVERIFIED, since recoverForRedealing
    // refuses such shares otherwise.
    if (!next.verified) {
        appendNotes(notes,
                    "the old shares were not verified: a damaged or foreign one among them would "
                    "have gone into the new dealing unnoticed\n");
    }
    return status;
}

// redeal, and the stack its frames took (the secret passed on to the dealing) cleared.
int redealWiping(const std::int64_t& secret, const Redealing& next, int32_t* shareCount,
                 int32_t* threshold, const char* prefix, const quorvane_deal_options* options,
                 quorvane_notes* notes, quorvane_error* error) {
    // The status is kept in a local so that the wipe comes after redeal has returned and its
    // frames are spent, on success and failure alike.
    const int status = redeal(secret, next, shareCount, threshold, prefix, options, notes, error);
    wipeSpentStack();
    return status;
}

}  // namespace

extern "C" {

int quorvane_check(const quorvane_share* shares, size_t count, const char* const* names,
                   int32_t* threshold, int* verified, quorvane_error* error) {
    return guarded(error, Allocating{count, "share"}, [&] {
        check(shares, count, ShareNames{shares, names, ShareSource::records}, threshold, verified,
              nullptr);
    });
}

int quorvane_check_files(const char* const* paths, size_t count, int32_t* threshold, int* verified,
                         quorvane_notes* notes, quorvane_error* error) {
    return guarded(error, Allocating{count, "share"}, [&] {
        const WipedVector<quorvane_share> shares = readShareFiles(paths, count, notes);
        check(shares.data(), count, ShareNames{shares.data(), paths, ShareSource::files}, threshold,
              verified, notes);
    });
}

int quorvane_check_files_numbered(const char* const* paths, size_t count, int32_t* numbers,
                                  int32_t* threshold, int* verified, quorvane_notes* notes,
                                  quorvane_error* error) {
    return guarded(error, Allocating{count, "share"}, [&] {
        // Null is accepted when there are no files, as nothing would be written.
        if (count > 0) requireNonNull(numbers, "numbers");
        const WipedVector<quorvane_share> shares = readShareFiles(paths, count, notes);
        check(shares.data(), count, ShareNames{shares.data(), paths, ShareSource::files}, threshold,
              verified, notes);
        // Filled only after the check has passed, in the order of the paths: files holding shares
        // 4 and 1 give 4, 1.
        for (std::size_t i = 0; i < count; ++i) numbers[i] = shares[i].x;
    });
}

int quorvane_reshare(const quorvane_share* shares, size_t count, const char* const* names,
                     int32_t* share_count, int32_t* threshold, const char* prefix,
                     const quorvane_deal_options* options, quorvane_notes* notes,
                     quorvane_error* error) {
    // Declared outside the lambda because the secret has to outlive guarded and reach
    // redealWiping; the wipe covers both returns.
    std::int64_t secret = 0;
    const WipeOnExit wipe(secret);
    Redealing next{};
    // The steps below only append, so text left from an earlier call would otherwise stay in
    // front.
    if (notes != nullptr) notes->text[0] = '\0';
    const int status = guarded(error, Allocating{count, "share"}, [&] {
        next = recoverForRedealing(shares, count, ShareNames{shares, names, ShareSource::records},
                                   share_count, threshold, options, secret, notes);
    });
    // After a failed recovery nothing is dealt, and the caller's count and threshold keep their
    // values.
    if (status != QUORVANE_OK) return status;
    return redealWiping(secret, next, share_count, threshold, prefix, options, notes, error);
}

int quorvane_reshare_files(const char* const* paths, size_t count, int32_t* share_count,
                           int32_t* threshold, const char* prefix,
                           const quorvane_deal_options* options, quorvane_notes* notes,
                           quorvane_error* error) {
    std::int64_t secret = 0;
    const WipeOnExit wipe(secret);
    Redealing next{};
    const int status = guarded(error, Allocating{count, "share"}, [&] {
        // Lives only inside the lambda, so the old shares are gone before the new dealing starts;
        // the secret and the numbers in next are all it needs.
        const WipedVector<quorvane_share> shares = readShareFiles(paths, count, notes);
        next = recoverForRedealing(shares.data(), count,
                                   ShareNames{shares.data(), paths, ShareSource::files},
                                   share_count, threshold, options, secret, notes);
    });
    if (status != QUORVANE_OK) return status;
    return redealWiping(secret, next, share_count, threshold, prefix, options, notes, error);
}

}  // extern "C"
