// SPDX-License-Identifier: MIT
// repair.cpp: the plan of a fix (repair.h).
#include "repair.h"
#include "blocks.h"
#include "names.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace repair {
namespace {

constexpr std::uint64_t most_riff = 0xFFFFFFFFU; // a 32-bit size field

void put_hex(TEXT &out, std::uint64_t value)
{
    char digits[16];
    auto *const end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    put(out, "0x");
    for (char *c = digits; c != end; c++) {
        *c = *c >= 'a' && *c <= 'f' ? static_cast<char>(*c - 'a' + 'A') : *c;
    }
    put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void put_id(TEXT &out, const char (&id)[4]) { put_shown(out, id, sizeof id); }

// One change is ended; the next begins.
void end_change(PLAN &plan)
{
    const char nul = '\0';
    put(plan.changes, std::string_view(&nul, 1));
    plan.changes_count++;
}

// "a 20 -> 16" style: what a field was and what it becomes.
void changed(PLAN &plan, const char *what, std::uint64_t from, std::uint64_t to)
{
    put(plan.changes, what);
    put(plan.changes, " ");
    put_count(plan.changes, from);
    put(plan.changes, " -> ");
    put_count(plan.changes, to);
    end_change(plan);
}

void refuse(PLAN &plan)
{
    plan.is = outcome::refused;
    end_change(plan);
}

void store16(unsigned char *at, std::uint64_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFFU);
    at[1] = static_cast<unsigned char>(value >> 8U & 0xFFU);
}

void store32(unsigned char *at, std::uint64_t value)
{
    store16(at, value & 0xFFFFU);
    store16(at + 2, value >> 16U & 0xFFFFU);
}

// The chunks before the audio that the fix takes away from there: all but
// the format chunk and an RF64 or BW64 file's ds64, which the RIFF file
// made of it has no use for. (A ds64 in a RIFF file is a chunk like any
// other: moved, not lost.)
bool moves(const chunks::CHUNK &chunk, const chunks::WALKED &found)
{
    const bool rf64 = std::memcmp(found.container, "RIFF", 4) != 0;
    return chunk.offset != found.fmt_offset && !(rf64 && std::memcmp(chunk.id, "ds64", 4) == 0);
}

// "moved a LIST chunk after the audio", "dropped LIST and bext chunks",
// "moved 7 chunks after the audio": the ids while there are few.
void put_chunks(PLAN &plan, const chunks::WALKED &found, std::uint32_t moved, bool drop)
{
    TEXT &out = plan.changes;
    put(out, drop ? "dropped " : "moved ");
    if (moved > 4) {
        put_count(out, moved);
        put(out, " chunks");
    } else {
        put(out, moved == 1 ? "a " : "");
        std::uint32_t seen = 0;
        for (std::uint32_t i = 0; i < found.count; i++) {
            if (!moves(found.before[i], found)) {
                continue;
            }
            seen++;
            if (seen > 1) {
                put(out, seen == moved ? " and " : ", ");
            }
            put_id(out, found.before[i].id);
        }
        put(out, moved == 1 ? " chunk" : " chunks");
    }
    if (!drop) {
        put(out, " after the audio");
    }
    end_change(plan);
}

// The pieces' block, grown to hold need of them: each thread's own, as
// wavpeek-fix plans files on several.
thread_local PIECE *pieces = nullptr;
thread_local std::size_t room = 0;

bool add_piece(PLAN &plan, std::size_t &count, std::uint64_t from, std::uint64_t length, bool zero)
{
    if (length == 0) {
        return true;
    }
    // A run that goes on from the last one joins it.
    if (count > 0 && !zero && !pieces[count - 1].zero && pieces[count - 1].from + pieces[count - 1].length == from) {
        pieces[count - 1].length += length;
        return true;
    }
    if (!room_for_one(pieces, room, count, 64)) {
        return false;
    }
    pieces[count++] = PIECE{from, length, zero};
    plan.pieces = pieces;
    return true;
}

// Why the encoding is not one a reader of fixed offsets reads.
void put_encoding(TEXT &out, const chunks::WALKED &found)
{
    if (found.extensible) {
        put(out, "extensible format, sub-format ");
    } else {
        put(out, "format code ");
    }
    put_count(out, found.format);
    if (const char *name = chunks::encoding_name(found.format)) {
        put(out, " (");
        put(out, name);
        put(out, ")");
    }
}

} // namespace

