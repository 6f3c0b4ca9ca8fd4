// The strict reader of one share file: exactly the five-line format that the library's dealing
// writes, and nothing else. Its own unit, so that the command-line host and a fuzz target share it.
#ifndef QUORVANE_TOOLS_SHARE_FILE_H
#define QUORVANE_TOOLS_SHARE_FILE_H

#include <cstddef>
#include <stdexcept>
#include <string_view>

struct ShareFile {
    int x;          // "Share number"
    long y;         // "Share secret"
    int threshold;  // "Minimum share required", at least 1
};

// A share file is refused; what() is "line N: reason".
class ShareFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest share file the reader accepts. The longest valid file is under 250 bytes; a reader
// may stop reading a file after this many bytes plus one.
constexpr std::size_t kMaxShareFileBytes = 512;

// Parses the bytes of one share file, exactly the five-line format the library writes.
// Throws ShareFileError (derived from std::runtime_error) whose what() is "line N: reason".
ShareFile parseShareFile(std::string_view bytes);

#endif  // QUORVANE_TOOLS_SHARE_FILE_H
