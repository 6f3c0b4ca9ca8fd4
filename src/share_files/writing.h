// SPDX-License-Identifier: MIT
// Internal: the system calls every share-file writer makes, each with its retry and its errno.
#ifndef QUORVANE_SHARE_FILES_WRITING_H
#define QUORVANE_SHARE_FILES_WRITING_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// Writes every byte at the file's offset: 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Writes every byte at `at`: 0, or the errno of the write that failed.
int writeAt(int fd, std::string_view bytes, off_t at);

// Whether a dealing announces its prefix, as newSecretInternal does.
enum class PrefixLine { silent, printed };

// The prefix and a line feed on standard output, flushed: a dealing's announcement.
void printPrefixLine(const std::string& prefix);

// Links the unnamed (O_TMPFILE) file `fd` as `name` in the folder `folder` (a descriptor or
// AT_FDCWD); 0, or the errno. Without CAP_DAC_READ_SEARCH a kernel before 6.10 refuses
// AT_EMPTY_PATH; /proc then stands in.
int linkUnnamed(int fd, int folder, const char* name);

#endif  // QUORVANE_SHARE_FILES_WRITING_H
