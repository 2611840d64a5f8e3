// SPDX-License-Identifier: MIT
#include "verdict.h"
#include "chunks.h"
#include "names.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace verdict {

namespace {

// Judges a WAV file in two ways and words the answer. broken() unpacks the first 44 bytes into
// VALUES and tries the rules table in order; the first row that matches gives the rule and a
// template, which put_template fills by calling fill() for the names in braces. put_label() and
// label_code() then give the summary's wording for that same rule and file. readable() does the
// like for what a chunk walk found, with the readings table and fill_walked(). Both tables stop at
// the first match, so a row may lean on those above it.
std::uint64_t u16(std::int16_t field) { return static_cast<std::uint16_t>(field); }
// The step through uint32_t stops the sign from spreading: a size field of FF FF FF FF arrives as
// -1 and becomes 4294967295, not a number near 2^64.
std::uint64_t u32(std::int32_t field) { return static_cast<std::uint32_t>(field); }

// Exactly four bytes are copied from each side, so the tag needs at least four characters, and the
// space that ends "fmt " counts.
bool is(const char (&code)[4], const char *tag)
{
    char want[4];
    std::memcpy(want, tag, sizeof want);
    char have[4];
    std::memcpy(have, code, sizeof have);
    return wavpeek::strncmp(have, want, 4) != 0; // wavpeek's strncmp: 1 for the same bytes
}

// A value a template names, and the number it is.
struct NUMBER {
    const char *name;
    std::uint64_t value;
};

// The number of that name written, and given back; 0 for none.
std::uint64_t put_named(TEXT &text, std::string_view name, std::initializer_list<NUMBER> numbers)
{
    const NUMBER *found =
        std::find_if(numbers.begin(), numbers.end(), [name](const NUMBER &number) { return name == number.name; });
    // A name that is not in the list writes nothing, so a misspelt placeholder leaves a gap in the
    // message and raises no error.
    if (found == numbers.end()) {
        return 0;
    }
    put_count(text, found->value);
    return found->value;
}

// The header's values, unsigned, in 64 bits.
struct VALUES {
    // Held by reference: the SEEN must outlive this object, as it does in broken() and
    // put_label(), where the object is a local.
    const SEEN &seen;
    // Members are initialized in the order they are declared, so header has to stay above the
    // numbers, which are read from it.
    const RIFF header;
    std::uint64_t riff_size, fmt_size, format, channels, rate, byte_rate, block, bits, data;
    explicit VALUES(const SEEN &s)
        : seen(s), header(header_of(s)), riff_size(u32(header.ck.size)), fmt_size(u32(header.fmtck.size)),
          format(u16(header.wavhdr.FormatTag)), channels(u16(header.wavhdr.nChannels)),
          rate(u32(header.wavhdr.nSamplesPerSec)), byte_rate(u32(header.wavhdr.nAvgBytesPerSec)),
          block(u16(header.wavhdr.nBlockAlign)), bits(u16(header.wavhdr.samplesize)),
          data(u32(header.datack.size))
    {
    }
    // 16-bit stereo gives 2 * (16 / 8) = 4. The division drops a remainder, which does not matter
    // to the block_align rule because sample_size has by then let only 8, 16, 24 and 32 through.
    [[nodiscard]] std::uint64_t frame() const { return channels * (bits / 8); }
    // Wraps to a huge number for a file under 44 bytes. fill() computes it even then, but only
    // data_unset's reason names it, and that rule needs a file longer than the header.
    [[nodiscard]] std::uint64_t after() const { return seen.size - sizeof(RIFF); }
};

// Each rule: whether a file breaks it, given that it breaks none before
// it; its reason, a template whose {names} fill() gives; its label for a
// summary.
struct RULE {
    rule which;
    // A lambda without captures converts to this plain pointer, which lets the table be constexpr.
    bool (*breaks)(const VALUES &v);
    const char *reason;
    const char *label;
};

// The order carries preconditions. not_riff checks for 4 bytes itself because it runs before
// short_file; after short_file, size - 8 cannot wrap. partial_frame divides by the block
// alignment, which is not 0 by then: channels and bits are not 0 and the alignment equals their
// frame. The sizes fit together so: with 1000 bytes of data the file needs at least 1044 bytes and
// the RIFF size at least 1036, and in a file of just 1044 also at most 1036.
constexpr RULE rules[] = {
    {rule::not_riff, [](const VALUES &v) { return v.seen.size >= 4 && !is(v.header.ck.ID, "RIFF"); },
     "starts with \"{riff_id}\", not RIFF", "starts with \"{riff_id}\", not RIFF"},
    {rule::short_file, [](const VALUES &v) { return v.seen.size < sizeof(RIFF); },
     "the file is {file_size|byte|bytes}, shorter than the 44-byte header", "shorter than the 44-byte header"},
    {rule::not_wave, [](const VALUES &v) { return !is(v.header.formID, "WAVE"); },
     "form \"{form_id}\" at offset 8, not WAVE", "form \"{form_id}\", not WAVE"},
    {rule::not_fmt, [](const VALUES &v) { return !is(v.header.fmtck.ID, "fmt "); },
     "a {fmt_id} chunk at offset 12, not fmt", "a {fmt_id} chunk at offset 12, not fmt"},
    {rule::fmt_size, [](const VALUES &v) { return v.fmt_size != 16; },
     "format chunk is {fmt_size} bytes, not 16 ({format_name})", "format chunk not 16 bytes"},
    {rule::format_code, [](const VALUES &v) { return v.format != 1; },
     "format code {format_code}{format_in_parentheses}, not 1 (integer PCM)", "format code not 1 (integer PCM)"},
    {rule::no_channels, [](const VALUES &v) { return v.channels == 0; }, "0 channels", "0 channels"},
    {rule::no_rate, [](const VALUES &v) { return v.rate == 0; }, "sample rate 0", "sample rate 0"},
    {rule::sample_size,
     [](const VALUES &v) { return v.bits != 8 && v.bits != 16 && v.bits != 24 && v.bits != 32; },
     "sample size {bits} bits, not 8, 16, 24 or 32", "sample size not 8, 16, 24 or 32 bits"},
    {rule::block_align, [](const VALUES &v) { return v.block != v.frame(); },
     "block alignment {block_align}, not {frame} ({channels|channel|channels} of {bits} bits)",
     "block alignment not channels times bytes a sample"},
    {rule::byte_rate, [](const VALUES &v) { return v.byte_rate != v.rate * v.block; },
     "{byte_rate} bytes per second, not {rate_times_frame} ({rate} Hz times {block_align|byte|bytes} a frame)",
     "bytes per second not the rate times the frame"},
    {rule::not_data, [](const VALUES &v) { return !is(v.header.datack.ID, "data"); },
     "a {data_id} chunk at offset 36, not data", "a {data_id} chunk at offset 36, not data"},
    {rule::data_past_end, [](const VALUES &v) { return sizeof(RIFF) + v.data > v.seen.size; },
     "data size {data_size} runs past the end of the file ({file_size|byte|bytes})",
     "data size runs past the end of the file"},
    {rule::data_unset, [](const VALUES &v) { return v.data == 0 && v.seen.size > sizeof(RIFF); },
     "data size 0, but {after|byte follows|bytes follow}: a size left unset by a stream",
     "data size 0 with audio after it: a size left unset by a stream"},
    {rule::riff_size_short, [](const VALUES &v) { return v.riff_size < 36 + v.data; },
     "RIFF size {riff_size}, less than 36 plus the data size ({data_size})",
     "RIFF size less than 36 plus the data size"},
    {rule::riff_size_past_end, [](const VALUES &v) { return v.riff_size > v.seen.size - 8; },
     "RIFF size {riff_size} runs past the end of the file ({file_size|byte|bytes}, 8 of them before it)",
     "RIFF size runs past the end of the file"},
    {rule::partial_frame, [](const VALUES &v) { return v.data % v.block != 0; },
     "data size {data_size}, not a whole number of {block_align}-byte frames",
     "data size not a whole number of frames"},
};
// none is 0 and has no row, so the last rule's number equals the count of rows. This catches a
// missing row but not two swapped ones, and put_label() finds its row by position.
static_assert(std::size(rules) == static_cast<std::size_t>(rule::partial_frame));

const char *format_name(std::uint64_t code)
{
    // Can be nullptr for a code without a name; fill() handles that case for both of its
    // placeholders.
    return code == 1 ? "integer PCM" : code == 0xFFFE ? "extensible" : chunks::encoding_name(static_cast<std::uint16_t>(code));
}

std::uint64_t fill(TEXT &text, std::string_view name, const void *values)
{
    // The cast is unchecked: whoever passes fill to put_template must pass a VALUES with it.
    const auto &v = *static_cast<const VALUES *>(values);
    const RIFF &h = v.header;
    struct CODE {
        const char *name;
        const char (&code)[4];
    };
    const std::initializer_list<CODE> codes = {CODE{"riff_id", h.ck.ID}, CODE{"form_id", h.formID},
                                               CODE{"fmt_id", h.fmtck.ID}, CODE{"data_id", h.datack.ID}};
    const CODE *code = std::find_if(codes.begin(), codes.end(), [name](const CODE &c) { return name == c.name; });
    if (code != codes.end()) {
        // The code member is a reference to an array, so sizeof gives 4 and no terminator is
        // looked for. The bytes come from the file, hence put_shown, which escapes what a terminal
        // might act on.
        put_shown(text, code->code, sizeof code->code);
        return 0;
    }
    if (name == "format_name" || name == "format_in_parentheses") {
        const char *words = format_name(v.format);
        if (name == "format_in_parentheses") {
            // Without a name nothing is written, not even the brackets, and the reason reads on as
            // "format code N, not 1".
            if (words != nullptr && v.format != 1) {
                put(text, " (");
                put(text, words);
                put(text, ")");
            }
        } else if (words != nullptr) {
            put(text, words);
        } else {
            // The fmt_size reason has its own brackets around this placeholder, so the number
            // stands in for a missing name to keep them from being empty.
            put(text, "format code ");
            put_count(text, v.format);
        }
        return 0;
    }
    // The whole list is computed for each name looked up, so every value in it must be computable
    // for any file, even one that broke an early rule. None of them divides by a field.
    return put_named(text, name,
                     {NUMBER{"file_size", v.seen.size}, NUMBER{"riff_size", v.riff_size}, NUMBER{"fmt_size", v.fmt_size},
          NUMBER{"format_code", v.format}, NUMBER{"channels", v.channels}, NUMBER{"rate", v.rate},
          NUMBER{"byte_rate", v.byte_rate}, NUMBER{"block_align", v.block}, NUMBER{"bits", v.bits},
          NUMBER{"data_size", v.data}, NUMBER{"frame", v.frame()}, NUMBER{"rate_times_frame", v.rate * v.block},
          NUMBER{"after", v.after()}});
}

} // namespace

