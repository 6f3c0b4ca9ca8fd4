// SPDX-License-Identifier: MIT
// What the words commands read: mnemonics from files, standard input or a prompt, a passphrase
// from a file's first line or a prompt, and a master secret as hex. Everything read is wiped.
#ifndef QUORVANE_TOOLS_WORDS_INPUT_H
#define QUORVANE_TOOLS_WORDS_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret_memory.h"

// Mnemonics and what messages call them ("FILE line N"), their texts wiped when they go.
class Mnemonics {
public:
    void add(std::string_view text, std::string name);
    std::size_t size() const { return texts_.size(); }
    // The library's arrays: NUL-terminated texts and names, valid while this lives unchanged.
    std::vector<const char*> texts() const;
    std::vector<const char*> names() const;

private:
    std::vector<WipedVector<char>> texts_;
    std::vector<std::string> names_;
};

// Refuses '-' given twice; true when the mnemonics come from standard input: '-' among the
// operands, or no operand at all.
bool readsMnemonicsFromStandardInput(const std::vector<char*>& operands);

// The mnemonics of every operand in order (none: standard input), one per line, blank lines and
// lines starting with '#' left out. Standard input at a terminal is asked for mnemonic by
// mnemonic with echo off until the library finds the set complete (or an empty line).
Mnemonics gatherMnemonics(const std::vector<char*>& operands);

// Where a passphrase comes from: nowhere (empty), the first line of a file, or the terminal.
struct PassphraseSource {
    const char* file = nullptr;
    bool prompt = false;
};

// The passphrase of `source`; a prompt asks twice when `twice` (a dealing), refusing answers that
// differ. `mnemonicsOnInput`: standard input also holds mnemonics or the secret, so it cannot
// hold the passphrase unless it is a terminal.
WipedVector<char> readPassphrase(const PassphraseSource& source, bool twice, bool mnemonicsOnInput);

// The master secret from SECRET_HEX (wiped where it lies), from standard input for '-' or none:
// hex digits of either case, an even count. At a terminal asked for twice with echo off.
WipedVector<std::uint8_t> readHexSecret(char* operand);

#endif  // QUORVANE_TOOLS_WORDS_INPUT_H
