// SPDX-License-Identifier: MIT
// wavpeek: print the canonical 44-byte header of a RIFF WAVE file.
//
// The header is read by position, not by walking chunks: one read of the
// first 44 bytes of the file fills the RIFF record below, the leading tag is
// checked for "RIFF", and the thirteen fields are printed one to a line.

// A 32-bit host must still be able to open a file larger than 2 GiB; without
// 64-bit offsets its open() fails with EOVERFLOW. This has to come before any
// system header, and the name is the C library's own.
#define _FILE_OFFSET_BITS 64 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

// The most that one write sends: a report or a message (TEXT, below).
constexpr std::size_t most_written = 4096;

// ---- Platform: how the file is opened and read, how text goes out. -------
// Descriptor calls, not stdio or ifstream: those read ahead past the 44
// bytes, and a stream library sets itself up before main at a cost of
// several times the rest of a run. A regular file gives its first 44 bytes
// in one read.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // std::min, not the min() macro of windows.h
#endif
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
} // namespace platform
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__GLIBC__)
#include <link.h>
#include <sys/mman.h>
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
} // namespace platform
#endif
// ---------------------------------------------------------------------------

// ---- The header: its record, its tag test and its byte order. -----------
// The canonical header, laid end to end with nothing between the fields:
//
//   0 "RIFF"  4 size  8 "WAVE"  12 "fmt "  16 size (16)
//  20 format code  22 channels  24 sample rate  28 bytes/sec
//  32 block align  34 bits per sample  36 "data"  40 size
//
// Integers are little-endian two's complement in the file and signed here.
using RIFFCHUNK = struct {
    char ID[4];
    std::int32_t size;
};

using WAVEHEADER = struct {
    std::int16_t FormatTag;
    std::int16_t nChannels;
    std::int32_t nSamplesPerSec;
    std::int32_t nAvgBytesPerSec;
    std::int16_t nBlockAlign;
    std::int16_t samplesize;
};

using RIFF = struct {
    RIFFCHUNK ck;
    char formID[4];
    RIFFCHUNK fmtck;
    WAVEHEADER wavhdr;
    RIFFCHUNK datack;
};

// The record is filled by a single read, so its layout must be the file's.
// A host where it is not fails here rather than printing wrong numbers.
static_assert(sizeof(RIFFCHUNK) == 8);
static_assert(sizeof(WAVEHEADER) == 16);
static_assert(sizeof(RIFF) == 44);
static_assert(offsetof(RIFFCHUNK, ID) == 0 && offsetof(RIFFCHUNK, size) == 4);
static_assert(offsetof(RIFF, ck) == 0);
static_assert(offsetof(RIFF, formID) == 8);
static_assert(offsetof(RIFF, fmtck) == 12);
static_assert(offsetof(RIFF, wavhdr) == 20);
static_assert(offsetof(WAVEHEADER, FormatTag) == 0);
static_assert(offsetof(WAVEHEADER, nChannels) == 2);
static_assert(offsetof(WAVEHEADER, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEHEADER, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEHEADER, nBlockAlign) == 12);
static_assert(offsetof(WAVEHEADER, samplesize) == 14);
static_assert(offsetof(RIFF, datack) == 36);
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

namespace wavpeek {

// Unlike the C library's strncmp, this one answers the question "are the
// first num characters the same?": 1 for yes, 0 for no. A NUL byte is an
// ordinary byte here and does not end the comparison.
// Its parameters are plain char pointers, as the record and riffID have them;
// it writes through neither.
// cppcheck-suppress constParameter
int strncmp(char *str1, char *str2, int num) // NOLINT(readability-non-const-parameter)
{
    for (int i = 0; i < num; i++) {
        if (str1[i] != str2[i]) {
            return 0;
        }
    }
    return 1;
}

} // namespace wavpeek

