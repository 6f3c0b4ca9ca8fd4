/* SPDX-License-Identifier: MIT */
/* quorvane host interface: the C API of libquorvane-host.so, for every host that is not C++ or
 * cannot let a C++ exception pass (C, Python's ctypes, Node's FFI, Go, Rust).
 *
 * Every function catches every exception of the code it calls and returns a status: QUORVANE_OK
 * or one of the QUORVANE_E_* codes below. When `error` is not NULL it is filled on failure with
 * the status, the system's errno for file errors, the index of the share or file concerned and a
 * one-line message (the file name and the system's reason for file errors, the share number for
 * duplicates; never the secret). Nothing is printed and nothing aborts. On failure every output
 * argument is left as it was, and no share file or temporary file is left half-written.
 *
 * Randomness: a dealing draws every random value from the operating system (getrandom), so it
 * follows from no seed; each value is uniform over the range newSecretInternal's draw has, and a
 * dealing takes as many as newSecretInternal does. quorvane_seed turns the process to the C
 * library's rand() seeded with it, for reproducible tests only; quorvane_seed_from_system turns
 * it back.
 *
 * Threads: the one state the functions keep is that choice, process-wide like rand() itself;
 * seeded dealings from several threads at once interleave rand()'s draws.
 *
 * Security: the integer scheme runs over the integers, so its shares are not
 * information-theoretically hiding: fewer than the threshold of shares tell a lot about the
 * secret. Keep every share file private. Word shares (quorvane_words_*, below) are: fewer than a
 * threshold of them tell nothing. */
#ifndef QUORVANE_HOST_H
#define QUORVANE_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. Stable: hosts map them to their own error kinds. */
enum {
    QUORVANE_OK = 0,
    QUORVANE_E_ARGUMENT = 1,     /* an argument outside its range, a null pointer, a threshold
                                    above the share count, a prefix with a NUL byte */
    QUORVANE_E_RANGE = 2,        /* a value that does not fit: a secret outside 32 bits, share
                                    values that could leave 64 bits, a secret beyond 64 bits */
    QUORVANE_E_FILE = 3,         /* a file cannot be read, created or written; see system_errno */
    QUORVANE_E_MEMORY = 4,       /* an allocation failed */
    QUORVANE_E_FORMAT = 5,       /* not a share in the share-file format; the message names the
                                    line */
    QUORVANE_E_DUPLICATE = 6,    /* two shares carry the same share number */
    QUORVANE_E_THRESHOLD = 7,    /* the shares disagree on the threshold */
    QUORVANE_E_TOO_FEW = 8,      /* fewer shares than their threshold */
    QUORVANE_E_INCONSISTENT = 9, /* the shares cannot come from one dealing; share_index names
                                    the damaged one when it can be told */
    QUORVANE_E_INTERNAL = 10,    /* anything else: a fault of this library */
    QUORVANE_E_EXISTS = 11,      /* the prefix holds share files of an earlier dealing; the message
                                    names the first. QUORVANE_DEAL_REPLACE replaces that dealing */
    QUORVANE_E_UNSAFE = 12,      /* the prefix's folder is not the caller's alone: owned by another
                                    user, or writable by others; the message says which and why */
    QUORVANE_E_BUSY = 13,        /* another dealing held the prefix's folder (or a folder of the
                                    share files read) longer than the wait allowed */
    QUORVANE_E_UNVERIFIED = 14,  /* the shares agree, but none was spare to check the others, where
                                    verified shares were asked for */
    QUORVANE_E_JOURNAL = 15,     /* the folder's record of an interrupted dealing says what no
                                    dealing writes; nothing was changed, and the message says how
                                    to set it aside */
    /* Word shares (quorvane_words_*): one status per check of a set of mnemonics. The message
     * names the mnemonic (its name, else "mnemonic <i + 1>"; share_index is i) and, for a word,
     * its position from 1. */
    /* a word not in the list, nor the first four or more letters of one; the message offers the
       words it may have meant */
    QUORVANE_E_WORD = 16,
    /* the mnemonic's checksum does not hold: a word mistyped */
    QUORVANE_E_CHECKSUM = 17,
    /* a mnemonic of a length no share has: too short, over the longest secret, or more than 8 bits
       of padding */
    QUORVANE_E_WORD_COUNT = 18,
    /* padding bits that are not 0 */
    QUORVANE_E_PADDING = 19,
    /* mnemonics of different identifiers (other dealings) */
    QUORVANE_E_IDENTIFIER = 20,
    /* mnemonics that differ in the extendable flag */
    QUORVANE_E_EXTENDABLE = 21,
    /* mnemonics that differ in the iteration exponent */
    QUORVANE_E_EXPONENT = 22,
    /* mnemonics that differ in the group threshold, or one whose group threshold is above its group
       count */
    QUORVANE_E_GROUP_THRESHOLD = 23,
    /* mnemonics that differ in the group count */
    QUORVANE_E_GROUP_COUNT = 24,
    /* mnemonics of different lengths */
    QUORVANE_E_LENGTH = 25,
    /* two different mnemonics with the same group and member index (an exact copy counts once) */
    QUORVANE_E_MEMBER_INDEX = 26,
    /* member thresholds that differ within a group */
    QUORVANE_E_MEMBER_THRESHOLD = 27,
    /* fewer groups than the group threshold; the message says how many more */
    QUORVANE_E_TOO_FEW_GROUPS = 28,
    /* enough groups, but too few of them complete; the message says how many more shares of which
       group */
    QUORVANE_E_TOO_FEW_MEMBERS = 29,
    /* the recovered value does not match its digest: a share forged or of another dealing */
    QUORVANE_E_DIGEST = 30,
    /* the system's libcrypto (libcrypto.so.3) cannot be loaded or lacks a function; the message
       says which */
    QUORVANE_E_LIBRARY = 31
};

