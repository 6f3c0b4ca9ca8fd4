// SPDX-License-Identifier: MIT
// `deal --stdout`: the dealing in memory, its shares printed as their files would hold them, each
// as soon as it is dealt, so that a dealing of any count takes the memory of one buffer.
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli.h"
#include "common/secret_memory.h"

namespace {

// Shares' texts on their way to standard output, an empty line between two; wiped as it goes.
class ShareWriter {
public:
    ShareWriter() = default;
    ShareWriter(const ShareWriter&) = delete;
    ShareWriter& operator=(const ShareWriter&) = delete;
    ~ShareWriter() { wipeSecret(buffer_, sizeof buffer_); }

    // QUORVANE_OK, or the status that stops the dealing: `failed` then says why.
    int take(const quorvane_share& share) {
        if (size_ + kRoom > sizeof buffer_ && !flush()) return QUORVANE_E_FILE;
        if (any_) buffer_[size_++] = '\n';
        any_ = true;
        std::size_t length = 0;
        if (quorvane_format_share(&share, buffer_ + size_, QUORVANE_SHARE_TEXT_SIZE, &length,
                                  &formatError) != QUORVANE_OK) {
            failed = formatError.message;
            return formatError.status;
        }
        size_ += length;
        buffer_[size_++] = '\n';
        return QUORVANE_OK;
    }
    bool flush() {
        const int error = writeAll(STDOUT_FILENO, std::string_view(buffer_, size_));
        if (error != 0) failed = std::string("cannot write to standard output: ") + strerror(error);
        wipeSecret(buffer_, size_);
        size_ = 0;
        return error == 0;
    }
    std::string failed;

private:
    // A share's text, its line feed and the empty line before it.
    static constexpr std::size_t kRoom = QUORVANE_SHARE_TEXT_SIZE + 2;
    char buffer_[64 * kRoom];
    std::size_t size_ = 0;
    bool any_ = false;
    quorvane_error formatError{};
};

extern "C" int takeShare(const quorvane_share* share, void* writer) {
    return static_cast<ShareWriter*>(writer)->take(*share);
}

}  // namespace

void dealToStandardOutput(int64_t secret, int32_t shares, int32_t threshold) {
    ShareWriter writer;
    quorvane_error error{};
    const int status = quorvane_deal_each(secret, shares, threshold, takeShare, &writer, &error);
    // Shares already printed stay printed: standard output cannot be taken back.
    if (!writer.failed.empty()) throw Refusal{writer.failed};
    check(status, error);
    if (!writer.flush()) throw Refusal{writer.failed};
}