namespace {

std::uint64_t block_of(const chunks::WALKED &a) { return static_cast<std::uint64_t>(a.channels) * (a.bits / 8U); }
std::uint64_t byte_rate_of(const chunks::WALKED &a) { return a.rate * block_of(a); }

// What no fix makes canonical, in the order tried: each a test, its words
// (a template whose {names} fill_refusal() gives), and whether converting
// the audio is the answer.
struct REFUSAL {
    bool (*breaks)(const chunks::WALKED &a);
    const char *words;
    bool convert;
};

constexpr REFUSAL refusals[] = {
    {[](const chunks::WALKED &a) { return a.format != 1; }, "{encoding}", true},
    {[](const chunks::WALKED &a) { return a.bits != 8 && a.bits != 16 && a.bits != 24 && a.bits != 32; },
     "sample size {bits} bits, not 8, 16, 24 or 32", true},
    {[](const chunks::WALKED &a) { return a.valid_bits > a.bits; },
     "valid bits {valid_bits}, more than the {bits}-bit container's", false},
    {[](const chunks::WALKED &a) { return a.channels == 0; }, "0 channels", false},
    {[](const chunks::WALKED &a) { return a.rate == 0; }, "sample rate 0", false},
    {[](const chunks::WALKED &a) { return block_of(a) > 0xFFFFU; },
     "block alignment {block} ({channels} channels of {bits} bits), more than 16 bits hold", false},
    {[](const chunks::WALKED &a) { return byte_rate_of(a) > most_riff; },
     "{byte_rate} bytes per second, more than 32 bits hold", false},
};

std::uint64_t fill_refusal(TEXT &text, std::string_view name, const void *values)
{
    const auto &a = *static_cast<const chunks::WALKED *>(values);
    if (name == "encoding") {
        put_encoding(text, a);
        return 0;
    }
    const std::uint64_t n = name == "bits"         ? a.bits
                            : name == "valid_bits" ? a.valid_bits
                            : name == "block"      ? block_of(a)
                            : name == "channels"   ? a.channels
                                                   : byte_rate_of(a);
    put_count(text, n);
    return n;
}

// Where everything goes in the new file.
struct LAYOUT {
    std::uint64_t audio = 0;       // whole frames
    std::uint64_t after_audio = 0; // the offset in the old file where the audio ends
    std::uint64_t rest = 0;        // the old file's bytes after it: a pad byte and chunks, or a partial frame
    std::uint32_t moved = 0;       // chunks taken from before the audio
    std::uint64_t moved_bytes = 0;
    bool chunks_follow = false; // the chunks moved come right after the audio
    bool own_pad = false;       // after the file's own pad byte
    bool zero_pad = false;      // after a zero byte
    std::uint64_t length = 0;
    bool rf64 = false;
    bool in_place = false; // only the header changes
};

// The audio: the whole frames of what the file holds of the data chunk. A
// size that a stream left unset or wrong is had only where the data chunk
// ends the file. The chunks moved go right after the audio, where a reader
// that walks the chunks finds them, one pad byte on after an odd-sized
// audio chunk: the file's own where it has one, else a zero byte.
LAYOUT lay_out(const chunks::WALKED &found, bool drop)
{
    LAYOUT l;
    const std::uint64_t block = block_of(found);
    l.audio = found.data_held / block * block;
    const bool whole = found.data_is == chunks::data_size::declared && l.audio == found.data_held;
    l.after_audio = found.data_offset + l.audio;
    l.rest = found.length - l.after_audio;
    for (std::uint32_t i = 0; i < found.count; i++) {
        if (moves(found.before[i], found)) {
            l.moved++;
            const std::uint64_t size = found.before[i].size;
            l.moved_bytes += 8 + size + (size & 1U);
        }
    }
    l.chunks_follow = l.moved > 0 && !drop;
    const bool odd = (l.audio & 1U) != 0;
    l.own_pad = l.chunks_follow && odd && whole && l.rest > 0;
    l.zero_pad = l.chunks_follow && odd && !l.own_pad;
    l.length = 44 + l.audio + (l.zero_pad ? 1 : 0) + (l.chunks_follow ? l.moved_bytes : 0) + l.rest;
    l.rf64 = std::memcmp(found.container, "RIFF", 4) != 0;
    l.in_place = !l.rf64 && found.fmt_offset == 12 && found.fmt_size == 16 && found.format_tag == 1 &&
                 found.data_offset == 44;
    return l;
}

// What the fix changes, in the order of the file.
void put_changes(PLAN &out, const chunks::WALKED &found, const LAYOUT &l, bool drop)
{
    TEXT &why = out.changes;
    if (l.rf64) {
        put_id(why, found.container);
        put(why, " -> RIFF, ds64 dropped");
        end_change(out);
    }
    if (l.moved > 0) {
        put_chunks(out, found, l.moved, drop);
    }
    if (found.fmt_size != 16) {
        put(why, "format chunk ");
        put_count(why, found.fmt_size);
        put(why, " -> 16 bytes");
        end_change(out);
    }
    if (found.extensible && found.channel_mask != 0) {
        put(why, "channel mask ");
        put_hex(why, found.channel_mask);
        put(why, " dropped");
        end_change(out);
    }
    if (found.valid_bits != 0 && found.valid_bits < found.bits) {
        put(why, "valid bits ");
        put_count(why, found.valid_bits);
        put(why, " of ");
        put_count(why, found.bits);
        put(why, " dropped");
        end_change(out);
    }
    struct FIELD {
        const char *name;
        std::uint64_t was, becomes;
        bool says;
    };
    // A RIFF size that was right for the old file changes with its layout,
    // and says nothing.
    const FIELD fields[] = {
        {"block alignment", found.block_align, block_of(found), true},
        {"bytes per second", found.byte_rate, byte_rate_of(found), true},
        {"data size", found.data_declared, l.audio, true},
        {"RIFF size", found.riff_size, l.length - 8, found.riff_size != found.length - 8},
    };
    for (const FIELD &field : fields) {
        if (field.was != field.becomes && field.says) {
            changed(out, field.name, field.was, field.becomes);
        }
    }
}

void put_tag(unsigned char *at, const char *tag) { std::copy_n(tag, 4, at); }

void build_header(PLAN &out, const chunks::WALKED &found, const LAYOUT &l)
{
    unsigned char *h = out.header;
    put_tag(h, "RIFF");
    store32(h + 4, l.length - 8);
    put_tag(h + 8, "WAVE");
    put_tag(h + 12, "fmt ");
    store32(h + 16, 16);
    store16(h + 20, 1);
    store16(h + 22, found.channels);
    store32(h + 24, found.rate);
    store32(h + 28, byte_rate_of(found));
    store16(h + 32, block_of(found));
    store16(h + 34, found.bits);
    put_tag(h + 36, "data");
    store32(h + 40, l.audio);
}

// The runs after the header; false out of memory.
bool add_pieces(PLAN &out, const chunks::WALKED &found, const LAYOUT &l)
{
    std::size_t count = 0;
    bool room_left = add_piece(out, count, found.data_offset, l.audio, false);
    if (l.own_pad) {
        room_left = room_left && add_piece(out, count, l.after_audio, 1, false);
    }
    if (l.zero_pad) {
        room_left = room_left && add_piece(out, count, 0, 1, true);
    }
    for (std::uint32_t i = 0; l.chunks_follow && i < found.count; i++) {
        const chunks::CHUNK &chunk = found.before[i];
        if (moves(chunk, found)) {
            room_left = room_left && add_piece(out, count, chunk.offset, 8 + chunk.size + (chunk.size & 1U), false);
        }
    }
    const std::uint64_t tail = l.own_pad ? l.after_audio + 1 : l.after_audio;
    room_left = room_left && add_piece(out, count, tail, found.length - tail, false);
    out.count = count;
    return room_left;
}

} // namespace

