// SPDX-License-Identifier: MIT
// The folder walk, without recursion. Each level on the path keeps the
// sorted names it has still to visit, in one block for every level (names)
// and one of their places (order); only the folder being walked is open.
// Going down, a sub-folder is opened relative to its parent and the parent
// closed; coming back up, the parent is opened as ".." of the child and
// must be the folder that was seen on the way down (its device and inode),
// or the rest of it is not walked.
#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace walk {

namespace {

using platform::kind;

// A folder's identity: its device and inode where the system gives them.
struct IDENTITY {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const IDENTITY &) const = default;
};

IDENTITY identity_of(platform::place at)
{
    IDENTITY id;
#if !defined(_WIN32)
    struct stat st {};
    if (fstat(at, &st) == 0) {
        id.device = static_cast<std::uint64_t>(st.st_dev);
        id.inode = static_cast<std::uint64_t>(st.st_ino);
    }
#else
    (void)at;
#endif
    return id;
}

struct LEVEL {
    std::size_t first = 0; // its entries in order
    std::size_t count = 0;
    std::size_t next = 0;
    std::size_t names_from = 0;  // its names in names
    std::size_t path_length = 0; // the path up to this folder
    IDENTITY id;
};

// A block grown to hold at least need of T, its first used kept; false
// when the system has no more memory.
template <typename T> bool make_room(T *&block, std::size_t &room, std::size_t used, std::size_t need)
{
    if (need <= room) {
        return true;
    }
    const std::size_t more = std::max({need, 2 * room, 4096 / sizeof(T)});
    void *bigger = platform::grow(block, room * sizeof(T), used * sizeof(T), more * sizeof(T));
    if (bigger == nullptr) {
        return false;
    }
    block = static_cast<T *>(bigger);
    room = more;
    return true;
}

// Named *.wav or *.wave, in any case.
bool wave_name(const arg *name)
{
    const std::size_t len = std::char_traits<arg>::length(name);
    auto ends_with = [&](const char *suffix) {
        const std::size_t n = std::strlen(suffix);
        if (len < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; i++) {
            arg c = name[len - n + i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<arg>(c - 'A' + 'a');
            }
            if (c != static_cast<arg>(suffix[i])) {
                return false;
            }
        }
        return true;
    };
    return ends_with(".wav") || ends_with(".wave");
}

} // namespace

struct WALK {
    arg *path = nullptr; // the name being walked, the entries added
    std::size_t path_room = 0;
    arg *names = nullptr; // kind, name, NUL; kind, name, NUL; ...
    std::size_t names_used = 0, names_room = 0;
    std::size_t *order = nullptr; // where each entry begins in names
    std::size_t order_used = 0, order_room = 0;
    LEVEL *levels = nullptr;
    std::size_t depth = 0, levels_room = 0; // levels on the path
    // The identities on the path, an open-addressed table, so that a
    // folder already on it (a bind mount of an ancestor) is seen at once.
    IDENTITY *seen = nullptr;
    std::size_t seen_room = 0, seen_count = 0;
    platform::LISTING current; // the folder being walked, open
    bool open = false;
    const arg *name = nullptr; // the name given
    int state = 0;             // 0: not begun, 1: walking, 2: done
    bool any_wave = false;
    bool folder = false; // the name given is a folder
    std::uint64_t serial = 0; // counts the folders opened to be walked in
};

