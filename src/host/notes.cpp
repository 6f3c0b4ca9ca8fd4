// SPDX-License-Identifier: MIT
#include "host/notes.h"

#include <algorithm>
#include <cstring>

void setNotes(quorvane_notes* notes, const std::string& text) {
    if (notes == nullptr) return;
    std::size_t size = std::min(text.size(), sizeof notes->text - 1);
    // Cut at a line end: a note is never shown half.
    if (size < text.size()) {
        const std::size_t lineEnd = text.rfind('\n', size == 0 ? 0 : size - 1);
        size = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    std::memcpy(notes->text, text.data(), size);
    notes->text[size] = '\0';
}

void appendNotes(quorvane_notes* notes, const std::string& text) {
    if (notes != nullptr) setNotes(notes, notes->text + text);
}
