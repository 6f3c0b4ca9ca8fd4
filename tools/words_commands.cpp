// SPDX-License-Identifier: MIT
// `quorvane words deal|recover|check|reshare|extend`: word shares through the host library's
// quorvane_words_* calls. The tool reads, prints and writes; every rule and message of a set of
// mnemonics is the library's.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "prefix_dealing.h"
#include "quorvane_host.h"
#include "words_input.h"

// Deals, recovers, checks, reshares and extends word shares from the command line. wordsCommand
// picks the subcommand, which parses its arguments with parseWords against its own list of allowed
// options and turns the texts into numbers, a layout or a destination. Those steps come before any
// secret, passphrase or mnemonic is read, so a mistyped option costs no typing. The library call
// then fills a Dealt, a report or a secret buffer, and deliver or printOut passes on the result.
// Bad usage leaves as a thrown UsageError and a refused set as a Refusal, so wiping and freeing
// rest on destructors.
const char* const kWordsSynopsis =
    "quorvane words deal [-fq] [--group-threshold GT] -G T/N [-G T/N]... [-e EXP]\n"
    "                           [--no-extendable] [--passphrase-file FILE | --passphrase-prompt]\n"
    "                           [-p PREFIX | --stdout] [--wait S] [--seed S] [--]\n"
    "                           [SECRET_HEX | -]\n"
    "       quorvane words recover [-q] [--passphrase-file FILE | --passphrase-prompt] [--]\n"
    "                              [FILE... | -]\n"
    "       quorvane words check [-q] [--] [FILE... | -]\n"
    "       quorvane words reshare [-fq] [--group-threshold GT] -G T/N... [-p PREFIX | --stdout]\n"
    "                              [--passphrase-file FILE | --passphrase-prompt] [--]\n"
    "                              [FILE... | -]\n"
    "       quorvane words extend -n COUNT --members N [-p PREFIX | --stdout] [--] [FILE... | -]";

