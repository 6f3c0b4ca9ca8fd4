/* SPDX-License-Identifier: MIT */
/* The C host interface from C99: deal, read back, recover, and every refusal a C host meets,
 * each reported as a status and a message while the program goes on; nothing is left half
 * written. Built with -std=c99 -pedantic, warnings as errors. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quorvane_host.h"

static int failures = 0;

#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                             \
        }                                                                           \
    } while (0)

static char folder[256];
static char names[8][320];

static const char* shareName(int x) {
    static char name[320];
    snprintf(name, sizeof name, "%s/share-%d.txt", folder, x);
    return name;
}

static int contains(const char* text, const char* part) { return strstr(text, part) != NULL; }

/* Every share-<x>.txt that exists under `prefix` reads as a whole share. */
static int onlyWholeShares(const char* prefix, int upTo) {
    int x;
    for (x = 1; x <= upTo; ++x) {
        char path[700];
        quorvane_share share;
        snprintf(path, sizeof path, "%sshare-%d.txt", prefix, x);
        if (access(path, F_OK) == 0 && quorvane_read_share(path, &share, NULL) != QUORVANE_OK) {
            return 0;
        }
    }
    return 1;
}

static void dealsReadsAndRecovers(void) {
    const char* paths[6];
    quorvane_share share;
    quorvane_error error;
    int64_t secret = 0;
    int verified = -1;
    int x;
    char prefix[320];
    snprintf(prefix, sizeof prefix, "%s/", folder);
    quorvane_seed(42);
    CHECK(quorvane_deal(424242, 6, 3, prefix, 0, &error) == QUORVANE_OK);
    for (x = 1; x <= 6; ++x) {
        snprintf(names[x], sizeof names[x], "%s", shareName(x));
        paths[x - 1] = names[x];
        CHECK(quorvane_read_share(names[x], &share, &error) == QUORVANE_OK);
        CHECK(share.x == x && share.threshold == 3);
    }
    CHECK(quorvane_recover_files(paths + 1, 3, &secret, &verified, &error) == QUORVANE_OK);
    CHECK(secret == 424242 && verified == 0);
    CHECK(quorvane_recover_files(paths, 6, &secret, &verified, &error) == QUORVANE_OK);
    CHECK(secret == 424242 && verified == 1);
}

static void refusesSharesThatCannotGiveTheSecret(void) {
    const char* twice[4];
    const char* six[6];
    quorvane_error error;
    quorvane_notes notes;
    int64_t secret = -1;
    int verified = -1;
    char damaged[320];
    FILE* f;

    /* The same file twice is one share, and a note says so. */
    twice[0] = names[1];
    twice[1] = names[2];
    twice[2] = names[1];
    twice[3] = names[3];
    CHECK(quorvane_recover_files_with(twice, 4, &secret, &verified, &notes, &error) == QUORVANE_OK);
    CHECK(secret == 424242 && verified == 0);
    CHECK(contains(notes.text, "is the same share as") && contains(notes.text, "counted once\n"));
    secret = verified = -1;
    CHECK(quorvane_recover_files(twice, 3, &secret, &verified, &error) == QUORVANE_E_TOO_FEW);
    CHECK(contains(error.message, "2 share files given, but at least 3 are needed"));

    /* Share 2 with its value one higher, retyped by hand. */
    snprintf(damaged, sizeof damaged, "%s/damaged.txt", folder);
    {
        quorvane_share share;
        char text[512];
        size_t size;
        f = fopen(names[2], "r");
        size = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        text[size] = '\0';
        CHECK(quorvane_parse_share(text, size, &share, &error) == QUORVANE_OK);
        f = fopen(damaged, "w");
        fprintf(f, "Share number: 2\nShare secret: %lld\nMinimum share required: 3\n",
                (long long)share.y + 1);
        fclose(f);
    }
    twice[2] = damaged;
    CHECK(quorvane_recover_files(twice, 3, &secret, &verified, &error) == QUORVANE_E_DUPLICATE);
    CHECK(error.status == QUORVANE_E_DUPLICATE && error.share_index == 2);
    CHECK(contains(error.message, "share number 2 is also in"));

    /* Two damaged shares among five of threshold 3 can look like one, so five name none; with
     * six, the damaged one is certain unless three are damaged. */
    six[0] = names[1];
    six[1] = damaged;
    six[2] = names[3];
    six[3] = names[4];
    six[4] = names[5];
    six[5] = names[6];
    CHECK(quorvane_recover_files(six, 5, &secret, &verified, &error) == QUORVANE_E_INCONSISTENT);
    CHECK(error.share_index == -1 && contains(error.message, "two may be"));
    CHECK(quorvane_recover_files(six, 6, &secret, &verified, &error) == QUORVANE_E_INCONSISTENT);
    CHECK(error.share_index == 1 && contains(error.message, damaged));
    CHECK(secret == -1 && verified == -1);
    remove(damaged);
}

