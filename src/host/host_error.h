// SPDX-License-Identifier: MIT
// Internal: a refusal of the host layer on its way to the C boundary, which turns it into a
// status and a quorvane_error.
#ifndef QUORVANE_HOST_HOST_ERROR_H
#define QUORVANE_HOST_HOST_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

struct HostError : std::runtime_error {
    HostError(int status_, const std::string& message, std::int64_t index_ = -1,
              int systemErrno_ = 0)
        : std::runtime_error(message), status(status_), index(index_), systemErrno(systemErrno_) {}
    int status;
    std::int64_t index;  // the share or file concerned, -1 when none is
    int systemErrno;
};

#endif  // QUORVANE_HOST_HOST_ERROR_H
