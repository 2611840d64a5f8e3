// SPDX-License-Identifier: MIT
// replace-posix.cpp: replace.h's own calls on Linux, macOS and FreeBSD
// (replace-system.h): every file by its descriptor, and each name looked up
// in its folder's.
#include "replace-system.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio> // renameat
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace replace {

std::uint64_t process_number() { return static_cast<std::uint64_t>(getpid()); }

std::uint64_t clock_bits()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000007U ^ static_cast<std::uint64_t>(now.tv_nsec);
}

namespace {
// The path's links followed to the file, each target read against the
// folder of the link; false with the system's error.
bool follow(arg *path, std::size_t room, platform::place at)
{
    std::size_t len = std::strlen(path);
    for (int hops = 0;; hops++) {
        char target[sizeof SPOT::path];
        const ssize_t n = readlinkat(at, path, target, sizeof target);
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            return true; // not a link, or nothing yet
        }
        if (n < 0) {
            return false;
        }
        if (hops == 40 || static_cast<std::size_t>(n) >= sizeof target) {
            errno = ELOOP;
            return false;
        }
        std::size_t folder_end = 0;
        if (target[0] != '/') {
            folder_end = len;
            while (folder_end > 0 && path[folder_end - 1] != '/') {
                folder_end--;
            }
        }
        if (folder_end + static_cast<std::size_t>(n) >= room) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(path + folder_end, target, static_cast<std::size_t>(n));
        len = folder_end + static_cast<std::size_t>(n);
        path[len] = '\0';
    }
}
} // namespace

