/* SPDX-License-Identifier: MIT */
/*
 * The floor of wavpeek-check over a folder tree: for every regular file at
 * any depth, in the order of the names, the calls it makes (openat, fstat,
 * one read of the first 4 KiB, a pread of 8 bytes for each chunk header
 * past them up to the data chunk's, close), with opendir and readdir, on
 * one thread, and nothing else: no verdict, nothing printed. With
 * --rewrite, the floor of wavpeek-fix setting the sizes a stream left
 * unset: each file opened to be written too, and its 44-byte header
 * written back in one pwrite, the RIFF and data sizes set from its length.
 *
 * usage: walk [--rewrite] FOLDER...
 */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { first_read = 4096 };

static int rewrite;

static uint32_t le32(const unsigned char *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static void put32(unsigned char *at, uint64_t value)
{
    for (int i = 0; i < 4; i++) {
        at[i] = (unsigned char)(value >> (8 * i));
    }
}

/* The sizes of a 44-byte header set from the file's length, written back. */
static void set_sizes(int fd, unsigned char *first, size_t got, uint64_t size)
{
    if (got >= 44 && size >= 44) {
        put32(first + 4, size - 8);
        put32(first + 40, size - 44);
        (void)!pwrite(fd, first, 44, 0);
    }
}

/* The chunk headers from offset 12 up to data's, from the first read where
 * it holds them, else each by a pread of its own. */
static void chunks(int fd, const unsigned char *first, size_t got, uint64_t size)
{
    unsigned char header[8];
    for (uint64_t at = 12; at + 8 <= size;) {
        const unsigned char *h = header;
        if (at + 8 <= got) {
            h = first + at;
        } else if (pread(fd, header, sizeof header, (off_t)at) != (ssize_t)sizeof header) {
            return;
        }
        if (memcmp(h, "data", 4) == 0) {
            return;
        }
        const uint32_t length = le32(h + 4);
        at += 8 + (uint64_t)length + (length & 1U);
    }
}

struct entry {
    char *name;
    unsigned char type;
};

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct entry *)a)->name, ((const struct entry *)b)->name);
}

/* The folder's entries but . and .., in the order of their names' bytes, as
 * wavpeek-check takes them: on a cold disk the order decides the seeks. */
static size_t list(DIR *dir, struct entry **entries)
{
    size_t count = 0, room = 0;
    *entries = NULL;
    for (struct dirent *e; (e = readdir(dir)) != NULL;) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        if (count == room) {
            room = room == 0 ? 1024 : 2 * room;
            struct entry *more = realloc(*entries, room * sizeof *more);
            if (more == NULL) {
                break;
            }
            *entries = more;
        }
        (*entries)[count].name = strdup(name);
        (*entries)[count].type = e->d_type;
        count += (*entries)[count].name != NULL;
    }
    qsort(*entries, count, sizeof **entries, by_name);
    return count;
}

static void walk(int folder)
{
    DIR *dir = fdopendir(folder);
    if (dir == NULL) {
        return;
    }
    struct entry *entries;
    const size_t count = list(dir, &entries);
    for (size_t i = 0; i < count; i++) {
        const char *name = entries[i].name;
        if (entries[i].type == DT_DIR) {
            int sub = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                walk(sub);
            }
        } else if (entries[i].type == DT_REG) {
            int fd = openat(folder, name, (rewrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0) {
                struct stat st;
                unsigned char first[first_read];
                ssize_t got = -1;
                if (fstat(fd, &st) == 0) {
                    got = read(fd, first, st.st_size < first_read ? (size_t)st.st_size : sizeof first);
                }
                if (rewrite && got >= 0) {
                    set_sizes(fd, first, (size_t)got, (uint64_t)st.st_size);
                } else if (got >= 12) {
                    chunks(fd, first, (size_t)got, (uint64_t)st.st_size);
                }
                close(fd);
            }
        }
        free(entries[i].name);
    }
    free(entries);
    closedir(dir);
}

int main(int argc, char **argv)
{
    int i = 1;
    if (argc > 1 && strcmp(argv[1], "--rewrite") == 0) {
        rewrite = 1;
        i = 2;
    }
    for (; i < argc; i++) {
        int folder = open(argv[i], O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            walk(folder);
        }
    }
    return 0;
}