namespace {

// Starts with an empty line because both places that print it put it straight after the synopsis
// and its line end.
const char* const kWordsHelp =
    "\n"
    "Word shares after SLIP-0039: a master secret of 16 to 64 bytes (an even\n"
    "count, given as hex) dealt into mnemonics, lines of 20 or more words that a\n"
    "person can write down and type back. Fewer than a threshold of them tell\n"
    "nothing of the secret. The secret is split into groups (-G T/N: T of the\n"
    "group's N member shares complete it, one -G per group in order) and GT\n"
    "complete groups recover it (--group-threshold, default 1), with the\n"
    "passphrase (default empty; a wrong one gives another secret, as the\n"
    "standard intends).\n"
    "\n"
    "deal     prints the mnemonics, one per line, an empty line between groups;\n"
    "         with -p PREFIX writes PREFIXgroup-G-member-M.txt instead (mode 0600,\n"
    "         one dealing as 'quorvane deal' writes one: -f replaces an earlier\n"
    "         dealing of either scheme, --wait S waits for another dealing).\n"
    "         -e EXP: 4 rounds of 2500 << EXP iterations of the key derivation\n"
    "         (0 to 15, default 1); --no-extendable: the older form, which\n"
    "         reshare must decrypt; --seed S: predictable shares, for tests only.\n"
    "         Without SECRET_HEX, or with '-', the secret is the first line of\n"
    "         standard input (at a terminal: asked twice, echo off).\n"
    "recover  prints the master secret as lower-case hex, nothing else.\n"
    "check    prints what the mnemonics are: identifier, flags, each group's\n"
    "         threshold and the shares given, what is still needed; nothing is\n"
    "         decrypted. Exit 1 when the set is incomplete.\n"
    "reshare  deals the same secret under new groups and a new identifier,\n"
    "         without showing it; a set that is not extendable needs the\n"
    "         passphrase and is re-dealt extendable.\n"
    "extend   makes COUNT more member shares of one group from its threshold\n"
    "         of them: members N + 1 ... N + COUNT, where N (--members) is the\n"
    "         group's member count now; with -p they join the files there.\n"
    "\n"
    "Mnemonics are read from the FILEs, or standard input with '-' or none: one\n"
    "per line, blank lines and lines starting with '#' left out; at a terminal\n"
    "asked for one by one, echo off, until the set is complete. Words may be\n"
    "given by their first four letters, in any case. The passphrase comes from\n"
    "the first line of --passphrase-file, or --passphrase-prompt (echo off;\n"
    "deal asks twice), never from the command line.\n"
    "\n"
    "Every check is its own refusal naming the mnemonic (its file and line):\n"
    "an unknown word (with the words it may have meant), a checksum, a length\n"
    "or padding, another identifier, flag, exponent, group threshold or count,\n"
    "a member index given twice, member thresholds that differ, too few groups\n"
    "or members (how many more), a digest that does not match. More shares\n"
    "than a threshold are checked against each other.\n"
    "Exit status: 0 done, 1 refused or incomplete, 2 usage error.\n";

// The keys of the long options without a short form.
enum {
    // Starts above every character code, so these keys cannot collide with 'G', 'e' and the other
    // short options they share WordsTexts::given and the allowed lists with.
    kGroupThreshold = 512,
    kNoExtendable,
    kPassphraseFile,
    kPassphrasePrompt,
    kMembers,
    kWordsSeed,
    kWordsWait,
    kWordsStdout,
};

// What the words commands take, as given; each command refuses what is not its own.
struct WordsTexts {
    // Kept in command-line order, since a group's place here becomes its index in the layout.
    std::vector<const char*> groups;
    // Null means the option was not given; the defaults and the checks for missing options depend
    // on that.
    const char *groupThreshold = nullptr, *exponent = nullptr, *prefix = nullptr;
    const char *wait = nullptr, *seed = nullptr, *count = nullptr, *members = nullptr;
    PassphraseSource passphrase;
    bool force = false, noExtendable = false, toStdout = false;
    // Filled while parsing but judged only afterwards in parseWords, once it is known that neither
    // help nor the version was asked for.
    std::vector<int> given;  // the keys given, for the commands that do not take some
    void take(int key, const char* value);
};

void WordsTexts::take(int key, const char* value) {
    // Recorded before the value is stored, so options without a value are also seen by the check
    // in parseWords.
    given.push_back(key);
    // The options with a value given once: where each goes, and its name for the message.
    const std::pair<int, std::pair<const char**, const char*>> once[] = {
        {kGroupThreshold, {&groupThreshold, "--group-threshold"}},
        {'e', {&exponent, "-e"}},
        {'p', {&prefix, "--prefix"}},
        {kWordsWait, {&wait, "--wait"}},
        {kWordsSeed, {&seed, "--seed"}},
        {'n', {&count, "-n"}},
        {kMembers, {&members, "--members"}},
        {kPassphraseFile, {&passphrase.file, "--passphrase-file"}},
    };
    // The keys in the table differ, so at most one slot matches. An option that is not in it, such
    // as 'f' or the repeatable 'G', passes through the loop untouched and is handled below.
    for (const auto& [k, slot] : once) {
        if (k == key) setOnce(*slot.first, slot.second, value);
    }
    if (key == 'G') groups.push_back(value);
    if (key == kPassphrasePrompt) passphrase.prompt = true;
    if (key == 'f') force = true;
    if (key == kNoExtendable) noExtendable = true;
    if (key == kWordsStdout) toStdout = true;
}

// A new option needs an entry here, a place in WordsTexts::take and its key in the allowed list of
// the commands that take it; a short form also goes into the option string in parseWords.
const std::vector<option> kWordsOptions = withCommonOptions({
    {"group", required_argument, nullptr, 'G'},
    {"group-threshold", required_argument, nullptr, kGroupThreshold},
    {"iteration-exponent", required_argument, nullptr, 'e'},
    {"no-extendable", no_argument, nullptr, kNoExtendable},
    {"passphrase-file", required_argument, nullptr, kPassphraseFile},
    {"passphrase-prompt", no_argument, nullptr, kPassphrasePrompt},
    {"prefix", required_argument, nullptr, 'p'},
    {"stdout", no_argument, nullptr, kWordsStdout},
    {"wait", required_argument, nullptr, kWordsWait},
    {"seed", required_argument, nullptr, kWordsSeed},
    {"force", no_argument, nullptr, 'f'},
    {"count", required_argument, nullptr, 'n'},
    {"members", required_argument, nullptr, kMembers},
});

// The option of `key` as the user would type it.
std::string shownOption(int key) {
    // Gives the long form even when the short one was typed: -f after "words check" is refused as
    // "--force".
    for (const option& o : kWordsOptions) {
        // A getopt_long table ends with an entry whose name is null, and building a string from
        // null is undefined, so the name is tested first.
        if (o.name != nullptr && o.val == key) return std::string("--") + o.name;
    }
    return "?";
}

// A parsed command line of `command`, which takes the options `allowed` (keys), and its operands.
struct WordsCommand {
    WordsTexts texts;
    CommonFlags flags;
    std::vector<char*> operands;
};

// An empty result means that help or the version was printed and nothing is left to do; the
// callers then return kOk.
std::optional<WordsCommand> parseWords(const char* command, int argc, char** argv,
                                       std::initializer_list<int> allowed) {
    WordsCommand c;
    // In getopt's notation the leading '-' hands over operands in order among the options, and the
    // ':' after it tells a missing value from an unknown option. A letter followed by ':' takes a
    // value.
    c.operands = parseOptions(argc, argv, "-:G:e:p:n:fqh", kWordsOptions.data(), c.flags,
                              [&](int key, const char* value) { c.texts.take(key, value); });
    // Comes before the options are judged, so help is still printed when the same line holds an
    // option this command would refuse.
    if (c.flags.help) {
        printOut("usage: " + std::string(kWordsSynopsis) + "\n" + kWordsHelp);
        return std::nullopt;
    }
    if (c.flags.version) {
        printVersion();
        return std::nullopt;
    }
    for (const int key : c.texts.given) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw UsageError{"words " + std::string(command) + " takes no " + shownOption(key)};
        }
    }
    const WordsTexts& t = c.texts;
    if (t.passphrase.file != nullptr && t.passphrase.prompt) {
        throw UsageError{"give --passphrase-file or --passphrase-prompt, not both"};
    }
    // Tested before the next check, so that --stdout with --force gets this message and not the
    // advice to give a prefix.
    if (t.toStdout && (t.prefix != nullptr || t.force || t.wait != nullptr)) {
        throw UsageError{"--stdout writes no files: it takes no --prefix, --force or --wait"};
    }
    // destinationOf ignores both options when there is no prefix, so without this refusal they
    // would be dropped silently.
    if (t.prefix == nullptr && (t.force || t.wait != nullptr)) {
        throw UsageError{"--force and --wait are for files: give -p PREFIX"};
    }
    return c;
}

