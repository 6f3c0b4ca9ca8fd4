// Share files: one five-line text file per share, "<prefix>share-<x>.txt", mode 0600.
#include "dealing/share_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "dealing/secret_memory.h"
#include "dealing/share_format.h"
#include "quorvane.h"

namespace {

// Decimal digits in the C locale whatever the global locale is: files stay plain ASCII.
char* appendNumber(char* out, char* end, long value) { return std::to_chars(out, end, value).ptr; }

char* appendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

std::size_t formatShare(char* buffer, const shareStruct& share, int threshold) {
    char* const end = buffer + kMaxShareFileBytes;
    char* out = appendText(buffer, kShareNumberLabel);
    out = appendNumber(out, end, share.x);
    out = appendText(out, "\n");
    out = appendText(out, kShareSecretLabel);
    out = appendNumber(out, end, share.y);
    out = appendText(out, "\n");
    out = appendText(out, kThresholdLabel);
    out = appendNumber(out, end, threshold);
    out = appendText(out, "\n\n");
    out = appendText(out, kShareReminder);
    return static_cast<std::size_t>(out - buffer);
}

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error) {
    throw std::system_error(error, std::generic_category(), what + path);
}

// Returns 0 once every byte is written, or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Tries at taking a share file's name before giving up: another dealing into the same prefix
// may create it between our unlink and our create, and the later writer is meant to win.
constexpr int kCreateAttempts = 16;

// Removing the old name and creating the file exclusively costs far less than truncating an
// existing file, gives the new file mode 0600 whatever the old one had, and never follows a
// link planted under the name.
int createReplacing(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throwFileError("cannot replace share file ", path, errno);
        }
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST || attempt == kCreateAttempts) {
            throwFileError("cannot create share file ", path, errno);
        }
    }
}

void replaceFile(const std::string& path, const char* data, std::size_t size) {
    const int fd = createReplacing(path);
    int error = writeAll(fd, data, size);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        // A cut-off share would read as a valid share with a wrong value; leave none behind.
        ::unlink(path.c_str());
        throwFileError("cannot write share file ", path, error);
    }
}

}  // namespace

std::string shareFileName(const std::string& prefix, int x) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, x).ptr;
    std::string name = prefix;
    return name.append(kShareFileStem).append(digits, end).append(kShareFileSuffix);
}

void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix) {
    WipedArray<char> content(new char[kMaxShareFileBytes], WipeArray<char>{kMaxShareFileBytes});
    for (int i = 0; i < count; ++i) {
        const std::size_t size = formatShare(content.get(), shares[i], threshold);
        replaceFile(shareFileName(prefix, shares[i].x), content.get(), size);
    }
}

void writeShares(shareStruct* shares, int count, int threshold, std::string prefix) {
    std::cout << prefix << '\n' << std::flush;
    writeShareFiles(shares, count, threshold, prefix);
}
