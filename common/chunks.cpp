// SPDX-License-Identifier: MIT
#include "chunks.h"
#include "blocks.h"
#include "names.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace chunks {

namespace {

// count is how many records the list already holds, and so the index the new one takes. Growing
// may move the block, so a pointer taken from list.block before this call must be taken again
// after it. False means the system gave no more memory; the list is then unchanged.
bool add_chunk(LIST &list, const CHUNK &chunk, std::uint32_t count)
{
    if (!room_for_one(list.block, list.room, count, 64)) {
        return false;
    }
    list.block[count] = chunk;
    return true;
}

std::uint16_t le16(const unsigned char *at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8U); }
std::uint32_t le32(const unsigned char *at)
{
    // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8U |
           static_cast<std::uint32_t>(at[2]) << 16U | static_cast<std::uint32_t>(at[3]) << 24U;
}
std::uint64_t le64(const unsigned char *at)
{
    return static_cast<std::uint64_t>(le32(at)) | static_cast<std::uint64_t>(le32(at + 4)) << 32U;
}

// tag has five chars because a four-letter literal carries its NUL; only four are compared, so id
// needs no terminator.
bool is(const char *id, const char (&tag)[5]) { return std::memcmp(id, tag, 4) == 0; }

// The bytes at offset: from the first read where it holds them, else read.
// The count had, short at the end of the file; -1 for an error.
long long bytes_at(const SOURCE &source, const char *buf, std::size_t got, std::uint64_t offset, char *into,
                   std::size_t count)
{
    std::size_t had = 0;
    // A range may straddle the end of the first read: with got 4096, offset 4092 and count 8, four
    // bytes are copied from buf and the other four are asked of the source at 4096. The source is
    // thus never asked for bytes that buf already holds.
    if (offset < got) {
        had = std::min<std::size_t>(count, got - static_cast<std::size_t>(offset));
        std::memcpy(into, buf + offset, had);
    }
    // read_at may give fewer bytes than asked before the end, so only a 0 ends the loop early. An
    // error discards what was already had.
    while (had < count) {
        const long long n = source.read_at(source.context, offset + had, into + had, count - had);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        had += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(had);
}

// Only records the problem; the caller must still end the walk itself. Without an id, problem_id
// keeps its zero bytes.
void stop(WALKED &found, problem why, const char *id = nullptr, std::uint64_t offset = 0, std::uint64_t size = 0)
{
    found.why = why;
    if (id != nullptr) {
        std::memcpy(found.problem_id, id, 4);
    }
    found.problem_offset = offset;
    found.problem_size = size;
}

// The format chunk's body, its first count bytes (16, 18 or 40 of them).
void take_format(WALKED &found, const unsigned char *body, std::size_t count)
{
    // The caller must have at least 16 bytes in body: these fields are read without looking at
    // count.
    found.format_tag = le16(body);
    found.format = found.format_tag;
    found.channels = le16(body + 2);
    found.rate = le32(body + 4);
    found.byte_rate = le32(body + 8);
    found.block_align = le16(body + 12);
    found.bits = le16(body + 14);
    found.valid_bits = found.bits;
    // WAVE_FORMAT_EXTENSIBLE: cbSize 22, valid bits, the channel mask, then
    // the sub-format's GUID, whose first two bytes are the format's code.
    if (found.format_tag == 0xFFFE && count >= 40 && le16(body + 16) >= 22) {
        // The sub-format replaces format but not format_tag: GUID bytes 01 00 give format 1 while
        // format_tag stays 0xFFFE.
        found.extensible = true;
        found.valid_bits = le16(body + 18);
        found.channel_mask = le32(body + 20);
        found.format = le16(body + 24);
    }
}

} // namespace

long long read_file_at(void *context, std::uint64_t offset, char *buf, std::size_t count)
{
    return platform::read_at(*static_cast<int *>(context), offset, buf, count);
}

std::size_t first_want(std::uint64_t length)
{
    // The smaller is taken in 64 bits before narrowing, so a huge length is not truncated where
    // size_t is 32 bits. unknown_length gives the full 4096.
    return static_cast<std::size_t>(std::min<std::uint64_t>(length, first_read));
}