int32_t int32Option(const char* name, const char* text) {
    // The bounds are those of int32_t, so the cast loses nothing. Narrower limits, such as those
    // on thresholds, are left to the library's check of the layout.
    return static_cast<int32_t>(optionValue(name, text, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max(),
                                            "a 32-bit integer"));
}

// -G T/N as a group of the layout.
void addGroup(quorvane_words_layout& layout, const char* text) {
    const std::string_view given(text);
    // Splits at the first slash: "2/3" gives threshold "2" and count "3", while any further slash
    // stays in the count's text.
    const std::size_t slash = given.find('/');
    if (slash == std::string_view::npos)
        throw UsageError{"-G takes T/N, not '" + std::string(given) + "'"};
    // Copied into strings because int32Option needs zero-terminated text, which a part of a
    // string_view is not.
    const std::string threshold(given.substr(0, slash));
    const std::string count(given.substr(slash + 1));
    // Counted before the limit is tested. One group past QUORVANE_WORDS_MAX_GROUPS leaves the
    // arrays untouched, yet group_count ends up over the limit, where quorvane_words_check_layout
    // can see it.
    const int32_t g = layout.group_count++;
    if (g >= QUORVANE_WORDS_MAX_GROUPS) return;  // the count alone tells the library
    layout.member_thresholds[g] = int32Option("-G's T", threshold.c_str());
    layout.member_counts[g] = int32Option("-G's N", count.c_str());
}