static void refusesDealingsItCannotMake(void) {
    quorvane_error error;
    char missing[320];
    snprintf(missing, sizeof missing, "%s/missing/too/", folder);
    CHECK(quorvane_deal(42, 3, 2, missing, 0, &error) == QUORVANE_E_FILE);
    CHECK(error.system_errno == ENOENT && contains(error.message, missing));
    CHECK(access(missing, F_OK) != 0);

    CHECK(quorvane_deal(4294967338LL, 3, 2, folder, 0, &error) == QUORVANE_E_RANGE);
    CHECK(contains(error.message, "32-bit") && !contains(error.message, "4294967338"));
    CHECK(quorvane_deal(42, 3, 4, folder, 0, &error) == QUORVANE_E_ARGUMENT);
    CHECK(contains(error.message, "threshold 4"));
    CHECK(quorvane_check_dealing(42, 16, 15, &error) == QUORVANE_E_RANGE);
}

/* A disk that fills up: files may not grow past a few bytes in a child process, which reports
 * the status, errno and message back through a pipe. */
static void aFullDiskIsAFileError(void) {
    int fds[2];
    pid_t child;
    int status = 0;
    quorvane_error error;
    char prefix[320];
    snprintf(prefix, sizeof prefix, "%s/full-", folder);
    CHECK(pipe(fds) == 0);
    child = fork();
    if (child == 0) {
        struct rlimit limit;
        /* Bounded: the parent reads the pipe until this child ends. */
        signal(SIGALRM, SIG_DFL);
        alarm(60);
        limit.rlim_cur = limit.rlim_max = 64;
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        memset(&error, 0, sizeof error);
        error.status = quorvane_deal(7, 4, 2, prefix, 0, &error);
        if (write(fds[1], &error, sizeof error) != (ssize_t)sizeof error) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    CHECK(read(fds[0], &error, sizeof error) == (ssize_t)sizeof error);
    close(fds[0]);
    CHECK(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CHECK(error.status == QUORVANE_E_FILE && error.system_errno == EFBIG);
    CHECK(contains(error.message, prefix) && contains(error.message, "File too large"));
    CHECK(onlyWholeShares(prefix, 4));
}

int main(void) {
    int x;
    const char* base = getenv("TMPDIR");
    snprintf(folder, sizeof folder, "%s/quorvane-c-XXXXXX", base != NULL ? base : ".");
    if (mkdtemp(folder) == NULL) return 1;
    dealsReadsAndRecovers();
    refusesSharesThatCannotGiveTheSecret();
    refusesDealingsItCannotMake();
    aFullDiskIsAFileError();
    for (x = 1; x <= 6; ++x) {
        char path[700];
        remove(shareName(x));
        snprintf(path, sizeof path, "%s/full-share-%d.txt", folder, x);
        remove(path);
    }
    {
        /* The dealings' hidden folder stays, with an empty lock file and the record of the
         * folder's share-file names: anything more is left. */
        char path[700];
        struct stat st;
        snprintf(path, sizeof path, "%s/.quorvane/lock", folder);
        if (stat(path, &st) == 0 && st.st_size == 0) remove(path);
        snprintf(path, sizeof path, "%s/.quorvane/names", folder);
        remove(path);
        snprintf(path, sizeof path, "%s/.quorvane", folder);
        rmdir(path);
    }
    if (rmdir(folder) != 0) {
        fprintf(stderr, "left behind in %s: a file no check expected\n", folder);
        ++failures;
    }
    if (failures == 0) printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}
