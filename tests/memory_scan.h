// SPDX-License-Identifier: MIT
// Looking for what a call left in memory: the spent stack below a caller's frame in this
// process, and the whole memory of a stopped child process, for the bytes of a secret or a share
// value. Values whose high bits are set (negative 64-bit integers) are the patterns:
// no pointer, count or length has them, so a match is a copy, not chance.
#ifndef QUORVANE_TESTS_MEMORY_SCAN_H
#define QUORVANE_TESTS_MEMORY_SCAN_H

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// A value to look for: what it is, and its bytes as memory holds it.
struct Pattern {
    std::string what;
    std::string bytes;
};

inline Pattern patternOf(const std::string& what, std::int64_t value) {
    return {what + " " + std::to_string(value),
            std::string(reinterpret_cast<const char*>(&value), sizeof value)};
}

// "the secret -… in [stack] at 0x…" for every pattern that `bytes` holds.
inline void findPatterns(const char* bytes, std::size_t size, std::uintptr_t address,
                         const std::string& where, const std::vector<Pattern>& patterns,
                         std::vector<std::string>& found) {
    for (const Pattern& p : patterns) {
        for (std::size_t at = 0; at + p.bytes.size() <= size;) {
            const void* hit = memmem(bytes + at, size - at, p.bytes.data(), p.bytes.size());
            if (hit == nullptr) break;
            const std::size_t offset =
                static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
            char place[32];
            std::snprintf(place, sizeof place, "%#lx",
                          static_cast<unsigned long>(address + offset));
            found.push_back(p.what + " in " + where + " at " + place);
            at = offset + 1;
        }
    }
}

// The stack below the caller's frame, `kSpentStack` bytes of it: cleared before a call, scanned
// after it, so that only the call can have left anything there.
constexpr std::size_t kSpentStack = 256 * 1024;

__attribute__((noinline)) inline void clearSpentStack() {
    unsigned char below[kSpentStack];
    explicit_bzero(below, sizeof below);
}

// What the spent stack below the caller holds of `patterns`. Past the first bytes, which this
// function's own frame takes.
__attribute__((noinline, no_sanitize("address"))) inline std::vector<std::string> spentStackHolds(
    const std::vector<Pattern>& patterns) {
    const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - 1024;
    const std::uintptr_t bottom = top - (kSpentStack - 2048);
    std::vector<char> copy(kSpentStack - 2048);
    const volatile char* from = reinterpret_cast<const volatile char*>(bottom);
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = from[i];
    std::vector<std::string> found;
    findPatterns(copy.data(), copy.size(), bottom, "the spent stack", patterns, found);
    return found;
}

// Every readable mapping of the stopped process `pid`.
inline std::vector<std::string> processHolds(pid_t pid, const std::vector<Pattern>& patterns,
                                             std::string& notScanned) {
    std::vector<std::string> found;
    const std::string proc = "/proc/" + std::to_string(pid);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        notScanned = proc + "/mem: " + std::strerror(errno);
        return found;
    }
    std::ifstream maps(proc + "/maps");
    std::size_t scanned = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
        const std::size_t slash = line.find_first_of("/[");
        const std::string name =
            slash == std::string::npos ? "anonymous memory" : line.substr(slash);
        if (perms[0] != 'r' || name == "[vvar]" || name == "[vsyscall]") continue;
        std::vector<char> bytes(end - begin);
        const ssize_t got = ::pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(begin));
        if (got <= 0) continue;
        scanned += static_cast<std::size_t>(got);
        findPatterns(bytes.data(), static_cast<std::size_t>(got), begin, name, patterns, found);
    }
    ::close(mem);
    if (scanned == 0) notScanned = "no memory of the tool could be read";
    return found;
}

#endif  // QUORVANE_TESTS_MEMORY_SCAN_H
