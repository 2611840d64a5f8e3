// SPDX-License-Identifier: MIT
// walk.h: the names a program is given, and the WAVE files of the folders
// among them at any depth, one at a time in the order they are reported.
//
// A folder's entries are taken in the order of their names (bytes; code
// points on Windows), its sub-folders walked in their place, dot names
// too; an entry named *.wav or *.wave in any case is reported, a link
// found inside a folder is skipped with no word, and so is one swapped in
// since the folder was listed. The walk does not recurse: its memory is
// the path and, at each level of it, the names still to visit, nothing for
// a file once it is reported; it holds at most
// platform::most_open_folders folders open, whatever the depth. Each entry
// is opened relative to its folder and never through a link; a folder
// reopened on the way back up is checked to be the one seen on the way
// down, and one moved meanwhile ends that part of the walk with a message;
// a folder already on the path (a bind mount of one above it) is said and
// not walked again. Memory comes from platform::grow; where there is no
// more, the name's walk ends with the message "memory exhausted".
#ifndef WAVPEEK_WALK_H
#define WAVPEEK_WALK_H

#include "platform.h"

#include <cstddef>
#include <cstdint>

namespace walk {

using platform::arg;

enum class found : unsigned char {
    file,        // to be opened (open_file), or already open (fd)
    not_regular, // a FIFO, a device or a socket, named or found: never opened
    error,       // could not be opened, listed or walked: error, or message
    empty,       // a folder named, listed, in whose whole tree no WAVE name was reported
};

// What next() gives. The pointers and at last until the next call.
struct FOUND {
    found is = found::file;
    const arg *path = nullptr; // as the messages show it
    platform::place at = platform::here; // the folder the entry lies in
    std::uint64_t at_serial = 0;         // the same for the same folder opened once
    const arg *entry = nullptr;          // its name in that folder
    bool listed = false; // found in a folder, not named: not followed if a link
    std::uint64_t node = 0; // found: the listing's number for it (platform::node_of)
    bool folder = false; // for an error: a folder that was not walked
    int fd = -1;         // a named file that opened: the caller's to close
    std::uint64_t size = 0; // with fd: its length
    int error = 0;               // for an error, the system's
    const char *message = nullptr; // or the walk's own words, where error is 0
};

struct WALK; // the walk's state; one for the run

// The walk for the run, and the next name given to it (what was left of
// the last one's walk is dropped, its folders closed).
WALK &start();
void begin(WALK &walk, const arg *name);

// The next thing to report of the name begun; false once it is done.
bool next(WALK &walk, FOUND &what);

// Whether the name begun is a folder.
bool named_folder(const WALK &walk);

// A file to be opened: its descriptor and length (true), or why not. A
// found entry that has become a link since its folder was listed is
// skipped (false, skip set), as a link found in a listing is.
struct OPENED {
    int fd = -1;
    std::uint64_t size = 0;
    bool regular = false; // else, with no error and no skip, no regular file (a FIFO, a device, a socket, a folder now)
    bool skip = false;
    int error = 0;
};
bool open_file(const FOUND &what, OPENED &opened);

// The folders of files that next() reported, kept open for the reads of
// those files made once the walk has gone on, on other threads: each by
// the walk's serial, until the files numbered before its until are done
// with it. A few at most, so that the open-file limit holds them. (Inline:
// MinGW's g++ 12 fails on wavpeek-check's out_of_memory with stack-clash
// probes where they are not, an internal error in its SEH unwind data.)
constexpr std::size_t most_kept = 8;
struct KEPT {
    struct FOLDER {
        std::uint64_t serial;
        platform::place at;
        std::size_t until;
    } folders[most_kept] = {};
    std::size_t count = 0;
};

// The folders that no file numbered from done on needs given back; false
// where there was none.
inline bool give_back(KEPT &kept, std::size_t done)
{
    std::size_t left = 0;
    for (std::size_t i = 0; i < kept.count; i++) {
        if (kept.folders[i].until <= done) {
            platform::release_place(kept.folders[i].at);
        } else {
            kept.folders[left++] = kept.folders[i];
        }
    }
    const bool given = left < kept.count;
    kept.count = left;
    return given;
}

// found's folder kept, its place in at, for the files numbered before
// until: kept already, or kept now (the folders no file from done on
// needs given back first where all are kept). full where every one is
// needed still (the caller finishes files, and asks again); none where no
// descriptor is left.
enum class kept_as : unsigned char { kept, full, none };
inline kept_as keep(KEPT &kept, const FOUND &found, std::size_t until, std::size_t done, platform::place &at)
{
    for (std::size_t i = 0; i < kept.count; i++) {
        if (kept.folders[i].serial == found.at_serial) {
            kept.folders[i].until = until;
            at = kept.folders[i].at;
            return kept_as::kept;
        }
    }
    if (kept.count == most_kept && !give_back(kept, done)) {
        return kept_as::full;
    }
    at = platform::keep_place(found.at);
    if (at == platform::none) {
        return kept_as::none;
    }
    kept.folders[kept.count++] = {found.at_serial, at, until};
    return kept_as::kept;
}

// A file that next() reported, as found again to be opened once the walk
// has gone on (on another thread): its folder kept meanwhile
// (platform::keep_place), its path and where its entry begins in it, and
// the listing's number for it.
inline FOUND found_again(platform::place at, const arg *path, std::size_t entry, bool listed, std::uint64_t node)
{
    FOUND found;
    found.at = at;
    found.path = path;
    found.entry = path + entry;
    found.listed = listed;
    found.node = node;
    return found;
}

} // namespace walk

#endif
