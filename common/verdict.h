// SPDX-License-Identifier: MIT
// verdict.h: whether a reader that takes the canonical 44-byte header at its
// fixed places (header.h) reads a file's audio right, and if not, the first
// rule the file breaks.
#ifndef WAVPEEK_VERDICT_H
#define WAVPEEK_VERDICT_H

#include "chunks.h"
#include "header.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// What one file gave: its first 44 bytes as the file holds them (the
// bytes it lacks zero), how many of them it holds, and its length. The
// bytes, not the record: the record's type is untagged, and has no
// linkage to pass between the parts.
struct SEEN {
    char bytes[sizeof(RIFF)] = {};
    std::size_t got = 0;
    std::uint64_t size = 0;
};

// The header record of what was seen, in host order.
static inline RIFF header_of(const SEEN &seen)
{
    RIFF header{};
    std::memcpy(&header, seen.bytes, sizeof header);
    to_host_order(header);
    return header;
}

namespace verdict {

// The rules, in the order they are tried; none for a canonical file.
enum class rule : unsigned char {
    none,
    not_riff,
    short_file,
    not_wave,
    not_fmt,
    fmt_size,
    format_code,
    no_channels,
    no_rate,
    sample_size,
    block_align,
    byte_rate,
    not_data,
    data_past_end,
    data_unset,
    riff_size_short,
    riff_size_past_end,
    partial_frame,
};

// The first rule the file breaks; its reason in why, which is emptied
// first. Every field is read unsigned, and every product is made in 64
// bits, where none overflows.
rule broken(const SEEN &seen, TEXT &why);

// The rule's words for a summary of many files: what was broken, without
// the offsets and sizes of one file; {id} the code it names, where it names
// one (put_label fills it).
void put_label(TEXT &text, rule which, const SEEN &seen);

// The code a rule's label names, as 4 bytes: the tag, form or chunk id
// where the rule names one, else nothing (all zero).
void label_code(rule which, const SEEN &seen, char (&code)[4]);

// Whether a reader that walks the chunks (chunks.h) reads the audio right:
// the walk found the format and data chunks, the format's channels, rate
// and bits are not 0, for PCM and float the block alignment and byte rate
// match them, and the data size is declared and held whole. If not, the
// reason in why and the summary's words for it in label.
bool readable(const chunks::WALKED &found, TEXT &why, const char *&label);

} // namespace verdict

#endif
