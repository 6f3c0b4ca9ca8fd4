// SPDX-License-Identifier: MIT
// Staging: an unnamed file (O_TMPFILE) takes one directory operation where a named temporary
// takes two, and nothing is left behind if the process dies; but each holds a descriptor until it
// is placed, so a staging that runs short of descriptors names a few and carries on named.
#include "share_files/staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/secret_memory.h"
#include "share_files/names.h"
#include "share_files/writing.h"

namespace {

// Files given back to the system when descriptors run out, before staging goes on named.
constexpr std::size_t kSpilledAtOnce = 4;

// close() reports deferred write errors (NFS, quotas checked on close) for every descriptor of a
// file; closing a duplicate gets them while the file still has no name.
int flushUnnamed(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    return ::close(copy) != 0 ? errno : 0;
}

}  // namespace

StagedFiles::StagedFiles(int targets, std::string shown, Temporaries temporaries,
                         std::size_t maxUnnamed)
    : targets_(targets),
      shown_(std::move(shown)),
      temporaries_(std::move(temporaries)),
      maxUnnamed_(maxUnnamed) {}

StagedFiles::~StagedFiles() {
    if (keep_) return;
    for (File& file : files_) {
        if (!file.placed && !file.temporary.empty()) {
            ::unlinkat(file.tempFolder, file.temporary.c_str(), 0);
        }
    }
}

void StagedFiles::stage(std::string name, std::string_view bytes, Staging how) {
    const std::size_t index = files_.size();
    // Listed before it exists, so that no allocation can fail between creating and listing.
    files_.push_back(File{std::move(name), Descriptor(), std::string(), -1, false});
    File& file = files_.back();
    if (how == Staging::unnamedFirst && stageUnnamed(file, bytes, index)) return;
    stageNamed(file, bytes, index);
}

bool StagedFiles::stageUnnamed(File& file, std::string_view bytes, std::size_t index) {
    if (!unnamedWorks_ || unnamed_ >= maxUnnamed_) return false;
    const std::string folder = targets_ == AT_FDCWD ? splitPrefix(file.name).folder : ".";
    // Unnamed, so never a link's target; mode 0600 like a named temporary.
    int fd = ::openat(targets_, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        makeRoom();
        return false;
    }
    if (fd < 0) {
        // Not supported here, or refused: a named temporary says why if it fails too.
        unnamedWorks_ = false;
        return false;
    }
    file.unnamed = Descriptor(fd);
    ++unnamed_;
    int error = writeAll(fd, bytes);
    if (error == 0) error = flushUnnamed(fd);
    if (error == EMFILE || error == ENFILE) {
        makeRoom();  // names this file too, which closes it and so flushes it
        return true;
    }
    if (error != 0) fail("cannot write share file ", index, error);
    return true;
}

void StagedFiles::stageNamed(File& file, std::string_view bytes, std::size_t index) {
    int fd = -1;
    const int folder = temporaries_.folder();
    if (folder == AT_FDCWD) {
        const PrefixPlace place = splitPrefix(file.name);
        file.temporary = place.folder + "." + place.stem + ".XXXXXX";
        // Created exclusively with mode 0600, so it is a new file of ours, never a link's target.
        fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
    } else {
        file.temporary = std::to_string(index);
        fd = ::openat(folder, file.temporary.c_str(),
                      O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        const int error = errno;
        file.temporary.clear();  // nothing to remove
        fail("cannot create share file ", index, error);
    }
    file.tempFolder = folder;
    Descriptor named(fd);
    int error = writeAll(fd, bytes);
    const int closed = named.close();
    if (error == 0) error = closed;
    if (error != 0) fail("cannot write share file ", index, error);
}

// Reads an unnamed file back, for a named temporary, and gives its descriptor back.
std::size_t StagedFiles::readBack(File& file, char* bytes, std::size_t index) {
    std::size_t size = 0;
    for (ssize_t got; (got = ::pread(file.unnamed.get(), bytes + size, kMaxStagedBytes - size,
                                     static_cast<off_t>(size))) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            wipeSecret(bytes, size);
            fail("cannot write share file ", index, errno);
        }
        size += static_cast<std::size_t>(got);
    }
    file.unnamed.close();
    --unnamed_;
    return size;
}

// Copies unnamed files into named temporaries: the way that works where a link does not, and
// that gives back their descriptors. All are read first, so that their descriptors are free
// before the first named file needs one.
void StagedFiles::giveNames(const std::vector<std::size_t>& which) {
    char bytes[kSpilledAtOnce][kMaxStagedBytes];
    std::size_t sizes[kSpilledAtOnce] = {};
    const auto wipe = [&] { wipeSecret(bytes, sizeof bytes); };
    try {
        for (std::size_t at = 0; at < which.size(); at += kSpilledAtOnce) {
            const std::size_t n = std::min(kSpilledAtOnce, which.size() - at);
            for (std::size_t k = 0; k < n; ++k) {
                sizes[k] = readBack(files_[which[at + k]], bytes[k], which[at + k]);
            }
            for (std::size_t k = 0; k < n; ++k) {
                stageNamed(files_[which[at + k]], std::string_view(bytes[k], sizes[k]),
                           which[at + k]);
            }
        }
    } catch (...) {
        wipe();
        throw;
    }
    wipe();
}

// Out of descriptors: give back a few, then stage the rest named.
void StagedFiles::makeRoom() {
    maxUnnamed_ = 0;
    std::vector<std::size_t> spilt;
    for (std::size_t j = files_.size(); j-- > 0 && spilt.size() < kSpilledAtOnce;) {
        if (files_[j].unnamed.get() >= 0) spilt.push_back(j);
    }
    giveNames(spilt);
}

void StagedFiles::placeAll() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].unnamed.get() >= 0) link(i);
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i].placed) rename(i);
    }
}

void StagedFiles::link(std::size_t i) {
    File& file = files_[i];
    const int error = linkUnnamed(file.unnamed.get(), targets_, file.name.c_str());
    if (error == 0) {
        linkWorks_ = true;
        file.placed = true;
        --unnamed_;
        if (const int closed = file.unnamed.close()) fail("cannot write share file ", i, closed);
    } else if (error == ENOENT && !linkWorks_) {
        // No way to link here (or the folder is gone, which a copy reports): every unnamed file
        // is named, still before any rename.
        std::vector<std::size_t> rest;
        for (std::size_t j = i; j < files_.size(); ++j) {
            if (files_[j].unnamed.get() >= 0) rest.push_back(j);
        }
        giveNames(rest);
    } else if (error == EEXIST) {
        // Another writer made the name meanwhile: replace it, the later one wins. The link got
        // past the kernel's check of the descriptor, so linking works.
        linkWorks_ = true;
        giveNames({i});
        rename(i);
    } else {
        fail("cannot replace share file ", i, error);
    }
}

void StagedFiles::rename(std::size_t i) {
    File& file = files_[i];
    if (::renameat(file.tempFolder, file.temporary.c_str(), targets_, file.name.c_str()) != 0) {
        fail("cannot replace share file ", i, errno);
    }
    file.placed = true;
    file.temporary.clear();
}

void StagedFiles::fail(const char* what, std::size_t i, int error) const {
    throw ShareWriteError(error, what + shown_ + files_[i].name, i);
}
