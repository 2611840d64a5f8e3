// SPDX-License-Identifier: MIT
// platform-posix.cpp: platform.h on Linux, macOS and FreeBSD.
//
// Descriptor calls, not stdio or ifstream: those read ahead past the 44
// bytes, and a stream library sets itself up before main at a cost of
// several times the rest of a run. A regular file gives its first 44 bytes
// in one read.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#if defined(__linux__) && !defined(__GLIBC__)
#include <link.h>
#endif

static_assert(sizeof(off_t) == 8, "large-file offsets must be on");

namespace platform {

// O_NOCTTY: a terminal named as the file must not become the controlling
// terminal of a run that has none (started by setsid, a daemon), which
// would then die of SIGHUP when that terminal closes.
int open_input(const char *name) { return open(name, O_RDONLY | O_NOCTTY); }

long long read_at(int fd, std::uint64_t offset, char *buf, std::size_t count)
{
    ssize_t n = 0;
    do {
        n = pread(fd, buf, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

void ignore_write_signals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

#if defined(__linux__) && !defined(__GLIBC__)
// The RELRO range (the GOT, the constructor and destructor tables, constant
// pointers) is made read-only once relocated by the dynamic loader, and in
// a static program by glibc's start-up; musl's static start-up leaves it
// writable. Its whole pages, as glibc rounds them: the last one may hold
// data that stays writable.
static int protect_relro(dl_phdr_info *info, std::size_t, void *)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t i = 0; i < info->dlpi_phnum; i++) {
        const auto &segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_RELRO) {
            const std::uintptr_t from = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
            const std::uintptr_t to = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(page - 1);
            if (to > from) {
                mprotect(reinterpret_cast<void *>(from), to - from, PROT_READ);
            }
        }
    }
    return 1; // the program itself is the first object, and the only one
}
void protect_relocations() { dl_iterate_phdr(protect_relro, nullptr); }
#else
void protect_relocations() {}
#endif

// A name is passed as bytes, and shown as those bytes.
const char *name_for_messages(const char *name) { return name; }

bool is_terminal(int fd) { return isatty(fd) == 1; }

// A write cut short by a signal, or one that took only part of the text (a
// pipe, a file reaching its size limit), goes on with the rest: where the
// file stands, or at offset (positioned). One function for each, so that
// standard output's costs no more than the loop it runs.
template <bool positioned> static bool write_whole(int fd, const char *text, std::size_t len, std::uint64_t offset)
{
    while (len > 0) {
        const ssize_t n = positioned ? pwrite(fd, text, len, static_cast<off_t>(offset)) : write(fd, text, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text += n;
        len -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool write_text(int fd, const char *text, std::size_t len) { return write_whole<false>(fd, text, len, 0); }

bool write_at(int fd, std::uint64_t offset, const char *buf, std::size_t count)
{
    return write_whole<true>(fd, buf, count, offset);
}

int last_error() { return errno; }
const char *error_text(int error) { return std::strerror(error); }

void *grow(void *block, std::size_t old_bytes, std::size_t kept, std::size_t bytes)
{
    void *bigger = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bigger == MAP_FAILED) {
        return nullptr;
    }
    if (block != nullptr) {
        std::memcpy(bigger, block, kept);
        munmap(block, old_bytes);
    }
    return bigger;
}

// ---- Names judged, folders listed.
//
// O_NONBLOCK: a FIFO with no writer opens at once instead of waiting for
// one, and is then seen to be a FIFO; a file renamed to a FIFO between the
// listing and the open too. O_NOCTTY, as above. A name found in a folder
// is opened relative to that folder's descriptor (no path looked up
// again), and not followed if it has become a link since it was listed.
int open_to_check(place at, const char * /*path*/, const char *entry, bool listed)
{
    return openat(at, entry, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (listed ? O_NOFOLLOW : 0));
}

void close_file(int fd) { close(fd); }

static kind kind_of(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? kind::regular : S_ISDIR(st.st_mode) ? kind::folder
                                             : S_ISLNK(st.st_mode)   ? kind::link
                                                                     : kind::other;
}

kind describe(int fd, std::uint64_t &size)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return kind::unknown;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return kind_of(st);
}

// A socket, or /dev/tty without a controlling terminal, fails with ENXIO,
// a FIFO without read permission with EACCES.
kind kind_of(place at, const char * /*path*/, const char *entry, bool listed)
{
    struct stat st {};
    return fstatat(at, entry, &st, listed ? AT_SYMLINK_NOFOLLOW : 0) == 0 ? kind_of(st) : kind::unknown;
}

bool is_link_error(int error) { return error == ELOOP || error == EMLINK; }

bool identify(place folder, IDENTITY &id)
{
    struct stat st {};
    if (fstat(folder, &st) != 0) {
        return false;
    }
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.node = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// O_NOFOLLOW on a link gives ELOOP (Linux, macOS) or EMLINK (FreeBSD); with
// O_DIRECTORY, ENOTDIR as often (Linux too, by the path the kernel takes):
// the entry is no folder now, a link or not, and is not the one listed.
place open_folder(place at, const char *entry, int &error, bool &link)
{
    const int fd = openat(at, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        link = is_link_error(error) || error == ENOTDIR;
    }
    return fd;
}

place folder_of(int fd) { return fd; }

place open_parent(place folder, int &error)
{
    const int fd = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    }
    return fd;
}

void close_folder(place folder) { close(folder); }

std::uint64_t node_of(place /*folder*/) { return 0; }
std::uint64_t node_of_file(int /*fd*/) { return 0; }

// The entry's kind from the listing's d_type, where the file system gives
// one; lstat's otherwise.
static kind kind_of_type(unsigned char type, int folder, const char *name)
{
    switch (type) {
    case DT_REG: return kind::regular;
    case DT_DIR: return kind::folder;
    case DT_LNK: return kind::link;
    case DT_UNKNOWN: return kind_of(folder, name, name, true);
    default: return kind::other;
    }
}

static bool dot_name(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A folder's entries. On Linux read by getdents64 itself, into one
// buffer of 64 KiB (a folder is listed whole before the next one is, so
// one buffer serves every folder): musl's opendir allocates its DIR with
// malloc (see grow), and reads 2 KiB at a time. Elsewhere, readdir.
#if defined(__linux__)
// The records getdents64 gives: d_ino (8 bytes), d_off (8), d_reclen (2),
// d_type (1), then the name and a NUL; each record 8-byte aligned.
constexpr std::size_t record_name = 19;
alignas(8) static char listing_buffer[65536];

// The next batch of records into the buffer: their bytes, 0 at the end,
// -1 on an error.
static long next_batch(int fd)
{
    long n = 0;
    do {
        n = syscall(SYS_getdents64, fd, listing_buffer, sizeof listing_buffer);
    } while (n < 0 && errno == EINTR);
    return n;
}

static const char *record(std::size_t at, std::size_t &length, unsigned char &type)
{
    const char *from = listing_buffer + at;
    std::uint16_t reclen = 0;
    std::memcpy(&reclen, from + 16, sizeof reclen);
    length = reclen;
    type = static_cast<unsigned char>(from[18]);
    return from + record_name;
}

bool list_folder(place folder, ADD add, void *context, int &error)
{
    for (;;) {
        const long n = next_batch(folder);
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return n == 0;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            std::size_t length = 0;
            unsigned char type = DT_UNKNOWN;
            const char *name = record(at, length, type);
            at += length;
            if (!dot_name(name)) {
                add(context, kind_of_type(type, folder, name), name, 0);
            }
        }
    }
}

bool open_listing(LISTING &listing, place at, const char * /*path*/, const char *entry, int fd)
{
    listing.fd = fd >= 0 ? fd : openat(at, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    listing.error = listing.fd < 0 ? errno : 0;
    return listing.fd >= 0;
}

static const char *next_record(LISTING &listing, unsigned char &type)
{
    while (listing.at == listing.end) {
        const long n = next_batch(listing.fd);
        if (n <= 0) {
            listing.error = n < 0 ? errno : 0;
            return nullptr;
        }
        listing.at = 0;
        listing.end = static_cast<std::size_t>(n);
    }
    std::size_t length = 0;
    const char *name = record(listing.at, length, type);
    listing.at += length;
    return name;
}

place place_of(LISTING &listing) { return listing.fd; }

void close_listing(LISTING &listing)
{
    if (listing.fd >= 0) {
        close(listing.fd);
    }
}
#else
// readdir through a descriptor of its own, which closedir closes; the
// folder's stays open.
bool list_folder(place folder, ADD add, void *context, int &error)
{
    const int fd = dup(folder);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (!dot_name(entry->d_name)) {
            add(context, kind_of_type(entry->d_type, folder, entry->d_name), entry->d_name, 0);
        }
    }
    closedir(dir);
    return error == 0;
}

bool open_listing(LISTING &listing, place at, const char * /*path*/, const char *entry, int fd)
{
    if (fd < 0) {
        fd = openat(at, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    DIR *dir = nullptr;
    if (fd >= 0) {
        dir = fdopendir(fd);
        if (dir == nullptr) {
            listing.error = errno;
            close(fd);
        }
    } else {
        listing.error = errno;
    }
    listing.dir = dir;
    return dir != nullptr;
}

static const char *next_record(LISTING &listing, unsigned char &type)
{
    errno = 0;
    const dirent *entry = readdir(static_cast<DIR *>(listing.dir));
    if (entry == nullptr) {
        listing.error = errno;
        return nullptr;
    }
    type = entry->d_type;
    return entry->d_name;
}

place place_of(LISTING &listing) { return dirfd(static_cast<DIR *>(listing.dir)); }

void close_listing(LISTING &listing)
{
    if (listing.dir != nullptr) {
        closedir(static_cast<DIR *>(listing.dir));
    }
}
#endif

const char *next_entry(LISTING &listing, kind &what)
{
    unsigned char type = DT_UNKNOWN;
    while (const char *name = next_record(listing, type)) {
        if (dot_name(name)) {
            continue;
        }
        what = kind_of_type(type, place_of(listing), name);
        return name;
    }
    return nullptr;
}

// Names in the order of their bytes (strcmp compares them unsigned).
int name_order(const char *a, const char *b) { return std::strcmp(a, b); }

void binary_input() {}

bool start_thread(THREAD &thread, THREAD_START &start)
{
    static_assert(sizeof(pthread_t) <= sizeof thread.handle);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, std::size_t{256} * 1024);
    pthread_t id{};
    const bool started = pthread_create(
                             &id, &attr,
                             [](void *s) -> void * {
                                 const auto *begun = static_cast<const THREAD_START *>(s);
                                 begun->work(begun->context);
                                 return nullptr;
                             },
                             &start) == 0;
    pthread_attr_destroy(&attr);
    std::memcpy(thread.handle, &id, sizeof id);
    return started;
}

void join_thread(const THREAD &thread)
{
    pthread_t id{};
    std::memcpy(&id, thread.handle, sizeof id);
    pthread_join(id, nullptr);
}

std::uint64_t now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000U + static_cast<std::uint64_t>(t.tv_nsec) / 1000U;
}

unsigned processors()
{
#if defined(__linux__) && defined(CPU_COUNT)
    // Those this process may run on: taskset, a container's cpuset.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<unsigned>(n);
}

std::uint64_t open_files_limit()
{
    struct rlimit limit {};
    return getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
               ? 1024
               : static_cast<std::uint64_t>(limit.rlim_cur);
}

place keep_place(place at)
{
    if (at == here) {
        return here;
    }
    const int kept = fcntl(at, F_DUPFD_CLOEXEC, 3);
    return kept < 0 ? none : kept;
}

void release_place(place at)
{
    if (at != here && at != none) {
        close(at);
    }
}

} // namespace platform
