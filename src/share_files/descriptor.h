// SPDX-License-Identifier: MIT
// Internal: a file descriptor closed on every way out.
#ifndef QUORVANE_SHARE_FILES_DESCRIPTOR_H
#define QUORVANE_SHARE_FILES_DESCRIPTOR_H

#include <unistd.h>

#include <cerrno>

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int get() const noexcept { return fd_; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // close() with its error: 0, or the errno of a write the file system deferred until then.
    int close() noexcept {
        if (fd_ < 0) return 0;
        const int result = ::close(release());
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

#endif  // QUORVANE_SHARE_FILES_DESCRIPTOR_H