namespace {

std::size_t slot(const WALK &w, const IDENTITY &id)
{
    return static_cast<std::size_t>((id.device * 0x9E3779B97F4A7C15ULL) ^ (id.inode * 0xC2B2AE3D27D4EB4FULL)) &
           (w.seen_room - 1);
}

bool on_path(const WALK &w, const IDENTITY &id)
{
    if (w.seen_room == 0 || id == IDENTITY{}) {
        return false;
    }
    for (std::size_t i = slot(w, id);; i = (i + 1) & (w.seen_room - 1)) {
        if (w.seen[i] == IDENTITY{}) {
            return false;
        }
        if (w.seen[i] == id) {
            return true;
        }
    }
}

void remember(WALK &w, const IDENTITY &id, bool add)
{
    if (id == IDENTITY{}) {
        return;
    }
    if (add && 2 * (w.seen_count + 1) > w.seen_room) {
        // Twice as large, every identity placed again.
        const std::size_t old_room = w.seen_room;
        IDENTITY *old = w.seen;
        const std::size_t room = old_room == 0 ? 256 : 2 * old_room;
        void *block = platform::grow(nullptr, 0, 0, room * sizeof(IDENTITY));
        if (block == nullptr) {
            return;
        }
        w.seen = static_cast<IDENTITY *>(block);
        w.seen_room = room;
        for (std::size_t i = 0; i < room; i++) {
            w.seen[i] = IDENTITY{};
        }
        w.seen_count = 0;
        for (std::size_t i = 0; i < old_room; i++) {
            if (!(old[i] == IDENTITY{})) {
                remember(w, old[i], true);
            }
        }
        // The old table is not given back: the tables together are at
        // most twice the last, as deep as the deepest path.
    }
    if (add) {
        std::size_t i = slot(w, id);
        while (!(w.seen[i] == IDENTITY{})) {
            i = (i + 1) & (w.seen_room - 1);
        }
        w.seen[i] = id;
        w.seen_count++;
        return;
    }
    // Taken out, and the entries after it in its run placed again.
    std::size_t i = slot(w, id);
    while (!(w.seen[i] == id)) {
        if (w.seen[i] == IDENTITY{}) {
            return;
        }
        i = (i + 1) & (w.seen_room - 1);
    }
    w.seen[i] = IDENTITY{};
    w.seen_count--;
    for (std::size_t j = (i + 1) & (w.seen_room - 1); !(w.seen[j] == IDENTITY{}); j = (j + 1) & (w.seen_room - 1)) {
        const IDENTITY moved = w.seen[j];
        w.seen[j] = IDENTITY{};
        w.seen_count--;
        remember(w, moved, true);
    }
}

bool set_path(WALK &w, const arg *name)
{
    const std::size_t len = std::char_traits<arg>::length(name);
    if (!make_room(w.path, w.path_room, 0, len + 1)) {
        return false;
    }
    std::char_traits<arg>::copy(w.path, name, len + 1);
    return true;
}

// path + separator + entry, at the end of the path of length len; where
// the entry begins, or 0 without memory.
std::size_t add_to_path(WALK &w, std::size_t len, const arg *entry)
{
    const std::size_t more = std::char_traits<arg>::length(entry);
    const bool separated = len > 0 && (w.path[len - 1] == platform::separator || w.path[len - 1] == '/');
    const std::size_t at = separated ? len : len + 1;
    if (!make_room(w.path, w.path_room, len + 1, at + more + 1)) {
        return 0;
    }
    w.path[len] = platform::separator;
    std::char_traits<arg>::copy(w.path + at, entry, more + 1);
    return at;
}

void failed(FOUND &what, const arg *path, int error, bool folder, const char *message = nullptr)
{
    what = FOUND{};
    what.is = found::error;
    what.path = path;
    what.entry = path;
    what.error = error;
    what.folder = folder;
    what.message = message;
}

// The folder open in w.current listed into a new level on the path; false
// (what set) where it cannot be.
bool push(WALK &w, FOUND &what, std::size_t path_length)
{
    const IDENTITY id = identity_of(platform::place_of(w.current));
    if (on_path(w, id)) {
        failed(what, w.path, 0, true, "already on the path to it (a bind mount?): not walked again");
        return false;
    }
    LEVEL level;
    level.first = w.order_used;
    level.names_from = w.names_used;
    level.path_length = path_length;
    level.id = id;
    const std::size_t names_from = w.names_used;
    kind is = kind::unknown;
    while (const arg *name = platform::next_entry(w.current, is)) {
        if (!(is == kind::folder || ((is == kind::regular || is == kind::other) && wave_name(name)))) {
            continue;
        }
        const std::size_t len = std::char_traits<arg>::length(name);
        if (!make_room(w.names, w.names_room, w.names_used, w.names_used + len + 2) ||
            !make_room(w.order, w.order_room, w.order_used, w.order_used + 1)) {
            failed(what, w.path, ENOMEM, true);
            w.names_used = names_from;
            w.order_used = level.first;
            return false;
        }
        w.order[w.order_used++] = w.names_used;
        w.names[w.names_used++] = static_cast<arg>(is);
        std::char_traits<arg>::copy(w.names + w.names_used, name, len + 1);
        w.names_used += len + 1;
    }
    if (w.current.error != 0) {
        const int error = w.current.error;
        w.names_used = names_from;
        w.order_used = level.first;
        failed(what, w.path, error, true);
        return false;
    }
    level.count = w.order_used - level.first;
    const arg *names = w.names;
    std::sort(w.order + level.first, w.order + w.order_used, [names](std::size_t a, std::size_t b) {
        return platform::name_order(names + a + 1, names + b + 1) < 0;
    });
    if (!make_room(w.levels, w.levels_room, w.depth, w.depth + 1)) {
        failed(what, w.path, ENOMEM, true);
        return false;
    }
    w.levels[w.depth++] = level;
    w.serial++;
    remember(w, id, true);
    return true;
}

// The level done: its names given back, and the walk back in its parent,
// opened again as the child's "..". False (what set) when the parent is
// not the folder it was.
bool pop(WALK &w, FOUND &what)
{
    const LEVEL done = w.levels[--w.depth];
    remember(w, done.id, false);
    w.order_used = done.first;
    w.names_used = done.names_from;
    if (w.depth == 0) {
        platform::close_listing(w.current);
        w.open = false;
        return true;
    }
    const LEVEL &parent = w.levels[w.depth - 1];
    w.path[parent.path_length] = '\0';
    platform::LISTING up;
    static const arg dots[] = {'.', '.', '\0'};
    // On Windows a folder is opened by its path, which now names the parent.
    const bool reopened = platform::open_listing(up, platform::place_of(w.current), w.path, dots, -1);
    platform::close_listing(w.current);
    w.open = false;
    if (!reopened || !(identity_of(platform::place_of(up)) == parent.id)) {
        if (reopened) {
            platform::close_listing(up);
        }
        // The rest of the parent, and of every folder above it, is left.
        while (w.depth > 0) {
            const LEVEL gone = w.levels[--w.depth];
            remember(w, gone.id, false);
        }
        w.order_used = 0;
        w.names_used = 0;
        failed(what, w.path, 0, true, "moved while it was walked: the rest of it not walked");
        return false;
    }
    w.current = up;
    w.open = true;
    w.serial++;
    return true;
}

} // namespace

