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

// "the secret -… in [stack] at 0x…" for every pattern that `bytes` holds, starting before
// `startsBefore`.
inline void findPatterns(const char* bytes, std::size_t size, std::uintptr_t address,
                         const std::string& where, const std::vector<Pattern>& patterns,
                         std::vector<std::string>& found, std::size_t startsBefore = SIZE_MAX) {
    for (const Pattern& p : patterns) {
        for (std::size_t at = 0; at + p.bytes.size() <= size && at < startsBefore;) {
            const void* hit = memmem(bytes + at, size - at, p.bytes.data(), p.bytes.size());
            if (hit == nullptr || static_cast<const char*>(hit) - bytes >=
                                      static_cast<std::ptrdiff_t>(startsBefore)) {
                break;
            }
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

constexpr unsigned long kLargestScanned = 1ul << 30;

// The mapping [begin, end) of the process whose memory `mem` is, read a piece at a time, each
// piece reaching past its end by more than a pattern is long; returns how many bytes were read.
inline std::size_t scanRegion(int mem, unsigned long begin, unsigned long end,
                              const std::string& name, const std::vector<Pattern>& patterns,
                              std::vector<std::string>& found) {
    constexpr std::size_t kPiece = 1 << 20, kOverlap = 64;
    std::vector<char> bytes(kPiece + kOverlap);
    std::size_t read = 0;
    for (unsigned long at = begin; at < end; at += kPiece) {
        const std::size_t want = std::min<unsigned long>(kPiece + kOverlap, end - at);
        const ssize_t got = ::pread(mem, bytes.data(), want, static_cast<off_t>(at));
        if (got <= 0) break;
        read += static_cast<std::size_t>(got);
        // A match that starts in the overlap is the next piece's.
        findPatterns(bytes.data(), static_cast<std::size_t>(got), at, name, patterns, found,
                     kPiece);
    }
    return read;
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
        // A sanitizer's shadow memory: terabytes reserved, never holding a value of the program.
        if (end - begin > kLargestScanned) continue;
        scanned += scanRegion(mem, begin, end, name, patterns, found);
    }
    ::close(mem);
    if (scanned == 0) notScanned = "no memory of the tool could be read";
    return found;
}

#endif  // QUORVANE_TESTS_MEMORY_SCAN_H
