/* SPDX-License-Identifier: MIT */
/*
 * The floor of wavpeek-check over a folder tree: for every regular file at
 * any depth, the calls it makes (openat, fstat, one read of the first
 * 4 KiB, a pread of 8 bytes for each chunk header past them up to the data
 * chunk's, close), with opendir and readdir, on one thread, and nothing
 * else: no names kept or sorted, no verdict, nothing printed.
 *
 * usage: walk FOLDER...
 */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { first_read = 4096 };

static uint32_t le32(const unsigned char *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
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

static void walk(int folder)
{
    DIR *dir = fdopendir(folder);
    if (dir == NULL) {
        return;
    }
    for (struct dirent *entry; (entry = readdir(dir)) != NULL;) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                walk(sub);
            }
        } else if (entry->d_type == DT_REG) {
            int fd = openat(dirfd(dir), name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0) {
                struct stat st;
                unsigned char first[first_read];
                ssize_t got = -1;
                if (fstat(fd, &st) == 0) {
                    got = read(fd, first, st.st_size < first_read ? (size_t)st.st_size : sizeof first);
                }
                if (got >= 12) {
                    chunks(fd, first, (size_t)got, (uint64_t)st.st_size);
                }
                close(fd);
            }
        }
    }
    closedir(dir);
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        int folder = open(argv[i], O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            walk(folder);
        }
    }
    return 0;
}
