// Share files: one five-line text file per share, "<prefix>share-<x>.txt", mode 0600.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "dealing/secret_memory.h"
#include "quorvane.h"

namespace {

constexpr char kReminder[] =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares "
    "from the server";

// The longest content: three labels, two 32-bit and one 64-bit number with their signs, the line
// feeds and the reminder.
constexpr std::size_t kContentCapacity = 256;
static_assert(sizeof "Share number: \nShare secret: \nMinimum share required: \n\n" - 1 + 11 + 20 +
                      11 + sizeof kReminder - 1 <=
                  kContentCapacity,
              "share file content fits its buffer");

// Decimal digits in the C locale whatever the global locale is: files stay plain ASCII.
char* appendNumber(char* out, char* end, long value) { return std::to_chars(out, end, value).ptr; }

char* appendText(char* out, const char* text) {
    const std::size_t size = std::strlen(text);
    std::memcpy(out, text, size);
    return out + size;
}

std::size_t formatShare(char* buffer, const shareStruct& share, int threshold) {
    char* const end = buffer + kContentCapacity;
    char* out = appendText(buffer, "Share number: ");
    out = appendNumber(out, end, share.x);
    out = appendText(out, "\nShare secret: ");
    out = appendNumber(out, end, share.y);
    out = appendText(out, "\nMinimum share required: ");
    out = appendNumber(out, end, threshold);
    out = appendText(out, "\n\n");
    out = appendText(out, kReminder);
    return static_cast<std::size_t>(out - buffer);
}

std::string shareFileName(const std::string& prefix, int x) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, x).ptr;
    return prefix + "share-" + std::string(digits, end) + ".txt";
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

void writeShares(shareStruct* shares, int count, int threshold, std::string prefix) {
    std::cout << prefix << '\n' << std::flush;
    WipedArray<char> content(new char[kContentCapacity], WipeArray<char>{kContentCapacity});
    for (int i = 0; i < count; ++i) {
        const std::size_t size = formatShare(content.get(), shares[i], threshold);
        replaceFile(shareFileName(prefix, shares[i].x), content.get(), size);
    }
}