// The file holds its integers little-endian; a big-endian host turns each
// field around after the read. On a little-endian host this is nothing.
template <typename T> static T from_le(T value)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto bytes = std::bit_cast<std::array<unsigned char, sizeof value>>(value);
        std::reverse(bytes.begin(), bytes.end());
        return std::bit_cast<T>(bytes);
    }
    return value;
}

static void to_host_order(RIFF &hdr)
{
    hdr.ck.size = from_le(hdr.ck.size);
    hdr.fmtck.size = from_le(hdr.fmtck.size);
    hdr.wavhdr.FormatTag = from_le(hdr.wavhdr.FormatTag);
    hdr.wavhdr.nChannels = from_le(hdr.wavhdr.nChannels);
    hdr.wavhdr.nSamplesPerSec = from_le(hdr.wavhdr.nSamplesPerSec);
    hdr.wavhdr.nAvgBytesPerSec = from_le(hdr.wavhdr.nAvgBytesPerSec);
    hdr.wavhdr.nBlockAlign = from_le(hdr.wavhdr.nBlockAlign);
    hdr.wavhdr.samplesize = from_le(hdr.wavhdr.samplesize);
    hdr.datack.size = from_le(hdr.datack.size);
}

// On a pipe, a FIFO or a terminal a short count is only what has arrived
// so far, not the end of the file: read on until the record is full, the
// file ends (a count of 0) or a read fails. The bytes never sent stay zero.
// size is the record's.
static int read_header(int fd, char *buf, int size)
{
    // One read of the whole record: what a regular file gives at once.
    auto n = platform::read_input(fd, buf, static_cast<unsigned>(size));
    int got = 0;
    while (n > 0) {
        got += static_cast<int>(n);
        if (got == size) {
            break;
        }
        // The rest arrives at the start of a buffer of its own: at an offset
        // into the record, _FORTIFY_SOURCE=2 cannot see the room left, and
        // the read would go unchecked.
        char rest[sizeof(RIFF)];
        n = platform::read_input(fd, rest, static_cast<unsigned>(size - got));
        if (n > 0) {
            std::memcpy(buf + got, rest, static_cast<std::size_t>(n));
        }
    }
    return n < 0 ? -1 : got;
}

// ---- Output: a report or a message, put together here and written in one
// call. A report then reaches a terminal whole even when other runs write
// to it at the same time. The buffer holds the longest report many times
// over; only a message naming a file of thousands of bytes needs a second
// write. After a failed write nothing more goes to that stream.
struct TEXT {
    int fd;                   // 1 or 2
    bool failed = false;      // a write failed: nothing more goes out
    int terminal = -1;        // -1 until asked: only a byte that needs it asks
    std::size_t len = 0;      // bytes held in buf
    char buf[most_written] = {};
};

static void flush(TEXT &out)
{
    if (!out.failed && out.len > 0 && !platform::write_text(out.fd, out.buf, out.len)) {
        out.failed = true;
    }
    out.len = 0;
}

// Plain pointer arithmetic, not string_view's members: under the hardened
// builds' _GLIBCXX_ASSERTIONS their checks link in libstdc++'s error
// reporting and the exception runtime, which sets itself up before main.
static void put(TEXT &out, std::string_view text)
{
    const char *from = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (out.len == sizeof out.buf) {
            flush(out);
        }
        const std::size_t n = std::min(left, sizeof out.buf - out.len);
        std::memcpy(out.buf + out.len, from, n);
        out.len += n;
        from += n;
        left -= n;
    }
}

// The length of the well-formed UTF-8 sequence at the start of bytes (no
// overlong form, no surrogate, nothing past U+10FFFF), 1 for an ASCII byte;
// 0 where none starts.
static std::size_t utf8_length(const unsigned char *bytes, std::size_t left)
{
    const unsigned lead = bytes[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (left < len || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < len; i++) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return len;
}

// The characters a terminal shows as nothing or that reorder the text
// around them, from Unicode 15.1: every Bidi_Control character (U+061C,
// U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), which can turn what
// follows it around, into the prompt too, and the Default_Ignorable code
// points that no script or emoji needs spelled out, which make two names
// look alike. ZWNJ and ZWJ (U+200C, U+200D), the variation selectors and
// the tag characters stay: Persian, the Indic scripts and emoji need them.
// Pairs of first and last code points, in order.
constexpr std::uint32_t unseen[][2] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180E, 0x180E},   {0x200B, 0x200B},   {0x200E, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1D173, 0x1D17A},
};

