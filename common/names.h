// SPDX-License-Identifier: MIT
// names.h: how wavpeek-check and wavpeek-fix write a name, on their lines
// and in their messages.
//
// On a terminal, as wavpeek shows it (put_shown). To a pipe or a file as
// its bytes, but for a name with a newline, a carriage return or a
// backslash: those are written as \n, \r and \\, and the line begins with
// a backslash, as sha256sum writes them, so that every line is one name and
// its bytes can be had back. On Windows a backslash separates folders and
// stays as it is; there a name with a control character (NTFS holds them,
// and a newline would forge a line) begins its line with a backslash, each
// control character written as \xHH and each backslash as \\.
#ifndef WAVPEEK_NAMES_H
#define WAVPEEK_NAMES_H

#include "platform.h"
#include "text.h"

#include <cstdint>
#include <string_view>

// Whether the line that names name begins with a backslash.
bool needs_escapes(const TEXT &text, const char *name);

// The name, escaped as above (the leading backslash is the caller's, at
// the start of the line).
void put_name(TEXT &text, const char *name);

// A count, in decimal.
void put_count(TEXT &text, std::uint64_t value);

// A count of hundredths as a decimal of two places: 250 as 2.50. Inline:
// it is on the way of every line that says a duration.
inline void put_hundredths(TEXT &text, std::uint64_t hundredths)
{
    put_count(text, hundredths / 100);
    const char digits[3] = {'.', static_cast<char>('0' + hundredths % 100 / 10),
                            static_cast<char>('0' + hundredths % 10)};
    put(text, std::string_view(digits, sizeof digits));
}

// Words with each {name} in them replaced by what fill writes for that
// name: a reason kept as one template, which a search for its words finds.
// {name|byte|bytes} is the value and then the word for its number. fill
// gives the number it wrote (0 for a code).
using FILL = std::uint64_t (*)(TEXT &text, std::string_view name, const void *values);
void put_template(TEXT &text, const char *words, FILL fill, const void *values);

#endif
