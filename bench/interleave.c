/* SPDX-License-Identifier: MIT */
/*
 * Times whole commands the way a script starts them, interleaved: each round
 * runs every command once, in an order shuffled afresh, each started by
 * posix_spawn (no shell, no fork of a large process) with standard input and
 * output on /dev/null, and timed from the spawn to the reaping. Whatever the
 * machine does meanwhile then falls on every command alike. Prints, for each
 * command in the order given, its median wall time in microseconds. With
 * --cold, the page cache is written back and dropped before each command
 * (as root), untimed, so that every command reads from the disk.
 *
 * usage: interleave [--cold] ROUNDS SEED COMMAND... where each COMMAND is
 *        its words followed by a lone ";"
 */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE /* sync */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { most = 64 };

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* The page cache written back and dropped: what a command reads next comes
 * from the disk. */
static int drop_caches(void)
{
    sync();
    int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    const int wrote = write(fd, "3\n", 2) == 2;
    close(fd);
    return wrote ? 0 : -1;
}

int main(int argc, char **argv)
{
    const int cold = argc > 1 && strcmp(argv[1], "--cold") == 0;
    if (cold) {
        argv++;
        argc--;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: interleave [--cold] ROUNDS SEED COMMAND... ';' ...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    srand((unsigned)strtoul(argv[2], NULL, 10));
    char **commands[most];
    int count = 0;
    for (int i = 3; i < argc && count < most;) {
        commands[count++] = &argv[i];
        while (i < argc && strcmp(argv[i], ";") != 0) {
            i++;
        }
        if (i < argc) {
            argv[i++] = NULL;
        }
    }
    double *times = calloc((size_t)count * (size_t)rounds, sizeof *times);
    if (rounds < 1 || times == NULL) {
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int order[most];
    for (int r = 0; r < rounds; r++) {
        for (int c = 0; c < count; c++) {
            order[c] = c;
        }
        for (int c = count - 1; c > 0; c--) {
            const int other = rand() % (c + 1);
            const int keep = order[c];
            order[c] = order[other];
            order[other] = keep;
        }
        for (int k = 0; k < count; k++) {
            const int c = order[k];
            pid_t pid;
            int status;
            if (cold && drop_caches() != 0) {
                fprintf(stderr, "interleave: cannot drop the page cache\n");
                return 1;
            }
            const double start = now();
            if (posix_spawn(&pid, commands[c][0], &actions, NULL, commands[c], environ) != 0 ||
                waitpid(pid, &status, 0) != pid) {
                fprintf(stderr, "interleave: cannot run %s\n", commands[c][0]);
                return 1;
            }
            times[(size_t)c * (size_t)rounds + (size_t)r] = now() - start;
        }
    }
    for (int c = 0; c < count; c++) {
        double *mine = times + (size_t)c * (size_t)rounds;
        qsort(mine, (size_t)rounds, sizeof *mine, by_value);
        printf("%.1f\n", rounds % 2 ? mine[rounds / 2] : (mine[rounds / 2 - 1] + mine[rounds / 2]) / 2);
    }
    return 0;
}
