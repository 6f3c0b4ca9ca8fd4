// SPDX-License-Identifier: MIT
// Internal: the notes a C function leaves in the caller's quorvane_notes beside its result.
#ifndef QUORVANE_HOST_NOTES_H
#define QUORVANE_HOST_NOTES_H

#include <string_view>

#include "quorvane_host.h"

// Replaces the notes (may be NULL) with `text`, as many whole lines of it as they hold.
void setNotes(quorvane_notes* notes, std::string_view text) noexcept;

// Adds whole lines to the notes (may be NULL), as far as they hold; allocates nothing.
void appendNotes(quorvane_notes* notes, std::string_view text) noexcept;

#endif  // QUORVANE_HOST_NOTES_H
