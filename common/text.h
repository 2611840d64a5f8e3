// SPDX-License-Identifier: MIT
// text.h: what goes to standard output and error, put together in a buffer
// and written in one call; and bytes from a file or the command line, shown
// to a terminal as it may see them.
#ifndef WAVPEEK_TEXT_H
#define WAVPEEK_TEXT_H

#include "platform.h"
#include "unseen.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

// A report or a message is put together here and written in one call. A report then reaches a terminal whole even when other runs write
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

[[maybe_unused]] static void flush(TEXT &out)
{
    if (!out.failed && out.len > 0 && !platform::write_text(out.fd, out.buf, out.len)) {
        out.failed = true;
    }
    out.len = 0;
}

// Plain pointer arithmetic, not string_view's members: under the hardened
// builds' _GLIBCXX_ASSERTIONS their checks link in libstdc++'s error
// reporting and the exception runtime, which sets itself up before main.
[[maybe_unused]] static void put(TEXT &out, std::string_view text)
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
[[maybe_unused]] static std::size_t utf8_length(const unsigned char *bytes, std::size_t left)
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

// The code point of the well-formed UTF-8 sequence of len bytes, 2 to 4,
// at bytes.
[[maybe_unused]] static std::uint32_t code_point(const unsigned char *bytes, std::size_t len)
{
    std::uint32_t code = bytes[0] & (0x7FU >> len);
    for (std::size_t i = 1; i < len; i++) {
        code = code << 6U | (bytes[i] & 0x3FU);
    }
    return code;
}

// The length of the text at the start of bytes that a terminal shows as
// it is: one printable character, in UTF-8. 0 for any other byte: the C0
// controls and DEL, the C1 controls U+0080 to U+009F, which start escape
// sequences as a byte or in UTF-8, a character of unseen.h's table (what
// shows as nothing, or reorders or breaks a line: the format characters,
// the bidirectional controls and the line and paragraph separators among
// them; and what is unassigned, which a terminal draws as nothing or as a
// box), and a byte that is not UTF-8. The table is searched by halves:
// this runs for every character past ASCII.
[[maybe_unused]] static std::size_t printable(const unsigned char *bytes, std::size_t left)
{
    const std::size_t len = utf8_length(bytes, left);
    if (len <= 1) {
        return len == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F ? 1 : 0;
    }
    const std::uint32_t code = code_point(bytes, len);
    const auto *after = std::upper_bound(std::cbegin(unseen), std::cend(unseen), code,
                                         [](std::uint32_t key, const auto &range) { return key < range[0]; });
    const bool hidden = after != std::cbegin(unseen) && code <= (*std::prev(after))[1];
    return code < 0xA0 || hidden ? 0 : len;
}

// Whether the eight bytes at bytes are all printable ASCII, 0x20 to 0x7E: no
// byte below 0x20 and none above 0x7E, found for all eight at once by the
// borrows and carries of one subtraction and one addition, whatever the
// byte order.
[[maybe_unused]] static bool printable_ascii8(const unsigned char *bytes)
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
[[maybe_unused]] static std::size_t as_is(TEXT &out, const unsigned char *bytes, std::size_t left, std::size_t room,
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

[[maybe_unused]] static void put_shown(TEXT &out, const char *bytes, std::size_t count)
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

// 16-bit fields arrive here widened with their sign (wavpeek's report).
[[maybe_unused]] static void put(TEXT &out, std::int32_t value)
{
    char digits[11]; // "-2147483648"
    auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The usage and cannot-open messages, on standard error; the read-error

#endif
