// SPDX-License-Identifier: MIT
#include "share_records.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cli.h"
#include "common/secret_memory.h"

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

WipedPages::WipedPages(std::size_t bytes) {
    if (bytes > 0) grow(bytes);
}

WipedPages::WipedPages(WipedPages&& other) noexcept : data_(other.data_), bytes_(other.bytes_) {
    other.data_ = nullptr;
    other.bytes_ = 0;
}

WipedPages::~WipedPages() {
    if (data_ == nullptr) return;
    wipeSecret(data_, bytes_);
    munmap(data_, bytes_);
}

void WipedPages::grow(std::size_t bytes) {
    if (bytes <= bytes_) return;
    bytes = (bytes + pageSize() - 1) / pageSize() * pageSize();
    void* moved = data_ == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = moved;
    bytes_ = bytes;
}

void ShareRecords::push_back(const quorvane_share& share) {
    const std::size_t needed = (size_ + 1) * sizeof(quorvane_share);
    // By half as much again: a million records take some thirty moves.
    if (needed > pages_.size()) pages_.grow(std::max(needed, pages_.size() + pages_.size() / 2));
    static_cast<quorvane_share*>(pages_.data())[size_++] = share;
}

namespace {

// Records parsed at once: room for every share a window can hold (its labels alone take more than
// 16 bytes).
constexpr std::size_t kPartShares = kMaxStreamedShare / 16;

[[noreturn]] void refuse(const quorvane_error& error) {
    throw Refusal{"standard input: " + std::string(error.message)};
}

// The stream's bytes not parsed yet, in a window of fixed size that is wiped as it moves.
class Window {
public:
    char* bytes() const { return static_cast<char*>(pages_.data()); }
    std::size_t held() const { return held_; }

    // Reads until the window is full or the stream ends; false at its end.
    bool fill(int fd) {
        while (held_ < kMaxStreamedShare) {
            const ssize_t n = read(fd, bytes() + held_, kMaxStreamedShare - held_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Refusal{std::string("standard input: ") + strerror(errno)};
            if (n == 0) return false;
            held_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Drops the first `used` bytes, wiping where the rest was.
    void drop(std::size_t used) {
        std::memmove(bytes(), bytes() + used, held_ - used);
        wipeSecret(bytes() + held_ - used, used);
        held_ -= used;
    }

private:
    WipedPages pages_{kMaxStreamedShare};
    std::size_t held_ = 0;
};

}  // namespace

void readShareStream(int fd, ShareRecords& out) {
    Window window;
    const WipedPages partPages(kPartShares * sizeof(quorvane_share));
    auto* const part = static_cast<quorvane_share*>(partPages.data());
    std::int64_t line = 1;
    for (bool more = true; more;) {
        more = window.fill(fd);
        quorvane_error error{};
        std::size_t count = 0, used = 0;
        if (quorvane_parse_shares_part(window.bytes(), window.held(), line, more ? 0 : 1, part,
                                       kPartShares, &count, &used, &error) != QUORVANE_OK) {
            refuse(error);
        }
        if (more && used == 0) {
            throw Refusal{"standard input: from line " + std::to_string(line) + " on, more than " +
                          std::to_string(kMaxStreamedShare) +
                          " bytes hold no whole share, more than any share"};
        }
        for (std::size_t i = 0; i < count; ++i) out.push_back(part[i]);
        line += std::count(window.bytes(), window.bytes() + used, '\n');
        window.drop(used);
    }
}
