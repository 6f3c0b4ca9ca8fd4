// SPDX-License-Identifier: MIT
// Share files: one five-line text file per share, "<prefix>share-<x>.txt", mode 0600.
//
// A dealing first writes every share to a temporary file in its folder and puts them under their
// names only once all of them are written: whenever the process dies, each name holds a whole
// old share or a whole new one, and dealings into one prefix never get in each other's way (the
// later one wins). A temporary file is unnamed, or named ".<name>.XXXXXX", which no one takes for
// a share; a dealing that fails removes its own. An unnamed file (O_TMPFILE, for a name that is
// new where the folder supports it) is linked in; a named one is renamed over the name, which
// replaces a file or link there without writing through it.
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

#include "common/secret_memory.h"
#include "dealing/share_format.h"
#include "quorvane.h"

namespace {

// Decimal digits in the C locale whatever the global locale is: files stay plain ASCII.
char* appendNumber(char* out, char* end, long value) { return std::to_chars(out, end, value).ptr; }

char* appendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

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

namespace {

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
    const PrefixPlace place = splitPrefix(path);
    return place.folder + "." + place.stem + ".XXXXXX";
}

// Share files that are new names are written unnamed (O_TMPFILE) and linked in: one directory
// operation where a named temporary takes two, and nothing is left behind if the process dies.
// Each holds a descriptor until commit, so only this many per dealing.
constexpr std::size_t kMaxUnnamed = 16;

// close() reports deferred write errors (NFS, quotas checked on close) for every descriptor of
// a file; closing a duplicate gets them while the file still has no name.
int flushUnnamed(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return errno;
    }
    return ::close(copy) != 0 ? errno : 0;
}

// The shares of one dealing written unnamed or under temporary names, put under their own names
// by commit(); whatever is not committed by then is removed, also when an exception leaves.
class PendingShares {
public:
    // `scratch` holds kMaxShareFileBytes, for copying an unnamed file that cannot be linked.
    PendingShares(const std::string& prefix, char* scratch)
        : folder_(splitPrefix(prefix).folder), scratch_(scratch) {}
    PendingShares(const PendingShares&) = delete;
    PendingShares& operator=(const PendingShares&) = delete;
    ~PendingShares() {
        for (const PendingFile& file : files_) {
            if (file.fd >= 0) {
                ::close(file.fd);
            } else if (!file.committed) {
                ::unlink(file.temporary.c_str());
            }
        }
    }

    void write(const std::string& path, const char* data, std::size_t size) {
        const std::size_t index = files_.size();
        // A directory of that name would make its rename fail after others had been renamed:
        // found here, the dealing replaces nothing.
        struct stat st {};
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            throwFileError("cannot replace share file ", path, EISDIR, index);
        }
        // Listed before it exists, so that no allocation can fail between creating and listing.
        files_.push_back({path, std::string(), -1, false});
        if (!exists && unnamed_ < kMaxUnnamed) {
            // Unnamed, so never a link's target; mode 0600 like a named temporary.
            const int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd >= 0) {
                files_.back().fd = fd;
                ++unnamed_;
                int error = writeAll(fd, data, size);
                if (error == 0) {
                    error = flushUnnamed(fd);
                }
                if (error != 0) {
                    throwFileError("cannot write share file ", path, error, index);
                }
                return;
            }
            // Not supported here, or out of descriptors: a named temporary says why if it fails.
            // None after it, so that no later share is linked before this one is renamed.
            unnamed_ = kMaxUnnamed;
        }
        writeNamed(files_.back(), data, size, index);
    }

    // Unnamed files first: the first link shows whether linking works at all, before anything
    // is renamed. Each pass in array order, so that of two shares with one number the later
    // one wins.
    void commit() {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            PendingFile& file = files_[i];
            if (file.fd < 0) {
                continue;
            }
            const int error = linkUnnamed(file.fd, AT_FDCWD, file.path.c_str());
            if (error == 0) {
                linkWorks_ = true;
                ::close(file.fd);  // its flush ran at the duplicate's close
                file.fd = -1;
                file.committed = true;
            } else if (error == ENOENT && !linkWorks_) {
                // No way to link here (or the folder is gone, which a copy reports): every
                // unnamed file becomes a named temporary, still before any rename.
                for (std::size_t j = i; j < files_.size(); ++j) {
                    if (files_[j].fd >= 0) {
                        nameUnnamed(files_[j], j);
                    }
                }
                break;
            } else if (error == EEXIST) {
                // Another dealing made the name meanwhile: replace it, the later one wins. The
                // link got past the kernel's check of the descriptor, so linking works.
                linkWorks_ = true;
                nameUnnamed(file, i);
                rename(file, i);
            } else {
                throwFileError("cannot replace share file ", file.path, error, i);
            }
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (!files_[i].committed) {
                rename(files_[i], i);
            }
        }
    }

private:
    struct PendingFile {
        std::string path;
        std::string temporary;  // empty while unnamed
        int fd;                 // the unnamed file, -1 once named or linked
        bool committed;
    };

    void writeNamed(PendingFile& file, const char* data, std::size_t size, std::size_t index) {
        file.temporary = temporaryPattern(file.path);
        // Created exclusively with mode 0600, so it is our own new file and never a link's target.
        const int fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            file.committed = true;  // nothing to remove
            throwFileError("cannot create share file ", file.path, error, index);
        }
        int error = writeAll(fd, data, size);
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            throwFileError("cannot write share file ", file.path, error, index);
        }
    }

    // Copies an unnamed file that cannot be linked under its name into a named temporary.
    void nameUnnamed(PendingFile& file, std::size_t index) {
        std::size_t size = 0;
        for (ssize_t got; (got = ::pread(file.fd, scratch_ + size, kMaxShareFileBytes - size,
                                         static_cast<off_t>(size))) != 0;) {
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwFileError("cannot write share file ", file.path, errno, index);
            }
            size += static_cast<std::size_t>(got);
        }
        ::close(file.fd);
        file.fd = -1;
        writeNamed(file, scratch_, size, index);
    }

    void rename(PendingFile& file, std::size_t index) {
        if (::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
            throwFileError("cannot replace share file ", file.path, errno, index);
        }
        file.committed = true;
    }

    std::string folder_;
    char* scratch_;
    std::vector<PendingFile> files_;
    std::size_t unnamed_ = 0;
    bool linkWorks_ = false;
};

// A NUL byte would cut the name short, and the file would be written under another name.
void checkPrefix(const std::string& prefix) {
    if (prefix.find('\0') != std::string::npos) {
        throw std::invalid_argument("the path prefix contains a NUL byte");
    }
}

}  // namespace

PrefixPlace splitPrefix(const std::string& prefix) {
    const std::size_t folderEnd = prefix.rfind('/') + 1;  // 0 when there is no separator
    return {folderEnd == 0 ? std::string("./") : prefix.substr(0, folderEnd),
            prefix.substr(folderEnd)};
}

int linkUnnamed(int fd, int folder, const char* name) {
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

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
    PendingShares pending(prefix, content.get());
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
