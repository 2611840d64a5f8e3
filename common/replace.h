// SPDX-License-Identifier: MIT
// replace.h: a file replaced by new bytes so that, killed at any instant
// (SIGKILL, a full disk, a quota, a power cut once the flushes are done),
// its name holds either the old bytes or the new ones, whole, and never
// goes missing.
//
// The new file is written beside the old one, in the same folder: on
// Linux unnamed (O_TMPFILE) until it is whole and flushed, then linked
// under a temporary name and at once renamed over the old; elsewhere under
// the temporary name from the start. A temporary name is
// .wavpeek-fix-XXXXXXXXXXXXXXXX.tmp (16 hex digits), never a *.wav name,
// and the file is locked (flock) for as long as it has it, so that a later
// run can tell one that a killed run left (remove_stale) from one that a
// running run is writing. On Windows, where a file open elsewhere cannot
// be renamed over, a file being read by another program is not replaced.
#ifndef WAVPEEK_REPLACE_H
#define WAVPEEK_REPLACE_H

#include "platform.h"

#include <cstddef>
#include <cstdint>

namespace replace {

using platform::arg;

constexpr std::size_t temp_length = 34; // .wavpeek-fix-, 16 digits, .tmp

// The folder a file lies in: a descriptor on POSIX (AT_FDCWD for the
// current one); on Windows its path, with the separator that ends it, or
// empty for the current one.
struct FOLDER {
    int fd = -1;
    const arg *path = nullptr;
};

// Where a file lies: its folder, opened, and its name there. A name given
// that is a symbolic link is followed to the file it names, so that the
// file is replaced and the link stays a link.
struct SPOT {
    FOLDER folder;
    const arg *name = nullptr;
    arg path[4096] = {}; // the links followed
    bool opened = false; // folder.fd is the spot's own
    // The folder opened, kept for the next name in it.
    int kept_fd = -1;
    std::size_t cut = 0;
    arg folder_path[4096] = {};
};

// The spot of entry in at: a name found in a folder lies there; a name
// given is followed through its links and split at its last separator.
// False with the system's error. The folder stays open after done() for
// the next name given in it; release() closes it.
bool locate(SPOT &spot, platform::place at, const arg *entry, bool listed);
void release(SPOT &spot);

// What is kept of the old file on the new one, read when it was opened.
struct KEPT {
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    long modified_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    bool regular = false;
    bool folder = false;
};

// A file's identity and state now; false (the system's error) if fstat
// fails.
bool look(int fd, KEPT &kept);

// The file as it was: the same size and modification time.
bool unchanged(int fd, const KEPT &kept);

// A new file being written.
struct NEW {
    int fd = -1;
    bool named = false; // has its temporary name in the folder
    arg temp[temp_length + 1] = {};
};

// The new file, in folder, locked, with the mode it gets until kept()
// sets the old one's. False with the system's error.
bool create(NEW &file, const FOLDER &folder, unsigned mode);

// The old file's owner (where the user may set it), mode, extended
// attributes and ACLs (Linux, where the file system takes them) on the new
// one. What cannot be kept is left as create() made it.
void keep(NEW &file, int old_fd, const KEPT &kept);

// Bytes at offset of the new file: from buf, or length bytes of from_fd at
// from (copy_file_range where the system has it). False with the system's
// error; with error 0 where from_fd ended early.
bool write_at(const NEW &file, std::uint64_t offset, const void *buf, std::size_t count);
bool copy(const NEW &file, std::uint64_t offset, int from_fd, std::uint64_t from, std::uint64_t length);

// The new file's bytes on the disk.
bool flush(const NEW &file);

// Whether the new file is length bytes long and begins with header (44
// bytes): what was written is what the file holds.
bool holds(const NEW &file, std::uint64_t length, const unsigned char *header);

// The new file under name in folder, in one rename over whatever held the
// name; the file is closed. False with the system's error, the new file
// removed.
bool put_in_place(NEW &file, const FOLDER &folder, const arg *name);

// A second name for the file that name names, a temporary one, for
// put_in_place to move over another name (a backup over an older one).
bool create_link(NEW &file, const FOLDER &folder, const arg *name);

// The new file removed, and closed.
void abandon(NEW &file, const FOLDER &folder);

// The folder's entries on the disk (after a rename in it).
bool flush_folder(const FOLDER &folder);

// Every file system written, on the disk: one sync for many files (Linux's
// syncfs on the folder's file system), where fd is a file on it. False
// where the system has no such call: then each file is flushed itself.
bool flush_all(int fd);

// The temporary files in folder that no running wavpeek-fix holds,
// removed: what a killed run left.
void remove_stale(const FOLDER &folder);

// The old file's header rewritten in place, in one write.
bool rewrite_header(int fd, const unsigned char *header, std::size_t count);
// The writing to the disk of the first count bytes of a file started, not
// waited for (Linux), so that a sync later has less left to write.
void start_writing(int fd, std::size_t count);

// The old file locked against another wavpeek-fix for the rest of the
// fix; false if one holds it.
bool lock(int fd);

// A file in folder opened to be written in place, not through a link; -1
// with the system's error.
int open_to_write(const FOLDER &folder, const arg *name);
// Whether a new file can be made in folder (a dry run's question).
bool may_create(const FOLDER &folder);
// The identity of the folder, and of a file in it (its links followed).
bool look_folder(const FOLDER &folder, KEPT &kept);
bool look_name(const FOLDER &folder, const arg *name, KEPT &kept);
// A descriptor of the same file, kept open; and a file's bytes flushed.
int keep_open(int fd);
bool flush_file(int fd);
void close_file(int fd);
// A folder of one's own, the same as from; closed by close_folder.
bool copy_folder(const FOLDER &from, FOLDER &to);
void close_folder(FOLDER &folder);
// How many more descriptors the run may open, less a margin for the walk
// and the output.
std::size_t descriptors_to_spare();

// Whether a file must be closed before another is renamed over it.
#if defined(_WIN32)
constexpr bool closed_to_rename = true;
#else
constexpr bool closed_to_rename = false;
#endif
// Whether many new files are flushed in one sync, then renamed (Linux).
#if defined(__linux__)
constexpr bool batches = true;
#else
constexpr bool batches = false;
#endif

// The errors of the checks, as the system's: the new file does not hold
// what was written; a name too long.
void fail_io();
void fail_long();
// The system's error set again, after a call that may have changed it.
void set_error(int error);

} // namespace replace

#endif