/* The details of a failure. */
typedef struct quorvane_error {
    int status;          /* the status returned */
    int system_errno;    /* errno of the failed system call for QUORVANE_E_FILE, else 0 */
    int64_t share_index; /* index of the share or file concerned, -1 when none is */
    char message[1024];  /* NUL-terminated, one line, truncated to fit */
} quorvane_error;

/* One share as a share file holds it. */
typedef struct quorvane_share {
    int32_t x;         /* "Share number" */
    int64_t y;         /* "Share secret" */
    int32_t threshold; /* "Minimum share required"; 0 when unknown (a share given as x, y only) */
} quorvane_share;

/* The library's version, "MAJOR.MINOR.PATCH"; a static string. */
const char* quorvane_version(void);

/* srand(seed), and every later dealing of the process draws from rand() until
 * quorvane_seed_from_system: the same seed deals the same shares, draw for draw as
 * newSecretInternal. Such shares are predictable from the seed: for reproducible tests only. */
void quorvane_seed(unsigned int seed);

/* Every later dealing draws from the operating system (getrandom), as before any quorvane_seed.
 * QUORVANE_E_FILE (with system_errno) when the system gives no randomness; the dealings then fail
 * the same way rather than fall back to rand(). */
int quorvane_seed_from_system(quorvane_error* error);

/* QUORVANE_OK when `share_count` shares of `threshold` can be dealt for `secret` whatever is
 * drawn: the secret within 32 bits signed (QUORVANE_E_RANGE), share_count at least 1 and
 * threshold from 1 to share_count (QUORVANE_E_ARGUMENT), and every share value a dealing could
 * draw within 64 bits (QUORVANE_E_RANGE). Draws nothing. */
int quorvane_check_dealing(int64_t secret, int32_t share_count, int32_t threshold,
                           quorvane_error* error);

/* Flags of quorvane_deal. */
#define QUORVANE_DEAL_PRINT_PREFIX 1u /* print the prefix line as newSecretInternal does */
#define QUORVANE_DEAL_REPLACE 2u      /* replace an earlier dealing under the prefix */
#define QUORVANE_DEAL_ADD                                        \
    4u /* add files to the dealing under the prefix (word shares \
          that extend a group): only names that are taken are    \
          refused, and nothing is removed */

/* What a call did beside its work, for the caller to show: one line per thing, each ending in a
 * line feed ("removed vault/share-5.txt, left from the earlier dealing"); "" when nothing. */
typedef struct quorvane_notes {
    char text[2048]; /* NUL-terminated, truncated to fit */
} quorvane_notes;

/* How long a dealing waits for another one into the same folder, by default. */
#define QUORVANE_DEFAULT_WAIT_MS 10000

typedef struct quorvane_deal_options {
    unsigned int flags; /* QUORVANE_DEAL_* */
    int32_t wait_ms;    /* longest wait for another dealing into the folder; negative: the
                           default, QUORVANE_DEFAULT_WAIT_MS */
} quorvane_deal_options;