bool plan(PLAN &out, const SEEN &seen, const chunks::WALKED &found, bool drop)
{
    out = PLAN{};
    TEXT &why = out.changes;
    if (verdict::broken(seen, why) == verdict::rule::none) {
        out.is = outcome::canonical;
        return true;
    }
    why.len = 0;
    if (found.why != chunks::problem::none) {
        chunks::put_problem(why, found);
        refuse(out);
        return true;
    }
    const auto *refusal = std::find_if(std::begin(refusals), std::end(refusals),
                                       [&found](const REFUSAL &r) { return r.breaks(found); });
    if (refusal != std::end(refusals)) {
        const REFUSAL &r = *refusal;
        put_template(why, r.words, fill_refusal, &found);
        out.convert = r.convert;
        out.convert_bits = found.format == 1 && found.bits > 16 ? 24 : 16;
        refuse(out);
        return true;
    }
    const LAYOUT l = lay_out(found, drop);
    if (l.length - 8 > most_riff) {
        if (l.rf64) {
            put(why, "an ");
            put_id(why, found.container);
            put(why, " file of ");
        }
        put_count(why, l.rf64 ? found.length : l.audio);
        put(why, l.rf64 ? " bytes, more than the 4 GiB a RIFF file holds"
                        : " bytes of audio, more than the 4 GiB a RIFF file holds");
        refuse(out);
        return true;
    }
    put_changes(out, found, l, drop);
    build_header(out, found, l);
    out.audio = l.audio;
    out.length = l.length;
    out.is = outcome::fixable;
    out.in_place = l.in_place;
    // The safety net: the new header as wavpeek-check judges it.
    SEEN after{};
    std::copy_n(out.header, sizeof after.bytes, after.bytes);
    after.got = sizeof after.bytes;
    after.size = l.length;
    thread_local TEXT left{.fd = -1, .terminal = 1};
    if (verdict::broken(after, left) != verdict::rule::none) {
        out.changes_count = 0;
        why.len = 0;
        put(why, std::string_view(left.buf, left.len));
        put(why, " (after a fix)");
        refuse(out);
        return true;
    }
    return add_pieces(out, found, l); // for --output, a fix in place's too
}

const char *next_change(const PLAN &plan, const char *at)
{
    const char *end = plan.changes.buf + plan.changes.len;
    const char *next = at == nullptr ? plan.changes.buf : at + std::strlen(at) + 1;
    return next < end ? next : nullptr;
}

} // namespace repair
