// SPDX-License-Identifier: MIT
// header.h: the canonical 44-byte header of a RIFF WAVE file, as one record
// filled by one read; its tag test and its byte order.
#ifndef WAVPEEK_HEADER_H
#define WAVPEEK_HEADER_H

#include "platform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The canonical header, laid end to end with nothing between the fields:
//
//   0 "RIFF"  4 size  8 "WAVE"  12 "fmt "  16 size (16)
//  20 format code  22 channels  24 sample rate  28 bytes/sec
//  32 block align  34 bits per sample  36 "data"  40 size
//
// Integers are little-endian two's complement in the file and signed here.
using RIFFCHUNK = struct {
    char ID[4];
    std::int32_t size;
};

using WAVEHEADER = struct {
    std::int16_t FormatTag;
    std::int16_t nChannels;
    std::int32_t nSamplesPerSec;
    std::int32_t nAvgBytesPerSec;
    std::int16_t nBlockAlign;
    std::int16_t samplesize;
};

using RIFF = struct {
    RIFFCHUNK ck;
    char formID[4];
    RIFFCHUNK fmtck;
    WAVEHEADER wavhdr;
    RIFFCHUNK datack;
};

// The record is filled by a single read, so its layout must be the file's.
// A host where it is not fails here rather than printing wrong numbers.
static_assert(sizeof(RIFFCHUNK) == 8);
static_assert(sizeof(WAVEHEADER) == 16);
static_assert(sizeof(RIFF) == 44);
static_assert(offsetof(RIFFCHUNK, ID) == 0 && offsetof(RIFFCHUNK, size) == 4);
static_assert(offsetof(RIFF, ck) == 0);
static_assert(offsetof(RIFF, formID) == 8);
static_assert(offsetof(RIFF, fmtck) == 12);
static_assert(offsetof(RIFF, wavhdr) == 20);
static_assert(offsetof(WAVEHEADER, FormatTag) == 0);
static_assert(offsetof(WAVEHEADER, nChannels) == 2);
static_assert(offsetof(WAVEHEADER, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEHEADER, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEHEADER, nBlockAlign) == 12);
static_assert(offsetof(WAVEHEADER, samplesize) == 14);
static_assert(offsetof(RIFF, datack) == 36);
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

namespace wavpeek {

// Unlike the C library's strncmp, this one answers the question "are the
// first num characters the same?": 1 for yes, 0 for no. A NUL byte is an
// ordinary byte here and does not end the comparison.
// Its parameters are plain char pointers, as the record and riffID have them;
// it writes through neither.
// cppcheck-suppress constParameter
inline int strncmp(char *str1, char *str2, int num) // NOLINT(readability-non-const-parameter)
{
    for (int i = 0; i < num; i++) {
        if (str1[i] != str2[i]) {
            return 0;
        }
    }
    return 1;
}

} // namespace wavpeek

// The file holds its integers little-endian; a big-endian host turns each
// field around after the read. On a little-endian host this is nothing.
template <typename T> static T from_le(T value)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto bytes = std::bit_cast<std::array<unsigned char, sizeof value>>(value);
        std::reverse(bytes.begin(), bytes.end());
        return std::bit_cast<T>(bytes);
    }
    return value;
}

[[maybe_unused]] static void to_host_order(RIFF &hdr)
{
    hdr.ck.size = from_le(hdr.ck.size);
    hdr.fmtck.size = from_le(hdr.fmtck.size);
    hdr.wavhdr.FormatTag = from_le(hdr.wavhdr.FormatTag);
    hdr.wavhdr.nChannels = from_le(hdr.wavhdr.nChannels);
    hdr.wavhdr.nSamplesPerSec = from_le(hdr.wavhdr.nSamplesPerSec);
    hdr.wavhdr.nAvgBytesPerSec = from_le(hdr.wavhdr.nAvgBytesPerSec);
    hdr.wavhdr.nBlockAlign = from_le(hdr.wavhdr.nBlockAlign);
    hdr.wavhdr.samplesize = from_le(hdr.wavhdr.samplesize);
    hdr.datack.size = from_le(hdr.datack.size);
}

// On a pipe, a FIFO or a terminal a short count is only what has arrived
// so far, not the end of the file: read on until the record is full, the
// file ends (a count of 0) or a read fails. The bytes never sent stay zero.
// size is the record's.
[[maybe_unused]] static int read_header(int fd, char *buf, int size)
{
    // One read of the whole record: what a regular file gives at once.
    auto n = platform::read_input(fd, buf, static_cast<unsigned>(size));
    int got = 0;
    while (n > 0) {
        got += static_cast<int>(n);
        if (got == size) {
            break;
        }
        // The rest arrives at the start of a buffer of its own: at an offset
        // into the record, _FORTIFY_SOURCE=2 cannot see the room left, and
        // the read would go unchecked.
        char rest[sizeof(RIFF)];
        n = platform::read_input(fd, rest, static_cast<unsigned>(size - got));
        if (n > 0) {
            std::memcpy(buf + got, rest, static_cast<std::size_t>(n));
        }
    }
    return n < 0 ? -1 : got;
}

#endif