// The layout of -G, --group-threshold, -e and --no-extendable, refused by the library as it is.
quorvane_words_layout layoutOf(const WordsTexts& t) {
    if (t.groups.empty()) throw UsageError{"missing -G T/N: one per group"};
    // Zeroed, since addGroup uses group_count as the next free index and must start at 0.
    quorvane_words_layout layout{};
    for (const char* group : t.groups) addGroup(layout, group);
    layout.group_threshold =
        t.groupThreshold == nullptr ? 1 : int32Option("--group-threshold", t.groupThreshold);
    layout.iteration_exponent =
        t.exponent == nullptr ? QUORVANE_WORDS_DEFAULT_EXPONENT : int32Option("-e", t.exponent);
    layout.extendable = t.noExtendable ? 0 : 1;
    quorvane_error error{};
    // wordsDeal and wordsReshare build the layout before they read a secret or passphrase, so a
    // bad layout is found before anything is typed.
    check(quorvane_words_check_layout(&layout, &error), error);
    return layout;
}

// Mnemonics the library made, freed (and wiped) when they go.
struct Dealt {
    // Both fields are filled by the library through out-parameters and belong together:
    // quorvane_words_free takes the pair.
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    Dealt() = default;
    // Not copyable, because two owners would free the same array twice.
    Dealt(const Dealt&) = delete;
    Dealt& operator=(const Dealt&) = delete;
    ~Dealt() { quorvane_words_free(mnemonics, count); }
};

// One mnemonic per line, an empty line between groups; the text is wiped once printed.
int printMnemonics(const Dealt& dealt) {
    WipedVector<char> text;
    for (std::size_t i = 0; i < dealt.count; ++i) {
        const quorvane_mnemonic& m = dealt.mnemonics[i];
        // Compares only neighbours, so it relies on the members of a group standing together.
        // Groups 1, 1, 2 get one empty line, before the third mnemonic, and none at the start or
        // end.
        if (i > 0 && m.group_index != dealt.mnemonics[i - 1].group_index) text.push_back('\n');
        const std::string_view words(m.text);
        text.insert(text.end(), words.begin(), words.end());
        text.push_back('\n');
    }
    return printOut(std::string_view(text.data(), text.size()));
}

std::string fileName(const std::string& folder, const quorvane_mnemonic& m) {
    std::vector<char> name(folder.size() + 32);  // the name adds two small numbers and 20 bytes
    quorvane_error error{};
    if (quorvane_words_file_name(folder.c_str(), m.group_index, m.member_index, name.data(),
                                 name.size(), &error) != QUORVANE_OK) {
        throw Refusal{error.message};
    }
    // The string is built up to the terminating zero, which leaves out the unused rest of the
    // buffer.
    return name.data();
}

// Where the mnemonics go: standard output, or files under a folder.
struct Destination {
    // Empty means standard output, and the other two fields are then not used.
    std::optional<std::string> folder;
    int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS;
    unsigned int flags = 0;
};

Destination destinationOf(const WordsTexts& t, unsigned int flags) {
    Destination d;
    // The caller's flags are dropped here too, so extend may pass QUORVANE_DEAL_ADD without first
    // asking whether files are written.
    if (t.prefix == nullptr) return d;
    d.folder = dealingFolder(t.prefix);
    if (t.wait != nullptr) d.waitMs = waitOption(t.wait);
    // QUORVANE_DEAL_ADD and QUORVANE_DEAL_REPLACE never meet: extend is the one command that
    // passes the first, and it does not accept --force.
    d.flags = flags | (t.force ? QUORVANE_DEAL_REPLACE : 0u);
    return d;
}

// The mnemonics printed, or written as one dealing into the folder and the files reported.
int deliver(const char* command, const Destination& d, const Dealt& dealt, bool quiet) {
    // Returns before quiet is looked at, so -q does not hold back mnemonics that go to standard
    // output.
    if (!d.folder) return printMnemonics(dealt);
    // The library call is handed over as a callback, so that dealWaiting supplies its options,
    // notes and error, and gets its status back.
    const std::string notes = dealWaiting(
        command, *d.folder, d.waitMs,
        [&](const quorvane_deal_options& options, quorvane_notes& told, quorvane_error& error) {
            return quorvane_words_write_files(dealt.mnemonics, dealt.count, d.folder->c_str(),
                                              &options, &told, &error);
        },
        d.flags);
    if (quiet) return kOk;
    // Names the first and last mnemonic, so dealt must hold at least one. Five give "first ...
    // last (5 files)", a single one "first (1 file)".
    std::string report = *d.folder + "\nwrote " + fileName(*d.folder, dealt.mnemonics[0]);
    if (dealt.count > 1) report += " ... " + fileName(*d.folder, dealt.mnemonics[dealt.count - 1]);
    report +=
        " (" + std::to_string(dealt.count) + (dealt.count > 1 ? " files)\n" : " file)\n") + notes;
    // The files exist by now, so the second argument says so in case the report itself cannot be
    // printed.
    return printOut(report, "; the files were written");
}

