// SPDX-License-Identifier: MIT
// A stand-in until the folder walk lands: names given, no folders.
#include "walk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace walk {

struct WALK {
    const arg *name = nullptr;
    bool done = true;
};

WALK &start()
{
    static WALK walk;
    return walk;
}

void begin(WALK &walk, const arg *name)
{
    walk.name = name;
    walk.done = false;
}

bool next(WALK &walk, FOUND &what)
{
    if (walk.done) {
        return false;
    }
    walk.done = true;
    what = FOUND{};
    what.path = walk.name;
    what.entry = walk.name;
    const int fd = platform::open_to_check(platform::here, walk.name, walk.name, false);
    if (fd < 0) {
        const int error = platform::last_error();
        if (platform::kind_of(platform::here, walk.name, walk.name, false) == platform::kind::other) {
            what.is = found::not_regular;
            return true;
        }
        what.is = found::error;
        what.error = error;
        return true;
    }
    std::uint64_t size = 0;
    const platform::kind kind = platform::describe(fd, size);
    if (kind == platform::kind::regular) {
        what.is = found::file;
        what.fd = fd;
        what.size = size;
        return true;
    }
    platform::close_file(fd);
    what.is = kind == platform::kind::folder ? found::error : found::not_regular;
    what.folder = kind == platform::kind::folder;
    what.message = "folders are not walked yet";
    return true;
}

bool open_file(const FOUND &what, OPENED &opened)
{
    opened = OPENED{};
    const int fd = platform::open_to_check(what.at, what.path, what.entry, what.listed);
    if (fd < 0) {
        opened.error = platform::last_error();
        opened.skip = what.listed && (opened.error == ELOOP || opened.error == EMLINK);
        return false;
    }
    const platform::kind kind = platform::describe(fd, opened.size);
    if (kind != platform::kind::regular) {
        platform::close_file(fd);
        return false;
    }
    opened.fd = fd;
    opened.regular = true;
    return true;
}

} // namespace walk