rule broken(const SEEN &seen, TEXT &why)
{
    // Drops what the buffer held without writing it out; for a canonical file it stays empty.
    why.len = 0;
    const VALUES values(seen);
    const RULE *r = std::find_if(std::begin(rules), std::end(rules), [&values](const RULE &each) {
        return each.breaks(values);
    });
    if (r == std::end(rules)) {
        return rule::none;
    }
    put_template(why, r->reason, fill, &values);
    return r->which;
}

void put_label(TEXT &text, rule which, const SEEN &seen)
{
    const VALUES values(seen);
    // Row 0 belongs to rule 1, so not_wave, which is 3, takes row 2. The rule must not be none,
    // for which the index would wrap out of the table. The label is appended: unlike broken(),
    // this does not empty the text first.
    put_template(text, rules[static_cast<std::size_t>(which) - 1].label, fill, &values);
}

void label_code(rule which, const SEEN &seen, char (&code)[4])
{
    const RIFF h = header_of(seen);
    // These are the four rules whose labels hold a placeholder; a new label that names a code
    // needs a case here too. The pointer leads into the local header, so the bytes are copied out
    // before returning.
    const char *from = which == rule::not_riff ? h.ck.ID
                       : which == rule::not_wave ? h.formID
                       : which == rule::not_fmt  ? h.fmtck.ID
                       : which == rule::not_data ? h.datack.ID
                                                 : nullptr;
    if (from != nullptr) {
        std::memcpy(code, from, sizeof code);
    } else {
        std::memset(code, 0, sizeof code);
    }
}