void finish(WALKED &found, std::uint64_t length)
{
    found.length = length;
    if (!found.has_data) {
        return;
    }
    // Guarded because the subtraction is unsigned: a length short of data_offset would wrap to a
    // huge count.
    const std::uint64_t after = length > found.data_offset ? length - found.data_offset : 0;
    const std::uint64_t size = found.data_declared;
    // The order of these tests matters. A size of 0 would also pass size <= after, so unset comes
    // first; 0 with nothing after it is declared. The placeholder values count as such only when
    // the file holds fewer bytes than they say.
    if (size == 0 && after > 0) {
        found.data_is = data_size::unset;
    } else if (size <= after) {
        found.data_is = data_size::declared;
    } else if (size == 0xFFFFFFFFU || size == 0x7FFFF000U) {
        found.data_is = data_size::placeholder;
    } else {
        found.data_is = data_size::past_end;
    }
    // With data_offset 44 and length 1044, after is 1000: a declared 600 gives 600 held, a
    // declared 5000 gives 1000.
    found.data_held = found.data_is == data_size::declared ? size : after;
}

namespace {

// One walk: where it is, and what it has to read from.
struct WALKING {
    WALKED &found;
    const SOURCE &source;
    const char *buf;
    std::size_t got;
    LIST &list;
    // False for a stream: chunks are then not checked against the end, and finish is left to the
    // caller.
    bool known;
    bool rf64 = false;
    // Filled by take_body from the ds64 chunk, for take_data to use later.
    std::uint64_t ds64_data = 0;
    // The offset of the next chunk's header; 12 is just past the RIFF header.
    std::uint64_t at = 12;
    // The chunks listed so far. 0 also marks the first chunk, the one place where ds64 is looked
    // for.
    std::uint32_t count = 0;
};

// The first 12 bytes: RIFF, RF64 or BW64, then WAVE. False where the walk
// ends there.
bool starts(WALKING &w)
{
    WALKED &found = w.found;
    const char *buf = w.buf;
    if (w.got >= 4) {
        std::memcpy(found.container, buf, 4);
    }
    // Tested before the 12-byte length, so that a file of 4 to 11 bytes with another tag is
    // reported as not RIFF rather than as short.
    if (w.got >= 4 && !is(buf, "RIFF") && !is(buf, "RF64") && !is(buf, "BW64")) {
        stop(found, problem::not_riff, buf);
        return false;
    }
    if (w.got < 12) {
        stop(found, problem::short_file);
        return false;
    }
    if (!is(buf + 8, "WAVE")) {
        stop(found, problem::not_wave, buf + 8, 8);
        return false;
    }
    // For RF64 and BW64 this stands only until take_body reads the ds64 chunk.
    found.riff_size = le32(reinterpret_cast<const unsigned char *>(buf) + 4);
    w.rf64 = !is(buf, "RIFF");
    return true;
}

// The header of the chunk at w.at; false where the walk ends there.
bool chunk_header(WALKING &w, unsigned char (&header)[8])
{
    if (w.count >= most_chunks) {
        stop(w.found, problem::too_many, nullptr, w.at);
        return false;
    }
    const long long n = bytes_at(w.source, w.buf, w.got, w.at, reinterpret_cast<char *>(header), sizeof header);
    // A clean end at or past the known length means no data chunk; some bytes but fewer than 8
    // mean a cut header. With length 1044, a header due at 1044 gives no_data and one due at 1040
    // gives cut_header. A last chunk of odd size without its pad byte puts w.at one past the end,
    // which is no_data too.
    const problem why = n < 0                                            ? problem::unreadable
                        : n == 0 && (!w.known || w.at >= w.source.length) ? problem::no_data
                        : n < 8                                           ? problem::cut_header
                                                                          : problem::none;
    if (why != problem::none) {
        stop(w.found, why, nullptr, w.at);
        return false;
    }
    if (w.rf64 && w.count == 0 && !is(reinterpret_cast<const char *>(header), "ds64")) {
        stop(w.found, problem::no_ds64, reinterpret_cast<const char *>(header), w.at);
        return false;
    }
    return true;
}

// The data chunk, whose header is at w.at: where the audio is, and how
// much of it there is.
void take_data(WALKING &w, std::uint64_t size)
{
    WALKED &found = w.found;
    found.has_data = true;
    found.data_offset = w.at + 8;
    // The ds64 size counts only where the 32-bit field is 0xFFFFFFFF; any other value there
    // stands, even in RF64.
    found.data_declared = w.rf64 && size == 0xFFFFFFFFU ? w.ds64_data : size;
    found.before = w.list.block;
    found.count = w.count;
    // For a stream, data_held stays 0 and data_is stays at its default until the caller runs
    // finish.
    if (w.known) {
        finish(found, w.source.length);
    }
}

// The body of a chunk before the audio that the walk reads: the format
// chunk's (16 to 40 bytes), fact's sample count, ds64's sizes. False where
// the walk ends there.
bool take_body(WALKING &w, const char *id, std::uint64_t size)
{
    WALKED &found = w.found;
    // Only the first format chunk and the first usable fact chunk count; later ones are listed but
    // not read. A fact chunk under 4 bytes is passed over, not a problem.
    const bool format = is(id, "fmt ") && !found.has_fmt;
    const bool fact = is(id, "fact") && size >= 4 && !found.has_fact;
    const bool ds64 = is(id, "ds64") && w.rf64 && w.count == 0;
    if (!format && !fact && !ds64) {
        return true;
    }
    if ((format && size < 16) || (ds64 && size < 24)) {
        stop(found, format ? problem::short_fmt : problem::no_ds64, id, w.at, size);
        return false;
    }
    unsigned char body[40] = {};
    // At most 40 bytes are read however large the chunk: a format chunk of 18 gives 18, one of
    // 1000 gives 40.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof body));
    // A failed read (-1) and a short one both differ from want, and both end as cut_header.
    if (bytes_at(w.source, w.buf, w.got, w.at + 8, reinterpret_cast<char *>(body), want) !=
        static_cast<long long>(want)) {
        stop(found, problem::cut_header, id, w.at);
        return false;
    }
    if (format) {
        found.has_fmt = true;
        found.fmt_offset = w.at;
        found.fmt_size = static_cast<std::uint32_t>(size);
        take_format(found, body, want);
    } else if (fact) {
        found.has_fact = true;
        found.fact_samples = le32(body);
    } else {
        // The first 8 bytes are the RIFF size, which replaces the 32-bit one, and the next 8 the
        // data size.
        found.riff_size = le64(body);
        w.ds64_data = le64(body + 8);
    }
    return true;
}

} // namespace

