// SPDX-License-Identifier: MIT
// replace.cpp: a file replaced without a moment where it is neither its old
// bytes nor its new ones (replace.h).
#include "replace.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // std::min, not the min() macro of windows.h
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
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
#endif

namespace replace {
namespace {

// The block that copies go through where the system cannot copy itself:
// 1 MiB, from the system once.
// Each of the threads that write new files has its own (wavpeek-fix).
thread_local char *block = nullptr;
constexpr std::size_t block_size = 1U << 20U;

bool have_block()
{
    if (block == nullptr) {
        block = static_cast<char *>(platform::grow(nullptr, 0, 0, block_size));
    }
    return block != nullptr;
}

// .wavpeek-fix-XXXXXXXXXXXXXXXX.tmp: the digits from the clock, the process
// and a count, mixed, so that two runs in one folder, even on two machines
// sharing it, pick different names.
void temp_name(arg *name)
{
    // A thread's own: the count's place tells the threads apart.
    thread_local std::uint64_t count = 0;
    thread_local std::uint64_t seed = 0;
#if defined(_WIN32)
    if (seed == 0) {
        seed = GetCurrentProcessId();
    }
    FILETIME ticks{};
    GetSystemTimeAsFileTime(&ticks);
    const std::uint64_t time = static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32U | ticks.dwLowDateTime;
#else
    if (seed == 0) {
        seed = static_cast<std::uint64_t>(getpid());
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t time = static_cast<std::uint64_t>(now.tv_sec) * 1000000007U ^ static_cast<std::uint64_t>(now.tv_nsec);
#endif
    std::uint64_t x = time ^ seed << 40U ^ ++count << 20U ^ reinterpret_cast<std::uintptr_t>(&count);
    // splitmix64's finaliser
    x ^= x >> 30U;
    x *= 0xBF58476D1CE4E5B9U;
    x ^= x >> 27U;
    x *= 0x94D049BB133111EBU;
    x ^= x >> 31U;
    const char *prefix = ".wavpeek-fix-";
    std::size_t at = 0;
    for (const char *c = prefix; *c != '\0'; c++) {
        name[at++] = static_cast<arg>(*c);
    }
    for (int i = 15; i >= 0; i--) {
        name[at++] = static_cast<arg>("0123456789abcdef"[x >> (4U * static_cast<unsigned>(i)) & 0xFU]);
    }
    for (const char *c = ".tmp"; *c != '\0'; c++) {
        name[at++] = static_cast<arg>(*c);
    }
    name[at] = '\0';
}

// One of ours: .wavpeek-fix-, 16 hex digits, .tmp.
bool is_temp_name(const arg *name)
{
    const char *prefix = ".wavpeek-fix-";
    std::size_t at = 0;
    for (const char *c = prefix; *c != '\0'; c++, at++) {
        if (name[at] != static_cast<arg>(*c)) {
            return false;
        }
    }
    for (int i = 0; i < 16; i++, at++) {
        const arg c = name[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return name[at] == '.' && name[at + 1] == 't' && name[at + 2] == 'm' && name[at + 3] == 'p' &&
           name[at + 4] == '\0';
}

} // namespace

bool write_at(const NEW &file, std::uint64_t offset, const void *buf, std::size_t count)
{
    return platform::write_at(file.fd, offset, static_cast<const char *>(buf), count);
}

#if !defined(_WIN32)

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

bool unchanged(int fd, const KEPT &kept)
{
    KEPT now;
    return look(fd, now) && now.size == kept.size && now.modified_s == kept.modified_s &&
           now.modified_ns == kept.modified_ns;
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

bool copy(const NEW &file, std::uint64_t offset, int from_fd, std::uint64_t from, std::uint64_t length)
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
#endif
    if (length > 0 && !have_block()) {
        errno = ENOMEM;
        return false;
    }
    while (length > 0) {
        const long long n = platform::read_at(from_fd, from, block,
                                              static_cast<std::size_t>(std::min<std::uint64_t>(length, block_size)));
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        if (!platform::write_at(file.fd, offset, block, static_cast<std::size_t>(n))) {
            return false;
        }
        from += static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool flush(const NEW &file) { return fsync(file.fd) == 0; }

bool holds(const NEW &file, std::uint64_t length, const unsigned char *header)
{
    struct stat st {};
    char got[44];
    return fstat(file.fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == length &&
           platform::read_at(file.fd, 0, got, sizeof got) == static_cast<long long>(sizeof got) &&
           std::memcmp(got, header, sizeof got) == 0;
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
void close_file(int fd) { close(fd); }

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
void fail_long() { errno = ENAMETOOLONG; }
void set_error(int error) { errno = error; }

#else // Windows: every file by its path, through the C runtime's
// descriptors over handles opened with every sharing mode, so that the old
// file can be renamed over while this run holds it. A file that another
// program holds open without letting it be deleted cannot be replaced, and
// is left as it is (the rename's error).

namespace {

constexpr std::size_t most_path = 32768;

// The folder's path and a name in it, as one path.
const wchar_t *joined(const FOLDER &folder, const wchar_t *name)
{
    static wchar_t path[2][most_path];
    static int which = 0;
    which ^= 1;
    const std::size_t a = folder.path == nullptr ? 0 : std::wcslen(folder.path);
    const std::size_t b = std::wcslen(name);
    if (a + b + 1 > most_path) {
        return name;
    }
    std::wmemcpy(path[which], folder.path == nullptr ? L"" : folder.path, a);
    std::wmemcpy(path[which] + a, name, b + 1);
    return path[which];
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int open_handle(const wchar_t *path, DWORD access, DWORD disposition)
{
    HANDLE h = CreateFileW(platform::file_name(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
    }
    return fd;
}

} // namespace

bool locate(SPOT &spot, platform::place, const arg *entry, bool)
{
    release(spot);
    const std::size_t len = std::wcslen(entry);
    if (len >= std::size(spot.path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::wmemcpy(spot.path, entry, len + 1);
    std::size_t cut = len;
    while (cut > 0 && spot.path[cut - 1] != L'\\' && spot.path[cut - 1] != L'/' && spot.path[cut - 1] != L':') {
        cut--;
    }
    std::wmemcpy(spot.folder_path, spot.path, cut);
    spot.folder_path[cut] = L'\0';
    spot.folder.path = spot.folder_path;
    spot.name = spot.path + cut;
    return true;
}

void release(SPOT &spot) { spot.folder = FOLDER{}; }

bool look(int fd, KEPT &kept)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle_of(fd), &info) == 0) {
        return false;
    }
    kept.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U | info.nFileSizeLow;
    const std::uint64_t written =
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32U | info.ftLastWriteTime.dwLowDateTime;
    kept.modified_s = static_cast<std::int64_t>(written / 10000000U);
    kept.modified_ns = static_cast<long>(written % 10000000U * 100U);
    kept.device = info.dwVolumeSerialNumber;
    kept.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U | info.nFileIndexLow;
    kept.links = info.nNumberOfLinks;
    kept.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444U : 0666U;
    kept.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    kept.folder = !kept.regular;
    return true;
}

bool unchanged(int fd, const KEPT &kept)
{
    KEPT now;
    return look(fd, now) && now.size == kept.size && now.modified_s == kept.modified_s &&
           now.modified_ns == kept.modified_ns;
}

bool create(NEW &file, const FOLDER &folder, unsigned)
{
    file = NEW{};
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        // No sharing while it is written: a later run cannot remove it.
        HANDLE h = CreateFileW(joined(folder, file.temp), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            continue;
        }
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        file.fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
        if (file.fd < 0) {
            CloseHandle(h);
            return false;
        }
        file.named = true;
        return true;
    }
    return false;
}

void keep(NEW &, int, const KEPT &) {}

bool copy(const NEW &file, std::uint64_t offset, int from_fd, std::uint64_t from, std::uint64_t length)
{
    if (length > 0 && !have_block()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    while (length > 0) {
        const long long n = platform::read_at(from_fd, from, block,
                                              static_cast<std::size_t>(std::min<std::uint64_t>(length, block_size)));
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            SetLastError(0);
            return false;
        }
        if (!platform::write_at(file.fd, offset, block, static_cast<std::size_t>(n))) {
            return false;
        }
        from += static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool flush(const NEW &file) { return FlushFileBuffers(handle_of(file.fd)) != 0; }

bool holds(const NEW &file, std::uint64_t length, const unsigned char *header)
{
    KEPT now;
    char got[44];
    return look(file.fd, now) && now.size == length &&
           platform::read_at(file.fd, 0, got, sizeof got) == static_cast<long long>(sizeof got) &&
           std::memcmp(got, header, sizeof got) == 0;
}

bool put_in_place(NEW &file, const FOLDER &folder, const arg *name)
{
    if (file.fd >= 0) {
        _close(file.fd);
        file.fd = -1;
    }
    static wchar_t from[most_path];
    const wchar_t *temp = joined(folder, file.temp);
    std::wcsncpy(from, temp, most_path - 1);
    if (MoveFileExW(from, platform::file_name(joined(folder, name)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        const DWORD error = GetLastError();
        DeleteFileW(from);
        file = NEW{};
        SetLastError(error);
        return false;
    }
    file = NEW{};
    return true;
}

bool create_link(NEW &file, const FOLDER &folder, const arg *name)
{
    file = NEW{};
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        static wchar_t to[most_path];
        std::wcsncpy(to, joined(folder, file.temp), most_path - 1);
        if (CreateHardLinkW(to, platform::file_name(joined(folder, name)), nullptr) != 0) {
            file.named = true;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

void abandon(NEW &file, const FOLDER &folder)
{
    if (file.fd >= 0) {
        _close(file.fd);
    }
    if (file.named) {
        DeleteFileW(joined(folder, file.temp));
    }
    file = NEW{};
}

bool flush_folder(const FOLDER &) { return true; } // MOVEFILE_WRITE_THROUGH
bool flush_all(int) { return false; }

void remove_stale(const FOLDER &folder)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(joined(folder, L".wavpeek-fix-*.tmp"), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // One that a running wavpeek-fix writes shares nothing: it is not
        // removed.
        if (is_temp_name(data.cFileName)) {
            DeleteFileW(joined(folder, data.cFileName));
        }
    } while (FindNextFileW(find, &data) != 0);
    FindClose(find);
}

bool rewrite_header(int fd, const unsigned char *header, std::size_t count)
{
    OVERLAPPED at{};
    DWORD n = 0;
    return WriteFile(handle_of(fd), header, static_cast<DWORD>(count), &n, &at) != 0 && n == count;
}

bool lock(int) { return true; }

int open_to_write(const FOLDER &folder, const arg *name)
{
    return open_handle(joined(folder, name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

bool may_create(const FOLDER &) { return true; }

// A folder is known by its path here.
bool look_folder(const FOLDER &folder, KEPT &kept)
{
    kept = KEPT{};
    for (const wchar_t *c = folder.path == nullptr ? L"" : folder.path; *c != L'\0'; c++) {
        kept.inode = kept.inode * 1000003U ^ static_cast<std::uint64_t>(*c);
    }
    return true;
}

bool look_name(const FOLDER &folder, const arg *name, KEPT &kept)
{
    const int fd = open_handle(joined(folder, name), GENERIC_READ, OPEN_EXISTING);
    const bool looked = fd >= 0 && look(fd, kept);
    if (fd >= 0) {
        _close(fd);
    }
    return looked;
}

int keep_open(int) { return -1; }
bool flush_file(int fd) { return FlushFileBuffers(handle_of(fd)) != 0; }
void close_file(int fd) { _close(fd); }
bool copy_folder(const FOLDER &from, FOLDER &to)
{
    to = from;
    return true;
}
void close_folder(FOLDER &folder) { folder = FOLDER{}; }
std::size_t descriptors_to_spare() { return 0; }
void fail_io() { SetLastError(ERROR_WRITE_FAULT); }
void fail_long() { SetLastError(ERROR_FILENAME_EXCED_RANGE); }
void set_error(int error) { SetLastError(static_cast<DWORD>(error)); }

#endif

} // namespace replace