/* Deals `secret` into "<prefix>share-1.txt" … "<prefix>share-<share_count>.txt", drawing from
 * the system (after quorvane_seed: the same files, draw for draw, as newSecretInternal for the
 * same rand() state), as one transaction in the
 * prefix's folder (the part up to its last '/', else the current folder). Refuses first, drawing
 * nothing, what quorvane_check_dealing refuses and a null prefix or one with a NUL byte. Then:
 * - the folder is created (mode 0700) when it is the missing last one; a folder, or a link to
 *   one, that another user owns or that others may write to is QUORVANE_E_UNSAFE;
 * - dealings into one folder, from threads or processes, take turns on a lock file inside it;
 *   after wait_ms (QUORVANE_DEFAULT_WAIT_MS by default) it is QUORVANE_E_BUSY, nothing drawn;
 * - share files already under the prefix are QUORVANE_E_EXISTS, naming the first, nothing drawn,
 *   unless QUORVANE_DEAL_REPLACE: then the earlier dealing is replaced as a whole, its files that
 *   the new one does not overwrite removed (and listed in the notes);
 * - every failure after that (a file that cannot be written, QUORVANE_E_FILE with share_index
 *   x - 1 of its share; a folder in the way; a full disk) leaves the folder as it was: every
 *   earlier file as it stood, no new one. A process that dies part-way is finished or undone by
 *   the next dealing or quorvane_recover_files_with in the folder, which says so in its notes;
 * - SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while names change, in the whole process whichever
 *   thread they reach (a host's own threads, a Node worker, the thread of a Promise-form call),
 *   and take their course once the dealing has committed or been undone: those at their default
 *   action, and those at a one-shot handler (SA_RESETHAND, as Node's own), which is back in
 *   place by then; a signal the host ignores or handles itself is the host's, and the next
 *   access repairs what that handler's course leaves;
 * - after a power loss, a dealing that replaces an earlier one has left the one or the other,
 *   whole; one into free names may have left part of its files, since it flushes nothing;
 * - the folder's hidden ".quorvane/", which the first dealing makes and later ones keep, must be
 *   the caller's alone as the folder is (QUORVANE_E_UNSAFE), and what it records of an
 *   interrupted dealing is acted on only when it is what a dealing of share files under the
 *   prefix records: anything else is QUORVANE_E_JOURNAL, with nothing changed, also for a
 *   recovery there. */
int quorvane_deal(int64_t secret, int32_t share_count, int32_t threshold, const char* prefix,
                  unsigned int flags, quorvane_error* error);

/* quorvane_deal with its options (NULL: no flags, the default wait) and, when `notes` is not
 * NULL, what it did beside the dealing. */
int quorvane_deal_with(int64_t secret, int32_t share_count, int32_t threshold, const char* prefix,
                       const quorvane_deal_options* options, quorvane_notes* notes,
                       quorvane_error* error);

/* Writes "<prefix>share-<x>.txt" into `buffer` (NUL-terminated), the name a dealing gives share
 * x. QUORVANE_E_ARGUMENT when it does not fit in `size` bytes. */
int quorvane_share_file_name(const char* prefix, int32_t x, char* buffer, size_t size,
                             quorvane_error* error);

/* Fills `numbers` with the share numbers of the share files that exist under `prefix` (names
 * "<prefix>share-<x>.txt" with x at least 1), ascending, and `*count` with how many there are;
 * at most `capacity` are stored (`*count` may be larger). For a tool that must not mix two
 * dealings under one prefix. */
int quorvane_find_share_files(const char* prefix, int32_t* numbers, size_t capacity, size_t* count,
                              quorvane_error* error);

/* Parses exactly one share from `size` bytes: the file a dealing writes, also with what editors
 * and mail do to it (a final line feed, CRLF line ends, trailing blanks) or retyped by hand as its
 * three labelled lines. Strict about labels and numbers; share numbers below 1 are refused.
 * QUORVANE_E_FORMAT, the message "line N: reason". */
int quorvane_parse_share(const char* bytes, size_t size, quorvane_share* share,
                         quorvane_error* error);

/* Parses one or more shares one after another (several share files concatenated, as on a
 * standard input), storing at most `capacity` and setting `*count` to how many there are. On a
 * refusal share_index is the share's position from 0 and the message names the line, counted
 * from the start of `bytes`; nothing is stored. */
int quorvane_parse_shares(const char* bytes, size_t size, quorvane_share* shares, size_t capacity,
                          size_t* count, quorvane_error* error);

/* quorvane_parse_shares for a stream read part by part, with memory bounded by a part: parses
 * the shares of `size` bytes up to the start of the last one, which may still be incomplete, and
 * sets `*used` to the bytes they take (then blank lines; 0 when no share starts after the first),
 * for the caller to drop before reading on; with `end` set, as at the end of the stream, it parses
 * every byte. Messages count lines from `first_line` (at least 1) at the first byte. */
int quorvane_parse_shares_part(const char* bytes, size_t size, int64_t first_line, int end,
                               quorvane_share* shares, size_t capacity, size_t* count, size_t* used,
                               quorvane_error* error);

/* Reads one share file: a regular file (a FIFO or device is refused without blocking), at most a
 * share file's size. The message starts with the path. */
int quorvane_read_share(const char* path, quorvane_share* share, quorvane_error* error);

