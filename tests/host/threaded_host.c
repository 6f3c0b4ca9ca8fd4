/* SPDX-License-Identifier: MIT */
/* A C host with threads of its own, for the killed re-deal test (signal_redeal_test.cpp): one
 * thread re-deals PREFIX over and over (secrets 111 and 222 in turn, threshold 3), one re-deals
 * OTHER (so that holds of two dealings overlap), two wait for signals, and the main thread waits
 * for the first. Writes "b" to standard output before each re-deal into PREFIX and "e" after it.
 * Usage: threaded_host PREFIX OTHER SHARES */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "quorvane_host.h"

static const char* prefix;
static const char* other;
static int shares;

static void mark(char c) {
    if (write(1, &c, 1) != 1) exit(6);
}

static void deal(long secret, int count, const char* where) {
    quorvane_deal_options options;
    quorvane_error error;
    options.flags = QUORVANE_DEAL_REPLACE;
    options.wait_ms = -1;
    if (quorvane_deal_with(secret, count, 3, where, &options, NULL, &error) != QUORVANE_OK) {
        fprintf(stderr, "threaded_host: %s\n", error.message);
        exit(4);
    }
}

static void* redealing(void* unused) {
    unsigned i;
    (void)unused;
    /* Bounded, should the kill never come. */
    for (i = 0; i < 200000; ++i) {
        mark('b');
        deal(i % 2 == 0 ? 222 : 111, shares, prefix);
        mark('e');
    }
    exit(5);
    return NULL;
}

static void* redealingElsewhere(void* unused) {
    (void)unused;
    for (;;) deal(333, 5, other);
    return NULL;
}

static void* waiting(void* unused) {
    (void)unused;
    for (;;) pause();
    return NULL;
}

int main(int argc, char** argv) {
    pthread_t threads[4];
    if (argc != 4) {
        fprintf(stderr, "usage: threaded_host PREFIX OTHER SHARES\n");
        return 2;
    }
    prefix = argv[1];
    other = argv[2];
    shares = atoi(argv[3]);
    if (pthread_create(&threads[0], NULL, waiting, NULL) != 0 ||
        pthread_create(&threads[1], NULL, waiting, NULL) != 0 ||
        pthread_create(&threads[2], NULL, redealingElsewhere, NULL) != 0 ||
        pthread_create(&threads[3], NULL, redealing, NULL) != 0) {
        fprintf(stderr, "threaded_host: cannot start its threads\n");
        return 3;
    }
    pthread_join(threads[3], NULL);
    return 0;
}
