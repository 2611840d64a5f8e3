// SPDX-License-Identifier: MIT
// json.h: strings and members of the JSON objects that wavpeek-check and
// wavpeek-fix write, one a line. Every string is valid UTF-8 whatever the
// bytes: a control character, and every character a terminal is shown as
// \xHH, is written as \uXXXX (a surrogate pair past U+FFFF), so that the
// line is safe on a terminal too; a byte that is not UTF-8 as U+FFFD, and
// the string's exact bytes then follow as KEY_bytes, an array of numbers.
#ifndef WAVPEEK_JSON_H
#define WAVPEEK_JSON_H

#include "text.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The bytes as a JSON string; false when some are not UTF-8.
bool put_json_string(TEXT &text, const char *bytes, std::size_t count);

// ,"KEY":"..." (no comma when first), and KEY_bytes after it where the
// bytes are not UTF-8.
void put_json_member(TEXT &text, const char *key, const char *bytes, std::size_t count, bool first = false);

// ,"KEY": before a value of the caller's; inline, as put_json_number is.
void put_json_key_any(TEXT &text, const char *key);
inline void put_json_key(TEXT &text, const char *key)
{
    const std::size_t length = std::strlen(key);
    if (sizeof text.buf - text.len < length + 4) {
        put_json_key_any(text, key);
        return;
    }
    char *to = text.buf + text.len;
    to[0] = ',';
    to[1] = '"';
    std::memcpy(to + 2, key, length);
    to[length + 2] = '"';
    to[length + 3] = ':';
    text.len += length + 4;
}

// ,"KEY":N, or ,"KEY":null where there is no value, where the buffer may
// be too full for it.
void put_json_number_any(TEXT &text, const char *key, std::uint64_t value, bool null);

// ,"KEY":N, or ,"KEY":null where there is no value.
// Inline, written straight into the buffer where it has room: a line has
// some thirty of them, and a literal key's length is then a constant.
inline void put_json_number(TEXT &text, const char *key, std::uint64_t value, bool null = false)
{
    if (sizeof text.buf - text.len < std::strlen(key) + 24) { // ,"": and 20 digits
        put_json_number_any(text, key, value, null);
        return;
    }
    put_json_key(text, key);
    char *to = text.buf + text.len;
    if (null) {
        std::memcpy(to, "null", 4);
        to += 4;
    } else {
        to = std::to_chars(to, to + 20, value).ptr;
    }
    text.len = static_cast<std::size_t>(to - text.buf);
}

#endif