/* Recovers the secret from `count` shares. An exact copy of an earlier share (the same number,
 * value and threshold, as an editor's backup is) counts once, with a note. Refuses, in this
 * order: no shares, a null pointer, a share number below 1 or a negative threshold
 * (QUORVANE_E_ARGUMENT), a share number given twice with different contents
 * (QUORVANE_E_DUPLICATE; the later share is named), thresholds that differ (QUORVANE_E_THRESHOLD;
 * share_index names a share whose threshold is not the most common one only where the shares
 * that say the most common one are more than it and verify as one dealing without the others,
 * since an edited threshold among too few could make an intact share look odd; on a tie, or
 * with as many or fewer of them than their threshold, share_index is -1 and the message says
 * how many shares say what), fewer shares than the threshold (QUORVANE_E_TOO_FEW), and shares that
 * do not lie on one polynomial a dealing can make (QUORVANE_E_INCONSISTENT): integer coefficients,
 * the secret within 32 bits, every random coefficient from 1 to 1022 (no dealing draws 0), no
 * threshold above 64. Shares of unknown threshold (0 in every share) are checked as one polynomial
 * of degree below their count, whose highest coefficients may be 0. The check costs
 * O(count * threshold) time, whatever the input.
 *
 * What the check rules out: with n distinct shares of threshold t, any n - t damaged or foreign
 * shares (any one with t + 1 shares, more with more); n - t + 1 of them can agree on another
 * polynomial. `*verified` is set to 1 when n > t shares agree, 0 with exactly the threshold
 * (nothing is spare to check) or an unknown threshold. An inconsistent set names a damaged share
 * (share_index) only when that holds even with two shares damaged: when n >= t + 3 and leaving
 * that one share out makes the rest agree (then the name is wrong only if n - t or more others
 * are damaged too); otherwise share_index is -1 and the message says that at least two shares
 * may be, or are, damaged.
 * `names` (may be NULL) are used for the shares in messages, else "share <x>". */
int quorvane_recover(const quorvane_share* shares, size_t count, const char* const* names,
                     int64_t* secret, int* verified, quorvane_error* error);

/* quorvane_recover, and when `notes` is not NULL, what it did beside the recovery (an exact copy
 * counted once). */
int quorvane_recover_with(const quorvane_share* shares, size_t count, const char* const* names,
                          int64_t* secret, int* verified, quorvane_notes* notes,
                          quorvane_error* error);

/* Reads `count` share files with quorvane_read_share and recovers as quorvane_recover, naming
 * the files in messages; share_index is then the index of the file concerned. */
int quorvane_recover_files(const char* const* paths, size_t count, int64_t* secret, int* verified,
                           quorvane_error* error);

/* quorvane_recover_files, and when `notes` is not NULL, what it did beside the recovery: first it
 * finishes, in each folder of the files, what a dealing that was interrupted there left (the
 * dealing undone, its leftover files removed), and fills `notes` with that even when the recovery
 * itself then fails. A dealing still putting files in place in one of the folders is waited for,
 * at most QUORVANE_DEFAULT_WAIT_MS, so that the files are read whole; then QUORVANE_E_BUSY. */
int quorvane_recover_files_with(const char* const* paths, size_t count, int64_t* secret,
                                int* verified, quorvane_notes* notes, quorvane_error* error);

/* quorvane_recover_with, except where the check names a single damaged share (the
 * QUORVANE_E_INCONSISTENT that quorvane_recover gives with a share_index: the rest agree, and
 * are enough to tell, n >= t + 3): that share is left out and the secret recovered from the rest,
 * which are then verified. `*left_out` is set to its index in `shares`, or -1 when none was left
 * out. Every other refusal stays: at least two damaged shares, too few to tell which, shares of
 * unknown threshold, thresholds that differ, duplicates. */
int quorvane_recover_skipping_damaged(const quorvane_share* shares, size_t count,
                                      const char* const* names, int64_t* secret, int* verified,
                                      int64_t* left_out, quorvane_notes* notes,
                                      quorvane_error* error);

/* quorvane_recover_skipping_damaged of share files read as quorvane_recover_files_with reads
 * them, with its notes; `*left_out` is the index of the file left out. */
int quorvane_recover_files_skipping_damaged(const char* const* paths, size_t count, int64_t* secret,
                                            int* verified, int64_t* left_out, quorvane_notes* notes,
                                            quorvane_error* error);

/* quorvane_recover_files_with (`left_out` NULL) or quorvane_recover_files_skipping_damaged
 * (`left_out` not NULL) waiting at most `wait_ms` for a dealing still running in a folder of the
 * files (negative: QUORVANE_DEFAULT_WAIT_MS; 0: not at all), then QUORVANE_E_BUSY with nothing
 * read, for a host that says what it waits for before it waits. */
int quorvane_recover_files_waiting(const char* const* paths, size_t count, int32_t wait_ms,
                                   int64_t* secret, int* verified, int64_t* left_out,
                                   quorvane_notes* notes, quorvane_error* error);

/* Shares without files: a dealing into memory, and the share-file text of a share. */