// The length of the text at the start of bytes that a terminal shows as
// it is: one printable character, in UTF-8. 0 for any other byte: the C0
// controls and DEL, the C1 controls U+0080 to U+009F, which start escape
// sequences as a byte or in UTF-8, a character of the table above (the
// line and paragraph separators U+2028 and U+2029 among them, which a
// terminal may break a line at), and a byte that is not UTF-8.
static std::size_t printable(const unsigned char *bytes, std::size_t left)
{
    const std::size_t len = utf8_length(bytes, left);
    if (len <= 1) {
        return len == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F ? 1 : 0;
    }
    std::uint32_t code = bytes[0] & (0x7FU >> len);
    for (std::size_t i = 1; i < len; i++) {
        code = code << 6U | (bytes[i] & 0x3FU);
    }
    const bool hidden = std::any_of(std::cbegin(unseen), std::cend(unseen), [code](const auto &range) {
        return code >= range[0] && code <= range[1];
    });
    return code < 0xA0 || hidden ? 0 : len;
}

// Whether the eight bytes at bytes are all printable ASCII, 0x20 to 0x7E: no
// byte below 0x20 and none above 0x7E, found for all eight at once by the
// borrows and carries of one subtraction and one addition, whatever the
// byte order.
static bool printable_ascii8(const unsigned char *bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t high = ones * 0x80U;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    const std::uint64_t below = (word - ones * 0x20U) & ~word & high;
    const std::uint64_t above = ((word + ones) | word) & high;
    return (below | above) == 0;
}

// Bytes from the file or the command line: a four-character code or a file
// name. To a file or a pipe they go out exactly as they are. A terminal
// would act on some of them (ESC and the C1 controls start sequences that
// move the cursor, set the title or the clipboard, a line feed forges a
// line, a right-to-left override turns the rest of the line around), so
// there every byte that printable() does not pass is shown as \xHH, two
// lower-case hex digits; a backslash stays as it is. Whatever goes out as
// it is goes into the buffer a run at a time, and a character is never
// split between two writes: a console is sent whole characters.
// How many of the left bytes at bytes, at most room, go out as they are:
// whole characters that printable() passes, or on a file or a pipe any
// byte. next is then the length of the character that ends the run: 0 for
// a byte to escape, more for a character that does not fit.
static std::size_t as_is(TEXT &out, const unsigned char *bytes, std::size_t left, std::size_t room,
                         std::size_t &next)
{
    std::size_t end = 0;
    next = 0;
    while (end < room) {
        // Printable ASCII, the common case, eight bytes at a time.
        while (room - end >= 8 && printable_ascii8(bytes + end)) {
            end += 8;
        }
        while (end < room && static_cast<unsigned>(bytes[end] - 0x20) < 0x5FU) {
            end++;
        }
        if (end == room) {
            break;
        }
        std::size_t len = printable(bytes + end, left - end);
        if (len == 0 && out.terminal < 0) {
            out.terminal = platform::is_terminal(out.fd) ? 1 : 0;
        }
        if (len == 0 && out.terminal == 0) {
            len = std::max<std::size_t>(utf8_length(bytes + end, left - end), 1);
        }
        if (len == 0 || end + len > room) {
            next = len;
            break;
        }
        end += len;
    }
    return end;
}

