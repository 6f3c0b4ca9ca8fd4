/* SPDX-License-Identifier: MIT */
/* Uses an installed libquorvane-host from C: deals 99 into two share files under a prefix and
 * recovers it from them. Usage: host_consumer PREFIX (a folder with its trailing slash) */
#include <quorvane_host.h>
#include <stdio.h>

int main(int argc, char** argv) {
    char names[2][4096];
    const char* paths[2] = {names[0], names[1]};
    int64_t secret = 0;
    int verified = 0;
    quorvane_error error;
    if (argc != 2) {
        fprintf(stderr, "usage: host_consumer PREFIX\n");
        return 2;
    }
    quorvane_seed(7);
    if (quorvane_deal(99, 2, 2, argv[1], 0, &error) != QUORVANE_OK ||
        quorvane_share_file_name(argv[1], 1, names[0], sizeof names[0], &error) != QUORVANE_OK ||
        quorvane_share_file_name(argv[1], 2, names[1], sizeof names[1], &error) != QUORVANE_OK ||
        quorvane_recover_files(paths, 2, &secret, &verified, &error) != QUORVANE_OK) {
        fprintf(stderr, "host_consumer: %s\n", error.message);
        return 1;
    }
    printf("recovered %lld\n", (long long)secret);
    return 0;
}