bool locate(SPOT &spot, platform::place at, const arg *entry, bool listed)
{
    // The folder of the last name given is kept open for the next in it.
    const bool had = spot.opened;
    const std::size_t had_cut = spot.cut;
    if (listed || at != AT_FDCWD) {
        release(spot);
    }
    spot.folder.fd = at;
    spot.name = entry;
    if (listed) {
        return true;
    }
    const std::size_t len = std::strlen(entry);
    if (len >= sizeof spot.path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(spot.path, entry, len + 1);
    if (!follow(spot.path, sizeof spot.path, at)) {
        return false;
    }
    std::size_t cut = std::strlen(spot.path);
    while (cut > 0 && spot.path[cut - 1] != '/') {
        cut--;
    }
    spot.name = spot.path + cut;
    if (had && cut == had_cut && std::memcmp(spot.folder_path, spot.path, cut) == 0) {
        spot.folder.fd = spot.kept_fd;
        spot.opened = true;
        return true;
    }
    release(spot);
    spot.folder.fd = at;
    if (cut == 0) {
        return true;
    }
    // The folder up to the last slash, the root's own slash kept.
    const std::size_t end = cut == 1 ? 1 : cut - 1;
    const char kept = spot.path[end];
    spot.path[end] = '\0';
    const int fd = openat(at, spot.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    spot.path[end] = kept;
    if (fd < 0) {
        return false;
    }
    spot.folder.fd = fd;
    spot.kept_fd = fd;
    spot.opened = true;
    spot.cut = cut;
    std::memcpy(spot.folder_path, spot.path, cut);
    return true;
}

void release(SPOT &spot)
{
    if (spot.opened) {
        close(spot.kept_fd);
    }
    spot.opened = false;
    spot.cut = 0;
    spot.folder = FOLDER{};
}

bool look(int fd, KEPT &kept)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    kept.size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
    kept.modified_s = st.st_mtimespec.tv_sec;
    kept.modified_ns = st.st_mtimespec.tv_nsec;
#else
    kept.modified_s = st.st_mtim.tv_sec;
    kept.modified_ns = st.st_mtim.tv_nsec;
#endif
    kept.device = static_cast<std::uint64_t>(st.st_dev);
    kept.inode = static_cast<std::uint64_t>(st.st_ino);
    kept.links = static_cast<std::uint64_t>(st.st_nlink);
    kept.mode = static_cast<unsigned>(st.st_mode);
    kept.owner = static_cast<unsigned>(st.st_uid);
    kept.group = static_cast<unsigned>(st.st_gid);
    kept.regular = S_ISREG(st.st_mode);
    kept.folder = S_ISDIR(st.st_mode);
    return true;
}

bool create(NEW &file, const FOLDER &folder, unsigned mode)
{
    file = NEW{};
#if defined(__linux__) && defined(O_TMPFILE)
    file.fd = openat(folder.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (file.fd >= 0) {
        temp_name(file.temp);
        flock(file.fd, LOCK_EX | LOCK_NB);
        return true;
    }
    // A file system or a kernel without unnamed files: a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        return false;
    }
#endif
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        file.fd = openat(folder.fd, file.temp, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                         static_cast<mode_t>(mode));
        if (file.fd < 0 && errno == EEXIST) {
            continue;
        }
        if (file.fd < 0) {
            return false;
        }
        file.named = true;
        // A later run that reached the name before the lock took it for a
        // killed run's: it removes the name, and the rename then fails.
        if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            close(file.fd);
            file = NEW{};
            continue;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

void keep(NEW &file, int old_fd, const KEPT &kept)
{
    // The owner first: a change of owner clears the set-user-ID bits that
    // the mode then sets.
    if (fchown(file.fd, static_cast<uid_t>(kept.owner), static_cast<gid_t>(kept.group)) != 0) {
        [[maybe_unused]] const int ignored = fchown(file.fd, static_cast<uid_t>(-1), static_cast<gid_t>(kept.group));
    }
    fchmod(file.fd, static_cast<mode_t>(kept.mode & 07777U));
#if defined(__linux__)
    // Extended attributes, the ACLs among them (system.posix_acl_access):
    // each one the file system takes.
    thread_local char *names = nullptr;
    thread_local char *value = nullptr;
    constexpr std::size_t room = 65536;
    if (names == nullptr) {
        names = static_cast<char *>(platform::grow(nullptr, 0, 0, room));
        value = static_cast<char *>(platform::grow(nullptr, 0, 0, room));
        if (names == nullptr || value == nullptr) {
            return;
        }
    }
    const ssize_t listed = flistxattr(old_fd, names, room);
    for (ssize_t at = 0; at < listed;) {
        const char *name = names + at;
        const ssize_t size = fgetxattr(old_fd, name, value, room);
        if (size >= 0) {
            fsetxattr(file.fd, name, value, static_cast<std::size_t>(size), 0);
        }
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
    }
#else
    (void)old_fd;
#endif
}

bool copy_in_system(const NEW &file, std::uint64_t &offset, int from_fd, std::uint64_t &from,
                    std::uint64_t &length)
{
#if defined(__linux__) && defined(SYS_copy_file_range)
    // The kernel copies within itself (or shares the blocks, where the file
    // system can); a file system that cannot copy between these two
    // files says so at the first call, and the copy is read and written.
    thread_local bool kernel_copies = true;
    while (kernel_copies && length > 0) {
        auto in = static_cast<off_t>(from);
        auto out = static_cast<off_t>(offset);
        const long n = syscall(SYS_copy_file_range, from_fd, &in, file.fd, &out,
                               static_cast<std::size_t>(std::min<std::uint64_t>(length, 1U << 30U)), 0U);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF || errno == ETXTBSY)) {
            break;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = 0; // the old file ended early: it changed
            return false;
        }
        from += static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
#else
    (void)file;
    (void)offset;
    (void)from_fd;
    (void)from;
    (void)length;
#endif
    return true;
}

namespace {
// The unnamed file given its temporary name: through its descriptor where
// the caller may (AT_EMPTY_PATH), else through /proc.
bool name_it(NEW &file, const FOLDER &folder)
{
#if defined(__linux__) && defined(O_TMPFILE)
    if (file.named) {
        return true;
    }
    if (linkat(file.fd, "", folder.fd, file.temp, AT_EMPTY_PATH) != 0) {
        char proc[32] = "/proc/self/fd/";
        auto *end = std::to_chars(proc + 14, proc + sizeof proc - 1, file.fd).ptr;
        *end = '\0';
        if (linkat(AT_FDCWD, proc, folder.fd, file.temp, AT_SYMLINK_FOLLOW) != 0) {
            return false;
        }
    }
    file.named = true;
#else
    (void)file;
    (void)folder;
#endif
    return true;
}
} // namespace

bool put_in_place(NEW &file, const FOLDER &folder, const arg *name)
{
    if (!name_it(file, folder) || renameat(folder.fd, file.temp, folder.fd, name) != 0) {
        const int error = errno;
        abandon(file, folder);
        errno = error;
        return false;
    }
    file.named = false;
    if (file.fd >= 0) {
        close(file.fd);
    }
    file.fd = -1;
    return true;
}

bool create_link(NEW &file, const FOLDER &folder, const arg *name)
{
    file = NEW{};
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        if (linkat(folder.fd, name, folder.fd, file.temp, 0) == 0) {
            file.named = true;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

void abandon(NEW &file, const FOLDER &folder)
{
    if (file.named) {
        unlinkat(folder.fd, file.temp, 0);
    }
    if (file.fd >= 0) {
        close(file.fd);
    }
    file = NEW{};
}

bool flush_folder(const FOLDER &folder)
{
    if (folder.fd != AT_FDCWD) {
        return fsync(folder.fd) == 0;
    }
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool done = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return done;
}

bool flush_all(int fd)
{
#if defined(__linux__)
    return syncfs(fd) == 0;
#else
    (void)fd;
    return false;
#endif
}

namespace {
// An entry of the folder: removed if it is a temporary file of ours that
// no one holds, a killed run's. The name is removed only while it still
// names the file that was locked.
void remove_if_stale(int folder, const char *name)
{
    if (!is_temp_name(name)) {
        return;
    }
    const int temp = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (temp < 0) {
        return;
    }
    KEPT held;
    struct stat st {};
    if (flock(temp, LOCK_EX | LOCK_NB) == 0 && look(temp, held) && held.regular &&
        fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && static_cast<std::uint64_t>(st.st_ino) == held.inode &&
        static_cast<std::uint64_t>(st.st_dev) == held.device) {
        unlinkat(folder, name, 0);
    }
    close(temp);
}
} // namespace

// A listing of its own, not the walk's: the walk's buffer may hold the
// rest of a folder it is still going through.
#if defined(__linux__)
// getdents64's records: d_ino (8 bytes), d_off (8), d_reclen (2), d_type
// (1), then the name and a NUL.
constexpr std::size_t record_name = 19;
#endif

void remove_stale(const FOLDER &folder)
{
    const int fd = openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
#if defined(__linux__)
    alignas(8) static char records[16384];
    for (long n = 0; (n = syscall(SYS_getdents64, fd, records, sizeof records)) > 0;) {
        for (long at = 0; at < n;) {
            std::uint16_t length = 0;
            std::memcpy(&length, records + at + 16, sizeof length);
            remove_if_stale(fd, records + at + record_name);
            at += length;
        }
    }
    close(fd);
#else
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    for (const dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        remove_if_stale(fd, entry->d_name);
    }
    closedir(dir);
#endif
}

bool rewrite_header(int fd, const unsigned char *header, std::size_t count)
{
    ssize_t n = 0;
    do {
        n = pwrite(fd, header, count, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<std::size_t>(n) != count) {
        errno = ENOSPC;
    }
    return n >= 0 && static_cast<std::size_t>(n) == count;
}

void start_writing(int fd, std::size_t count)
{
#if defined(__linux__)
    sync_file_range(fd, 0, static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)count;
#endif
}

bool lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

int open_to_write(const FOLDER &folder, const arg *name)
{
    return openat(folder.fd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool may_create(const FOLDER &folder) { return faccessat(folder.fd, ".", W_OK, AT_EACCESS) == 0; }

bool look_folder(const FOLDER &folder, KEPT &kept)
{
    const int fd = folder.fd == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : folder.fd;
    const bool looked = fd >= 0 && look(fd, kept);
    if (fd >= 0 && fd != folder.fd) {
        close(fd);
    }
    return looked;
}

bool look_name(const FOLDER &folder, const arg *name, KEPT &kept)
{
    const int fd = openat(folder.fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const bool looked = fd >= 0 && look(fd, kept);
    if (fd >= 0) {
        close(fd);
    }
    return looked;
}

int keep_open(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }
bool flush_file(int fd) { return fsync(fd) == 0; }

bool copy_folder(const FOLDER &from, FOLDER &to)
{
    to.fd = from.fd == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : fcntl(from.fd, F_DUPFD_CLOEXEC, 0);
    return to.fd >= 0;
}

void close_folder(FOLDER &folder)
{
    if (folder.fd >= 0 && folder.fd != AT_FDCWD) {
        close(folder.fd);
    }
    folder.fd = -1;
}

std::size_t descriptors_to_spare()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    return limit.rlim_cur > 64 ? static_cast<std::size_t>(limit.rlim_cur) - 64 : 0;
}

void fail_io() { errno = EIO; }
void fail_memory() { errno = ENOMEM; }
void fail_long() { errno = ENAMETOOLONG; }
void set_error(int error) { errno = error; }

} // namespace replace
