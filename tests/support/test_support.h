// SPDX-License-Identifier: MIT
// Helpers shared by the dealing tests: a scratch folder, standard-output capture, file reading.
#ifndef QUORVANE_TEST_SUPPORT_H
#define QUORVANE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh folder, removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder with its trailing separator, as a dealing prefix.
    std::string prefix() const { return path_ + "/"; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Empty but for the dealings' hidden folder when it holds nothing of a dealing.
    bool empty() const { return names().empty(); }
    // The names in the folder, sorted; the dealings' hidden folder only when it holds more than
    // the empty lock file and the record of share-file names that every dealing leaves.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (name != ".quorvane" || !idleState()) found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Something in the lock file: a dealing's journal, or what it left to clear.
    bool stateLeft() const {
        std::error_code missing;
        return std::filesystem::file_size(file(".quorvane/lock"), missing) > 0 && !missing;
    }
    // A journal of names (its kind after the header line): a dealing's names are changing, or
    // it died while they did, and the next dealing or recovery finishes or undoes it.
    bool journalPending() const {
        std::ifstream in(file(".quorvane/lock"));
        std::string header, kind;
        return std::getline(in, header) && std::getline(in, kind) && (kind == "KN" || kind == "KR");
    }
    // Only the empty lock file, and the record of names, in the dealings' hidden folder.
    bool idleState() const {
        std::error_code missing;
        const std::string state = file(".quorvane");
        for (const auto& entry : std::filesystem::directory_iterator(state, missing)) {
            const std::string name = entry.path().filename().string();
            if (name != "lock" && name != "names") return false;
        }
        return !missing && std::filesystem::exists(state + "/lock") && !stateLeft();
    }

private:
    std::string path_;
};

// While it lives, scratch folders go to /dev/shm where it can take them: for tests whose many
// dealings would otherwise wait for a disk's flushes.
class InMemoryScratch {
public:
    InMemoryScratch() {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr) saved_ = old;
        had_ = old != nullptr;
        if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    }
    ~InMemoryScratch() {
        if (had_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    InMemoryScratch(const InMemoryScratch&) = delete;
    InMemoryScratch& operator=(const InMemoryScratch&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files share-1.txt … share-n.txt in `dir`, in order.
inline std::vector<std::string> shareFiles(const ScratchDir& dir, int n) {
    std::vector<std::string> files;
    for (int x = 1; x <= n; ++x)
        files.push_back(readFile(dir.file("share-" + std::to_string(x) + ".txt")));
    return files;
}

// Each file of `folder` whose name starts "share-", by name, with its bytes: the share files as a
// reader of the folder sees them.
inline std::map<std::string, std::string> shareFilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("share-", 0) == 0) files[name] = readFile(entry.path().string());
    }
    return files;
}

// The five lines of a share file, the last without a line feed.
inline std::string shareText(int x, long y, int threshold) {
    return "Share number: " + std::to_string(x) + "\nShare secret: " + std::to_string(y) +
           "\nMinimum share required: " + std::to_string(threshold) +
           "\n\nIMPORTANT: Please remind your admin that its there job to distribute and delete "
           "shares from the server";
}

// Runs `action` with file descriptor 1 sent to a file and returns what it printed; an exception
// from `action` is passed on after standard output is restored.
template <class Action>
std::string captureStdout(Action action) {
    std::cout.flush();
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(sink), 1);
    auto restore = [&] {
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    };
    try {
        action();
    } catch (...) {
        restore();
        std::fclose(sink);
        throw;
    }
    restore();
    std::string printed;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;) {
        printed += static_cast<char>(c);
    }
    std::fclose(sink);
    return printed;
}

#endif  // QUORVANE_TEST_SUPPORT_H
