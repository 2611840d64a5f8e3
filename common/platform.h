// SPDX-License-Identifier: MIT
// platform.h: what differs from one host to another, for every program
// alike: how a name is opened and read (on Windows, the file of that name
// even where Windows would open a device), how a folder is opened and
// listed, where memory comes from, how text reaches standard output and
// error, and threads, their lock and the clock. Each host implements all
// of it in a file of its own (platform-posix.cpp, platform-windows.cpp);
// the comments here are what both give. Included first, before any other
// header.
#ifndef WAVPEEK_PLATFORM_H
#define WAVPEEK_PLATFORM_H

// A 32-bit host must still be able to open a file larger than 2 GiB; without
// 64-bit offsets its open() fails with EOVERFLOW. This has to come before any
// system header, and the name is the C library's own.
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <cstddef>
#include <cstdint>
#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h> // AT_FDCWD
#include <pthread.h> // LOCK, SIGNAL
#include <unistd.h> // read, for read_input
#endif

// The most that one write sends (TEXT, in text.h).
constexpr std::size_t most_written = 4096;

// The program's entry: wmain on Windows, which gets the arguments as
// Windows holds them, in UTF-16 (MinGW links it with -municode). The narrow
// argv is their rendering in the ANSI code page with best-fit mapping,
// which can name another file ('\uff54one.wav' with a fullwidth t becomes
// 'tone.wav', U+2215 becomes '/'); the manifest's UTF-8 code page helps
// only from Windows 10 version 1903.
#if defined(_WIN32)
#define WAVPEEK_MAIN wmain
#else
#define WAVPEEK_MAIN main
#endif

