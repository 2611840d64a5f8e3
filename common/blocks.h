// SPDX-License-Identifier: MIT
// blocks.h: records kept in a block from the system (platform::grow, not
// malloc), made larger as they come: twice as large each time, so that a
// list of n records is copied about n times in all.
#ifndef WAVPEEK_BLOCKS_H
#define WAVPEEK_BLOCKS_H

#include "platform.h"

#include <algorithm>
#include <cstddef>

// Room in block, of room records with its first used kept, for need of
// them: where there is less, a block of need, of twice room or of least
// records, whichever is most (a page's worth unless least is given). False
// when the system has no more memory; the block is then as it was.
template <typename T>
bool make_room(T *&block, std::size_t &room, std::size_t used, std::size_t need, std::size_t least = 4096 / sizeof(T))
{
    if (need <= room) {
        return true;
    }
    const std::size_t more = std::max({need, 2 * room, least});
    void *bigger = platform::grow(block, room * sizeof(T), used * sizeof(T), more * sizeof(T));
    if (bigger == nullptr) {
        return false;
    }
    block = static_cast<T *>(bigger);
    room = more;
    return true;
}

// Room for one more record than count, in a block that doubles when full,
// of first records the first time. The test that finds room is all that
// most calls cost: a list's every record passes here.
template <typename T> bool room_for_one(T *&block, std::size_t &room, std::size_t count, std::size_t first)
{
    return count < room || make_room(block, room, count, count + 1, first);
}

#endif