std::optional<unsigned int> seedOf(const char* text) {
    // Kept apart from a number because 0 is a valid seed and must not be taken for "none given".
    if (text == nullptr) return std::nullopt;
    return static_cast<unsigned int>(optionValue(
        "--seed", text, 0, std::numeric_limits<unsigned int>::max(), "0 to 4294967295"));
}

int wordsDeal(int argc, char** argv) {
    const std::optional<WordsCommand> c =
        parseWords("deal", argc, argv,
                   {'G', kGroupThreshold, 'e', kNoExtendable, kPassphraseFile, kPassphrasePrompt,
                    'p', kWordsStdout, kWordsWait, kWordsSeed, 'f'});
    if (!c) return kOk;
    if (c->operands.size() > 1) {
        throw UsageError{"expected one SECRET_HEX, or none to read it from standard input"};
    }
    char* operand = c->operands.empty() ? nullptr : c->operands[0];
    // Tells readPassphrase that standard input carries the secret; it then refuses
    // --passphrase-prompt unless that input is a terminal.
    const bool secretOnInput = operand == nullptr || std::string_view(operand) == "-";
    const quorvane_words_layout layout = layoutOf(c->texts);
    const std::optional<unsigned int> seed = seedOf(c->texts.seed);
    const Destination d = destinationOf(c->texts, 0);
    // Refused before anyone types the secret; the library looks again under the folder's lock.
    if (d.folder && !c->texts.force) refuseEarlierDealing(*d.folder);
    // The operand first, so that it is wiped from the process's arguments before any prompt.
    const WipedVector<std::uint8_t> secret = readHexSecret(operand);
    // Asked twice because a typing error would not show later: a wrong passphrase recovers another
    // secret without any error.
    const WipedVector<char> passphrase = readPassphrase(c->texts.passphrase, true, secretOnInput);
    // Has to come before the deal, since a seed can only affect random numbers drawn after it.
    seedGenerator(seed);
    Dealt dealt;
    quorvane_error error{};
    check(quorvane_words_deal(secret.data(), secret.size(), passphrase.data(), passphrase.size(),
                              &layout, &dealt.mnemonics, &dealt.count, &error),
          error);
    return deliver("words deal", d, dealt, c->flags.quiet);
}

int wordsRecover(int argc, char** argv) {
    const std::optional<WordsCommand> c =
        parseWords("recover", argc, argv, {kPassphraseFile, kPassphrasePrompt});
    if (!c) return kOk;
    const bool onInput = readsMnemonicsFromStandardInput(c->operands);
    // Read before the mnemonics, so a prompt that clashes with piped input is refused before any
    // of that input is used up. Asked once, as nothing new is being protected.
    const WipedVector<char> passphrase = readPassphrase(c->texts.passphrase, false, onInput);
    const Mnemonics set = gatherMnemonics(c->operands);
    // These pointers lead into the storage of set, which must outlive them and must not grow while
    // they are in use.
    const std::vector<const char*> texts = set.texts();
    const std::vector<const char*> names = set.names();
    std::uint8_t secret[QUORVANE_WORDS_MAX_SECRET];
    // Set up before the library writes to the buffer, so the secret is also wiped when a later
    // step throws.
    const WipeOnExit wipeSecret(secret);
    std::size_t size = 0;
    quorvane_error error{};
    check(quorvane_words_recover(texts.data(), texts.size(), names.data(), passphrase.data(),
                                 passphrase.size(), secret, sizeof secret, &size, &error),
          error);
    // Two digits per byte and one place for the line end. There is no terminating zero, so the
    // text is printed by its length.
    char hex[2 * QUORVANE_WORDS_MAX_SECRET + 1];
    const WipeOnExit wipeHex(hex);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0x3f gives 3 and then 15, printed as "3f".
        hex[2 * i] = digits[secret[i] >> 4];
        hex[2 * i + 1] = digits[secret[i] & 15];
    }
    hex[2 * size] = '\n';
    return printOut(std::string_view(hex, 2 * size + 1));
}

