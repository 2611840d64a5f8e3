// SPDX-License-Identifier: MIT
// walk.cpp: the walk of walk.h, one step a call.
//
// The path is a stack of levels, one for each folder from the one named
// down to the one being listed. A level holds its folder's identity, its
// entries that the walk takes (sub-folders, and *.wav or *.wave that are
// no link), sorted, how many of them it has visited, and its path's
// length; the entries of every level lie one after another in one block,
// and the path's names in another. Going down pushes a level, coming back
// up pops one: nothing recurses, and nothing is held for a file once it is
// reported.
//
// At most platform::most_open_folders folders are open at once. A folder
// closed to make room is reopened when the walk comes back to it: through
// the ".." of the folder below it where the system opens one, or else from
// the nearest folder still open, down by the names on the path; either way
// it must be the folder seen on the way down (identify), or that part of
// the walk ends with a message. The folders kept open are spread along the path,
// the room made by closing the one with the nearest open neighbours, so
// that a reopen from an open one is never far.
#include "walk.h"
#include "blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace walk {

using platform::IDENTITY;
using platform::kind;
using platform::place;

namespace {

constexpr std::size_t most_open = platform::most_open_folders;

// The walk's own words.
constexpr const char *moved = "moved while it was walked: not walked further";
constexpr const char *loop = "the same folder as one that holds it (a bind mount): not walked again";
constexpr const char *no_memory = "memory exhausted";

struct LEVEL {
    IDENTITY id;
    place fd = platform::none;
    std::size_t names = 0; // its entries' first unit in WALK::names
    std::size_t first = 0; // its first entry in WALK::order
    std::size_t count = 0;
    std::size_t next = 0; // the entries visited
    std::size_t path = 0; // its path's length in WALK::path
    std::uint64_t serial = 0; // the walk's count of opens when its folder was opened
};

} // namespace

struct WALK {
    const arg *name = nullptr; // the name begun
    enum : unsigned char { named, walking, done } state = done;
    std::uint64_t found = 0; // WAVE names reported in the named folder's tree
    bool out_of_memory = false;

    LEVEL *levels = nullptr;
    std::size_t depth = 0;
    std::size_t levels_room = 0;
    arg *names = nullptr; // kind, node, name, NUL; kind, node, name, NUL; ...
    std::size_t names_used = 0;
    std::size_t names_room = 0;
    std::size_t *order = nullptr; // where each entry begins in names
    std::size_t order_used = 0;
    std::size_t order_room = 0;
    arg *path = nullptr;
    std::size_t path_room = 0;
    // The identities on the path: a level's number and 1, by the hash of
    // its identity, 0 where none; twice as many slots as levels at least.
    std::size_t *table = nullptr;
    std::size_t table_room = 0;
    // The levels whose folder is open, from the top of the path down.
    std::size_t held[most_open + 1] = {};
    std::size_t held_count = 0;
    std::uint64_t opened = 0; // the folders opened so far, for FOUND::at_serial
    bool folder = false;      // the name begun is a folder
};

