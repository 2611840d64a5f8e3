// SPDX-License-Identifier: MIT
#include "json.h"
#include "names.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <string_view>

namespace {

// Copying the pieces of a line is most of what it costs; inlined where
// they are put, the lengths of those that are literals are constants.
#if defined(__GNUC__)
#define JSON_INLINE __attribute__((always_inline)) inline
#else
#define JSON_INLINE inline
#endif

// count bytes from from to to: a short piece (a key, punctuation, a
// number) by two copies of fixed length that overlap, which cost less than
// a call of memcpy.
JSON_INLINE void copy(char *to, const char *from, std::size_t count)
{
    if (count >= 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + count - 2, from + count - 2, 2);
    } else if (count == 1) {
        *to = *from;
    }
}

// The pieces one after the other: into the buffer at once where they fit,
// as the key and the value of a member do but at the end of a buffer (a
// line holds some forty members, and this is most of its cost), else a
// piece at a time through put().
JSON_INLINE void put_all(TEXT &text, std::initializer_list<std::string_view> pieces)
{
    const std::size_t total = std::accumulate(pieces.begin(), pieces.end(), std::size_t{0},
                                              [](std::size_t sum, std::string_view piece) { return sum + piece.size(); });
    if (sizeof text.buf - text.len < total) {
        for (const std::string_view piece : pieces) {
            put(text, piece);
        }
        return;
    }
    char *to = text.buf + text.len;
    for (const std::string_view piece : pieces) {
        copy(to, piece.data(), piece.size());
        to += piece.size();
    }
    text.len += total;
}

void put_u(TEXT &text, unsigned unit)
{
    constexpr const char *hex = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', hex[unit >> 12U & 0xFU], hex[unit >> 8U & 0xFU], hex[unit >> 4U & 0xFU],
                            hex[unit & 0xFU]};
    put(text, std::string_view(escape, sizeof escape));
}

// How many of the count bytes at from go into a string as they are:
// printable ASCII but the quote and the backslash, and the characters past
// ASCII that printable() passes. Each run is put at once.
std::size_t plain_run(const unsigned char *from, std::size_t count)
{
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t high = ones * 0x80U;
    std::size_t end = 0;
    // Eight bytes at a time: printable ASCII (text.h), and no byte that is
    // a quote or a backslash, which would make a byte of the word zero.
    for (std::uint64_t word = 0; count - end >= 8 && printable_ascii8(from + end); end += 8) {
        std::memcpy(&word, from + end, sizeof word);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        if (((((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & high) != 0) {
            break;
        }
    }
    while (end < count) {
        const unsigned byte = from[end];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            end++;
            continue;
        }
        const std::size_t len = byte < 0x80 ? 0 : printable(from + end, count - end);
        if (len == 0) {
            break;
        }
        end += len;
    }
    return end;
}

} // namespace

bool put_json_string(TEXT &text, const char *bytes, std::size_t count)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    bool utf8 = true;
    std::string_view before = "\""; // the opening quote, with the first run
    for (std::size_t i = 0;;) {
        const std::size_t run = plain_run(from + i, count - i);
        if (i + run == count) {
            put_all(text, {before, std::string_view(bytes + i, run), "\""});
            return utf8;
        }
        put_all(text, {before, std::string_view(bytes + i, run)});
        before = {};
        i += run;
        const unsigned byte = from[i];
        const std::size_t len = byte < 0x80 ? 1 : utf8_length(from + i, count - i);
        if (byte == '"' || byte == '\\') {
            put(text, byte == '"' ? "\\\"" : "\\\\");
        } else if (byte < 0x80) {
            put_u(text, byte);
        } else if (len == 0) {
            put(text, "\\ufffd");
            utf8 = false;
        } else {
            const std::uint32_t code = code_point(from + i, len);
            if (code > 0xFFFF) {
                put_u(text, 0xD800 + ((code - 0x10000) >> 10U));
                put_u(text, 0xDC00 + ((code - 0x10000) & 0x3FFU));
            } else {
                put_u(text, code);
            }
        }
        i += std::max<std::size_t>(len, 1);
    }
}

void put_json_key_any(TEXT &text, const char *key) { put_all(text, {",\"", key, "\":"}); }

void put_json_member(TEXT &text, const char *key, const char *bytes, std::size_t count, bool first)
{
    const std::string_view before = first ? "\"" : ",\"";
    if (plain_run(reinterpret_cast<const unsigned char *>(bytes), count) == count) {
        put_all(text, {before, key, "\":\"", std::string_view(bytes, count), "\""});
        return;
    }
    put_all(text, {before, key, "\":"});
    if (put_json_string(text, bytes, count)) {
        return;
    }
    put(text, ",\"");
    put(text, key);
    put(text, "_bytes\":[");
    for (std::size_t i = 0; i < count; i++) {
        if (i > 0) {
            put(text, ",");
        }
        put_count(text, static_cast<unsigned char>(bytes[i]));
    }
    put(text, "]");
}

void put_json_number_any(TEXT &text, const char *key, std::uint64_t value, bool null)
{
    char digits[20]; // 18446744073709551615
    const auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put_all(text, {",\"", key, "\":", null ? "null" : std::string_view(digits, static_cast<std::size_t>(end - digits))});
}