/* Deals `secret` into `share_count` share records in `shares` (room for `capacity`), share 1
 * first: the same checks and the same draws as quorvane_deal, so for the same rand() state the
 * records hold exactly the shares quorvane_deal writes. Nothing is written. Refuses first,
 * drawing nothing, what quorvane_check_dealing refuses and fewer than share_count places
 * (QUORVANE_E_ARGUMENT). The records are shares of the secret, its own value when the threshold
 * is 1: the caller wipes them when done; the library wipes its own copies. */
int quorvane_deal_shares(int64_t secret, int32_t share_count, int32_t threshold,
                         quorvane_share* shares, size_t capacity, quorvane_error* error);

/* Takes each share of quorvane_deal_each in turn; anything but QUORVANE_OK stops the dealing. */
typedef int (*quorvane_share_sink)(const quorvane_share* share, void* context);

/* quorvane_deal_shares without the records: the same checks and the same draws (the same shares
 * for the same rand() state), each share handed to `each` with `context` as soon as it is
 * computed, share 1 first, and wiped after, so that a dealing of any count takes the memory of
 * one share. A status other than QUORVANE_OK from `each` stops the dealing, which returns it
 * ("the dealing was stopped at share <x>"); `each` must not throw or longjmp. */
int quorvane_deal_each(int64_t secret, int32_t share_count, int32_t threshold,
                       quorvane_share_sink each, void* context, quorvane_error* error);

/* Room enough for any share's text and its NUL. */
#define QUORVANE_SHARE_TEXT_SIZE 256

/* Writes into `buffer` (NUL-terminated) exactly the bytes of the share file a dealing writes for
 * `share`, its threshold being the dealing's, and sets `*written` to their number without the NUL.
 * Refuses a share number or threshold below 1, which no dealing writes, and a buffer of fewer
 * than the text needs (QUORVANE_E_ARGUMENT); QUORVANE_SHARE_TEXT_SIZE bytes always suffice. */
int quorvane_format_share(const quorvane_share* share, char* buffer, size_t size, size_t* written,
                          quorvane_error* error);

/* Judging and re-dealing a dealing without giving out its secret: it is recovered in the
 * library's memory, used and wiped there, and is never in an output or a message. */

/* Whether `count` shares are of one dealing: the refusals, statuses, messages and share_index of
 * quorvane_recover (QUORVANE_E_INCONSISTENT names the damaged share when it can be told), without
 * the secret. On success `*threshold` is the shares' threshold (0 when unknown) and `*verified`
 * as quorvane_recover sets it: 0 with exactly the threshold of shares, which always agree. */
int quorvane_check(const quorvane_share* shares, size_t count, const char* const* names,
                   int32_t* threshold, int* verified, quorvane_error* error);

/* quorvane_check of share files read as quorvane_recover_files reads them, with `notes` as its. */
int quorvane_check_files(const char* const* paths, size_t count, int32_t* threshold, int* verified,
                         quorvane_notes* notes, quorvane_error* error);

/* quorvane_check_files, and on success the share number of each file in `numbers` (room for
 * `count`, left as it was on a failure), for a caller that shows which shares agree: each file is
 * read once. */
int quorvane_check_files_numbered(const char* const* paths, size_t count, int32_t* numbers,
                                  int32_t* threshold, int* verified, quorvane_notes* notes,
                                  quorvane_error* error);

/* Flag of quorvane_reshare beside the QUORVANE_DEAL_* ones: re-deal shares that are consistent
 * but unverified (exactly the threshold of them), which are otherwise QUORVANE_E_UNVERIFIED. */
#define QUORVANE_RESHARE_UNVERIFIED 0x100u

/* Recovers the secret from `count` shares as quorvane_recover does and deals it anew into
 * "<prefix>share-1.txt" … with quorvane_deal_with and `options` (its flags, its wait), wiping it.
 * `*share_count` and `*threshold` are the new dealing's; 0 takes the old one's: its threshold, and
 * for the count its largest share number. On success they are what was dealt and `notes` says
 * what the dealing did beside. Refuses, dealing nothing, what quorvane_recover refuses, shares
 * that are not verified (QUORVANE_E_UNVERIFIED) unless QUORVANE_RESHARE_UNVERIFIED, shares of
 * unknown threshold with *threshold 0 (QUORVANE_E_ARGUMENT), then what quorvane_deal_with
 * refuses; share_index is an old share's or -1, so a new file at fault is named by the message
 * only. */
int quorvane_reshare(const quorvane_share* shares, size_t count, const char* const* names,
                     int32_t* share_count, int32_t* threshold, const char* prefix,
                     const quorvane_deal_options* options, quorvane_notes* notes,
                     quorvane_error* error);

/* quorvane_reshare of share files read as quorvane_recover_files reads them. */
int quorvane_reshare_files(const char* const* paths, size_t count, int32_t* share_count,
                           int32_t* threshold, const char* prefix,
                           const quorvane_deal_options* options, quorvane_notes* notes,
                           quorvane_error* error);