void walk(WALKED &found, const SOURCE &source, const char *buf, std::size_t got, LIST &list)
{
    // Clears all that an earlier walk left in found. The list keeps its block, and its old records
    // are overwritten from index 0.
    found = WALKED{};
    found.length = source.length;
    found.before = list.block;
    WALKING w{found, source, buf, got, list, source.length != unknown_length};
    if (!starts(w)) {
        return;
    }
    // Each turn returns or moves w.at forward by at least 8 bytes, and chunk_header bounds the
    // number of turns.
    for (;;) {
        unsigned char header[8];
        if (!chunk_header(w, header)) {
            return;
        }
        const char *id = reinterpret_cast<const char *>(header);
        const std::uint64_t size = le32(header + 4);
        // Tested before the check against the end, because a data size that runs past it is no
        // problem here: finish sorts it out.
        if (is(id, "data")) {
            if (!found.has_fmt) {
                stop(found, problem::no_fmt, id, w.at);
                return;
            }
            take_data(w, size);
            return;
        }
        // A chunk's size is 32 bits: no offset of at most 65,536 of them
        // overflows, but a chunk may run past the end.
        if (w.known && w.at + 8 + size > source.length) {
            stop(found, problem::past_end, id, w.at, size);
            return;
        }
        if (!take_body(w, id, size)) {
            return;
        }
        const CHUNK chunk{{id[0], id[1], id[2], id[3]}, w.at, size};
        if (!add_chunk(list, chunk, w.count)) {
            stop(found, problem::too_many, nullptr, w.at);
            return;
        }
        // Set again after each chunk, since add_chunk may have moved the block; found then holds a
        // current list even if the next chunk ends the walk.
        found.before = list.block;
        found.count = ++w.count;
        // An odd size is followed by a pad byte: a chunk at 12 of size 7 puts the next header at
        // 12 + 8 + 7 + 1 = 28.
        w.at += 8 + size + (size & 1U);
    }
}

