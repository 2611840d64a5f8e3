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

// Without _O_BINARY the C runtime turns CR LF into LF and stops at a
// 0x1A byte, and the fields would shift.
inline int open_input(const wchar_t *name) { return _wopen(name, _O_RDONLY | _O_BINARY); }
inline int read_input(int fd, char *buf, unsigned count) { return _read(fd, buf, count); }
// Windows has no SIGPIPE or SIGXFSZ: such a write simply fails.
inline void ignore_write_signals() {}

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

// ---- Output: a report or a message, put together here and written in one
// call. A report then reaches a terminal whole even when other runs write
// to it at the same time. The buffer holds the longest report many times
// over; only a message naming a file of thousands of bytes needs a second
// write. After a failed write nothing more goes to that stream.
struct TEXT {
    int fd;
    bool failed;
    int terminal; // -1 until asked: only a byte that needs it asks
    std::size_t len;
    char buf[most_written];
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

// The length of the text at the start of bytes that a terminal shows as
// it is: one printable ASCII character, or one well-formed UTF-8 sequence
// (no overlong form, no surrogate, nothing past U+10FFFF) other than the C1
// controls U+0080 to U+009F. 0 for any other byte.
static std::size_t printable(const unsigned char *bytes, std::size_t left)
{
    const unsigned lead = bytes[0];
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    std::size_t len = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        low = lead == 0xC2 ? 0xA0 : low;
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

// Bytes from the file or the command line: a four-character code or a file
// name. To a file or a pipe they go out exactly as they are. A terminal
// would act on some of them (ESC and the C1 controls start sequences that
// move the cursor, set the title or the clipboard, a line feed forges a
// line), so there every byte that printable() does not pass is shown as
// \xHH, two lower-case hex digits; a backslash stays as it is.
static void put_shown(TEXT &out, const char *bytes, std::size_t count)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < count;) {
        const std::size_t len = printable(from + i, count - i);
        if (len == 0 && out.terminal < 0) {
            out.terminal = platform::is_terminal(out.fd) ? 1 : 0;
        }
        if (len == 0 && out.terminal == 1) {
            constexpr const char *hex = "0123456789abcdef";
            const char escape[4] = {'\\', 'x', hex[from[i] >> 4U], hex[from[i] & 0xFU]};
            put(out, std::string_view(escape, sizeof escape));
            i++;
            continue;
        }
        const std::size_t n = len == 0 ? 1 : len;
        // A character is never split between two writes: a console is
        // sent whole characters.
        if (sizeof out.buf - out.len < n) {
            flush(out);
        }
        std::memcpy(out.buf + out.len, bytes + i, n);
        out.len += n;
        i += n;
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
    TEXT out{fd, false, -1, 0, {}};
    put(out, text);
    put_shown(out, name, std::strlen(name));
    flush(out);
}
// ---------------------------------------------------------------------------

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
    TEXT out{1, false, -1, 0, {}};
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
