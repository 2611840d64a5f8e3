// SPDX-License-Identifier: MIT
// platform.h: what differs from one host to another, for wavpeek and
// wavpeek-check alike: how a name is opened and read (on Windows, the file
// of that name even where Windows would open a device), how a folder is
// listed, and how text reaches standard output and error. Included first,
// before any other header.
#ifndef WAVPEEK_PLATFORM_H
#define WAVPEEK_PLATFORM_H

// A 32-bit host must still be able to open a file larger than 2 GiB; without
// 64-bit offsets its open() fails with EOVERFLOW. This has to come before any
// system header, and the name is the C library's own.
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The most that one write sends (TEXT, in text.h).
constexpr std::size_t most_written = 4096;

namespace platform {
// What a name is, to wavpeek-check: a file it reads, a folder it walks, a
// link it does not follow inside a folder, or anything else (a FIFO, a
// device, a socket), which it never reads; unknown where it cannot tell.
enum class kind : unsigned char { regular, folder, link, other, unknown };
} // namespace platform

// Descriptor calls, not stdio or ifstream: those read ahead past the 44
// bytes, and a stream library sets itself up before main at a cost of
// several times the rest of a run. A regular file gives its first 44 bytes
// in one read.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // std::min, not the min() macro of windows.h
#endif
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The arguments as Windows holds them, in UTF-16 (wmain; MinGW links it
// with -municode). The narrow argv is their rendering in the ANSI code page
// with best-fit mapping, which can name another file ('\uff54one.wav' with
// a fullwidth t becomes 'tone.wav', U+2215 becomes '/'); the manifest's
// UTF-8 code page helps only from Windows 10 version 1903.
#define WAVPEEK_MAIN wmain

namespace platform {
using arg = wchar_t;

// Win32 takes a last component that is a DOS device name for the device,
// in any folder, in any case and with any extension on Windows 10 and
// older: 'aux.wav' would open AUX, not the file. Windows 11 reads such a
// name with an extension as a file. The names are those of Microsoft's
// "Naming Files, Paths, and Namespaces" (CON, PRN, AUX, NUL, COM and LPT
// with the digits 0-9 and the superscripts 1, 2 and 3) and the console's
// own two of CreateFileW's (CONIN$, CONOUT$). The name before the first dot
// or colon is compared, without its trailing spaces.
inline bool is_device_name(const wchar_t *component)
{
    std::size_t len = 0;
    while (component[len] != L'\0' && component[len] != L'.' && component[len] != L':') {
        len++;
    }
    while (len > 0 && component[len - 1] == L' ') {
        len--;
    }
    if (len < 3 || len > 7) {
        return false;
    }
    wchar_t upper[8] = {};
    for (std::size_t i = 0; i < len; i++) {
        const wchar_t c = component[i];
        upper[i] = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
    for (const wchar_t *device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (std::wcscmp(upper, device) == 0) {
            return true;
        }
    }
    const wchar_t digit = upper[3];
    return len == 4 && (std::wcsncmp(upper, L"COM", 3) == 0 || std::wcsncmp(upper, L"LPT", 3) == 0) &&
           ((digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
            digit == L'\u00b3');
}

inline bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A device or verbatim path, which Win32 takes as given: two separators,
// either slash in any mix, then . or ?, then a separator (\\.\NUL, //?/C:,
// \\./nul); or the NT form \??\.
inline bool is_device_path(const wchar_t *name)
{
    return (is_separator(name[0]) && is_separator(name[1]) && (name[2] == L'.' || name[2] == L'?') &&
            is_separator(name[3])) ||
           std::wcsncmp(name, L"\\??\\", 4) == 0;
}

// A device name opens as the file of that name in its folder, through the
// verbatim form of its full path (\\?\C:\folder\aux.wav), which Win32 does
// not reinterpret: the folder resolved as Windows resolves any name, the
// last component as typed but for its trailing dots and spaces, which
// Windows drops from every name. Every other name, and one that is already
// a device or verbatim path, is opened as given. (Plain pointers again,
// as in put() below.)
inline const wchar_t *file_name(const wchar_t *name)
{
    const std::size_t len = std::wcslen(name);
    if (is_device_path(name)) {
        return name;
    }
    std::size_t cut = len;
    while (cut > 0 && !is_separator(name[cut - 1])) {
        cut--;
    }
    if (cut == 0 && len >= 2 && name[1] == L':') {
        cut = 2; // C:aux.wav, in the current folder of drive C
    }
    if (!is_device_name(name + cut)) {
        return name;
    }
    std::size_t end = len;
    while (end > cut && (name[end - 1] == L'.' || name[end - 1] == L' ')) {
        end--;
    }
    constexpr std::size_t most = 32768; // the longest path Windows has
    static wchar_t folder[most];
    static wchar_t full[most];
    static wchar_t verbatim[most];
    std::wmemcpy(folder, name, cut);
    folder[cut] = L'\0';
    const DWORD n = GetFullPathNameW(cut > 0 ? folder : L".", most, full, nullptr);
    const bool unc = n >= 2 && full[0] == L'\\' && full[1] == L'\\';
    // \\?\ or \\?\UNC, the full folder, a backslash, the name, a NUL
    if (n == 0 || 8 + n + 1 + (end - cut) + 1 > most) {
        return name;
    }
    wchar_t *at = verbatim;
    at = std::wcscpy(at, unc ? L"\\\\?\\UNC" : L"\\\\?\\") + (unc ? 7 : 4);
    std::wmemcpy(at, unc ? full + 1 : full, unc ? n - 1 : n);
    at += unc ? n - 1 : n;
    if (at[-1] != L'\\') {
        *at++ = L'\\';
    }
    std::wmemcpy(at, name + cut, end - cut);
    at[end - cut] = L'\0';
    return verbatim;
}

// Without _O_BINARY the C runtime turns CR LF into LF and stops at a
// 0x1A byte, and the fields would shift.
inline int open_input(const wchar_t *name) { return _wopen(file_name(name), _O_RDONLY | _O_BINARY); }
inline int read_input(int fd, char *buf, unsigned count) { return _read(fd, buf, count); }
// Windows has no SIGPIPE or SIGXFSZ: such a write simply fails.
inline void ignore_write_signals() {}
// The loader protects what it has relocated.
inline void protect_relocations() {}

// The name for the messages, in UTF-8, which holds every name Windows can
// pass; an unpaired surrogate becomes U+FFFD, as WideCharToMultiByte has
// it. A command line is at most 32767 UTF-16 units, 3 bytes each at most.
inline const char *name_for_messages(const wchar_t *name)
{
    static char text[3 * 32767 + 1];
    if (WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr) == 0) {
        text[0] = '\0';
    }
    return text;
}

// The standard handles, not the C runtime's descriptors 1 and 2: the
// Universal CRT ends the process when _write is given a closed descriptor,
// where a failed write must be status 1.
inline HANDLE handle(int fd) { return GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

inline bool is_terminal(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(handle(fd), &mode) != 0;
}

inline bool write_bytes(HANDLE out, const char *buf, std::size_t len)
{
    while (len > 0) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(len, 1U << 30));
        if (WriteFile(out, buf, chunk, &n, nullptr) == 0 || n == 0) {
            return false;
        }
        buf += n;
        len -= n;
    }
    return true;
}

// The buffers here are static: MinGW's g++ 12 fails on a frame this large
// with stack-clash probes (an internal error in its SEH unwind data).
//
// A console is written in UTF-16, so that a name reads as it was typed
// whatever the console's code page (which is left as it is); bytes written
// to it would be read in that code page.
inline bool write_console(HANDLE out, const char *buf, std::size_t len)
{
    static wchar_t wide[2 * most_written];
    const int count = MultiByteToWideChar(CP_UTF8, 0, buf, static_cast<int>(len), wide, 2 * most_written);
    if (count <= 0) {
        return len == 0;
    }
    for (DWORD done = 0; done < static_cast<DWORD>(count);) {
        DWORD n = 0;
        if (WriteConsoleW(out, wide + done, static_cast<DWORD>(count) - done, &n, nullptr) == 0 || n == 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// Standard output and error are text: every LF goes out as CR LF, a line
// feed inside a four-character code included.
inline bool write_text(int fd, const char *text, std::size_t len)
{
    HANDLE out = handle(fd);
    const bool console = is_terminal(fd);
    static char crlf[2 * most_written];
    if (len > most_written) {
        return false;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < len; i++) {
        if (text[i] == '\n') {
            crlf[n++] = '\r';
        }
        crlf[n++] = text[i];
    }
    return console ? write_console(out, crlf, n) : write_bytes(out, crlf, n);
}

// ---- wavpeek-check: names judged before they are read, folders listed.
//
// Every name is opened to be judged by what the open gives: a regular file
// is read, a folder listed, anything else (a pipe, the console, a device)
// is never read. A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), so that
// one open tells which it is. A device name opens the file of that name, as
// in wavpeek (file_name). The descriptor is the C runtime's, so that the
// header is read by read_input as wavpeek reads it.
using place = int; // unused: Windows opens every name by its path
constexpr place here = -1;
constexpr wchar_t separator = L'\\';

inline int open_to_check(place, const wchar_t *path, const wchar_t *, bool)
{
    HANDLE file = CreateFileW(file_name(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
    }
    return fd;
}

inline void close_file(int fd) { _close(fd); }

// A read at an offset, for the chunks past a file's first read.
inline long long read_at(int fd, std::uint64_t offset, char *buf, std::size_t count)
{
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return _read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(count, 1U << 30)));
}
// Standard input as bytes, not text.
inline void binary_input() { _setmode(0, _O_BINARY); }

// Threads: the system's own, with a small stack.
using THREAD = HANDLE;
using THREAD_WORK = void (*)(void *);
struct THREAD_START {
    THREAD_WORK work;
    void *context;
};
inline DWORD WINAPI thread_entry(LPVOID start)
{
    const auto *s = static_cast<const THREAD_START *>(start);
    s->work(s->context);
    return 0;
}
inline bool start_thread(THREAD &thread, THREAD_START &start)
{
    thread = CreateThread(nullptr, 256 * 1024, thread_entry, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return thread != nullptr;
}
inline void join_thread(THREAD &thread)
{
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
inline unsigned processors()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : static_cast<unsigned>(info.dwNumberOfProcessors);
}
// Windows opens a found entry by its path: a folder needs no descriptor
// kept for it, and the C runtime's descriptors are many.
inline std::uint64_t open_files_limit() { return 8192; }
inline place keep_place(place at) { return at; }
constexpr place none_place = -2;
inline void release_place(place) {}

// What an opened name is, and a regular file's length.
inline kind describe(int fd, std::uint64_t &size)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0) {
        return kind::other;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return kind::folder;
    }
    size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U | info.nFileSizeLow;
    return kind::regular;
}

// What a name that would not open is: on Windows a pipe, the console and a
// device all open, so a failed open is the name's own failure.
inline kind kind_of(place, const wchar_t *, const wchar_t *, bool) { return kind::unknown; }

inline int last_error() { return static_cast<int>(GetLastError()); }

// The system's words for an error, in UTF-8, without the full stop and the
// line end that Windows ends them with.
inline const char *error_text(int error)
{
    static wchar_t wide[512];
    static char text[3 * 512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(error), 0, wide, 512, nullptr);
    if (n == 0 || WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), text, sizeof text - 1, nullptr,
                                      nullptr) == 0) {
        std::snprintf(text, sizeof text, "error %d", error);
        return text;
    }
    std::size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n' || text[len - 1] == ' ' ||
                       text[len - 1] == '.')) {
        len--;
    }
    text[len] = '\0';
    return text;
}

