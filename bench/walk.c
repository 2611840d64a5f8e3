/* SPDX-License-Identifier: MIT */
/*
 * The floor of wavpeek-check over a folder tree: for every regular file at
 * any depth, the calls it makes (openat, fstat, one read of 44 bytes,
 * close), with opendir and readdir, and nothing else: no names kept or
 * sorted, no verdict, nothing printed.
 *
 * usage: walk FOLDER...
 */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
                char header[44];
                if (fstat(fd, &st) == 0 && read(fd, header, sizeof header) < 0) {
                    close(fd);
                    continue;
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
