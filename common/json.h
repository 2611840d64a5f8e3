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

#include <cstddef>
#include <cstdint>

// The bytes as a JSON string; false when some are not UTF-8.
bool put_json_string(TEXT &text, const char *bytes, std::size_t count);

// ,"KEY":"..." (no comma when first), and KEY_bytes after it where the
// bytes are not UTF-8.
void put_json_member(TEXT &text, const char *key, const char *bytes, std::size_t count, bool first = false);

// ,"KEY": before a value of the caller's.
void put_json_key(TEXT &text, const char *key);

// ,"KEY":N, or ,"KEY":null where there is no value.
void put_json_number(TEXT &text, const char *key, std::uint64_t value, bool null = false);

#endif