const char *encoding_name(std::uint16_t format)
{
    switch (format) {
    case 0x0001: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0003: return "float";
    case 0x0006: return "A-law";
    case 0x0007: return "\xc2\xb5-law"; // µ
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MP3";
    default: return nullptr;
    }
}

std::uint64_t hundredths(const WALKED &found)
{
    std::uint64_t units = 0; // samples a second, or bytes
    std::uint64_t rate = 0;
    if (found.format == 1 || found.format == 3) {
        // A block_align of 0 gives no frames rather than a division by zero. A partial last frame
        // is dropped.
        units = found.block_align == 0 ? 0 : found.data_held / found.block_align;
        rate = found.rate;
    } else if (found.has_fact && found.rate != 0) {
        units = found.fact_samples;
        rate = found.rate;
    } else {
        units = found.data_held;
        rate = found.byte_rate;
    }
    if (rate == 0) {
        return 0;
    }
    // Whole seconds and remainder are scaled apart, so units * 100 is never formed; adding rate /
    // 2 rounds to the nearest. 66150 frames at 44100 give 100 + (2205000 + 22050) / 44100 = 150,
    // shown as 1.50 s.
    return units / rate * 100 + (units % rate * 100 + rate / 2) / rate;
}

namespace {

// The words of each problem; {id} the chunk's id as a terminal is shown it,
// {offset}, {size} and {length} in bytes.
constexpr const char *problem_words[] = {
    "",
    "a read at offset {offset} failed",
    "it starts with \"{id}\", not RIFF, RF64 or BW64",
    "the file ends within the 12 bytes of the RIFF header",
    "form \"{id}\" at offset 8, not WAVE",
    "no ds64 chunk at offset 12 gives the sizes of an {container} file",
    "the file ends inside a chunk at offset {offset}",
    "a {id} chunk at offset {offset} runs past the end of the file ({length} bytes)",
    "more than 65536 chunks before the audio",
    "no format chunk before the audio",
    "a format chunk of {size} bytes, shorter than 16",
    "no data chunk",
};
// The words are indexed by the problem's value, so they must keep the enum's order. This checks
// only their number, and relies on no_data being last.
static_assert(std::size(problem_words) == static_cast<std::size_t>(problem::no_data) + 1);

std::uint64_t fill(TEXT &text, std::string_view name, const void *values)
{
    const auto &found = *static_cast<const WALKED *>(values);
    std::uint64_t n = 0;
    if (name == "id") {
        put_shown(text, found.problem_id, sizeof found.problem_id);
        return 0;
    }
    if (name == "container") {
        put_shown(text, found.container, sizeof found.container);
        return 0;
    }
    // Any name other than those tested falls through to the file's length, so a new placeholder
    // needs a case of its own.
    n = name == "offset" ? found.problem_offset : name == "size" ? found.problem_size : found.length;
    put_count(text, n);
    return n;
}

} // namespace

void put_problem(TEXT &out, const WALKED &found)
{
    put_template(out, problem_words[static_cast<std::size_t>(found.why)], fill, &found);
}

void put_format(TEXT &out, const WALKED &found)
{
    if (const char *name = encoding_name(found.format)) {
        put(out, name);
    } else {
        put(out, "format code ");
        put_count(out, found.format);
    }
    if (found.bits != 0) {
        put(out, ", ");
        put_count(out, found.bits);
        put(out, "-bit");
        // Shown only when it says something new: 0 valid bits, or as many as the container, print
        // nothing.
        if (found.valid_bits != 0 && found.valid_bits < found.bits) {
            put(out, " (");
            put_count(out, found.valid_bits);
            put(out, " valid)");
        }
    }
    put(out, ", ");
    put_count(out, found.channels);
    put(out, found.channels == 1 ? " channel, " : " channels, ");
    put_count(out, found.rate);
}

void put_audio(TEXT &out, const WALKED &found)
{
    put_format(out, found);
    put(out, " Hz, ");
    // For a stream, finish must have run first: until then data_held is 0, and a PCM length would
    // come out as 0.
    put_hundredths(out, hundredths(found));
    put(out, " s from offset ");
    put_count(out, found.data_offset);
}

} // namespace chunks
