// SPDX-License-Identifier: MIT
// repair.h: what wavpeek-fix makes of a WAVE file that the chunk walk has
// read: whether it is canonical already, what would make it so without
// touching a byte of its audio, or why nothing can.
//
// The new file is the canonical 44-byte header, then the audio's bytes as
// they are, then what the file held after its audio, with the chunks that
// stood before the audio moved after it (or dropped). Only integer PCM of
// 8, 16, 24 or 32 bits a sample is fixed: a reader of fixed offsets takes
// every file for that. Every other encoding, a container of another size,
// and more than a RIFF file's 4 GiB are refused, with the reason.
#ifndef WAVPEEK_REPAIR_H
#define WAVPEEK_REPAIR_H

#include "chunks.h"
#include "platform.h"
#include "text.h"
#include "verdict.h"

#include <cstddef>
#include <cstdint>

namespace repair {

enum class outcome : unsigned char {
    canonical, // a reader of fixed offsets reads it right: left alone
    fixable,
    refused,
};

// A run of the new file after its header: length bytes of the original
// from offset from, or, where zero is set, that many zero bytes (the pad
// byte that an odd-sized audio chunk needs before a chunk after it).
struct PIECE {
    std::uint64_t from;
    std::uint64_t length;
    bool zero;
};

struct PLAN {
    outcome is = outcome::refused;
    // Only the 44 bytes at offset 0 change: the header is rewritten in
    // place, the rest of the file stays where it is.
    bool in_place = false;
    // A refusal that converting the audio answers (the sox recipe); its
    // sample size to suggest.
    bool convert = false;
    unsigned convert_bits = 16;
    unsigned char header[44] = {}; // the new header, as the file holds it
    std::uint64_t audio = 0;       // the data size: whole frames
    std::uint64_t length = 0;      // the new file's length
    // The runs after the header, in order; the block is the plan's and
    // lasts until the next plan made on the same thread.
    const PIECE *pieces = nullptr;
    std::size_t count = 0;
    // What the fix changes, or why there is none: each change a NUL-ended
    // string, one after the other, in changes.buf (its codes shown as on a
    // terminal, \xHH). The reason of a refusal likewise, alone.
    TEXT changes{.fd = -1, .terminal = 1};
    std::size_t changes_count = 0;
};

// The plan for a file: canonical where wavpeek-check says so of its first
// bytes (seen), else what the walk found of it (its problem, if any, is
// the reason of a refusal). drop: the chunks before the audio are dropped
// rather than moved. A fix whose header wavpeek-check would not call
// canonical is refused with its reason. Out of memory for the pieces,
// false.
bool plan(PLAN &out, const SEEN &seen, const chunks::WALKED &found, bool drop);

// The next change after at (nullptr for the first), or nullptr after the
// last.
const char *next_change(const PLAN &plan, const char *at);

} // namespace repair

#endif