namespace {

// The rules of a reader that walks the chunks, over what the walk found.
struct READING {
    bool (*breaks)(const chunks::WALKED &a);
    const char *reason;
    const char *label;
};

std::uint64_t frame_of(const chunks::WALKED &a)
{
    // Rounds the sample up to whole bytes, unlike VALUES::frame(): 12 bits take 2 bytes and 20
    // bits take 3, so 12-bit stereo has a frame of 4.
    return static_cast<std::uint64_t>(a.channels) * ((a.bits + 7U) / 8U);
}
// Other formats skip the checks on sample size, block alignment and byte rate, but not those on
// channels, rate and data size.
bool pcm_or_float(const chunks::WALKED &a) { return a.format == 1 || a.format == 3; }

// No enum mirrors this table, so rows need not match any numbering, but their order decides which
// reason a file with several faults gets. The alignment is tested before the byte rate, which is
// computed from it. The labels hold no placeholders, because readable() hands them out unfilled.
constexpr READING readings[] = {
    {[](const chunks::WALKED &a) { return a.channels == 0; }, "0 channels", "0 channels"},
    {[](const chunks::WALKED &a) { return a.rate == 0; }, "sample rate 0", "sample rate 0"},
    {[](const chunks::WALKED &a) { return a.bits == 0 && pcm_or_float(a); }, "sample size 0 bits",
     "sample size 0 bits"},
    {[](const chunks::WALKED &a) { return pcm_or_float(a) && a.block_align != frame_of(a); },
     "block alignment {block_align}, not {frame} ({channels|channel|channels} of {bits} bits)",
     "block alignment not channels times bytes a sample"},
    {[](const chunks::WALKED &a) {
         // Widened before multiplying, as the product of a 32-bit rate and the alignment can pass
         // 32 bits.
         return pcm_or_float(a) && a.byte_rate != static_cast<std::uint64_t>(a.rate) * a.block_align;
     },
     "{byte_rate} bytes per second, not {rate_times_frame} ({rate} Hz times {block_align|byte|bytes} a frame)",
     "bytes per second not the rate times the frame"},
    {[](const chunks::WALKED &a) { return a.data_is == chunks::data_size::unset; },
     "data size 0, but {held|byte follows|bytes follow}: a size left unset by a stream",
     "data size 0 with audio after it: a size left unset by a stream"},
    {[](const chunks::WALKED &a) { return a.data_is == chunks::data_size::placeholder; },
     "data size {data_size}, a placeholder, runs past the end of the file ({length|byte|bytes})",
     "data size a placeholder"},
    {[](const chunks::WALKED &a) { return a.data_is == chunks::data_size::past_end; },
     "data size {data_size} runs past the end of the file ({length|byte|bytes})",
     "data size runs past the end of the file"},
};

std::uint64_t fill_walked(TEXT &text, std::string_view name, const void *values)
{
    // Here the values must be a WALKED, as readable() passes; the names differ from fill()'s in
    // places, such as length for file_size and held for after.
    const auto &a = *static_cast<const chunks::WALKED *>(values);
    return put_named(text, name,
                     {NUMBER{"block_align", a.block_align}, NUMBER{"frame", frame_of(a)}, NUMBER{"channels", a.channels},
          NUMBER{"bits", a.bits}, NUMBER{"byte_rate", a.byte_rate},
          NUMBER{"rate_times_frame", static_cast<std::uint64_t>(a.rate) * a.block_align}, NUMBER{"rate", a.rate},
          NUMBER{"held", a.data_held}, NUMBER{"data_size", a.data_declared}, NUMBER{"length", a.length}});
}

} // namespace

bool readable(const chunks::WALKED &found, TEXT &why, const char *&label)
{
    why.len = 0;
    label = nullptr;
    // Settled ahead of the table, whose rows take it that a data chunk was found.
    if (!found.has_data) {
        put(why, "no audio found");
        label = "no audio found";
        return false;
    }
    const READING *r = std::find_if(std::begin(readings), std::end(readings), [&found](const READING &each) {
        return each.breaks(found);
    });
    if (r == std::end(readings)) {
        return true;
    }
    put_template(why, r->reason, fill_walked, &found);
    // Points at a string literal, so the caller may keep it after the call; it stays nullptr when
    // the audio is readable.
    label = r->label;
    return false;
}

} // namespace verdict