/* Word shares: SLIP-0039 mnemonics, over GF(256), whose shares below a threshold tell nothing of
 * the secret. A master secret of QUORVANE_WORDS_MIN_SECRET to QUORVANE_WORDS_MAX_SECRET bytes, of
 * even length, is encrypted with a passphrase (printable ASCII, 32-126; may be empty) and split
 * into groups, each split into member shares; a group is complete with its member threshold of
 * shares, the secret with its group threshold of complete groups. Each mnemonic is a line of
 * words of a fixed list of 1024, three of them a checksum that catches any 3 mistyped words.
 *
 * The key derivation (PBKDF2-HMAC-SHA256, 10000 << e iterations in all) comes from the system's
 * libcrypto, loaded at the first word call that needs it (QUORVANE_E_LIBRARY when it cannot be);
 * integer calls never load it. Random values come from the system (getrandom), or after
 * quorvane_seed from rand(), for reproducible tests only.
 *
 * Mnemonics given to the library: each a NUL-terminated string of words separated by any run of
 * blanks (spaces, tabs, line ends), each word in any case and given whole or by its first four
 * letters or more. `names` (may be NULL, or hold NULL) are what messages call them, else
 * "mnemonic <i + 1>"; share_index is the mnemonic's index. Checks, each with its status: every
 * word (QUORVANE_E_WORD), each mnemonic's checksum (QUORVANE_E_CHECKSUM), length
 * (QUORVANE_E_WORD_COUNT) and padding (QUORVANE_E_PADDING), a group threshold above the group
 * count (QUORVANE_E_GROUP_THRESHOLD); then between mnemonics, against the first: identifier
 * (QUORVANE_E_IDENTIFIER), extendable flag (QUORVANE_E_EXTENDABLE), iteration exponent
 * (QUORVANE_E_EXPONENT), group threshold (QUORVANE_E_GROUP_THRESHOLD), group count
 * (QUORVANE_E_GROUP_COUNT), length (QUORVANE_E_LENGTH); within a group: member threshold
 * (QUORVANE_E_MEMBER_THRESHOLD), a member index given twice with different shares
 * (QUORVANE_E_MEMBER_INDEX; an exact copy counts once); then each complete group's value
 * against its digest (QUORVANE_E_DIGEST), completeness (QUORVANE_E_TOO_FEW_GROUPS,
 * QUORVANE_E_TOO_FEW_MEMBERS) and the master value against its digest. More member shares than a
 * group's threshold, and more complete groups than the group threshold, are accepted and each extra
 * is checked against the others: when they do not agree, QUORVANE_E_INCONSISTENT, with share_index
 * naming the one that does not fit when leaving it out makes the rest agree with at least two to
 * spare (then it is wrong only if two or more others are damaged too), else -1. A group with fewer
 * than its threshold of shares beside enough complete ones is not used. No passphrase is checked: a
 * wrong one gives another secret, as the standard intends.
 *
 * Ownership: every input stays the caller's and is only read during the call. Mnemonics the
 * library returns (quorvane_mnemonic arrays) are the library's allocation, which the caller
 * passes to quorvane_words_free once done; nothing else needs freeing. Secrets go into the
 * caller's buffers; the library wipes its own copies of secrets, shares and intermediate
 * values. */

#define QUORVANE_WORDS_MIN_SECRET 16 /* bytes: 128 bits */
#define QUORVANE_WORDS_MAX_SECRET 64 /* bytes: 512 bits, the longest BIP-32 master seed */
#define QUORVANE_WORDS_MAX_GROUPS 16 /* groups of a dealing, and member shares of a group */
#define QUORVANE_WORDS_MAX_EXPONENT 15
#define QUORVANE_WORDS_DEFAULT_EXPONENT 1

/* How a dealing is laid out. group_count groups (1 … 16), group i with member_thresholds[i] of
 * member_counts[i] shares (1 <= threshold <= count <= 16; a threshold of 1 only with one share,
 * which can be copied instead); group_threshold groups (1 … group_count) complete the secret. */
typedef struct quorvane_words_layout {
    int32_t group_threshold;
    int32_t group_count;
    int32_t member_thresholds[16];
    int32_t member_counts[16];
    int32_t iteration_exponent; /* 0 … 15: 2500 << e iterations in each of 4 rounds */
    int32_t extendable;         /* 1: the identifier is not in the key derivation, so the set can
                                   be re-dealt under another identifier (quorvane_words_reshare);
                                   0: the older form */
} quorvane_words_layout;

/* One mnemonic the library made. */
typedef struct quorvane_mnemonic {
    int32_t group_index;  /* 1 … 16 */
    int32_t member_index; /* 1 … 16 */
    char* text;           /* the words, lower case, one space between, NUL-terminated */
} quorvane_mnemonic;

/* Wipes and frees `count` mnemonics that a quorvane_words_* call returned (their texts and the
 * array). NULL does nothing. */
void quorvane_words_free(quorvane_mnemonic* mnemonics, size_t count);

