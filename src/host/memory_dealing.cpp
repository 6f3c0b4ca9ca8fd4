// SPDX-License-Identifier: MIT
// Shares without files: a dealing into the caller's records, and the text of a share file, both
// made by the code that deals and writes share files.
#include <cstring>
#include <string>

#include "common/secret_memory.h"
#include "dealing/deal.h"
#include "dealing/share_format.h"
#include "host/guarded.h"
#include "host/system_draws.h"
#include "quorvane_host.h"

// Deals an integer into shares in memory, either filling an array or handing them to a callback
// one by one, and turns a share record into text. Both dealing calls pass quorvane_check_dealing
// first, then draw from SystemDraws inside guarded, which turns a refusal into the returned
// status. Formatting draws nothing and works in a local buffer. The strict comparison here leaves
// a byte for the NUL that ends a text.
static_assert(kMaxShareFileBytes < QUORVANE_SHARE_TEXT_SIZE, "the public bound holds every text");

extern "C" {

int quorvane_deal_shares(int64_t secret, int32_t share_count, int32_t threshold,
                         quorvane_share* shares, size_t capacity, quorvane_error* error) {
    // A dealing's own checks, before anything is drawn.
    const int status = quorvane_check_dealing(secret, share_count, threshold, error);
    if (status != QUORVANE_OK) {
        wipeSecret(&secret, sizeof secret);
        return status;
    }
    const auto count = static_cast<std::size_t>(share_count);
    const int done = guarded(error, Allocating{count, "share"}, [&] {
        // Room is checked before drawing, and the caller's array is written only once drawShares
        // has returned, so a failed dealing leaves it as it was.
        if (capacity < count) {
            refuse(QUORVANE_E_ARGUMENT, "room for " + std::to_string(capacity) + " shares, not " +
                                            std::to_string(count));
        }
        requireNonNull(shares, "shares");
        SystemDraws system;
        const WipedArray<shareStruct> dealt =
            drawShares(secret, share_count, threshold, dealingDraws(system));
        for (std::size_t i = 0; i < count; ++i) {
            shares[i] = {dealt[i].x, dealt[i].y, threshold};
        }
    });
    // The parameter belongs to this function's own frame, which the stack clearing in guarded does
    // not cover.
    wipeSecret(&secret, sizeof secret);
    return done;
}

int quorvane_deal_each(int64_t secret, int32_t share_count, int32_t threshold,
                       quorvane_share_sink each, void* context, quorvane_error* error) {
    const int status = quorvane_check_dealing(secret, share_count, threshold, error);
    if (status != QUORVANE_OK) return status;
    return guarded(error, kAnyMemory, [&] {
        if (each == nullptr) refuse(QUORVANE_E_ARGUMENT, "each is NULL");
        SystemDraws system;
        const DealtPolynomial p =
            drawDealtPolynomial(secret, share_count, threshold, dealingDraws(system));
        // One record is reused for every share, so the sink must copy what it wants to keep before
        // it returns.
        quorvane_share share{};
        const WipeOnExit wipe(share);
        // Starts at 1 because the polynomial's value at 0 is the secret. A threshold of 3 means
        // degree 2.
        for (std::int32_t x = 1; x <= share_count; ++x) {
            // genShares' own evaluation, one share at a time.
            share = {x, getPolyY(p.coefficients.get(), threshold - 1, x, p.prime), threshold};
            const int stopped = each(&share, context);
            // The sink's own status becomes this call's result; shares already handed over are not
            // taken back.
            if (stopped != QUORVANE_OK) {
                refuse(stopped, "the dealing was stopped at share " + std::to_string(x));
            }
        }
    });
}

int quorvane_format_share(const quorvane_share* share, char* buffer, size_t size, size_t* written,
                          quorvane_error* error) {
    return guarded(error, kAnyMemory, [&] {
        requireNonNull(share, "share");
        requireNonNull(buffer, "buffer");
        requireNonNull(written, "written");
        // This also refuses threshold 0, which a recovery accepts as unknown.
        if (share->x < 1 || share->threshold < 1) {
            refuse(QUORVANE_E_ARGUMENT, "share number " + std::to_string(share->x) +
                                            " and threshold " + std::to_string(share->threshold) +
                                            ": no dealing writes either below 1");
        }
        char text[kMaxShareFileBytes];
        const WipeOnExit wipe(text);
        const std::size_t n = formatShare(text, {share->x, share->y}, share->threshold);
        // `n` leaves out the NUL, so a text of 40 bytes needs a size of 41. On refusal the
        // caller's buffer is still untouched.
        if (n >= size) {
            refuse(QUORVANE_E_ARGUMENT, "the share's text needs " + std::to_string(n + 1) +
                                            " bytes, not " + std::to_string(size));
        }
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        *written = n;
    });
}

}  // extern "C"
