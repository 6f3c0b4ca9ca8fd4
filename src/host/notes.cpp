// SPDX-License-Identifier: MIT
#include "host/notes.h"

#include <algorithm>
#include <cstring>

void setNotes(quorvane_notes* notes, std::string_view text) noexcept {
    if (notes == nullptr) return;
    notes->text[0] = '\0';
    appendNotes(notes, text);
}

// Allocates nothing: it runs after a dealing has taken place, when a failure could only be told
// as the dealing's.
void appendNotes(quorvane_notes* notes, std::string_view text) noexcept {
    if (notes == nullptr) return;
    const std::size_t used = std::strlen(notes->text);
    std::size_t size = std::min(text.size(), sizeof notes->text - 1 - used);
    // Cut at a line end: a note is never shown half.
    if (size < text.size()) {
        const std::size_t lineEnd = text.rfind('\n', size == 0 ? 0 : size - 1);
        size = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    }
    std::memcpy(notes->text + used, text.data(), size);
    notes->text[used + size] = '\0';
}
