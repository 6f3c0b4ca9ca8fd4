// SPDX-License-Identifier: MIT
// Internal: share files staged before they get their names. Each is written whole first, unnamed
// (O_TMPFILE) in the folder of its name where that works, else under a temporary name; then
// put in place by a link (a new name) or a rename (over whatever the name held, never writing
// through it). Whatever is not in place when the object goes is removed.
#ifndef QUORVANE_SHARE_FILES_STAGING_H
#define QUORVANE_SHARE_FILES_STAGING_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "share_files/descriptor.h"

// A share file that cannot be written: what() names the file and the system's reason; `index`
// is the position of its share, for hosts that point at the file.
class ShareWriteError : public std::system_error {
public:
    ShareWriteError(int error, const std::string& what, std::size_t shareIndex)
        : std::system_error(error, std::generic_category(), what), index(shareIndex) {}
    std::size_t index;
};

// The largest share file of either scheme, and so the most a staged file holds.
constexpr std::size_t kMaxStagedBytes = 4096;

// How a file is staged: unnamed where the folder allows it, or under a temporary name from the
// start (a dealing that must survive its process's death).
enum class Staging { unnamedFirst, named };

// Where files that need a temporary name wait. `folder` returns a descriptor, made when first
// asked for, whose files are named by their index; AT_FDCWD stages each beside its own name as
// ".<name>.XXXXXX".
struct Temporaries {
    std::function<int()> folder;
};

class StagedFiles {
public:
    // Names are in `targets` (a descriptor, or AT_FDCWD for paths); messages show each as
    // `shown` followed by the name. At most `maxUnnamed` files are held unnamed at once.
    StagedFiles(int targets, std::string shown, Temporaries temporaries, std::size_t maxUnnamed);
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    // Stages `bytes` (at most kMaxStagedBytes) as the next file, for `name`. Throws
    // ShareWriteError with the file's position.
    void stage(std::string name, std::string_view bytes, Staging how);

    // Puts every file under its name in order, unnamed ones first: the first link tells whether
    // linking works at all before anything is renamed. Of two files for one name the later wins.
    void placeAll();

    // Leaves the files not yet in place where they wait when the object goes: a dealing that has
    // committed to them, for the next one to put in place.
    void keepUnplaced() noexcept { keep_ = true; }

    std::size_t size() const noexcept { return files_.size(); }
    const std::string& name(std::size_t i) const { return files_[i].name; }
    bool placed(std::size_t i) const { return files_[i].placed; }
    // The temporary name of file i in the temporaries' folder, empty while it is unnamed.
    const std::string& temporary(std::size_t i) const { return files_[i].temporary; }

private:
    struct File {
        std::string name;
        Descriptor unnamed;     // until it is linked or named
        std::string temporary;  // its name while it waits, in `tempFolder`
        int tempFolder = -1;
        bool placed = false;
    };

    bool stageUnnamed(File& file, std::string_view bytes, std::size_t index);
    void stageNamed(File& file, std::string_view bytes, std::size_t index);
    std::size_t readBack(File& file, char* bytes, std::size_t index);
    void giveNames(const std::vector<std::size_t>& which);
    void makeRoom();
    void link(std::size_t i);
    void rename(std::size_t i);
    [[noreturn]] void fail(const char* what, std::size_t i, int error) const;

    int targets_;
    std::string shown_;
    Temporaries temporaries_;
    std::size_t maxUnnamed_;
    std::size_t unnamed_ = 0;  // held unnamed now
    bool unnamedWorks_ = true;
    bool linkWorks_ = false;
    bool keep_ = false;
    std::vector<File> files_;
};

#endif  // QUORVANE_SHARE_FILES_STAGING_H
