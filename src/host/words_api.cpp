// SPDX-License-Identifier: MIT
// The C functions of quorvane_host.h for word shares: each runs its work inside `guarded`.
#include <cstddef>
#include <cstdint>

#include "host/guarded.h"
#include "quorvane_host.h"

namespace {

[[noreturn]] void notYet() { refuse(QUORVANE_E_INTERNAL, "word shares are not built yet"); }

}  // namespace

extern "C" {

void quorvane_words_free(quorvane_mnemonic* mnemonics, size_t count) {
    (void)mnemonics;
    (void)count;
}

int quorvane_words_check_layout(const quorvane_words_layout* layout, quorvane_error* error) {
    (void)layout;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

int quorvane_words_deal(const uint8_t* secret, size_t secret_size, const char* passphrase,
                        size_t passphrase_size, const quorvane_words_layout* layout,
                        quorvane_mnemonic** mnemonics, size_t* count, quorvane_error* error) {
    (void)secret, (void)secret_size, (void)passphrase, (void)passphrase_size, (void)layout;
    (void)mnemonics, (void)count;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

int quorvane_words_recover(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size, uint8_t* secret,
                           size_t capacity, size_t* secret_size, quorvane_error* error) {
    (void)mnemonics, (void)count, (void)names, (void)passphrase, (void)passphrase_size;
    (void)secret, (void)capacity, (void)secret_size;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

int quorvane_words_check(const char* const* mnemonics, size_t count, const char* const* names,
                         quorvane_words_report* report, quorvane_error* error) {
    (void)mnemonics, (void)count, (void)names, (void)report;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

int quorvane_words_reshare(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size,
                           const quorvane_words_layout* layout, quorvane_mnemonic** mnemonics_out,
                           size_t* count_out, quorvane_error* error) {
    (void)mnemonics, (void)count, (void)names, (void)passphrase, (void)passphrase_size;
    (void)layout, (void)mnemonics_out, (void)count_out;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

int quorvane_words_extend(const char* const* mnemonics, size_t count, const char* const* names,
                          int32_t present_members, int32_t new_count,
                          quorvane_mnemonic** mnemonics_out, size_t* count_out,
                          quorvane_error* error) {
    (void)mnemonics, (void)count, (void)names, (void)present_members, (void)new_count;
    (void)mnemonics_out, (void)count_out;
    return guarded(error, kAnyMemory, [] { notYet(); });
}

}  // extern "C"