// A folder's entries, as FindFirstFileExW lists them by its path.
struct LISTING {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // data holds an entry not yet handed out
    int error = 0;
};

// fd is the folder's own, when it was opened to learn what it is.
inline bool open_listing(LISTING &listing, place, const wchar_t *path, const wchar_t *, int fd)
{
    if (fd >= 0) {
        _close(fd);
    }
    static wchar_t pattern[32768 + 2];
    const std::size_t len = std::wcslen(path);
    if (len + 3 > sizeof pattern / sizeof pattern[0]) {
        listing.error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    std::wmemcpy(pattern, path, len);
    std::wcscpy(pattern + len, len > 0 && is_separator(path[len - 1]) ? L"*" : L"\\*");
    listing.find = FindFirstFileExW(pattern, FindExInfoBasic, &listing.data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    if (listing.find == INVALID_HANDLE_VALUE) {
        // A drive's root that holds nothing lists no entry at all.
        listing.error = static_cast<int>(GetLastError());
        return listing.error == ERROR_FILE_NOT_FOUND && (listing.error = 0, true);
    }
    listing.pending = true;
    return true;
}

// The next entry, or nullptr at the end; listing.error then says whether
// the listing failed. A reparse point (a symbolic link, a junction) is a
// link.
inline const wchar_t *next_entry(LISTING &listing, kind &what)
{
    while (listing.find != INVALID_HANDLE_VALUE) {
        if (!listing.pending && FindNextFileW(listing.find, &listing.data) == 0) {
            const DWORD error = GetLastError();
            listing.error = error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
            return nullptr;
        }
        listing.pending = false;
        const wchar_t *name = listing.data.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) {
            continue;
        }
        const DWORD attributes = listing.data.dwFileAttributes;
        what = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kind::link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? kind::folder
                                                                : kind::regular;
        return name;
    }
    return nullptr;
}

inline place place_of(LISTING &) { return here; }

// Memory from the system, as on POSIX (see there).
inline void *grow(void *block, std::size_t, std::size_t kept, std::size_t bytes)
{
    void *bigger = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (bigger != nullptr && block != nullptr) {
        std::memcpy(bigger, block, kept);
        VirtualFree(block, 0, MEM_RELEASE);
    }
    return bigger;
}

inline void close_listing(LISTING &listing)
{
    if (listing.find != INVALID_HANDLE_VALUE) {
        FindClose(listing.find);
    }
}

// Names in the order of their code points, the order of their UTF-8
// bytes: UTF-16 puts U+E000-U+FFFF after the surrogates, so those two
// ranges swap places.
inline int name_order(const wchar_t *a, const wchar_t *b)
{
    auto rank = [](wchar_t c) {
        const auto u = static_cast<unsigned>(c);
        return u >= 0xD800 && u <= 0xDFFF ? u + 0x2000 : u >= 0xE000 ? u - 0x800 : u;
    };
    while (*a != L'\0' && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(rank(*a)) - static_cast<int>(rank(*b));
}
} // namespace platform
#else
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <pthread.h>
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

#define WAVPEEK_MAIN main

namespace platform {
using arg = char;

// O_NOCTTY: a terminal named as the file must not become the controlling
// terminal of a run that has none (started by setsid, a daemon), which
// would then die of SIGHUP when that terminal closes.
inline int open_input(const char *name) { return open(name, O_RDONLY | O_NOCTTY); }
// A signal that interrupts a read has not ended the file.
inline ssize_t read_input(int fd, char *buf, unsigned count)
{
    ssize_t n = 0;
    do {
        n = read(fd, buf, count);
    } while (n < 0 && errno == EINTR);
    return n;
}
// A write to a pipe whose reader has gone (SIGPIPE) or past the file-size
// limit (SIGXFSZ, ulimit -f) must show up as a failed write and exit status
// 1, not as death by signal and a core dump.
inline void ignore_write_signals()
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
inline int protect_relro(dl_phdr_info *info, std::size_t, void *)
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
inline void protect_relocations() { dl_iterate_phdr(protect_relro, nullptr); }
#else
// The loader, or glibc's start-up of a static program, protects what it
// has relocated.
inline void protect_relocations() {}
#endif
// A name is passed as bytes, and shown as those bytes.
inline const char *name_for_messages(const char *name) { return name; }

inline bool is_terminal(int fd) { return isatty(fd) == 1; }

// A write cut short by a signal, or one that took only part of the text (a
// pipe, a file reaching its size limit), goes on with the rest.
inline bool write_text(int fd, const char *text, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---- wavpeek-check: names judged before they are read, folders listed.
//
// Every name is opened to be judged by the descriptor it gives: a regular
// file is read, a folder listed, anything else (a FIFO, a device, a socket)
// is never read. O_NONBLOCK: a FIFO with no writer opens at once instead of
// waiting for one, and is then seen to be a FIFO; a file renamed to a FIFO
// between the listing and the open too. O_NOCTTY, as above. A name found in
// a folder is opened relative to that folder's descriptor (no path looked
// up again), and not followed if it has become a link since it was listed.
using place = int; // the folder a name is looked up in
constexpr place here = AT_FDCWD;
constexpr char separator = '/';

inline int open_to_check(place at, const char *, const char *entry, bool listed)
{
    const int fd = openat(at, entry, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (listed ? O_NOFOLLOW : 0));
    return fd;
}

inline void close_file(int fd) { close(fd); }

// A read at an offset, for the chunks past a file's first read; one cut
// short by a signal is made again.
inline long long read_at(int fd, std::uint64_t offset, char *buf, std::size_t count)
{
    ssize_t n = 0;
    do {
        n = pread(fd, buf, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}
inline void binary_input() {}

// Threads: POSIX's, with a small stack.
using THREAD = pthread_t;
using THREAD_WORK = void (*)(void *);
struct THREAD_START {
    THREAD_WORK work;
    void *context;
};
inline void *thread_entry(void *start)
{
    const auto *s = static_cast<const THREAD_START *>(start);
    s->work(s->context);
    return nullptr;
}
inline bool start_thread(THREAD &thread, THREAD_START &start)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, 256 * 1024);
    const bool started = pthread_create(&thread, &attr, thread_entry, &start) == 0;
    pthread_attr_destroy(&attr);
    return started;
}
inline void join_thread(THREAD &thread) { pthread_join(thread, nullptr); }
inline unsigned processors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<unsigned>(n);
}
inline std::uint64_t open_files_limit()
{
    struct rlimit limit {};
    return getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
               ? 1024
               : static_cast<std::uint64_t>(limit.rlim_cur);
}
// A folder's descriptor kept for a file of it that another thread opens
// after the walk has left it: a descriptor of its own (here for here), or
// -1 where none is left.
inline place keep_place(place at) { return at == here ? here : fcntl(at, F_DUPFD_CLOEXEC, 3); }
constexpr place none_place = -1;
inline void release_place(place at)
{
    if (at != here) {
        close(at);
    }
}

inline kind kind_of(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? kind::regular : S_ISDIR(st.st_mode) ? kind::folder
                                             : S_ISLNK(st.st_mode)   ? kind::link
                                                                     : kind::other;
}

// What an opened name is, and a regular file's length.
inline kind describe(int fd, std::uint64_t &size)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return kind::unknown;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return kind_of(st);
}

// What a name that would not open is: a socket, or /dev/tty without a
// controlling terminal, fails with ENXIO, a FIFO without read permission
// with EACCES, and still is no regular file.
inline kind kind_of(place at, const char *, const char *entry, bool listed)
{
    struct stat st {};
    return fstatat(at, entry, &st, listed ? AT_SYMLINK_NOFOLLOW : 0) == 0 ? kind_of(st) : kind::unknown;
}

inline int last_error() { return errno; }
inline const char *error_text(int error) { return std::strerror(error); }

// A folder's entries. On Linux read by getdents64 itself, into one
// buffer of 64 KiB (a folder is listed whole before the walk goes into it,
// so one buffer serves every folder): musl's opendir allocates its DIR
// with malloc (see grow below), and reads 2 KiB at a time. Elsewhere,
// readdir.
#if defined(__linux__)
struct LISTING {
    int fd = -1;
    int error = 0;
    std::size_t at = 0;  // the next record in the buffer
    std::size_t end = 0; // the bytes the last getdents64 gave
};

// The records getdents64 gives: d_ino (8 bytes), d_off (8), d_reclen (2),
// d_type (1), then the name and a NUL; each record 8-byte aligned.
constexpr std::size_t record_name = 19;
alignas(8) inline char listing_buffer[65536];

// fd is the folder's own when it was opened to learn what it is; a folder
// found in a folder is opened here, never through a link.
inline bool open_listing(LISTING &listing, place at, const char *, const char *entry, int fd)
{
    listing.fd = fd >= 0 ? fd : openat(at, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    listing.error = listing.fd < 0 ? errno : 0;
    return listing.fd >= 0;
}

inline const char *next_record(LISTING &listing, unsigned char &type)
{
    while (listing.at == listing.end) {
        long n = 0;
        do {
            n = syscall(SYS_getdents64, listing.fd, listing_buffer, sizeof listing_buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            listing.error = n < 0 ? errno : 0;
            return nullptr;
        }
        listing.at = 0;
        listing.end = static_cast<std::size_t>(n);
    }
    const char *record = listing_buffer + listing.at;
    std::uint16_t length = 0;
    std::memcpy(&length, record + 16, sizeof length);
    type = static_cast<unsigned char>(record[18]);
    listing.at += length;
    return record + record_name;
}

inline place place_of(LISTING &listing) { return listing.fd; }

inline void close_listing(LISTING &listing)
{
    if (listing.fd >= 0) {
        close(listing.fd);
    }
}
#else
struct LISTING {
    DIR *dir = nullptr;
    int error = 0;
};

// As above, through fdopendir.
inline bool open_listing(LISTING &listing, place at, const char *, const char *entry, int fd)
{
    if (fd < 0) {
        fd = openat(at, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    if (fd >= 0) {
        listing.dir = fdopendir(fd);
        if (listing.dir == nullptr) {
            listing.error = errno;
            close(fd);
        }
    } else {
        listing.error = errno;
    }
    return listing.dir != nullptr;
}

inline const char *next_record(LISTING &listing, unsigned char &type)
{
    errno = 0;
    const dirent *entry = readdir(listing.dir);
    if (entry == nullptr) {
        listing.error = errno;
        return nullptr;
    }
    type = entry->d_type;
    return entry->d_name;
}

inline place place_of(LISTING &listing) { return dirfd(listing.dir); }

inline void close_listing(LISTING &listing)
{
    if (listing.dir != nullptr) {
        closedir(listing.dir);
    }
}
#endif

// The next entry, or nullptr at the end; listing.error then says whether
// the listing failed. The kind is the one the listing gives, where the
// file system gives one; lstat's otherwise.
inline const char *next_entry(LISTING &listing, kind &what)
{
    unsigned char type = DT_UNKNOWN;
    while (const char *name = next_record(listing, type)) {
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        switch (type) {
        case DT_REG: what = kind::regular; break;
        case DT_DIR: what = kind::folder; break;
        case DT_LNK: what = kind::link; break;
        case DT_UNKNOWN: what = kind_of(place_of(listing), name, name, true); break;
        default: what = kind::other; break;
        }
        return name;
    }
    return nullptr;
}

// Names in the order of their bytes (strcmp compares them unsigned).
inline int name_order(const char *a, const char *b) { return std::strcmp(a, b); }

// Memory from the system, not from malloc: the malloc of zig's C library
// needs atomic operations that 32-bit Arm before ARMv6 has no instruction
// for, and zig gives no helper. A block of bytes, the old block's first
// kept bytes copied into it and the old one (of old_bytes) given back;
// nullptr when there is none.
inline void *grow(void *block, std::size_t old_bytes, std::size_t kept, std::size_t bytes)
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
} // namespace platform
#endif

#endif