static void put_shown(TEXT &out, const char *bytes, std::size_t count)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    std::size_t i = 0;
    while (i < count) {
        std::size_t next = 0;
        const std::size_t n = as_is(out, from + i, count - i, std::min(count - i, sizeof out.buf - out.len), next);
        std::memcpy(out.buf + out.len, bytes + i, n);
        out.len += n;
        i += n;
        if (i == count) {
            break;
        }
        if (next != 0 || out.len == sizeof out.buf) {
            flush(out); // the next character does not fit
            continue;
        }
        constexpr const char *hex = "0123456789abcdef";
        const char escape[4] = {'\\', 'x', hex[from[i] >> 4U], hex[from[i] & 0xFU]};
        put(out, std::string_view(escape, sizeof escape));
        i++;
    }
}

// 16-bit fields arrive here widened with their sign.
static void put(TEXT &out, std::int32_t value)
{
    char digits[11]; // "-2147483648"
    auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The usage and cannot-open messages, on standard error; the read-error
// and not-RIFF messages, on standard output. A message that cannot be
// written changes no status: each of them already ends the run with one.
static void message(int fd, std::string_view text, const char *name = "")
{
    TEXT out{.fd = fd};
    put(out, text);
    put_shown(out, name, std::strlen(name));
    flush(out);
}
// ---------------------------------------------------------------------------

// A four-character code goes out byte by byte, whatever the bytes are:
// NUL, 0xFF and line feeds included, but for a terminal (put_shown).
static void line(TEXT &out, std::string_view label, const char (&code)[4])
{
    put(out, label);
    put_shown(out, code, sizeof code);
    put(out, "\n");
}

static void line(TEXT &out, std::string_view label, std::int32_t value)
{
    put(out, label);
    put(out, value);
    put(out, "\n");
}

// The thirteen lines, written in one call. False when they could not be
// written in full: a full disk, a closed pipe, a file-size limit.
static bool report(const RIFF &header)
{
    TEXT out{.fd = 1};
    line(out, "Audio File Format: ", header.ck.ID);
    line(out, "Chunk size: ", header.ck.size);
    line(out, "Format: ", header.formID);
    line(out, "FMT chunk: ", header.fmtck.ID);
    line(out, "Chunk size: ", header.fmtck.size);
    line(out, "Wave header format code: ", header.wavhdr.FormatTag);
    line(out, "Number of channels ", header.wavhdr.nChannels);
    line(out, "Sampling Rate: ", header.wavhdr.nSamplesPerSec);
    line(out, "Average bytes per sec: ", header.wavhdr.nAvgBytesPerSec);
    line(out, "Sample Frames/Block Alignment: ", header.wavhdr.nBlockAlign);
    line(out, "Sample Size: ", header.wavhdr.samplesize);
    line(out, "Chunk ID: ", header.datack.ID);
    line(out, "Data size: ", header.datack.size);
    flush(out);
    return !out.failed;
}

int WAVPEEK_MAIN(int argc, platform::arg *argv[])
{
    char riffID[4] = {'R', 'I', 'F', 'F'};
    RIFF header{};  // a short file leaves the rest of the record zero

    platform::protect_relocations();
    platform::ignore_write_signals();

    if (argc < 2) {
        message(2, "No filename specified.\nUsage:wavpeek filename  ");
        return 1;
    }

    const int inhandle = platform::open_input(argv[1]);
    if (inhandle < 0) {
        message(2, "Can't open input file: ", platform::name_for_messages(argv[1]));
        return 2;
    }

    // A file shorter than 44 bytes is not an error: the zeroed tail is
    // reported as is.
    char *hdrBuffer = reinterpret_cast<char *>(&header);
    const int result = read_header(inhandle, hdrBuffer, sizeof header);
    if (result < 0) {
        message(1, "Error in reading from file: ", platform::name_for_messages(argv[1]));
        return 1;
    }

    if (wavpeek::strncmp(hdrBuffer, riffID, 4) == 0) {
        message(1, "Audio file is not in RIFF format.\n");
        std::exit(1);
    }

    to_host_order(header);
    return report(header) ? 0 : 1;
}