WALK &start()
{
    static WALK walk;
    return walk;
}

void begin(WALK &w, const arg *name)
{
    w.name = name;
    w.state = 0;
    w.any_wave = false;
    w.folder = false;
}

bool named_folder(const WALK &w) { return w.folder; }

namespace {

// The name given, opened: a file, something else, or a folder whose walk
// begins (true, with nothing to report yet).
bool open_named(WALK &w, FOUND &what)
{
    w.state = 2;
    if (!set_path(w, w.name)) {
        failed(what, w.name, ENOMEM, false);
        return false;
    }
    const int fd = platform::open_to_check(platform::here, w.path, w.name, false);
    if (fd < 0) {
        const int error = platform::last_error();
        what = FOUND{};
        what.path = w.path;
        if (platform::kind_of(platform::here, w.path, w.name, false) == kind::other) {
            what.is = found::not_regular;
        } else {
            failed(what, w.path, error, false);
        }
        return false;
    }
    std::uint64_t size = 0;
    const kind is = platform::describe(fd, size);
    if (is != kind::folder) {
        const int error = platform::last_error();
        what = FOUND{};
        what.path = w.path;
        what.entry = w.path;
        if (is == kind::regular) {
            what.is = found::file;
            what.fd = fd;
            what.size = size;
            return false;
        }
        platform::close_file(fd);
        if (is == kind::unknown) {
            failed(what, w.path, error, false);
        } else {
            what.is = found::not_regular;
        }
        return false;
    }
    w.folder = true;
    if (!platform::open_listing(w.current, platform::here, w.path, w.name, fd)) {
        failed(what, w.path, w.current.error, true);
        return false;
    }
    w.open = true;
    if (!push(w, what, std::char_traits<arg>::length(w.path))) {
        platform::close_listing(w.current);
        w.open = false;
        return false;
    }
    w.state = 1;
    return true;
}

// Into the sub-folder whose path w.path now is, its name at where: true
// to go on walking (in it, or past it where it has become a link), false
// with what to report.
bool descend(WALK &w, FOUND &what, std::size_t where)
{
    platform::LISTING sub;
    if (!platform::open_listing(sub, platform::place_of(w.current), w.path, w.path + where, -1)) {
        const int error = sub.error;
        if (error == ELOOP || error == ENOTDIR || error == EMLINK) {
            return true; // a link now, skipped as links are
        }
        failed(what, w.path, error, true);
        return false;
    }
    // The parent closed once the child is listed: it is opened again from
    // the child.
    platform::LISTING parent = w.current;
    w.current = sub;
    if (!push(w, what, std::char_traits<arg>::length(w.path))) {
        platform::close_listing(sub);
        w.current = parent;
        return false;
    }
    platform::close_listing(parent);
    return true;
}

} // namespace