namespace {

WALK the_walk;

std::size_t length(const arg *name) { return std::char_traits<arg>::length(name); }

// An entry in WALK::names: its kind, the listing's number for it (as
// units), its name.
constexpr std::size_t node_units = sizeof(std::uint64_t) / sizeof(arg);
constexpr std::size_t name_at = 1 + node_units;

std::uint64_t node_at(const arg *entry)
{
    std::uint64_t node = 0;
    std::memcpy(&node, entry + 1, sizeof node);
    return node;
}

// Named *.wav or *.wave, in any case.
bool wave_name(const arg *name)
{
    const std::size_t len = length(name);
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

bool is_separator(arg c) { return c == platform::separator || c == '/'; }

// An entry that opened as another than the one listed.
bool swapped(std::uint64_t listed, std::uint64_t opened) { return listed != 0 && opened != 0 && listed != opened; }

// ---- The identities on the path.

std::size_t slot_of(const WALK &walk, const IDENTITY &id)
{
    std::uint64_t h = id.node * 0x9E3779B97F4A7C15ULL ^ id.device * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29U;
    return static_cast<std::size_t>(h) & (walk.table_room - 1);
}

bool same(const IDENTITY &a, const IDENTITY &b) { return a.device == b.device && a.node == b.node; }

// The level on the path with this identity, or depth.
std::size_t find_level(const WALK &walk, const IDENTITY &id)
{
    if (walk.table_room == 0) {
        return walk.depth;
    }
    for (std::size_t slot = slot_of(walk, id);; slot = (slot + 1) & (walk.table_room - 1)) {
        const std::size_t held = walk.table[slot];
        if (held == 0) {
            return walk.depth;
        }
        if (same(walk.levels[held - 1].id, id)) {
            return held - 1;
        }
    }
}

void insert(WALK &walk, std::size_t level)
{
    std::size_t slot = slot_of(walk, walk.levels[level].id);
    while (walk.table[slot] != 0) {
        slot = (slot + 1) & (walk.table_room - 1);
    }
    walk.table[slot] = level + 1;
}

// Room for one level more in the table, which is built again when it grows.
bool table_room(WALK &walk)
{
    if (2 * (walk.depth + 1) <= walk.table_room) {
        return true;
    }
    const std::size_t old = walk.table_room;
    std::size_t room = std::max<std::size_t>(old * 2, 1024);
    void *bigger = platform::grow(walk.table, old * sizeof(std::size_t), 0, room * sizeof(std::size_t));
    if (bigger == nullptr) {
        return false;
    }
    walk.table = static_cast<std::size_t *>(bigger);
    walk.table_room = room;
    std::memset(walk.table, 0, room * sizeof(std::size_t));
    for (std::size_t level = 0; level < walk.depth; level++) {
        insert(walk, level);
    }
    return true;
}

// The level's identity out of the table; those after it in its run of
// slots move back, as linear probing needs.
void remove(WALK &walk, std::size_t level)
{
    const std::size_t mask = walk.table_room - 1;
    std::size_t slot = slot_of(walk, walk.levels[level].id);
    while (walk.table[slot] != level + 1) {
        slot = (slot + 1) & mask;
    }
    for (std::size_t after = (slot + 1) & mask; walk.table[after] != 0; after = (after + 1) & mask) {
        const std::size_t home = slot_of(walk, walk.levels[walk.table[after] - 1].id);
        // Moved back only where its home is not between the hole and it.
        if (((after - home) & mask) >= ((after - slot) & mask)) {
            walk.table[slot] = walk.table[after];
            slot = after;
        }
    }
    walk.table[slot] = 0;
}

// ---- The folders held open.

void release(WALK &walk, std::size_t at)
{
    LEVEL &level = walk.levels[walk.held[at]];
    platform::close_folder(level.fd);
    level.fd = platform::none;
    std::copy(walk.held + at + 1, walk.held + walk.held_count, walk.held + at);
    walk.held_count--;
}

// The level's folder, just opened, held; past most_open, the one closed is
// that with the nearest open neighbours on the path, never the folder
// named (the first) or the newest (the last).
void hold(WALK &walk, std::size_t level, place fd)
{
    walk.levels[level].fd = fd;
    walk.levels[level].serial = ++walk.opened;
    walk.held[walk.held_count++] = level;
    if (walk.held_count <= most_open) {
        return;
    }
    std::size_t best = 1;
    for (std::size_t i = 2; i + 1 < walk.held_count; i++) {
        if (walk.held[i + 1] - walk.held[i - 1] < walk.held[best + 1] - walk.held[best - 1]) {
            best = i;
        }
    }
    release(walk, best);
}

// The path of a level, ended there.
const arg *path_of(WALK &walk, std::size_t level)
{
    walk.path[walk.levels[level].path] = '\0';
    return walk.path;
}

// The name of a level's folder in the folder above it: the entry that
// level visited last.
const arg *name_of(const WALK &walk, std::size_t level)
{
    const LEVEL &above = walk.levels[level - 1];
    return walk.names + walk.order[above.first + above.next - 1] + name_at;
}

void pop(WALK &walk)
{
    const std::size_t top = walk.depth - 1;
    const LEVEL &level = walk.levels[top];
    if (level.fd != platform::none) {
        // Where the folder above is closed, its ".." from here, if it is it.
        if (top > 0 && walk.levels[top - 1].fd == platform::none) {
            int error = 0;
            const place parent = platform::open_parent(level.fd, error);
            IDENTITY id;
            if (parent != platform::none) {
                release(walk, walk.held_count - 1);
                if (platform::identify(parent, id) && same(id, walk.levels[top - 1].id)) {
                    hold(walk, top - 1, parent);
                } else {
                    platform::close_folder(parent);
                }
            }
        }
        for (std::size_t i = walk.held_count; i > 0; i--) {
            if (walk.held[i - 1] == top) {
                release(walk, i - 1);
                break;
            }
        }
    }
    remove(walk, top);
    walk.names_used = level.names;
    walk.order_used = level.first;
    walk.depth--;
}

// Every level from the given one down off the path.
void cut(WALK &walk, std::size_t level)
{
    while (walk.depth > level) {
        pop(walk);
    }
}

void fail(WALK &walk, FOUND &what, std::size_t level, int error, const char *message)
{
    what.is = found::error;
    what.folder = true;
    what.path = path_of(walk, level);
    what.error = error;
    what.message = error == 0 ? message : nullptr;
}

// The top level's folder open again, from the nearest open one above it,
// down by the names on the path, each the folder it was. False, and what
// says why, where one cannot be: that level is cut off the path.
bool reopen(WALK &walk, FOUND &what)
{
    const std::size_t top = walk.depth - 1;
    if (walk.levels[top].fd != platform::none) {
        return true;
    }
    std::size_t from = top;
    while (walk.levels[from].fd == platform::none) {
        from--;
    }
    for (std::size_t level = from + 1; level <= top; level++) {
        int error = 0;
        bool link = false;
        const place fd = platform::open_folder(walk.levels[level - 1].fd, name_of(walk, level), error, link);
        IDENTITY id;
        const bool known = fd != platform::none && platform::identify(fd, id);
        if (!known || !same(id, walk.levels[level].id)) {
            if (fd != platform::none) {
                platform::close_folder(fd);
            }
            fail(walk, what, level, known || link ? 0 : error, moved);
            cut(walk, level);
            return false;
        }
        hold(walk, level, fd);
    }
    return true;
}

// An entry that the walk takes, into the top level's entries.
void add(void *context, kind what, const arg *name, std::uint64_t node)
{
    WALK &walk = *static_cast<WALK *>(context);
    if (what == kind::link || what == kind::unknown || (what != kind::folder && !wave_name(name))) {
        return;
    }
    const std::size_t len = length(name);
    if (!make_room(walk.names, walk.names_room, walk.names_used, walk.names_used + name_at + len + 1) ||
        !make_room(walk.order, walk.order_room, walk.order_used, walk.order_used + 1)) {
        walk.out_of_memory = true;
        return;
    }
    arg *entry = walk.names + walk.names_used;
    walk.order[walk.order_used++] = walk.names_used;
    entry[0] = static_cast<arg>(what);
    std::memcpy(entry + 1, &node, sizeof node);
    std::char_traits<arg>::copy(entry + name_at, name, len + 1);
    walk.names_used += name_at + len + 1;
}

// The open folder onto the path as a level, listed and sorted; its path
// is the path's first path_len units. True where there is something to
// report: the listing failed (its entries so far are walked all the same),
// or the folder is already on the path (fd closed, no level), or there is
// no memory.
bool push(WALK &walk, place fd, std::size_t path_len, FOUND &what)
{
    IDENTITY id;
    if (!platform::identify(fd, id)) {
        const int error = platform::last_error();
        platform::close_folder(fd);
        walk.path[path_len] = '\0';
        what.is = found::error;
        what.folder = true;
        what.path = walk.path;
        what.error = error;
        return true;
    }
    if (find_level(walk, id) < walk.depth) {
        platform::close_folder(fd);
        walk.path[path_len] = '\0';
        what.is = found::error;
        what.folder = true;
        what.path = walk.path;
        what.message = loop;
        return true;
    }
    if (!make_room(walk.levels, walk.levels_room, walk.depth, walk.depth + 1) || !table_room(walk)) {
        platform::close_folder(fd);
        walk.out_of_memory = true;
        return false;
    }
    const std::size_t at = walk.depth++;
    LEVEL &level = walk.levels[at];
    level = LEVEL{};
    level.id = id;
    level.path = path_len;
    level.names = walk.names_used;
    level.first = walk.order_used;
    insert(walk, at);
    hold(walk, at, fd);
    int error = 0;
    const bool listed = platform::list_folder(fd, add, &walk, error);
    level.count = walk.order_used - level.first;
    const arg *names = walk.names;
    std::sort(walk.order + level.first, walk.order + walk.order_used, [names](std::size_t a, std::size_t b) {
        return platform::name_order(names + a + name_at, names + b + name_at) < 0;
    });
    if (!listed) {
        fail(walk, what, at, error, nullptr);
        return true;
    }
    return false;
}

// The path of the top level's next entry.
bool set_path(WALK &walk, const arg *entry)
{
    const std::size_t len = walk.levels[walk.depth - 1].path;
    const std::size_t more = length(entry);
    const bool separated = len > 0 && is_separator(walk.path[len - 1]);
    const std::size_t at = separated ? len : len + 1;
    if (!make_room(walk.path, walk.path_room, len, at + more + 1)) {
        return false;
    }
    walk.path[len] = platform::separator;
    std::char_traits<arg>::copy(walk.path + at, entry, more + 1);
    return true;
}

// The name given: a file, already open, or a folder, onto the path.
bool named(WALK &walk, FOUND &what)
{
    const arg *name = walk.name;
    what.path = name;
    what.entry = name;
    const int fd = platform::open_to_check(platform::here, name, name, false);
    if (fd < 0) {
        const int error = platform::last_error();
        if (platform::kind_of(platform::here, name, name, false) == kind::other) {
            what.is = found::not_regular;
        } else {
            what.is = found::error;
            what.error = error;
        }
        return true;
    }
    std::uint64_t size = 0;
    const kind is = platform::describe(fd, size);
    if (is == kind::regular) {
        what.fd = fd;
        what.size = size;
        return true;
    }
    if (is != kind::folder) {
        const int error = platform::last_error();
        platform::close_file(fd);
        what.is = is == kind::unknown ? found::error : found::not_regular;
        what.error = is == kind::unknown ? error : 0;
        return true;
    }
    const place folder = platform::folder_of(fd);
    walk.folder = true;
    what.is = found::error;
    what.folder = true;
    if (folder == platform::none) {
        what.error = platform::last_error();
        return true;
    }
    const std::size_t len = length(name);
    if (!make_room(walk.path, walk.path_room, 0, len + 1)) {
        platform::close_folder(folder);
        what.message = no_memory;
        return true;
    }
    std::char_traits<arg>::copy(walk.path, name, len + 1);
    walk.found = 0;
    what = FOUND{};
    if (push(walk, folder, len, what)) {
        // A folder named that could not be listed whole is not said to
        // be empty.
        walk.state = walk.depth > 0 ? WALK::walking : WALK::done;
        walk.found = 1;
        return true;
    }
    walk.state = WALK::walking;
    return walk.out_of_memory;
}

} // namespace

WALK &start() { return the_walk; }

void begin(WALK &walk, const arg *name)
{
    cut(walk, 0);
    walk.name = name;
    walk.state = WALK::named;
    walk.out_of_memory = false;
    walk.folder = false;
}

bool named_folder(const WALK &walk) { return walk.folder; }

namespace {

// The name's walk ended for want of memory: said once, everything dropped.
bool no_more_memory(WALK &walk, FOUND &what)
{
    cut(walk, 0);
    walk.state = WALK::done;
    walk.out_of_memory = false;
    what = FOUND{};
    what.is = found::error;
    what.folder = true;
    what.path = walk.name;
    what.message = no_memory;
    return true;
}

// A folder found in the top level, onto the path. True where there is
// something to report; a link now, or an entry swapped since the listing,
// is skipped with no word.
bool enter(WALK &walk, const arg *entry, std::uint64_t node, FOUND &what)
{
    int error = 0;
    bool link = false;
    const place fd = platform::open_folder(walk.levels[walk.depth - 1].fd, entry, error, link);
    if (fd == platform::none) {
        if (link) {
            return false;
        }
        what.is = found::error;
        what.folder = true;
        what.error = error;
        return true;
    }
    if (swapped(node, platform::node_of(fd))) {
        platform::close_folder(fd);
        return false;
    }
    return push(walk, fd, length(walk.path), what);
}

} // namespace

bool next(WALK &walk, FOUND &what)
{
    what = FOUND{};
    if (walk.state == WALK::named) {
        walk.state = WALK::done;
        if (named(walk, what)) {
            return walk.out_of_memory ? no_more_memory(walk, what) : true;
        }
    }
    while (walk.depth > 0 && !walk.out_of_memory) {
        if (!reopen(walk, what)) {
            return true;
        }
        LEVEL &top = walk.levels[walk.depth - 1];
        if (top.next == top.count) {
            pop(walk);
            continue;
        }
        const arg *entry = walk.names + walk.order[top.first + top.next++];
        const auto is = static_cast<kind>(entry[0]);
        const std::uint64_t node = node_at(entry);
        entry += name_at;
        if (!set_path(walk, entry)) {
            walk.out_of_memory = true;
            break;
        }
        what.path = walk.path;
        if (is == kind::folder) {
            if (enter(walk, entry, node, what)) {
                return true;
            }
            continue;
        }
        walk.found++;
        what.is = is == kind::regular ? found::file : found::not_regular;
        what.at = top.fd;
        what.at_serial = top.serial;
        what.entry = entry;
        what.node = node;
        what.listed = true;
        return true;
    }
    if (walk.out_of_memory) {
        return no_more_memory(walk, what);
    }
    if (walk.state == WALK::walking) {
        walk.state = WALK::done;
        if (walk.found == 0) {
            what.is = found::empty;
            what.path = walk.name;
            return true;
        }
    }
    return false;
}

bool open_file(const FOUND &what, OPENED &opened)
{
    opened = OPENED{};
    if (what.fd >= 0) {
        opened.fd = what.fd;
        opened.size = what.size;
        opened.regular = true;
        return true;
    }
    const int fd = platform::open_to_check(what.at, what.path, what.entry, what.listed);
    if (fd < 0) {
        const int error = platform::last_error();
        const kind is = platform::kind_of(what.at, what.path, what.entry, what.listed);
        opened.skip = what.listed && (platform::is_link_error(error) || is == kind::link);
        opened.error = is == kind::other || opened.skip ? 0 : error;
        return false;
    }
    if (swapped(what.node, platform::node_of_file(fd))) {
        platform::close_file(fd);
        opened.skip = true;
        return false;
    }
    std::uint64_t size = 0;
    const kind is = platform::describe(fd, size);
    if (is == kind::regular) {
        opened.fd = fd;
        opened.size = size;
        opened.regular = true;
        return true;
    }
    opened.error = is == kind::unknown ? platform::last_error() : 0;
    platform::close_file(fd);
    return false;
}

} // namespace walk
