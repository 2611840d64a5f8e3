// SPDX-License-Identifier: MIT
// chunks.h: a WAVE file's chunks as a careful reader walks them, from offset
// 12 to the end of the file (not to the end the RIFF size gives), up to the
// first data chunk: where the audio starts, how much of it the file holds,
// and what its format chunk says it is.
//
// RIFF, and RF64 and BW64 with their real sizes from the ds64 chunk; chunk
// sizes padded to even. The audio itself is never read: the first read
// takes the file's first 4 KiB, which holds every chunk before the audio of
// the files that producers write, and each chunk header past it costs one
// read more. A hostile file ends the walk with a problem, never with a hang
// or a read of its audio: a chunk that runs past the end, a size that
// overflows, more than most_chunks chunks before the audio.
#ifndef WAVPEEK_CHUNKS_H
#define WAVPEEK_CHUNKS_H

#include "platform.h"
#include "text.h"

#include <cstddef>
#include <cstdint>

namespace chunks {

constexpr std::size_t first_read = 4096;
constexpr std::uint32_t most_chunks = 65536;
// The length of a stream not yet read to its end.
constexpr std::uint64_t unknown_length = UINT64_MAX;

// Where the bytes come from. read_at reads up to count bytes at offset into
// buf and gives the count (0 at the end of the file) or -1 for an error. The
// walk asks for offsets that never go back before the end of its last read,
// so that a stream, read forward, can serve them too.
struct SOURCE {
    long long (*read_at)(void *context, std::uint64_t offset, char *buf, std::size_t count);
    void *context;
    std::uint64_t length; // unknown_length for a stream; chunks::finish then takes it
};

// A SOURCE's read_at for an open file: context points at its descriptor.
long long read_file_at(void *context, std::uint64_t offset, char *buf, std::size_t count);

// How the data chunk's size was found. Where it is not declared, the
// file's bytes after the data chunk's header are the audio.
enum class data_size : unsigned char {
    declared,    // the size, held whole or cut short by the end of the file
    unset,       // 0, with bytes after it: a size a stream left unset
    placeholder, // 0xFFFFFFFF or 0x7FFFF000, which writers leave for a length they did not know
    past_end,    // any other size that runs past the end of the file
};

// A chunk before the audio: its id, the offset of its header, its size as
// declared (ds64's for data).
struct CHUNK {
    char id[4];
    std::uint64_t offset;
    std::uint64_t size;
};

// Why a walk found no audio. Each has its words in chunks.cpp, a template
// whose {id}, {offset}, {size} and {length} the walk's values fill.
enum class problem : unsigned char {
    none,
    unreadable,     // a read failed: platform::last_error() says why
    not_riff,       // the file starts with neither RIFF, RF64 nor BW64
    short_file,     // the file ends before the 12 bytes of RIFF's header
    not_wave,       // the form is not WAVE
    no_ds64,        // RF64 or BW64 without a ds64 chunk first
    cut_header,     // the file ends inside a chunk's header
    past_end,       // a chunk before the audio runs past the end of the file
    too_many,       // more than most_chunks chunks before the audio
    no_fmt,         // the data chunk comes before any format chunk
    short_fmt,      // a format chunk shorter than 16 bytes
    no_data,        // the file ends with no data chunk
};

// What the walk found. The format's fields are the format chunk's; format
// is the encoding's code, an extensible chunk's resolved through its
// sub-format (the GUID's first two bytes), and extensible says which it was.
struct WALKED {
    problem why = problem::none;
    char container[4] = {}; // RIFF, RF64 or BW64
    std::uint64_t length = 0;     // the file's length
    std::uint64_t riff_size = 0;  // as declared (ds64's for RF64)
    // the format chunk
    bool has_fmt = false;
    std::uint64_t fmt_offset = 0; // of its header
    std::uint32_t fmt_size = 0;
    std::uint16_t format_tag = 0; // as stored
    std::uint16_t format = 0;     // the encoding
    bool extensible = false;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;       // a sample's container
    std::uint16_t valid_bits = 0; // the extensible chunk's, else bits
    std::uint32_t channel_mask = 0;
    // the fact chunk, if one comes before the audio
    bool has_fact = false;
    std::uint64_t fact_samples = 0;
    // the data chunk
    bool has_data = false;
    std::uint64_t data_offset = 0;   // the first byte of audio
    std::uint64_t data_declared = 0; // its size as declared (ds64's for RF64)
    std::uint64_t data_held = 0;     // the bytes of it that the file holds
    data_size data_is = data_size::declared;
    // the chunks before the audio, fmt and ds64 among them, in their order,
    // in the walk's LIST.
    const CHUNK *before = nullptr;
    std::uint32_t count = 0;
    // the chunk the problem names
    char problem_id[4] = {};
    std::uint64_t problem_offset = 0;
    std::uint64_t problem_size = 0;
};

// How many of a file of length bytes the first read takes: at most
// first_read.
std::size_t first_want(std::uint64_t length);

// Where a walk keeps the chunks before the audio: a block of the caller's,
// one for each walk at a time, grown as needed and kept for the next.
struct LIST {
    CHUNK *block = nullptr;
    std::size_t room = 0;
};

// Walks the file's chunks. buf holds the file's first bytes (got of them,
// the first read's), which the caller read; the walk reads the rest it
// needs from source, and lists the chunks before the audio in list (which
// found.before then points into). Where source.length is unknown_length,
// finish() is to be called once the stream has ended.
void walk(WALKED &found, const SOURCE &source, const char *buf, std::size_t got, LIST &list);

// The data chunk's bytes that a file of length holds, once a stream's
// length is known.
void finish(WALKED &found, std::uint64_t length);

// The audio's length in seconds, as hundredths: for PCM and float whole
// frames over the rate; otherwise the fact chunk's samples over the rate,
// else the bytes over the byte rate. 0 where the rate is 0.
std::uint64_t hundredths(const WALKED &found);

// The encoding's name: PCM, float, A-law, µ-law, ADPCM, MP3; nullptr for
// another code.
const char *encoding_name(std::uint16_t format);

// The problem's words, in out: "a LIST chunk at offset 36 runs past the
// end of the file (1044 bytes)".
void put_problem(TEXT &out, const WALKED &found);

// The format the walk found (its encoding, bits, valid bits, channels and
// rate), as the lines name it, in out: "PCM, 16-bit, 2 channels, 44100"
// (the rate's unit is the caller's, with what follows it); "format code
// 85" for a code without a name; no bits where they are 0, and valid bits
// short of the container's as "24-bit (20 valid)".
void put_format(TEXT &out, const WALKED &found);

// What the file holds, in out: its format, then " Hz, 1.00 s from offset
// 78".
void put_audio(TEXT &out, const WALKED &found);

} // namespace chunks

#endif
