// SPDX-License-Identifier: MIT
// Share files: one five-line text file per share, "<prefix>share-<x>.txt", mode 0600.
//
// A dealing first writes every share to a temporary file beside its name and renames them over
// their names only once all of them are written: whenever the process dies, each name holds a
// whole old share or a whole new one, and dealings into one prefix never get in each other's way
// (the later rename wins). A temporary file is named ".<name>.XXXXXX", which no one takes for a
// share; a dealing that fails removes its own.
#include "dealing/share_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error,
                                 std::size_t shareIndex) {
    throw ShareWriteError(error, what + path, shareIndex);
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

// ".<name>.XXXXXX" in the share file's own folder, so that the rename never crosses a file system.
std::string temporaryPattern(const std::string& path) {
    const std::size_t folderEnd = path.rfind('/') + 1;  // 0 when there is no separator
    return path.substr(0, folderEnd) + "." + path.substr(folderEnd) + ".XXXXXX";
}

// The shares of one dealing written under temporary names, renamed over their own names by
// commit(); whatever is not renamed by then is removed, also when an exception leaves.
class PendingShares {
public:
    PendingShares() = default;
    PendingShares(const PendingShares&) = delete;
    PendingShares& operator=(const PendingShares&) = delete;
    ~PendingShares() {
        for (std::size_t i = renamed_; i < files_.size(); ++i) {
            ::unlink(files_[i].temporary.c_str());
        }
    }

    void write(const std::string& path, const char* data, std::size_t size) {
        const std::size_t index = files_.size();
        // A directory of that name would make its rename fail after others had been renamed:
        // found here, the dealing replaces nothing.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            throwFileError("cannot replace share file ", path, EISDIR, index);
        }
        // Listed before it exists, so that no allocation can fail between creating and listing.
        files_.push_back({path, temporaryPattern(path)});
        // Created exclusively with mode 0600, so it is our own new file and never a link's target.
        const int fd = ::mkostemp(files_.back().temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            files_.pop_back();
            throwFileError("cannot create share file ", path, error, index);
        }
        int error = writeAll(fd, data, size);
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            throwFileError("cannot write share file ", path, error, index);
        }
    }

    // In array order, so that of two shares with one number the later one wins.
    void commit() {
        for (; renamed_ < files_.size(); ++renamed_) {
            const PendingFile& file = files_[renamed_];
            if (::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
                throwFileError("cannot replace share file ", file.path, errno, renamed_);
            }
        }
    }

private:
    struct PendingFile {
        std::string path;
        std::string temporary;
    };
    std::vector<PendingFile> files_;
    std::size_t renamed_ = 0;
};

// A NUL byte would cut the name short, and the file would be written under another name.
void checkPrefix(const std::string& prefix) {
    if (prefix.find('\0') != std::string::npos) {
        throw std::invalid_argument("the path prefix contains a NUL byte");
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
    checkPrefix(prefix);
    WipedArray<char> content(new char[kMaxShareFileBytes], WipeArray<char>{kMaxShareFileBytes});
    PendingShares pending;
    for (int i = 0; i < count; ++i) {
        const std::size_t size = formatShare(content.get(), shares[i], threshold);
        pending.write(shareFileName(prefix, shares[i].x), content.get(), size);
    }
    pending.commit();
}

void writeShares(shareStruct* shares, int count, int threshold, std::string prefix) {
    checkPrefix(prefix);
    // stdio rather than <iostream>, whose static initialiser the library would carry; a host's
    // std::cout is synchronised with stdio, so the lines stay in order.
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    writeShareFiles(shares, count, threshold, prefix);
}
