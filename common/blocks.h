// SPDX-License-Identifier: MIT
// blocks.h: records kept in a block from the system (platform::grow, not
// malloc), made twice as large each time it fills.
#ifndef WAVPEEK_BLOCKS_H
#define WAVPEEK_BLOCKS_H

#include "platform.h"

#include <cstddef>

// Room in block, of room records with count of them used, for one more:
// where it is full, a block twice as large (first records, the first time)
// with the used ones copied. False when the system has no more memory; the
// block is then as it was.
template <typename T> bool room_for_one(T *&block, std::size_t &room, std::size_t count, std::size_t first)
{
    if (count < room) {
        return true;
    }
    const std::size_t more = room == 0 ? first : 2 * room;
    void *bigger = platform::grow(block, room * sizeof(T), count * sizeof(T), more * sizeof(T));
    if (bigger == nullptr) {
        return false;
    }
    block = static_cast<T *>(bigger);
    room = more;
    return true;
}

#endif