// "1, 3-5": member indices of a group's bit set, runs joined.
std::string memberList(uint32_t members) {
    std::string out;
    // Bit m - 1 stands for member m. With members = 29 (binary 11101) the result is "1, 3-5":
    // member 1 stands alone, 2 is absent, and from 3 the run reaches 5 because bit 5 is clear.
    for (int m = 1; m <= 16; ++m) {
        if ((members >> (m - 1) & 1u) == 0) continue;
        // As a shift, last already points at the bit of the member after it, which is how the next
        // line looks ahead.
        int last = m;
        while (last < 16 && (members >> last & 1u) != 0) ++last;
        out += (out.empty() ? "" : ", ") + std::to_string(m);
        if (last > m) out += "-" + std::to_string(last);
        // Continues behind the run; the loop's own step then skips last + 1, which is known to be
        // absent or beyond 16.
        m = last;
    }
    return out;
}

std::string groupLine(int index, const quorvane_words_group_report& g) {
    std::string line = "group " + std::to_string(index) + ": ";
    // A threshold of 0 marks a group of which no share was given, so there is nothing to count or
    // subtract.
    if (g.member_threshold == 0) return line + "no shares\n";
    line += "threshold " + std::to_string(g.member_threshold) + ", " + std::to_string(g.present) +
            " given (member" + (g.present > 1 ? "s " : " ") + memberList(g.members) + ")";
    if (g.complete != 0) return line + ": complete\n";
    // With threshold 3 and members 1 and 3 present, the line ends in "2 given (members 1, 3): 1
    // more needed".
    return line + ": " + std::to_string(g.member_threshold - g.present) + " more needed\n";
}

std::string reportText(const quorvane_words_report& r) {
    std::string text = "identifier " + std::to_string(r.identifier) + ", " +
                       (r.extendable != 0 ? "extendable" : "not extendable") +
                       ", iteration exponent " + std::to_string(r.iteration_exponent) + ", " +
                       std::to_string(r.secret_size) + "-byte secret\n";
    text += "groups: " + std::to_string(r.complete_groups) + " complete of " +
            std::to_string(r.group_threshold) + " needed, " + std::to_string(r.group_count) +
            " in all\n";
    // The second bound keeps the index below 16 whatever count the report carries. Groups are
    // numbered from 1 in the text but from 0 in the array.
    for (int g = 0; g < r.group_count && g < 16; ++g) text += groupLine(g + 1, r.groups[g]);
    if (r.groups_needed == 0) {
        return text + (r.verified != 0 ? "complete; extra shares checked against the others\n"
                                       : "complete\n");
    }
    return text + "incomplete: " + std::to_string(r.groups_needed) + " more complete group" +
           (r.groups_needed > 1 ? "s" : "") + " needed\n";
}

int wordsCheck(int argc, char** argv) {
    // With an empty list, every option that reaches WordsTexts::take is refused.
    const std::optional<WordsCommand> c = parseWords("check", argc, argv, {});
    if (!c) return kOk;
    // Called for its refusal of a second '-'; the answer is not needed, as no passphrase competes
    // for the input.
    readsMnemonicsFromStandardInput(c->operands);
    const Mnemonics set = gatherMnemonics(c->operands);
    const std::vector<const char*> texts = set.texts();
    const std::vector<const char*> names = set.names();
    quorvane_words_report report{};
    quorvane_error error{};
    const int status =
        quorvane_words_check(texts.data(), texts.size(), names.data(), &report, &error);
    // These two statuses mean only that shares are missing, so the report is still worth printing;
    // any other failure is refused without one.
    const bool incomplete =
        status == QUORVANE_E_TOO_FEW_GROUPS || status == QUORVANE_E_TOO_FEW_MEMBERS;
    if (status != QUORVANE_OK && !incomplete) throw Refusal{error.message};
    if (!c->flags.quiet) printOut(reportText(report));
    // Thrown after the report is printed, so the user sees both what is there and what is missing.
    // With -q the refusal remains the only sign.
    if (incomplete) throw Refusal{error.message};
    return kOk;
}

