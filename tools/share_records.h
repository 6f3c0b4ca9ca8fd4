// SPDX-License-Identifier: MIT
// Shares in the numbers a stream may hold: records that grow without leaving copies behind, and
// the reader that takes them from a stream part by part, its memory bounded by a part.
#ifndef QUORVANE_TOOLS_SHARE_RECORDS_H
#define QUORVANE_TOOLS_SHARE_RECORDS_H

#include <cstddef>

#include "quorvane_host.h"

// Memory mapped for secrets alone: it grows by moving its pages (mremap), never by a copy that
// would leave its bytes in freed memory, and is wiped, then unmapped, when it goes (whatever the
// allocator would have done with it).
class WipedPages {
public:
    explicit WipedPages(std::size_t bytes = 0);
    WipedPages(WipedPages&& other) noexcept;
    WipedPages(const WipedPages&) = delete;
    WipedPages& operator=(const WipedPages&) = delete;
    WipedPages& operator=(WipedPages&&) = delete;
    ~WipedPages();
    void* data() const { return data_; }
    std::size_t size() const { return bytes_; }
    // At least `bytes`, keeping what it holds.
    void grow(std::size_t bytes);

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// Share records, as many as a stream holds, in pages of their own.
class ShareRecords {
public:
    void push_back(const quorvane_share& share);
    const quorvane_share* data() const { return static_cast<const quorvane_share*>(pages_.data()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const quorvane_share* begin() const { return data(); }
    const quorvane_share* end() const { return data() + size_; }
    const quorvane_share& operator[](std::size_t i) const { return data()[i]; }

private:
    WipedPages pages_;
    std::size_t size_ = 0;
};

// The most bytes one share may take in a stream, with the blank lines after it.
constexpr std::size_t kMaxStreamedShare = 64u << 10;

// Appends the shares that `fd` holds, one after another as quorvane_parse_shares takes them, up
// to its end. However long the stream, it holds at most kMaxStreamedShare bytes of it, wiped as
// they go. Throws Refusal ("standard input: line N: reason").
void readShareStream(int fd, ShareRecords& out);

#endif  // QUORVANE_TOOLS_SHARE_RECORDS_H
