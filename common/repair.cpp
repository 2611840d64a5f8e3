// SPDX-License-Identifier: MIT
// repair.cpp: the plan of a fix (repair.h).
#include "repair.h"

#include <cstring>
#include <string_view>

namespace repair {
namespace {

constexpr std::uint64_t most_riff = 0xFFFFFFFFU; // a 32-bit size field

void put_number(TEXT &out, std::uint64_t value)
{
    char digits[20];
    auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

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
    put(plan.changes, std::string_view("", 1));
    plan.changes_count++;
}

// "a 20 -> 16" style: what a field was and what it becomes.
void changed(PLAN &plan, const char *what, std::uint64_t from, std::uint64_t to)
{
    put(plan.changes, what);
    put(plan.changes, " ");
    put_number(plan.changes, from);
    put(plan.changes, " -> ");
    put_number(plan.changes, to);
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
// the format chunk and RF64's ds64.
bool moves(const chunks::CHUNK &chunk, const chunks::WALKED &found)
{
    return chunk.offset != found.fmt_offset && std::memcmp(chunk.id, "ds64", 4) != 0;
}

// "moved a LIST chunk after the audio", "dropped LIST and bext chunks",
// "moved 7 chunks after the audio": the ids while there are few.
void put_chunks(PLAN &plan, const chunks::WALKED &found, std::uint32_t moved, bool drop)
{
    TEXT &out = plan.changes;
    put(out, drop ? "dropped " : "moved ");
    if (moved > 4) {
        put_number(out, moved);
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

// The pieces' block, grown to hold need of them.
PIECE *pieces = nullptr;
std::size_t room = 0;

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
    if (count == room) {
        const std::size_t more = room == 0 ? 64 : 2 * room;
        void *bigger = platform::grow(pieces, room * sizeof(PIECE), count * sizeof(PIECE), more * sizeof(PIECE));
        if (bigger == nullptr) {
            return false;
        }
        pieces = static_cast<PIECE *>(bigger);
        room = more;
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
    put_number(out, found.format);
    if (const char *name = chunks::encoding_name(found.format)) {
        put(out, " (");
        put(out, name);
        put(out, ")");
    }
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
    const std::uint64_t channels = found.channels;
    const std::uint64_t bits = found.bits;
    const std::uint64_t rate = found.rate;
    if (found.format != 1) {
        put_encoding(why, found);
        out.convert = true;
        refuse(out);
        return true;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        put(why, "sample size ");
        put_number(why, bits);
        put(why, " bits, not 8, 16, 24 or 32");
        out.convert = true;
        out.convert_bits = bits > 16 ? 24 : 16;
        refuse(out);
        return true;
    }
    if (found.valid_bits > bits) {
        put(why, "valid bits ");
        put_number(why, found.valid_bits);
        put(why, ", more than the ");
        put_number(why, bits);
        put(why, "-bit container's");
        refuse(out);
        return true;
    }
    if (channels == 0) {
        put(why, "0 channels");
        refuse(out);
        return true;
    }
    if (rate == 0) {
        put(why, "sample rate 0");
        refuse(out);
        return true;
    }
    const std::uint64_t block = channels * (bits / 8);
    const std::uint64_t byte_rate = rate * block;
    if (block > 0xFFFFU) {
        put(why, "block alignment ");
        put_number(why, block);
        put(why, " (");
        put_number(why, channels);
        put(why, " channels of ");
        put_number(why, bits);
        put(why, " bits), more than 16 bits hold");
        refuse(out);
        return true;
    }
    if (byte_rate > most_riff) {
        put_number(why, byte_rate);
        put(why, " bytes per second, more than 32 bits hold");
        refuse(out);
        return true;
    }

    // The audio: the whole frames of what the file holds of the data
    // chunk. A size that a stream left unset or wrong is had only where
    // the data chunk ends the file.
    const std::uint64_t audio = found.data_held / block * block;
    const bool whole = found.data_is == chunks::data_size::declared && audio == found.data_held;
    const std::uint64_t after_audio = found.data_offset + audio;
    const std::uint64_t rest = found.length - after_audio; // a pad byte and chunks, or a partial frame
    std::uint32_t moved = 0;
    std::uint64_t moved_bytes = 0;
    for (std::uint32_t i = 0; i < found.count; i++) {
        if (moves(found.before[i], found)) {
            moved++;
            const std::uint64_t size = found.before[i].size;
            moved_bytes += 8 + size + (size & 1U);
        }
    }
    // The chunks moved go right after the audio, where a reader that walks
    // the chunks finds them, one pad byte on after an odd-sized audio
    // chunk: the file's own where it has one, else a zero byte.
    const bool chunks_follow = moved > 0 && !drop;
    const bool odd = (audio & 1U) != 0;
    const bool own_pad = chunks_follow && odd && whole && rest > 0;
    const bool zero_pad = chunks_follow && odd && !own_pad;
    const std::uint64_t length = 44 + audio + (zero_pad ? 1 : 0) + (chunks_follow ? moved_bytes : 0) + rest;
    const bool rf64 = std::memcmp(found.container, "RIFF", 4) != 0;
    if (length - 8 > most_riff) {
        if (rf64) {
            put(why, "an ");
            put_id(why, found.container);
            put(why, " file of ");
        }
        put_number(why, rf64 ? found.length : audio);
        put(why, rf64 ? " bytes, more than the 4 GiB a RIFF file holds"
                      : " bytes of audio, more than the 4 GiB a RIFF file holds");
        refuse(out);
        return true;
    }

    const bool layout_kept = !rf64 && found.fmt_offset == 12 && found.fmt_size == 16 && found.format_tag == 1 &&
                             found.data_offset == 44;

    // The changes, in the order of the file.
    if (rf64) {
        put_id(why, found.container);
        put(why, " -> RIFF, ds64 dropped");
        end_change(out);
    }
    if (moved > 0) {
        put_chunks(out, found, moved, drop);
    }
    if (found.fmt_size != 16) {
        put(why, "format chunk ");
        put_number(why, found.fmt_size);
        put(why, " -> 16 bytes");
        end_change(out);
    }
    if (found.extensible && found.channel_mask != 0) {
        put(why, "channel mask ");
        put_hex(why, found.channel_mask);
        put(why, " dropped");
        end_change(out);
    }
    if (found.valid_bits != 0 && found.valid_bits < bits) {
        put(why, "valid bits ");
        put_number(why, found.valid_bits);
        put(why, " of ");
        put_number(why, bits);
        put(why, " dropped");
        end_change(out);
    }
    if (found.block_align != block) {
        changed(out, "block alignment", found.block_align, block);
    }
    if (found.byte_rate != byte_rate) {
        changed(out, "bytes per second", found.byte_rate, byte_rate);
    }
    if (audio != found.data_declared) {
        changed(out, "data size", found.data_declared, audio);
    }
    // A RIFF size that was right for the old file changes with its layout,
    // and says nothing.
    if (found.riff_size != length - 8 && found.riff_size != found.length - 8) {
        changed(out, "RIFF size", found.riff_size, length - 8);
    }

    unsigned char *h = out.header;
    std::memcpy(h, "RIFF", 4);
    store32(h + 4, length - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    store32(h + 16, 16);
    store16(h + 20, 1);
    store16(h + 22, channels);
    store32(h + 24, rate);
    store32(h + 28, byte_rate);
    store16(h + 32, block);
    store16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    store32(h + 40, audio);
    out.audio = audio;
    out.length = length;
    out.is = outcome::fixable;
    out.in_place = layout_kept;
    SEEN after{};
    std::memcpy(after.bytes, h, sizeof after.bytes);
    after.got = sizeof after.bytes;
    after.size = length;
    static TEXT left{.fd = -1, .terminal = 1};
    if (verdict::broken(after, left) != verdict::rule::none) {
        out.changes_count = 0;
        why.len = 0;
        put(why, std::string_view(left.buf, left.len));
        put(why, " (after a fix)");
        refuse(out);
        return true;
    }
    if (out.in_place) {
        return true;
    }
    std::size_t count = 0;
    bool room_left = add_piece(out, count, found.data_offset, audio, false);
    if (own_pad) {
        room_left = room_left && add_piece(out, count, after_audio, 1, false);
    }
    if (zero_pad) {
        room_left = room_left && add_piece(out, count, 0, 1, true);
    }
    for (std::uint32_t i = 0; chunks_follow && i < found.count; i++) {
        const chunks::CHUNK &chunk = found.before[i];
        if (moves(chunk, found)) {
            room_left = room_left && add_piece(out, count, chunk.offset, 8 + chunk.size + (chunk.size & 1U), false);
        }
    }
    const std::uint64_t tail = own_pad ? after_audio + 1 : after_audio;
    room_left = room_left && add_piece(out, count, tail, found.length - tail, false);
    out.count = count;
    return room_left;
}

const char *next_change(const PLAN &plan, const char *at)
{
    const char *end = plan.changes.buf + plan.changes.len;
    const char *next = at == nullptr ? plan.changes.buf : at + std::strlen(at) + 1;
    return next < end ? next : nullptr;
}

} // namespace repair