/* QUORVANE_OK when `layout` can be dealt: QUORVANE_E_ARGUMENT with the reason otherwise (more
 * than 16 groups or members, a group threshold above the group count, a member threshold of 1
 * with more than one member, an exponent above 15, ...). Draws nothing, loads nothing. */
int quorvane_words_check_layout(const quorvane_words_layout* layout, quorvane_error* error);

/* Deals `secret` (secret_size bytes: 16 … 64, even) under `passphrase` (passphrase_size bytes, 32
 * … 126 each; NULL with size 0 for none) into the mnemonics of `layout`: a new random identifier,
 * group 1 member 1 first, then member by member, group by group. On success `*mnemonics` is the
 * library's array of `*count` mnemonics, for quorvane_words_free. Refuses, drawing nothing, what
 * quorvane_words_check_layout refuses, a secret of another size and a passphrase byte outside
 * 32 … 126 (QUORVANE_E_ARGUMENT, naming its position from 1). The mnemonics are shares of the
 * secret: the caller keeps them as private as it. */
int quorvane_words_deal(const uint8_t* secret, size_t secret_size, const char* passphrase,
                        size_t passphrase_size, const quorvane_words_layout* layout,
                        quorvane_mnemonic** mnemonics, size_t* count, quorvane_error* error);

/* Recovers the master secret of `count` mnemonics (see above for the checks, in their order)
 * with `passphrase` into `secret` (room for `capacity` bytes; QUORVANE_WORDS_MAX_SECRET always
 * suffice) and sets `*secret_size`. QUORVANE_E_ARGUMENT for no mnemonics, a null pointer, a
 * passphrase byte outside 32 … 126 or too little room. */
int quorvane_words_recover(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size, uint8_t* secret,
                           size_t capacity, size_t* secret_size, quorvane_error* error);

/* What quorvane_words_check tells of one group. */
typedef struct quorvane_words_group_report {
    int32_t member_threshold; /* 0 when no share of the group is given */
    int32_t present;          /* distinct member shares given */
    uint32_t members;         /* bit m - 1 set for each member index m given */
    int32_t complete;         /* 1 when present >= member_threshold > 0 */
} quorvane_words_group_report;

/* What a set of mnemonics is. */
typedef struct quorvane_words_report {
    int32_t identifier;         /* 0 … 32767 */
    int32_t extendable;         /* 1 or 0 */
    int32_t iteration_exponent; /* 0 … 15 */
    int32_t group_threshold;
    int32_t group_count;
    int32_t secret_size;     /* bytes of the master secret */
    int32_t complete_groups; /* groups with their threshold of shares */
    int32_t groups_needed;   /* more complete groups needed; 0 when the set is complete */
    int32_t verified;        /* 1 when some extra share was checked against the others */
    quorvane_words_group_report groups[16]; /* by group index - 1; group_count of them used */
} quorvane_words_report;

/* Checks `count` mnemonics as quorvane_words_recover does, digests included, without decrypting
 * the master secret (no passphrase, no key derivation; what it interpolates is wiped), and fills
 * `*report`. QUORVANE_OK when the set is consistent and complete. The report is also filled when
 * the mnemonics agree but are incomplete (QUORVANE_E_TOO_FEW_GROUPS, QUORVANE_E_TOO_FEW_MEMBERS),
 * so that a caller can tell what is missing; on other refusals it is left as it was. */
int quorvane_words_check(const char* const* mnemonics, size_t count, const char* const* names,
                         quorvane_words_report* report, quorvane_error* error);

/* Deals the master secret of `count` mnemonics anew under `layout`'s groups and thresholds and a
 * new identifier, without giving it out; `*mnemonics` and `*count_out` as quorvane_words_deal's.
 * An extendable set keeps its encrypted master secret and its iteration exponent: no passphrase
 * is read (NULL is fine) and the old passphrase opens the new set. A set that is not extendable is
 * decrypted with `passphrase` and re-dealt extendable with the same exponent: a wrong passphrase
 * cannot be told and deals another secret. layout's iteration_exponent and extendable are not
 * read. Refuses what quorvane_words_recover and quorvane_words_check_layout refuse. */
int quorvane_words_reshare(const char* const* mnemonics, size_t count, const char* const* names,
                           const char* passphrase, size_t passphrase_size,
                           const quorvane_words_layout* layout, quorvane_mnemonic** mnemonics_out,
                           size_t* count_out, quorvane_error* error);

/* Makes `new_count` more member shares of one group from `count` mnemonics of it (at least its
 * member threshold, checked as quorvane_words_recover checks a group, digest and extras
 * included): member indices present_members + 1 … present_members + new_count, where
 * present_members is the group's member count now (the indices the caller says are taken; every
 * given mnemonic's index must be among them). Same identifier, flag, exponent, thresholds. The
 * secret is not needed. QUORVANE_E_ARGUMENT for mnemonics of several groups, a group of member
 * threshold 1, a given index above present_members, or more than 16 members in all; the other
 * refusals as quorvane_words_recover's for one group (QUORVANE_E_TOO_FEW_MEMBERS below the
 * threshold). `*mnemonics_out` and `*count_out` as quorvane_words_deal's. */