namespace platform {

// A character of a name as the system passes it: UTF-16 on Windows, bytes
// elsewhere.
#if defined(_WIN32)
using arg = wchar_t;
#else
using arg = char;
#endif

// What a name is, to wavpeek-check: a file it reads, a folder it walks, a
// link it does not follow inside a folder, or anything else (a FIFO, a
// device, a socket), which it never reads; unknown where it cannot tell.
enum class kind : unsigned char { regular, folder, link, other, unknown };

// The folder a name is looked up in: an open folder's descriptor (POSIX)
// or handle (Windows, as a number), or here, the current folder, where a
// name is a path; none is no folder. separator joins a folder's path to
// its entries' names in messages.
#if defined(_WIN32)
using place = std::intptr_t;
constexpr place here = 0;
constexpr place none = -1;
constexpr wchar_t separator = L'\\';
#else
using place = int;
constexpr place here = AT_FDCWD;
constexpr place none = -1;
constexpr char separator = '/';
#endif

// ---- Every program.

// The name opened to be read, as the C runtime's descriptor, or -1. A
// terminal never becomes the controlling terminal of a run that has none
// (which would then die of SIGHUP when it closes); on Windows a DOS device
// name opens the file of that name, and the bytes are read as they are (no
// CR LF turned into LF, no stop at 0x1A).
int open_input(const arg *name);

// Up to count bytes from fd: the count, 0 at the end, -1 on an error. A
// signal that interrupts the read has not ended the file.
// (Inline on POSIX: where the caller's buffer is a known object,
// _FORTIFY_SOURCE then checks the read against its size, as Debian's
// build flags and lintian expect of every program.)
#if defined(_WIN32)
long read_input(int fd, char *buf, unsigned count);
#else
inline long read_input(int fd, char *buf, unsigned count)
{
    ssize_t n = 0;
    do {
        n = read(fd, buf, count);
    } while (n < 0 && errno == EINTR);
    return n;
}
#endif

// Up to count bytes from fd at offset, without moving its position: the
// count, 0 at the end, -1 on an error; an interrupted read is tried again.
long long read_at(int fd, std::uint64_t offset, char *buf, std::size_t count);

// count bytes to fd at offset, without moving its position, whole: a write
// cut short or interrupted goes on with the rest. False when a write
// failed or wrote nothing.
bool write_at(int fd, std::uint64_t offset, const char *buf, std::size_t count);

// A write to a pipe whose reader has gone (SIGPIPE) or past the file-size
// limit (SIGXFSZ, ulimit -f) shows up as a failed write, not as death by a
// signal and a core dump.
void ignore_write_signals();

// The relocated data read-only, where the start-up that relocated it (musl's
// static start-up) leaves it writable; elsewhere the loader does it.
void protect_relocations();

// The name as the messages show it: its bytes on POSIX; on Windows UTF-8,
// which holds every name Windows can pass, an unpaired surrogate as U+FFFD.
// The text lasts until the next call.
const char *name_for_messages(const arg *name);

// Whether standard output (1) or error (2) is a terminal (a console).
bool is_terminal(int fd);

// len bytes (at most most_written) to standard output (1) or error (2),
// whole: a write cut short or interrupted goes on with the rest. On Windows
// every LF goes out as CR LF, and a console is written in UTF-16 so that a
// name reads as typed whatever its code page. False when a write failed.
bool write_text(int fd, const char *text, std::size_t len);

// The error of the last call that failed here, and the system's words for
// one (without a full stop or a line end), lasting until the next call.
int last_error();
const char *error_text(int error);

// Memory from the system, not from malloc: the malloc of zig's C library
// needs atomic operations that 32-bit Arm before ARMv6 has no instruction
// for, and zig gives no helper. A block of bytes, the old block's first
// kept bytes copied into it and the old one (of old_bytes) given back;
// nullptr when there is none, the old block then kept.
void *grow(void *block, std::size_t old_bytes, std::size_t kept, std::size_t bytes);

// ---- Names judged before they are read, and folders.
//
// Every name is opened to be judged by what the open gives: a regular file
// is read, a folder listed, anything else (a FIFO, a device, a socket, the
// console) is never read, and never waited on.

// The name opened to be judged, as the C runtime's descriptor, or -1 (then
// last_error). Named (listed false): path, looked up from here, a link
// followed. Found in a folder (listed true): entry, looked up in at, never
// through a link, even one swapped in since the folder was listed; a
// folder's entry is opened the same way for its kind to be read (describe).
// A FIFO with no writer opens at once; a terminal is not made the
// controlling one. On Windows a DOS device name opens the file of that name.
int open_to_check(place at, const arg *path, const arg *entry, bool listed);
void close_file(int fd);

// What an opened name is, and a regular file's length.
kind describe(int fd, std::uint64_t &size);

// What a name that would not open is, as open_to_check looks it up: a
// socket, /dev/tty without a controlling terminal, a FIFO without read
// permission are still no regular file; a link (listed) is a link. Unknown
// where it cannot tell (on Windows, always: a pipe, the console and a
// device all open there).
kind kind_of(place at, const arg *path, const arg *entry, bool listed);

// Whether an open of an entry found in a folder failed because the entry
// was a link then (ELOOP, or FreeBSD's EMLINK, for O_NOFOLLOW; on Windows a
// handle that showed a reparse point): skipped, even where it is no link
// any more by the time kind_of looks.
bool is_link_error(int error);

// A folder's identity: the same for two opens of one folder, and
// different for two folders that exist at once (on Windows, on the volume
// of the folder named, which a walk does not leave).
struct IDENTITY {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
};

// An open name's identity (a folder's, to tell it again). False on an error.
bool identify(place folder, IDENTITY &id);

// A folder found in at, opened to be listed, never through a link. none
// when it would not open, with the error, and link set where the entry is
// a link now or no folder at all (swapped since at was listed): skipped as
// the links listed are.
place open_folder(place at, const arg *entry, int &error, bool &link);

// The folder of an opened name (a folder named, from its descriptor) as a
// place to list it from and open its entries in: the descriptor becomes
// the folder's, and is closed with it. none on an error.
place folder_of(int fd);

// The folder that holds the open folder: its "..". none on an error, or
// where the system opens no "..".
place open_parent(place folder, int &error);

// How many folders a walk holds open at once. POSIX: a few, far below any
// limit of descriptors (ulimit -n), a folder closed being opened again
// through the ".." of the one below it. Windows: NT opens no "..", so a
// folder closed is opened again from one above it, down by the names; and
// under wine each open costs its server a realpath() of the whole path. A
// process has millions of handles there, and the walk holds the folders of
// a path of 1,024 levels.
#if defined(_WIN32)
constexpr std::size_t most_open_folders = 1024;
#else
constexpr std::size_t most_open_folders = 8;
#endif

void close_folder(place folder);

// Each entry of the open folder, but . and .., to add with the kind that
// the listing gives (lstat's where the file system gives none; a reparse
// point is a link) and its number in the listing (node_of), 0 where the
// walk needs none. False when the listing failed, with the error; the
// entries given before it stand. The folder stays open, and is listed from
// its start only once.
using ADD = void (*)(void *context, kind what, const arg *name, std::uint64_t node);
bool list_folder(place folder, ADD add, void *context, int &error);

// The number that list_folder gives the entry now open (a folder, or a
// file's descriptor): an entry that opens as another number was swapped
// since it was listed, and is skipped as a link is. 0 where there is no
// such check to make: on POSIX, where no entry is opened through a link,
// and where d_ino is not the open folder's (a mount point). On Windows the
// file's index; wine follows a Unix link whatever the flags, and so opens
// another file than the one it listed.
std::uint64_t node_of(place folder);
std::uint64_t node_of_file(int fd);

// Names in the order of their code points: the order of their bytes in
// UTF-8 (strcmp), and on Windows of their UTF-16 with U+E000-U+FFFF before
// the surrogates.
int name_order(const arg *a, const arg *b);

// A folder's entries one at a time, as wavpeek-check 1.6 walks them: a
// folder named (fd, its descriptor from open_to_check) or found in at
// (entry, path from here on Windows), listed whole before another one is
// (one buffer serves them all). next_entry gives nullptr at the end, and
// then error says whether the listing failed; place_of is the folder to
// open the entries in.
struct LISTING {
    int error = 0;
#if defined(_WIN32)
    void *find = nullptr; // FindFirstFileExW's handle
    bool pending = false; // the buffer holds an entry not yet handed out
#elif defined(__linux__)
    int fd = -1;
    std::size_t at = 0;  // the next record in the buffer
    std::size_t end = 0; // the bytes the last getdents64 gave
#else
    void *dir = nullptr; // the DIR of fdopendir
#endif
};
bool open_listing(LISTING &listing, place at, const arg *path, const arg *entry, int fd);
const arg *next_entry(LISTING &listing, kind &what);
place place_of(LISTING &listing);
void close_listing(LISTING &listing);


#if defined(_WIN32)
// The name Win32 is to be given for name: a DOS device name (aux.wav, in
// any folder, in any case) as the verbatim path of the file of that name,
// every other name as it is. The text lasts until the next call.
const wchar_t *file_name(const wchar_t *name);
#endif

// ---- Standard input, threads, and the clock.

// Standard input read as bytes (Windows' C runtime would turn CR LF into
// LF and stop at 0x1A).
void binary_input();

// A thread of the system's own, with a small stack: start_thread runs
// start.work(start.context) on it (false, and nothing started, where it
// cannot), join_thread waits for it to end. start lives until then.
struct THREAD {
    alignas(8) unsigned char handle[16];
};
struct THREAD_START {
    void (*work)(void *context);
    void *context;
};
bool start_thread(THREAD &thread, THREAD_START &start);
void join_thread(const THREAD &thread);

// A lock and a signal of the system's own (POSIX's mutex and condition
// variable, Windows' SRW lock and condition variable), ready as they are
// initialised, never destroyed: no atomics, which the C library of some
// targets has none of. take waits for the lock, give hands it back;
// sleep_on, with the lock taken, gives it up until the signal wakes the
// thread (or the system does, for no reason: the caller looks again) and
// has it again; wake wakes one thread asleep on the signal, or all.
#if defined(_WIN32)
struct LOCK {
    void *state = nullptr; // an SRWLOCK, SRWLOCK_INIT
};
struct SIGNAL {
    void *state = nullptr; // a CONDITION_VARIABLE, CONDITION_VARIABLE_INIT
};
void take(LOCK &lock);
void give(LOCK &lock);
void sleep_on(SIGNAL &signal, LOCK &lock);
void wake(SIGNAL &signal, bool all);
#else
struct LOCK {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};
struct SIGNAL {
    pthread_cond_t signal = PTHREAD_COND_INITIALIZER;
};
// Inline: only a program that takes a lock links the C library's.
inline void take(LOCK &lock) { pthread_mutex_lock(&lock.lock); }
inline void give(LOCK &lock) { pthread_mutex_unlock(&lock.lock); }
inline void sleep_on(SIGNAL &signal, LOCK &lock) { pthread_cond_wait(&signal.signal, &lock.lock); }
inline void wake(SIGNAL &signal, bool all)
{
    if (all) {
        pthread_cond_broadcast(&signal.signal);
    } else {
        pthread_cond_signal(&signal.signal);
    }
}
#endif

// Microseconds from some fixed time, a clock that is never set back: how
// long something took.
std::uint64_t now_us();

// The processors the run may use (online, and on Linux those it may run
// on), at least 1.
unsigned processors();

// How many files the run may hold open at once.
std::uint64_t open_files_limit();

// A folder kept open for a file of it that another thread opens once the
// walk has left the folder: a place of its own (here stays here), none
// where there is no descriptor left; released by release_place.
place keep_place(place at);
void release_place(place at);
} // namespace platform

#endif