// A new set made from the mnemonics of the operands by `make(texts, count, names, dealt, error)`,
// a quorvane_words_* call that hands mnemonics out, delivered to `d`.
template <class Make>
int remake(const char* command, const WordsCommand& c, const Destination& d, Make make) {
    const Mnemonics set = gatherMnemonics(c.operands);
    const std::vector<const char*> texts = set.texts();
    const std::vector<const char*> names = set.names();
    // Reshare and extend accept no --seed, so their new shares are never drawn from a seed the
    // user chose.
    seedGenerator(std::nullopt);
    Dealt dealt;
    quorvane_error error{};
    check(make(texts.data(), texts.size(), names.data(), dealt, error), error);
    return deliver(command, d, dealt, c.flags.quiet);
}

int wordsReshare(int argc, char** argv) {
    const std::optional<WordsCommand> c =
        parseWords("reshare", argc, argv,
                   {'G', kGroupThreshold, kPassphraseFile, kPassphrasePrompt, 'p', kWordsStdout,
                    kWordsWait, 'f'});
    if (!c) return kOk;
    const bool onInput = readsMnemonicsFromStandardInput(c->operands);
    const quorvane_words_layout layout = layoutOf(c->texts);
    const Destination d = destinationOf(c->texts, 0);
    // Looks for an earlier dealing before the passphrase or any mnemonic is asked for.
    if (d.folder && !c->texts.force) refuseEarlierDealing(*d.folder);
    const WipedVector<char> passphrase = readPassphrase(c->texts.passphrase, false, onInput);
    // The lambda may capture locals by reference because remake calls it before returning.
    return remake("words reshare", *c, d,
                  [&](const char* const* texts, size_t n, const char* const* names, Dealt& dealt,
                      quorvane_error& error) {
                      return quorvane_words_reshare(texts, n, names, passphrase.data(),
                                                    passphrase.size(), &layout, &dealt.mnemonics,
                                                    &dealt.count, &error);
                  });
}

int wordsExtend(int argc, char** argv) {
    const std::optional<WordsCommand> c =
        parseWords("extend", argc, argv, {'n', kMembers, 'p', kWordsStdout, kWordsWait});
    if (!c) return kOk;
    if (c->texts.count == nullptr) throw UsageError{"missing -n COUNT, the new shares"};
    if (c->texts.members == nullptr) throw UsageError{"missing --members N, the count now"};
    const int32_t count = int32Option("-n", c->texts.count);
    const int32_t members = int32Option("--members", c->texts.members);
    readsMnemonicsFromStandardInput(c->operands);
    // New members join the files already there, so there is no check for an earlier dealing as in
    // deal and reshare.
    const Destination d = destinationOf(c->texts, QUORVANE_DEAL_ADD);
    return remake("words extend", *c, d,
                  [&](const char* const* texts, size_t n, const char* const* names, Dealt& dealt,
                      quorvane_error& error) {
                      // The present member count goes before the number to add: with --members 3
                      // and -n 2 the new shares are members 4 and 5.
                      return quorvane_words_extend(texts, n, names, members, count,
                                                   &dealt.mnemonics, &dealt.count, &error);
                  });
}

}  // namespace

int wordsCommand(int argc, char** argv) {
    if (argc < 2) throw UsageError{"expected deal, recover, check, reshare or extend"};
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        return printOut("usage: " + std::string(kWordsSynopsis) + "\n" + kWordsHelp);
    }
    // Moving argv on by one puts the subcommand's name where getopt expects the program's name,
    // which it skips.
    if (command == "deal") return wordsDeal(argc - 1, argv + 1);
    if (command == "recover") return wordsRecover(argc - 1, argv + 1);
    if (command == "check") return wordsCheck(argc - 1, argv + 1);
    if (command == "reshare") return wordsReshare(argc - 1, argv + 1);
    if (command == "extend") return wordsExtend(argc - 1, argv + 1);
    throw UsageError{"unknown words command '" + std::string(command) + "'"};
}