int quorvane_words_extend(const char* const* mnemonics, size_t count, const char* const* names,
                          int32_t present_members, int32_t new_count,
                          quorvane_mnemonic** mnemonics_out, size_t* count_out,
                          quorvane_error* error);

/* Writes `count` mnemonics (as quorvane_words_deal, _reshare or _extend return them) into
 * "<prefix>group-<g>-member-<m>.txt", each its text and a line feed, as one transaction with
 * quorvane_deal_with's rules: the folder, its trust, its lock and wait, the refusal of an earlier
 * dealing (share files of either scheme under the prefix, QUORVANE_E_EXISTS naming the first)
 * unless QUORVANE_DEAL_REPLACE replaces it or QUORVANE_DEAL_ADD adds to it, the prefix line with
 * QUORVANE_DEAL_PRINT_PREFIX, and what a failure, a death or a power loss leaves. The mnemonics
 * stay the caller's. QUORVANE_E_ARGUMENT for a null pointer, no mnemonics, a group or member
 * index outside 1 … 16 or given twice, and a text that is not one line of printable ASCII. */
int quorvane_words_write_files(const quorvane_mnemonic* mnemonics, size_t count, const char* prefix,
                               const quorvane_deal_options* options, quorvane_notes* notes,
                               quorvane_error* error);

/* Writes "<prefix>group-<group>-member-<member>.txt" into `buffer` (NUL-terminated), the name
 * quorvane_words_write_files gives that mnemonic. QUORVANE_E_ARGUMENT for an index outside
 * 1 … 16 or a name that does not fit in `size` bytes. */
int quorvane_words_file_name(const char* prefix, int32_t group, int32_t member, char* buffer,
                             size_t size, quorvane_error* error);

#ifdef __cplusplus
}
#endif

/* The records' layout is part of the interface: hosts that declare them by hand (Python's
 * ctypes, Node's koffi) check the same figures. These are the figures of every 64-bit target,
 * where int64_t is 8-aligned. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define QUORVANE_LAYOUT(condition) static_assert(condition, #condition)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUORVANE_LAYOUT(condition) _Static_assert(condition, #condition)
#endif
#if defined(QUORVANE_LAYOUT) && UINTPTR_MAX == UINT64_MAX
QUORVANE_LAYOUT(sizeof(quorvane_error) == 1040);
QUORVANE_LAYOUT(offsetof(quorvane_error, status) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_error, system_errno) == 4);
QUORVANE_LAYOUT(offsetof(quorvane_error, share_index) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_error, message) == 16);
QUORVANE_LAYOUT(sizeof(quorvane_share) == 24);
QUORVANE_LAYOUT(offsetof(quorvane_share, x) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_share, y) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_share, threshold) == 16);
QUORVANE_LAYOUT(sizeof(quorvane_notes) == 2048);
QUORVANE_LAYOUT(offsetof(quorvane_notes, text) == 0);
QUORVANE_LAYOUT(sizeof(quorvane_deal_options) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_deal_options, flags) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_deal_options, wait_ms) == 4);
QUORVANE_LAYOUT(sizeof(quorvane_words_layout) == 144);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, group_threshold) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, group_count) == 4);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, member_thresholds) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, member_counts) == 72);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, iteration_exponent) == 136);
QUORVANE_LAYOUT(offsetof(quorvane_words_layout, extendable) == 140);
QUORVANE_LAYOUT(sizeof(quorvane_mnemonic) == 16);
QUORVANE_LAYOUT(offsetof(quorvane_mnemonic, group_index) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_mnemonic, member_index) == 4);
QUORVANE_LAYOUT(offsetof(quorvane_mnemonic, text) == 8);
QUORVANE_LAYOUT(sizeof(quorvane_words_group_report) == 16);
QUORVANE_LAYOUT(offsetof(quorvane_words_group_report, member_threshold) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_words_group_report, present) == 4);
QUORVANE_LAYOUT(offsetof(quorvane_words_group_report, members) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_words_group_report, complete) == 12);
QUORVANE_LAYOUT(sizeof(quorvane_words_report) == 292);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, identifier) == 0);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, extendable) == 4);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, iteration_exponent) == 8);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, group_threshold) == 12);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, group_count) == 16);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, secret_size) == 20);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, complete_groups) == 24);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, groups_needed) == 28);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, verified) == 32);
QUORVANE_LAYOUT(offsetof(quorvane_words_report, groups) == 36);
#endif
#undef QUORVANE_LAYOUT

#endif /* QUORVANE_HOST_H */
