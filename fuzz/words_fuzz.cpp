// SPDX-License-Identifier: MIT
// The host library's check of word shares on arbitrary text, one mnemonic a line (at most 16):
// it refuses with a status of word shares and a reason, or reports a set that is complete; and
// the same text in upper case with tabs for spaces gets the same verdict, as typing may differ.
#include <cstdio>
#include <string>
#include <vector>

#include "exact.h"
#include "quorvane_host.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && lines.size() < 16) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int checked(const std::vector<std::string>& lines, quorvane_words_report& report,
            quorvane_error& error) {
    std::vector<const char*> texts;
    for (const std::string& line : lines) texts.push_back(line.c_str());
    return quorvane_words_check(texts.data(), texts.size(), nullptr, &report, &error);
}

bool wordStatus(int status) {
    return status == QUORVANE_E_INCONSISTENT ||
           (status >= QUORVANE_E_WORD && status <= QUORVANE_E_DIGEST);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A NUL ends a C string: the mnemonics are the text before it.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const std::vector<std::string> lines = linesOf(text);
    quorvane_words_report report{};
    quorvane_error error{};
    const int status = checked(lines, report, error);
    if (status != QUORVANE_OK && (!wordStatus(status) || std::string(error.message).empty())) {
        std::fprintf(stderr, "status %d: %s\n", status, error.message);
        fuzzFailure("a refusal without a status of word shares and a reason");
    }
    if (status == QUORVANE_OK &&
        (report.groups_needed != 0 || report.complete_groups < report.group_threshold ||
         report.group_threshold > report.group_count)) {
        fuzzFailure("a complete set reported incomplete");
    }
    std::vector<std::string> retyped = lines;
    for (std::string& line : retyped) {
        for (char& c : line) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c == ' ') c = '\t';
        }
    }
    quorvane_words_report again{};
    if (checked(retyped, again, error) != status) {
        fuzzFailure("the same mnemonics typed in another case or spacing judged otherwise");
    }
    return 0;
}