bool next(WALK &w, FOUND &what)
{
    if (w.state == 2) {
        return false;
    }
    if (w.state == 0 && !open_named(w, what)) {
        return true;
    }
    // The next entry of the deepest level, going down into folders and back
    // up from those that are done.
    while (w.depth > 0) {
        LEVEL &level = w.levels[w.depth - 1];
        if (level.next == level.count) {
            if (!pop(w, what)) {
                w.state = 2;
                return true;
            }
            continue;
        }
        const arg *entry = w.names + w.order[level.first + level.next++];
        const std::size_t where = add_to_path(w, level.path_length, entry + 1);
        if (where == 0) {
            failed(what, w.path, ENOMEM, false);
            return true;
        }
        if (static_cast<kind>(entry[0]) == kind::folder) {
            if (!descend(w, what, where)) {
                return true;
            }
            continue;
        }
        w.any_wave = true;
        what = FOUND{};
        what.is = static_cast<kind>(entry[0]) == kind::other ? found::not_regular : found::file;
        what.path = w.path;
        what.at = platform::place_of(w.current);
        what.at_serial = w.serial;
        what.entry = w.path + where;
        what.listed = true;
        return true;
    }
    w.state = 2;
    if (!w.any_wave) {
        what = FOUND{};
        what.is = found::empty;
        what.path = w.name;
        what.folder = true;
        return true;
    }
    return false;
}

bool open_file(const FOUND &what, OPENED &opened)
{
    opened = OPENED{};
    const int fd = platform::open_to_check(what.at, what.path, what.entry, what.listed);
    if (fd < 0) {
        opened.error = platform::last_error();
        opened.skip = what.listed && (opened.error == ELOOP || opened.error == EMLINK);
        if (platform::kind_of(what.at, what.path, what.entry, what.listed) == kind::other) {
            opened.error = 0;
        }
        return false;
    }
    const kind is = platform::describe(fd, opened.size);
    if (is != kind::regular) {
        platform::close_file(fd);
        opened.skip = is == kind::link || (is == kind::folder && what.listed);
        return false;
    }
    opened.fd = fd;
    opened.regular = true;
    return true;
}

} // namespace walk
