// SPDX-License-Identifier: MIT
// wavpeek-fix: a WAVE file made canonical, the 44-byte header that a reader
// of fixed offsets expects, without re-encoding it: its audio's bytes kept
// as they are, the chunks before them moved after them, its sizes and
// format chunk rewritten. In place, as sed -i does, or to another file.
//
// Nothing is lost whatever happens: a fix that changes only the header
// rewrites it in place in one write of its 44 bytes; any other writes the
// new file beside the old one, flushes and checks it, and only then renames
// it over the old (common/replace.h).
#include "common/platform.h"
#include "common/blocks.h"
#include "common/chunks.h"
#include "common/jobs.h"
#include "common/json.h"
#include "common/names.h"
#include "common/options.h"
#include "common/output.h"
#include "common/repair.h"
#include "common/replace.h"
#include "common/text.h"
#include "common/verdict.h"
#include "common/walk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using platform::arg;

namespace {

// ---- The options.

enum option : int { opt_dry_run, opt_output, opt_backup, opt_drop_chunks, opt_quiet, opt_json, opt_help, opt_version };

constexpr options::OPTION long_options[] = {
    {"dry-run", 'n', false, opt_dry_run},
    {"output", 'o', true, opt_output},
    {"backup", 0, false, opt_backup},
    {"drop-chunks", 0, false, opt_drop_chunks},
    {"quiet", 'q', false, opt_quiet},
    {"json", 0, false, opt_json},
    {"help", 0, false, opt_help},
    {"version", 0, false, opt_version},
};

constexpr std::string_view usage_text =
    "Usage: wavpeek-fix [OPTION]... FILE|FOLDER...\n"
    "Make each WAVE file canonical, the 44-byte header that a reader of fixed\n"
    "offsets expects, without re-encoding it: the audio's bytes stay as they\n"
    "are. Integer PCM of 8, 16, 24 or 32 bits is fixed; other encodings are\n"
    "not, and the reason is said. In place, unless --output is given. A folder\n"
    "is walked, at any depth, for its files named *.wav or *.wave.\n"
    "\n"
    "  -n, --dry-run       say what would be done, and write nothing\n"
    "  -o, --output=FILE   write the fixed file to FILE, the input left as it is\n"
    "                        (one input; - is standard input, read to its end)\n"
    "      --backup        keep the original as NAME~\n"
    "      --drop-chunks   drop the chunks before the audio, not move them after it\n"
    "  -q, --quiet         print only the files not fixed, and errors\n"
    "      --json          print one JSON object a line\n"
    "      --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "Exit status: 0 if every file is canonical now, 1 if any could not be\n"
    "fixed, 2 if a file could not be read or written, or the options are wrong.\n";

struct RUN : output::STREAMS {
    constexpr RUN() noexcept : STREAMS{.program = "wavpeek-fix"} {}
    bool dry_run = false;
    bool backup = false;
    bool drop = false;
    bool quiet = false;
    bool json = false;
    const arg *output = nullptr;
    std::uint64_t fixed = 0, canonical = 0, not_fixed = 0, errors = 0;
    replace::SPOT spot;   // the file being fixed
    replace::SPOT target; // --output's
    replace::KEPT target_kept;
    bool target_exists = false;
    // The file systems written in place, each flushed once at the end.
    std::uint64_t devices[16] = {};
    int device_fds[16] = {};
    std::size_t device_count = 0;
    // The folder whose stale temporary files were last looked for, and the
    // walk's serial of it (0 for none), and of the folder of the file now.
    std::uint64_t swept_device = 0, swept_inode = 0, swept_serial = 0, at_serial = 0;
    bool swept = false;
};

// Static: the buffers are a dozen kilobytes, more than a Windows frame
// takes with stack-clash probes (see platform.h).
RUN run;

// Each thread's first bytes of the file it reads (jobs.h: 0 for this
// one), in one static block, so that a read is checked against its size
// (_FORTIFY_SOURCE).
char firsts[jobs::most + 1][chunks::first_read];

bool take(int id, const arg *value)
{
    switch (id) {
    case opt_dry_run: run.dry_run = true; return true;
    case opt_output: run.output = value; return true;
    case opt_backup: run.backup = true; return true;
    case opt_drop_chunks: run.drop = true; return true;
    case opt_quiet: run.quiet = true; return true;
    case opt_json: run.json = true; return true;
    default: output::about(run, id == opt_help, usage_text); // --help or --version
    }
}

// A usage error: the message and the Try line, status 2.
int usage(const char *what, const arg *name = nullptr)
{
    options::wrong(run.program, what, name);
    return 2;
}

// ---- Output.

enum class result : unsigned char { fixed, canonical, not_fixed, error };

void commit();

// The plan's changes, each one after sep; as JSON strings where json.
void put_changes(TEXT &out, const repair::PLAN &plan, const char *sep, bool json)
{
    for (const char *c = repair::next_change(plan, nullptr); c != nullptr; c = repair::next_change(plan, c)) {
        if (c != plan.changes.buf) {
            put(out, sep);
        }
        if (json) {
            put_json_string(out, c, std::strlen(c));
        } else {
            put(out, c);
        }
    }
}

// "KEY":"words", or "KEY":null where there are none.
void put_json_words(TEXT &out, const char *key, const char *words)
{
    put_json_key(out, key);
    if (words != nullptr) {
        put_json_string(out, words, std::strlen(words));
    } else {
        put(out, "null");
    }
}

void put_json_line(const char *name, result what, const repair::PLAN *plan, const char *error)
{
    put(run.out, "{");
    put_json_member(run.out, "name", name, std::strlen(name), true);
    put_json_key(run.out, "canonical");
    put(run.out, what == result::fixed || what == result::canonical ? "true" : "false");
    put_json_key(run.out, "fixed");
    put(run.out, what == result::fixed ? "true" : "false");
    put_json_key(run.out, "changes");
    put(run.out, "[");
    if (what == result::fixed) {
        put_changes(run.out, *plan, ",", true);
    }
    put(run.out, "]");
    put_json_words(run.out, "reason", what == result::not_fixed ? plan->changes.buf : nullptr);
    put_json_words(run.out, "error", what == result::error ? error : nullptr);
    put(run.out, "}");
    output::end_line(run);
}

void put_text_line(const char *name, result what, const repair::PLAN *plan)
{
    if (needs_escapes(run.out, name)) {
        put(run.out, "\\");
    }
    put_name(run.out, name);
    if (what == result::canonical) {
        put(run.out, ": canonical");
    } else if (what == result::fixed) {
        put(run.out, run.dry_run ? ": would be fixed: " : ": fixed: ");
        put_changes(run.out, *plan, "; ", false);
    } else {
        put(run.out, ": not fixed: ");
        put(run.out, plan->changes.buf);
        if (plan->convert) {
            // The README's recipe for what wavpeek-fix cannot fix.
            put(run.out, ": convert it, e.g. sox ");
            put_name(run.out, name);
            put(run.out, " -t wavpcm -e signed-integer -b ");
            put_count(run.out, plan->convert_bits);
            put(run.out, " OUT.wav");
        }
    }
    output::end_line(run);
}

// One file's line, or object: what was done, or why not, from the plan's
// changes or reason; for an error, its words. The file is counted.
void say(const arg *path, result what, const repair::PLAN *plan, const char *error = nullptr)
{
    const bool written = run.json || what == result::error || what == result::not_fixed || !run.quiet;
    if (written) {
        commit(); // the lines of the files before this one first
    }
    const char *name = platform::name_for_messages(path);
    const struct {
        std::uint64_t &count;
        int status;
    } counted[] = {{run.fixed, 0}, {run.canonical, 0}, {run.not_fixed, 1}, {run.errors, 2}};
    counted[static_cast<std::size_t>(what)].count++;
    output::worse(run, counted[static_cast<std::size_t>(what)].status);
    if (run.json) {
        put_json_line(name, what, plan, error);
    }
    if (what == result::error) {
        output::complain(run, name, error);
    } else if (!run.json && written) {
        put_text_line(name, what, plan);
    }
    if (run.out.failed) {
        output::flush_out(run);
    }
}

void cannot(const arg *path, int error) { say(path, result::error, nullptr, platform::error_text(error)); }

// ---- The new file.

// The plan's file, written from the old one (fd) as a new file in folder:
// the header, then the pieces; flushed and checked. False with the
// system's error (0 where the old file ended early: it changed).
bool write_new(replace::NEW &file, const replace::FOLDER &folder, int fd, const replace::KEPT &kept,
               const repair::PLAN &plan, unsigned mode, bool flushed = true)
{
    if (!replace::create(file, folder, mode)) {
        return false;
    }
    if (kept.regular) {
        replace::keep(file, fd, kept);
    }
    bool written = replace::write_at(file, 0, plan.header, sizeof plan.header);
    std::uint64_t at = sizeof plan.header;
    for (std::size_t i = 0; written && i < plan.count; i++) {
        const repair::PIECE &piece = plan.pieces[i];
        if (piece.zero) {
            const char zero = '\0';
            written = replace::write_at(file, at, &zero, 1);
        } else {
            written = replace::copy(file, at, fd, piece.from, piece.length);
        }
        at += piece.length;
    }
    if (written && flushed && !replace::flush(file)) {
        written = false;
    }
    if (written && flushed && !replace::holds(file, plan.length, plan.header)) {
        written = false;
        replace::fail_io();
    }
    if (!written) {
        // The error of the write, not of the removal.
        const int error = platform::last_error();
        replace::abandon(file, folder);
        replace::set_error(error);
    }
    return written;
}

// The old file's bytes, whole, as the plan of a copy.
void plan_copy(repair::PLAN &copy, std::uint64_t length)
{
    static repair::PIECE whole;
    copy = repair::PLAN{};
    std::memcpy(copy.header, firsts[0], sizeof copy.header);
    whole = repair::PIECE{sizeof copy.header, length - sizeof copy.header, false};
    copy.pieces = &whole;
    copy.count = 1;
    copy.length = length;
}

// The folder's temporary files that a killed run left, removed: once each
// time the run comes to another folder.
void sweep(const replace::FOLDER &folder)
{
    if (run.dry_run || (run.at_serial != 0 && run.at_serial == run.swept_serial)) {
        return;
    }
    replace::KEPT here;
    if (!replace::look_folder(folder, here) || (run.swept && here.device == run.swept_device && here.inode == run.swept_inode)) {
        return;
    }
    run.swept = true;
    run.swept_serial = run.at_serial;
    run.swept_device = here.device;
    run.swept_inode = here.inode;
    replace::remove_stale(folder);
}

// Held over run.devices: the jobs' threads rewrite headers too.
platform::LOCK devices_lock;

// A file system written in place, to be flushed at the end, once; false
// where the system flushes no whole file system, and the file must be
// flushed itself.
bool flush_later(int fd, const replace::KEPT &kept)
{
    if (!replace::batches) {
        return false;
    }
    platform::take(devices_lock);
    bool later = false;
    for (std::size_t i = 0; i < run.device_count && !later; i++) {
        later = run.devices[i] == kept.device;
    }
    if (!later && run.device_count < std::size(run.devices)) {
        const int copy = replace::keep_open(fd);
        later = copy >= 0;
        if (later) {
            run.devices[run.device_count] = kept.device;
            run.device_fds[run.device_count++] = copy;
        }
    }
    platform::give(devices_lock);
    return later;
}

// The file systems written in place flushed. A sync that fails may have
// left a header said to be fixed off the disk: that is said, status 2.
void flush_written()
{
    for (std::size_t i = 0; i < run.device_count; i++) {
        if (!replace::flush_all(run.device_fds[i])) {
            const char *why = platform::error_text(platform::last_error());
            output::flush_out(run);
            put(run.err, "wavpeek-fix: the headers rewritten in place could not be flushed to the disk: ");
            put(run.err, why);
            put(run.err, "\n");
            flush(run.err);
            output::worse(run, 2);
        }
        replace::close_file(run.device_fds[i]);
    }
    run.device_count = 0;
}

bool back_up_link(const replace::FOLDER &folder, const arg *old);

// NAME~: for a fix in place, a copy of the old file made and flushed
// before it; for a new file, the old file itself, linked under the name.
bool back_up(const replace::SPOT &spot, int fd, const replace::KEPT &kept, bool in_place)
{
    arg name[4096 + 2];
    const std::size_t len = std::char_traits<arg>::length(spot.name);
    if (len + 2 > std::size(name)) {
        replace::fail_long();
        return false;
    }
    std::char_traits<arg>::copy(name, spot.name, len);
    name[len] = '~';
    name[len + 1] = '\0';
    replace::NEW file;
    if (in_place) {
        repair::PLAN copy;
        plan_copy(copy, kept.size);
        return write_new(file, spot.folder, fd, kept, copy, kept.mode & 0777U) &&
               replace::put_in_place(file, spot.folder, name);
    }
    return back_up_link(spot.folder, spot.name);
}

// A second name for the old file, NAME~, given under a temporary name
// first and renamed over an older backup in one step.
bool back_up_link(const replace::FOLDER &folder, const arg *old)
{
    arg name[4096 + 2];
    const std::size_t len = std::char_traits<arg>::length(old);
    if (len + 2 > std::size(name)) {
        replace::fail_long();
        return false;
    }
    std::char_traits<arg>::copy(name, old, len);
    name[len] = '~';
    name[len + 1] = '\0';
    replace::NEW link;
    return replace::create_link(link, folder, old) && replace::put_in_place(link, folder, name);
}

// ---- The jobs' threads, which the new files written together (the
// batch) and the files read ahead of the lines take turns on: the jobs'
// indexes, counted from the first posted, are the one kind's or the
// other's, and one kind's are all done before the other's are posted.

enum class work : unsigned char { batch, read_ahead };
work kind = work::batch;
std::size_t posted = 0; // the jobs' index of the next posted
bool threads = false;   // started

void on_work(std::size_t index, unsigned thread, void *context);

void start_threads()
{
    if (!threads) {
        threads = true;
        jobs::start(jobs::threads_for(0, 0), on_work, nullptr);
    }
}

void read_ahead_done();
std::size_t read_ahead_descriptors();

// ---- Many new files, flushed together: written side by side on the
// jobs' threads, one sync, then the renames, one sync. A file system that
// cannot be synced whole has each new file flushed as it is written.

struct PENDING {
    replace::NEW file;
    replace::FOLDER folder; // the batch's own descriptor
    int fd = -1;            // the old file, open for reading and writing, and locked
    replace::KEPT kept;
    repair::PLAN plan;        // its header, length, changes and count of pieces
    std::size_t pieces = 0;   // in pieces, its first
    std::size_t path = 0;     // in names, as the messages show it
    std::size_t name = 0;     // in names, in its folder
    result done = result::fixed;
    int error = 0;            // for an error, the system's; 0 for "changed while being fixed"
};

// What the jobs' threads do for each file of the batch: its new file
// written; once flushed, checked; once renamed, the old file closed (where
// it had no other name its blocks are freed then, which on a disk told of
// freed blocks waits on the disk).
enum class stage : unsigned char { write, check, close };

struct BATCH {
    PENDING *files = nullptr;
    std::size_t count = 0;
    std::size_t room = 0; // fixed once: each takes three descriptors
    arg *names = nullptr;
    std::size_t used = 0;
    std::size_t names_room = 0;
    repair::PIECE *pieces = nullptr;
    std::size_t pieces_used = 0;
    std::size_t pieces_room = 0;
    std::size_t posted = 0; // the jobs' index of files[0]
    enum stage now = stage::write;
    bool committing = false;
};
BATCH batch;

// As many as the jobs' threads may have posted at once (each file's sync
// and rename wait for the whole batch; more files make fewer syncs).
constexpr std::size_t batch_most = jobs::most_waiting;

// Room for one more, its names and its pieces, or false: then the file is
// written, flushed and renamed alone.
bool batch_room(std::size_t name_bytes, std::size_t pieces)
{
    if (batch.files == nullptr) {
        batch.files = static_cast<PENDING *>(platform::grow(nullptr, 0, 0, batch_most * sizeof(PENDING)));
        const std::size_t spare = replace::descriptors_to_spare();
        const std::size_t ahead = read_ahead_descriptors();
        batch.room = batch.files == nullptr || spare < ahead ? 0 : std::min(batch_most, (spare - ahead) / 3);
    }
    if (batch.count == batch.room) {
        return false;
    }
    return make_room(batch.names, batch.names_room, batch.used, batch.used + name_bytes, 65536) &&
           make_room(batch.pieces, batch.pieces_room, batch.pieces_used, batch.pieces_used + pieces, 4096);
}

std::size_t keep_name(const arg *name)
{
    const std::size_t at = batch.used;
    const std::size_t len = std::char_traits<arg>::length(name);
    std::char_traits<arg>::copy(batch.names + at, name, len + 1);
    batch.used += len + 1;
    return at;
}

// One sync of each file system the batch wrote: of the new files' bytes,
// or after the renames of the folders' entries. Where a file system cannot
// be synced whole (or its sync fails), each new file, or each folder, is
// flushed itself; a new file that cannot be is not renamed.
void sync_batch(bool folders)
{
    for (std::size_t i = 0; i < batch.count; i++) {
        const std::uint64_t device = batch.files[i].kept.device;
        bool synced = false;
        for (std::size_t j = 0; j < i && !synced; j++) {
            synced = batch.files[j].kept.device == device;
        }
        if (synced || replace::flush_all(batch.files[i].fd)) {
            continue;
        }
        for (std::size_t j = i; j < batch.count; j++) {
            PENDING &p = batch.files[j];
            if (p.kept.device == device && folders) {
                replace::flush_folder(p.folder);
            } else if (p.kept.device == device && p.done == result::fixed && !replace::flush(p.file)) {
                // Not on the disk: not renamed over the old file.
                p.done = result::error;
                p.error = platform::last_error();
                replace::abandon(p.file, p.folder);
            }
        }
    }
}

// A new file, flushed and checked, renamed over its old one (a backup of
// the old one first) where the old one did not change meanwhile.
void settle(PENDING &p)
{
    const arg *name = batch.names + p.name;
    bool done = true;
    if (!replace::unchanged(p.fd, p.kept)) {
        replace::set_error(0);
        done = false;
    } else {
        done = (!run.backup || back_up_link(p.folder, name)) && replace::put_in_place(p.file, p.folder, name);
    }
    if (!done) {
        p.done = result::error;
        p.error = platform::last_error();
        replace::abandon(p.file, p.folder);
    }
}

// A file of the batch, on one of the jobs' threads (or, with none, on this
// one): its own entry alone is touched.
void on_pending(std::size_t index)
{
    PENDING &p = batch.files[index - batch.posted];
    if (batch.now == stage::close) {
        replace::close_file(p.fd);
        replace::close_folder(p.folder);
    } else if (batch.now == stage::check) {
        if (p.done == result::fixed && !replace::holds(p.file, p.plan.length, p.plan.header)) {
            replace::fail_io();
            p.done = result::error;
            p.error = platform::last_error();
            replace::abandon(p.file, p.folder);
        }
    } else if (!write_new(p.file, p.folder, p.fd, p.kept, p.plan, p.kept.mode & 0777U, false)) {
        p.done = result::error;
        p.error = platform::last_error();
    }
}

// The stage done for each file of the batch, side by side, once the
// files read ahead are read: one kind of work is posted at a time.
void do_batch(stage now)
{
    start_threads();
    read_ahead_done();
    batch.now = now;
    batch.posted = posted;
    kind = work::batch;
    jobs::post(batch.count);
    posted += batch.count;
    for (std::size_t i = 0; i < batch.count;) {
        i += jobs::done(batch.posted + i, true);
    }
}

// The batch's new files written, flushed, checked and renamed over their
// old ones, and their lines said, in order.
void commit()
{
    if (batch.count == 0 || batch.committing) {
        return;
    }
    batch.committing = true;
    for (std::size_t i = 0; i < batch.count; i++) {
        batch.files[i].plan.pieces = batch.pieces + batch.files[i].pieces;
    }
    do_batch(stage::write);
    sync_batch(false);
    do_batch(stage::check);
    for (std::size_t i = 0; i < batch.count; i++) {
        if (batch.files[i].done == result::fixed) {
            settle(batch.files[i]);
        }
    }
    sync_batch(true);
    do_batch(stage::close);
    for (std::size_t i = 0; i < batch.count; i++) {
        const PENDING &p = batch.files[i];
        const arg *path = batch.names + p.path;
        if (p.done == result::fixed) {
            say(path, result::fixed, &p.plan);
        } else {
            say(path, result::error, nullptr, p.error == 0 ? "changed while being fixed" : platform::error_text(p.error));
        }
    }
    batch.count = 0;
    batch.used = 0;
    batch.pieces_used = 0;
    batch.committing = false;
}

// A new file to write into the batch, from the old file's descriptor (open
// to write, and locked) by the plan; false where there is no room (nothing
// taken).
bool add_to_batch(const arg *path, const replace::FOLDER &folder, const arg *name, int fd, const replace::KEPT &kept,
                  const repair::PLAN &plan)
{
    if (!batch_room(std::char_traits<arg>::length(path) + std::char_traits<arg>::length(name) + 2, plan.count)) {
        return false;
    }
    replace::FOLDER own;
    if (!replace::copy_folder(folder, own)) {
        return false;
    }
    // The block is the system's, zeroed; each entry is an aggregate of
    // plain fields, made by the assignment.
    PENDING &p = batch.files[batch.count++];
    p = PENDING{};
    p.folder = own;
    p.fd = fd;
    p.kept = kept;
    p.plan.changes = plan.changes;
    p.plan.changes_count = plan.changes_count;
    std::memcpy(p.plan.header, plan.header, sizeof plan.header);
    p.plan.length = plan.length;
    p.plan.count = plan.count;
    p.pieces = batch.pieces_used;
    std::copy(plan.pieces, plan.pieces + plan.count, batch.pieces + batch.pieces_used);
    batch.pieces_used += plan.count;
    p.path = keep_name(path);
    p.name = keep_name(name);
    return true;
}

// ---- One file.

// The old file opened again by its name in folder, to be written, and
// found to be the file read, as it was (the same file, size and
// modification time); -1 where it is not (changed set), or cannot be
// opened (the system's error).
int reopen(const replace::FOLDER &folder, const arg *name, const replace::KEPT &kept, bool &changed)
{
    changed = false;
    const int wfd = replace::open_to_write(folder, name);
    if (wfd < 0) {
        return -1;
    }
    replace::KEPT now;
    if (replace::look(wfd, now) && now.device == kept.device && now.inode == kept.inode && now.size == kept.size &&
        now.modified_s == kept.modified_s && now.modified_ns == kept.modified_ns) {
        return wfd;
    }
    replace::close_file(wfd);
    changed = true;
    return -1;
}

// The old file opened to be written, checked to be the one read and as it
// was; -1, the line said, where it is not.
int open_again(const arg *path, const replace::KEPT &kept)
{
    bool changed = false;
    const int wfd = reopen(run.spot.folder, run.spot.name, kept, changed);
    if (wfd < 0 && changed) {
        say(path, result::error, nullptr, "changed while being fixed");
    } else if (wfd < 0) {
        cannot(path, platform::last_error());
    }
    return wfd;
}

// What keeps the fix from being made, said; false where nothing does (and
// the file is then locked, unless it was, locked). A dry run ends here,
// its line said.
bool held_back(const arg *path, int wfd, const replace::KEPT &kept, const repair::PLAN &plan, bool locked)
{
    if (!plan.in_place && kept.links > 1) {
        static repair::PLAN refusal;
        refusal = repair::PLAN{};
        put_count(refusal.changes, kept.links - 1);
        put(refusal.changes, kept.links == 2 ? " other hard link: use -o" : " other hard links: use -o");
        const char nul = '\0';
        put(refusal.changes, std::string_view(&nul, 1));
        say(path, result::not_fixed, &refusal);
        return true;
    }
    if (run.dry_run) {
        if (!plan.in_place && !replace::may_create(run.spot.folder)) {
            cannot(path, platform::last_error());
        } else {
            say(path, result::fixed, &plan);
        }
        return true;
    }
    // A header written in place is one write, the same whoever makes it;
    // a run writing a new file meanwhile finds the old one changed.
    if (!plan.in_place && !locked && !replace::lock(wfd)) {
        say(path, result::error, nullptr, "being fixed by another wavpeek-fix");
        return true;
    }
    return false;
}

// The header rewritten in place, in one write; flushed with the others at
// the end.
void rewrite_in_place(const arg *path, int fd, int wfd, const replace::KEPT &kept, const repair::PLAN &plan)
{
    // (open_again has just found it as it was; a backup takes time.)
    const bool backed_up = !run.backup || back_up(run.spot, fd, kept, true);
    if (backed_up && run.backup && !replace::unchanged(wfd, kept)) {
        say(path, result::error, nullptr, "changed while being fixed");
    } else if (!backed_up || !replace::rewrite_header(wfd, plan.header, sizeof plan.header)) {
        cannot(path, platform::last_error());
    } else {
        if (!flush_later(wfd, kept)) {
            replace::flush_file(wfd);
        }
        say(path, result::fixed, &plan);
    }
}

// A new file, written, flushed and checked, or the line said; or put in
// the batch, with the old file's descriptor (batched then true), to be
// written at its commit.
bool write_beside(const arg *path, replace::NEW &file, int fd, int wfd, const replace::KEPT &kept,
                  const repair::PLAN &plan, bool &batched)
{
    const replace::SPOT &spot = run.spot;
    if (batch.count == batch.room && batch.room > 0) {
        commit();
    }
    // (replace::batches is false but on Linux, and cppcheck takes it so.)
    // cppcheck-suppress knownConditionTrueFalse
    if (replace::batches && add_to_batch(path, spot.folder, spot.name, wfd, kept, plan)) {
        batched = true;
        return true;
    }
    if (!write_new(file, spot.folder, fd, kept, plan, kept.mode & 0777U)) {
        const int error = platform::last_error();
        say(path, result::error, nullptr, error == 0 ? "changed while being fixed" : platform::error_text(error));
        return false;
    }
    return true;
}

// The new file renamed over the old one, alone; the old file closed first
// where the system renames nothing over an open file.
void replace_alone(const arg *path, replace::NEW &file, int &fd, int &wfd, const replace::KEPT &kept,
                   const repair::PLAN &plan)
{
    const replace::SPOT &spot = run.spot;
    const bool same = replace::unchanged(wfd, kept);
    if (replace::closed_to_rename) {
        replace::close_file(wfd);
        replace::close_file(fd);
        fd = -1;
        wfd = -1;
    }
    if (!same) {
        replace::abandon(file, spot.folder);
        say(path, result::error, nullptr, "changed while being fixed");
    } else if (run.backup && !back_up_link(spot.folder, spot.name)) {
        replace::abandon(file, spot.folder);
        cannot(path, platform::last_error());
    } else if (!replace::put_in_place(file, spot.folder, spot.name)) {
        cannot(path, platform::last_error());
    } else {
        replace::flush_folder(spot.folder);
        say(path, result::fixed, &plan);
    }
}

// The file replaced by its fix where it lies; its line said. opened, where
// not -1, is the file opened again to be written and locked (open_again
// and held_back's lock, made on one of the jobs' threads).
void fix_in_place(const arg *path, int &fd, const replace::KEPT &kept, const repair::PLAN &plan, platform::place at,
                  const arg *entry, bool listed, int opened)
{
    if (!replace::locate(run.spot, at, entry, listed)) {
        cannot(path, platform::last_error());
        if (opened >= 0) {
            replace::close_file(opened);
        }
        return;
    }
    int wfd = opened >= 0 ? opened : open_again(path, kept);
    if (wfd < 0) {
        return;
    }
    bool batched = false;
    if (!held_back(path, wfd, kept, plan, opened >= 0)) {
        sweep(run.spot.folder);
        replace::NEW file;
        if (plan.in_place) {
            rewrite_in_place(path, fd, wfd, kept, plan);
        } else if (write_beside(path, file, fd, wfd, kept, plan, batched) && !batched) {
            replace_alone(path, file, fd, wfd, kept, plan);
        }
    }
    if (!batched && wfd >= 0) {
        replace::close_file(wfd);
    }
}

// The fixed file, or a copy of a canonical one, written to --output.
void fix_to_output(const arg *path, int fd, const replace::KEPT &kept, const repair::PLAN &plan)
{
    if (run.dry_run) {
        say(path, plan.is == repair::outcome::fixable ? result::fixed : result::canonical, &plan);
        return;
    }
    static repair::PLAN copy;
    const repair::PLAN *write = &plan;
    if (plan.is == repair::outcome::canonical) {
        plan_copy(copy, kept.size);
        write = &copy;
    }
    replace::NEW file;
    const unsigned mode = run.target_exists ? run.target_kept.mode & 0777U : 0666U;
    // The output's owner and mode are its own, not the input's.
    const replace::KEPT none;
    if (run.backup && run.target_exists) {
        replace::NEW link;
        arg name[4096 + 2];
        const std::size_t len = std::char_traits<arg>::length(run.target.name);
        std::char_traits<arg>::copy(name, run.target.name, std::min(len, std::size(name) - 2));
        name[len] = '~';
        name[len + 1] = '\0';
        if (!replace::create_link(link, run.target.folder, run.target.name) ||
            !replace::put_in_place(link, run.target.folder, name)) {
            say(run.output, result::error, nullptr, platform::error_text(platform::last_error()));
            return;
        }
    }
    if (!write_new(file, run.target.folder, fd, none, *write, mode)) {
        const int error = platform::last_error();
        say(path, result::error, nullptr, error == 0 ? "changed while being fixed" : platform::error_text(error));
        return;
    }
    if (!replace::unchanged(fd, kept)) {
        replace::abandon(file, run.target.folder);
        say(path, result::error, nullptr, "changed while being fixed");
        return;
    }
    if (!replace::put_in_place(file, run.target.folder, run.target.name)) {
        say(run.output, result::error, nullptr, platform::error_text(platform::last_error()));
        return;
    }
    replace::flush_folder(run.target.folder);
    say(path, plan.is == repair::outcome::fixable ? result::fixed : result::canonical, &plan);
}

// What reading a file for its plan gave.
enum class read_as : unsigned char { planned, error, changed, memory };

// A regular file, open to read (fd): what is kept of it and its plan, read
// on thread (jobs.h). The system's error is left for an error.
read_as plan_file(int fd, replace::KEPT &kept, repair::PLAN &plan, unsigned thread)
{
    if (!replace::look(fd, kept)) {
        return read_as::error;
    }
    const std::size_t want = chunks::first_want(kept.size);
    const auto count = static_cast<unsigned>(want);
    // firsts[0] by name: _FORTIFY_SOURCE=2 can size it, not firsts[thread],
    // and this thread makes every read of a file taken alone.
    const long long got = want == 0     ? 0
                          : thread == 0 ? platform::read_input(fd, firsts[0], count)
                                        : platform::read_input(fd, firsts[thread], count);
    if (got < 0) {
        return read_as::error;
    }
    if (static_cast<std::size_t>(got) < want) {
        return read_as::changed;
    }
    const char *first = firsts[thread];
    static SEEN seens[jobs::most + 1];
    SEEN &seen = seens[thread];
    seen = SEEN{};
    seen.got = std::min<std::size_t>(static_cast<std::size_t>(got), sizeof seen.bytes);
    seen.size = kept.size;
    std::memcpy(seen.bytes, first, seen.got);
    static chunks::WALKED walked[jobs::most + 1];
    static chunks::LIST lists[jobs::most + 1];
    int context = fd;
    const chunks::SOURCE source{chunks::read_file_at, &context, kept.size};
    chunks::walk(walked[thread], source, first, static_cast<std::size_t>(got), lists[thread]);
    if (walked[thread].why == chunks::problem::unreadable) {
        return read_as::error;
    }
    return repair::plan(plan, seen, walked[thread], run.drop) ? read_as::planned : read_as::memory;
}

// The file's plan carried out, or its refusal said; fd is the file, open
// to read, closed and set to -1 where the system renames nothing over an
// open file; opened as fix_in_place takes it.
void fix_planned(const arg *path, int &fd, const replace::KEPT &kept, const repair::PLAN &plan, platform::place at,
                 const arg *entry, bool listed, int opened = -1)
{
    if (plan.is == repair::outcome::refused) {
        say(path, result::not_fixed, &plan);
    } else if (run.output != nullptr) {
        fix_to_output(path, fd, kept, plan);
    } else if (plan.is == repair::outcome::canonical) {
        say(path, result::canonical, &plan);
    } else {
        fix_in_place(path, fd, kept, plan, at, entry, listed, opened);
    }
}

// A regular file, opened (fd, to read): its walk, its plan, and the fix.
// fd is closed, and set to -1, where the system renames nothing over an
// open file.
void fix_open_file(const arg *path, int &fd, platform::place at, const arg *entry, bool listed)
{
    replace::KEPT kept;
    static repair::PLAN plan;
    switch (plan_file(fd, kept, plan, 0)) {
    case read_as::planned: fix_planned(path, fd, kept, plan, at, entry, listed); break;
    case read_as::error: cannot(path, platform::last_error()); break;
    case read_as::changed: say(path, result::error, nullptr, "changed while being fixed"); break;
    case read_as::memory: say(path, result::error, nullptr, "memory exhausted"); break;
    }
}

// Standard input, read to its end into a new file beside the output; that
// file is then the one fixed.
void fix_input()
{
    static const arg dash[] = {'-', '\0'};
    platform::binary_input();
    replace::NEW spool;
    if (run.dry_run) {
        // Nothing is written: the stream is read where it is (a pipe
        // cannot be read twice), into nothing.
        say(dash, result::error, nullptr, "standard input is not read with --dry-run");
        return;
    }
    if (!replace::create(spool, run.target.folder, 0600U)) {
        say(run.output, result::error, nullptr, platform::error_text(platform::last_error()));
        return;
    }
    static char block[65536];
    std::uint64_t at = 0;
    for (;;) {
        const auto n = platform::read_input(0, block, sizeof block);
        if (n < 0) {
            cannot(dash, platform::last_error());
            replace::abandon(spool, run.target.folder);
            return;
        }
        if (n == 0) {
            break;
        }
        if (!replace::write_at(spool, at, block, static_cast<std::size_t>(n))) {
            say(run.output, result::error, nullptr, platform::error_text(platform::last_error()));
            replace::abandon(spool, run.target.folder);
            return;
        }
        at += static_cast<std::uint64_t>(n);
    }
    fix_open_file(dash, spool.fd, platform::here, dash, true);
    replace::abandon(spool, run.target.folder);
}

// ---- The names given.

// A file the walk found or was given: opened, if the walk did not, and
// fixed.
void fix_found(const walk::FOUND &found)
{
    run.at_serial = found.listed ? found.at_serial : 0;
    walk::OPENED opened;
    if (found.fd >= 0) {
        opened.fd = found.fd;
    } else if (!walk::open_file(found, opened)) {
        if (!opened.skip) {
            say(found.path, result::error, nullptr,
                opened.error != 0 ? platform::error_text(opened.error) : "not a regular file");
        }
        return;
    }
#if defined(_WIN32)
    // Windows names the new file and renames it by paths: the whole path
    // from here, not the entry in its folder's handle.
    fix_open_file(found.path, opened.fd, platform::here, found.path, found.listed);
#else
    fix_open_file(found.path, opened.fd, found.at, found.entry, found.listed);
#endif
    if (opened.fd >= 0) {
        platform::close_file(opened.fd);
    }
}


// ---- A folder's files read ahead, side by side.
//
// On POSIX the files that a folder's walk finds are read and planned on
// the jobs' threads, a few hundred ahead of their lines, and where the fix
// is the header alone it is made there too: open, read, check and write,
// each file's on its own thread. The lines go out here, in the walk's
// order, and every other fix is made here, from the file and the plan that
// its thread left. The ring keeps a descriptor of each folder its files
// lie in, a few at most, until their lines are said. With --backup or
// --output, and on Windows, each file is taken alone, here.
#if defined(_WIN32)
// (Windows renames by paths, and a file open elsewhere is not renamed
// over: each file alone.)
std::size_t read_ahead_descriptors() { return 0; }
void read_ahead_done() {}
void on_work(std::size_t index, unsigned /*thread*/, void * /*context*/) { on_pending(index); }
void say_all() {}
bool add_job(const walk::FOUND & /*found*/) { return false; }
#else

struct JOB {
    arg *path = nullptr;    // as the messages show it: path_here, or long_path
    std::size_t entry = 0;  // where its name in the folder begins in path
    std::uint64_t node = 0; // the listing's number for it
    platform::place at = platform::none; // its folder, kept by the ring
    std::uint64_t serial = 0;            // the walk's, of the folder
    // What its thread made of it: a plan to carry out here (planned), the
    // header rewritten, or why not; alone, a plan too long to keep here or
    // a file of other names: the file is then taken alone.
    enum class gave : unsigned char { planned, rewritten, error, changed, busy, memory, skip, not_regular, alone };
    gave result = gave::planned;
    int error = 0;
    int fd = -1;  // planned: the file, open to read
    int wfd = -1; // and for a new file, opened again to be written, and locked
    replace::KEPT kept;
    repair::PLAN plan;
    repair::PIECE pieces[8]; // the plan's, from its thread's block
    arg *long_path = nullptr;
    std::size_t long_room = 0;
    arg path_here[160];
};

struct RING {
    JOB *jobs = nullptr;
    std::size_t room = 0;   // none: each file alone
    bool made = false;      // room set
    std::size_t added = 0;  // jobs put in, counting from the first
    std::size_t posted = 0; // and posted to the threads
    std::size_t waited = 0; // and done
    std::size_t said = 0;
    std::size_t shift = 0;  // a posted job's index in the jobs' count, less its own
    walk::KEPT kept;        // the folders its files lie in
};
RING ring;

JOB &slot(std::size_t number) { return ring.jobs[number % ring.room]; }

std::size_t read_ahead_descriptors()
{
    // Two files open for each job whose line waits (a new file's old one,
    // to read and to write), two a thread, and the folders kept.
    return 2 * ring.room + 2 * std::size_t{jobs::most} + walk::most_kept;
}

// The ring's memory, the first time: none where --backup or --output
// takes each file alone, where descriptors are few, or where there is no
// memory for it.
bool ready_ring()
{
    if (!ring.made) {
        ring.made = true;
        // Two files open for each job waiting, a quarter of those to spare.
        const std::size_t room = std::min<std::size_t>(256, replace::descriptors_to_spare() / 8);
        const bool alone = run.backup || run.output != nullptr || room < 16;
        void *block = alone ? nullptr : platform::grow(nullptr, 0, 0, room * sizeof(JOB));
        if (block != nullptr) {
            ring.jobs = static_cast<JOB *>(block);
            ring.room = room;
        }
    }
    return ring.room > 0;
}

// The headers rewritten in place start on their way to the disk as they
// are written, so that the sync at the end has few left: by four threads
// at most at once, a file's header each. More queue on the lock of the
// disk's requests, each file's a request of its own. (bench/fix: 10,000
// headers set in 50 to 60 ms this way; in 84 where the sync at the end
// wrote them all, which took 48 of them.) A header that finds four on
// their way is left to the sync.
constexpr unsigned most_writing = 4;
platform::LOCK writing_lock;
unsigned writing = 0;

void start_writing(int fd)
{
    platform::take(writing_lock);
    const bool may = writing < most_writing;
    writing += may ? 1U : 0U;
    platform::give(writing_lock);
    if (may) {
        replace::start_writing(fd, sizeof(repair::PLAN::header));
        platform::take(writing_lock);
        writing--;
        platform::give(writing_lock);
    }
}

// The header of a job's file rewritten, on its thread: the file opened
// again to be written, by its name, and checked to be the one read.
void rewrite_job(JOB &job)
{
    bool changed = false;
    const int wfd = reopen(replace::FOLDER{job.at, nullptr}, job.path + job.entry, job.kept, changed);
    if (wfd >= 0 && replace::rewrite_header(wfd, job.plan.header, sizeof job.plan.header)) {
        // Synced with the others of its file system at the end, where the
        // system syncs a whole one, or flushed now.
        if (flush_later(wfd, job.kept)) {
            start_writing(wfd);
        } else {
            replace::flush_file(wfd);
        }
        job.result = JOB::gave::rewritten;
    } else if (changed) {
        job.result = JOB::gave::changed;
    } else {
        job.result = JOB::gave::error;
        job.error = platform::last_error();
    }
    if (wfd >= 0) {
        replace::close_file(wfd);
    }
    replace::close_file(job.fd);
    job.fd = -1;
}

// For a new file, the old one opened again to be written, checked to be
// the one read, and locked against another wavpeek-fix, on its thread, as
// open_again and held_back do; what keeps it from being fixed said here.
void take_to_write(JOB &job)
{
    bool changed = false;
    const int wfd = reopen(replace::FOLDER{job.at, nullptr}, job.path + job.entry, job.kept, changed);
    if (wfd >= 0 && replace::lock(wfd)) {
        job.wfd = wfd;
        return;
    }
    if (wfd >= 0) {
        job.result = JOB::gave::busy;
        replace::close_file(wfd);
    } else {
        job.result = changed ? JOB::gave::changed : JOB::gave::error;
        job.error = platform::last_error();
    }
    replace::close_file(job.fd);
    job.fd = -1;
}

// A job's file read and planned, and its header rewritten where that is
// the fix, on thread.
void read_job(JOB &job, unsigned thread)
{
    const walk::FOUND found = walk::found_again(job.at, job.path, job.entry, true, job.node);
    walk::OPENED opened;
    if (!walk::open_file(found, opened)) {
        job.result = opened.skip ? JOB::gave::skip : opened.error != 0 ? JOB::gave::error : JOB::gave::not_regular;
        job.error = opened.error;
        return;
    }
    job.fd = opened.fd;
    const read_as got = plan_file(job.fd, job.kept, job.plan, thread);
    job.error = platform::last_error();
    const JOB::gave gave[] = {JOB::gave::planned, JOB::gave::error, JOB::gave::changed, JOB::gave::memory};
    job.result = gave[static_cast<std::size_t>(got)];
    // A file of other names is taken alone, in the walk's order: another
    // name of it may be on another thread, and the first name is the one
    // fixed, the others then found canonical.
    if (got == read_as::planned && (job.plan.count > std::size(job.pieces) || job.kept.links > 1)) {
        job.result = JOB::gave::alone;
    }
    if (job.result != JOB::gave::planned) {
        replace::close_file(job.fd);
        job.fd = -1;
        return;
    }
    std::copy_n(job.plan.pieces, job.plan.count, job.pieces);
    job.plan.pieces = job.pieces;
    if (job.plan.is == repair::outcome::fixable && !run.dry_run) {
        if (job.plan.in_place) {
            rewrite_job(job);
        } else {
            take_to_write(job);
        }
    }
}

void on_work(std::size_t index, unsigned thread, void * /*context*/)
{
    if (kind == work::batch) {
        on_pending(index);
    } else {
        read_job(slot(index - ring.shift), thread);
    }
}

// A job's line said, and its fix made where its thread left it to be made
// here.
void say_job(JOB &job)
{
    run.at_serial = job.serial;
    const arg *path = job.path;
    switch (job.result) {
    case JOB::gave::planned:
        fix_planned(path, job.fd, job.kept, job.plan, job.at, job.path + job.entry, true, job.wfd);
        job.wfd = -1; // fix_in_place's
        break;
    case JOB::gave::rewritten:
        sweep(replace::FOLDER{job.at, nullptr});
        say(path, result::fixed, &job.plan);
        break;
    case JOB::gave::alone: {
        walk::FOUND found = walk::found_again(job.at, job.path, job.entry, true, job.node);
        found.at_serial = job.serial;
        fix_found(found);
        break;
    }
    case JOB::gave::error: cannot(path, job.error); break;
    case JOB::gave::changed: say(path, result::error, nullptr, "changed while being fixed"); break;
    case JOB::gave::busy: say(path, result::error, nullptr, "being fixed by another wavpeek-fix"); break;
    case JOB::gave::memory: say(path, result::error, nullptr, "memory exhausted"); break;
    case JOB::gave::not_regular: say(path, result::error, nullptr, "not a regular file"); break;
    case JOB::gave::skip: break;
    }
}

void post_ring()
{
    if (ring.posted < ring.added) {
        // Set only while no thread is on the ring (none posted since the
        // last batch): those still out were posted since it, as these are.
        if (kind != work::read_ahead || ring.shift != posted - ring.posted) {
            ring.shift = posted - ring.posted;
            kind = work::read_ahead;
        }
        jobs::post(ring.added - ring.posted);
        posted += ring.added - ring.posted;
        ring.posted = ring.added;
    }
}

void read_ahead_done()
{
    post_ring();
    while (ring.waited < ring.posted) {
        ring.waited += jobs::done(ring.waited + ring.shift, true);
    }
}

// The jobs at the ring's head that are done said, the first waited for if
// block.
void say_ring(bool block)
{
    post_ring();
    if (ring.waited == ring.said && ring.said < ring.posted) {
        ring.waited += jobs::done(ring.said + ring.shift, block);
    }
    // (A fix made here may wait for the rest: commit() before a batch.)
    while (ring.said < ring.waited) {
        JOB &job = slot(ring.said++);
        if (!run.stopped) {
            say_job(job);
        }
        if (job.wfd >= 0) {
            replace::close_file(job.wfd);
            job.wfd = -1;
        }
        if (job.fd >= 0) {
            replace::close_file(job.fd);
            job.fd = -1;
        }
    }
}

// Every job in the ring said, and its folders given back.
void say_all()
{
    while (ring.said < ring.added) {
        say_ring(true);
    }
    walk::give_back(ring.kept, ring.said);
}

// The job as the walk found it, its folder kept at at; false where there
// is no memory for its path.
bool set_job(JOB &job, const walk::FOUND &found, platform::place at)
{
    const std::size_t len = std::char_traits<arg>::length(found.path);
    job.path = job.path_here;
    if (len + 1 > std::size(job.path_here)) {
        if (!make_room(job.long_path, job.long_room, 0, len + 1)) {
            return false;
        }
        job.path = job.long_path;
    }
    std::char_traits<arg>::copy(job.path, found.path, len + 1);
    job.entry = len - std::min(std::char_traits<arg>::length(found.entry), len);
    job.node = found.node;
    job.at = at;
    job.serial = found.at_serial;
    job.result = JOB::gave::planned;
    job.fd = -1;
    job.wfd = -1;
    return true;
}

// A file found in a folder put in the ring, its folder kept; false where
// it is to be taken alone (the ring said first).
bool add_job(const walk::FOUND &found)
{
    if (!found.listed || found.fd >= 0 || !ready_ring()) {
        return false;
    }
    start_threads();
    if (ring.added - ring.said == ring.room) {
        say_ring(true);
    }
    platform::place at = platform::none;
    walk::kept_as got = walk::kept_as::full;
    while ((got = walk::keep(ring.kept, found, ring.added + 1, ring.said, at)) == walk::kept_as::full) {
        say_ring(true);
    }
    if (got != walk::kept_as::kept) {
        return false; // no descriptor left: this file taken alone, in the walk's folder
    }
    if (ring.added < ring.room) {
        new (&slot(ring.added)) JOB{}; // each job made once, as the ring first fills
    }
    if (!set_job(slot(ring.added), found, at)) {
        say_all();
        walk::give_back(ring.kept, ring.added + 1); // kept for this one too
        return false;
    }
    ring.added++;
    // Posted 32 at a time, two threads' takes; the lines said as they are
    // done, not only once the ring is full.
    if (ring.added - ring.posted == 32) {
        say_ring(false);
    }
    return true;
}
#endif

void fix_name(walk::WALK &w, const arg *name)
{
    walk::begin(w, name);
    walk::FOUND found;
    while (!run.stopped && walk::next(w, found)) {
        if (found.is == walk::found::file && add_job(found)) {
            continue;
        }
        say_all();
        switch (found.is) {
        case walk::found::file: fix_found(found); break;
        case walk::found::not_regular: say(found.path, result::error, nullptr, "not a regular file"); break;
        case walk::found::error:
            say(found.path, result::error, nullptr,
                found.message != nullptr ? found.message : platform::error_text(found.error));
            break;
        case walk::found::empty:
            commit();
            output::complain(run, platform::name_for_messages(found.path), "no WAVE file in this folder");
            break;
        }
    }
    say_all(); // before the walk's folders close
}

// --output's file: where it lies, and that it is not the input.
int open_output(const arg *input)
{
    if (!replace::locate(run.target, platform::here, run.output, false)) {
        say(run.output, result::error, nullptr, platform::error_text(platform::last_error()));
        return 2;
    }
    run.target_exists = replace::look_name(run.target.folder, run.target.name, run.target_kept);
    if (options::same(input, "-")) {
        return -1;
    }
    replace::KEPT in;
    const bool found = replace::look_name(replace::FOLDER{platform::here, nullptr}, input, in);
    if (found && in.folder) {
        return usage("--output takes a file, not a folder: ", input);
    }
    const bool same = found && run.target_exists && in.device == run.target_kept.device &&
                      in.inode == run.target_kept.inode;
    return same ? usage("--output is the input itself: ", run.output) : -1;
}

void count_files()
{
    const std::uint64_t files = run.fixed + run.canonical + run.not_fixed + run.errors;
    if (files <= 1 || run.json || run.stopped) {
        return;
    }
    put_count(run.err, files);
    put(run.err, " files: ");
    put_count(run.err, run.fixed);
    put(run.err, run.dry_run ? " would be fixed, " : " fixed, ");
    put_count(run.err, run.canonical);
    put(run.err, " canonical, ");
    put_count(run.err, run.not_fixed);
    put(run.err, " not fixed, ");
    put_count(run.err, run.errors);
    put(run.err, run.errors == 1 ? " error\n" : " errors\n");
    flush(run.err);
}

} // namespace

int WAVPEEK_MAIN(int argc, arg *argv[])
{
    platform::protect_relocations();
    output::start(run);

    int names = 0;
    const int ended = options::read(argc, argv, long_options, std::size(long_options), run.program, take, names);
    if (ended >= 0) {
        return ended;
    }
    if (names == 0) {
        return usage("no file or folder named");
    }
    if (run.output != nullptr && names > 1) {
        return usage("--output takes one input");
    }
    for (int i = 1; i <= names; i++) {
        if (run.output == nullptr && options::same(argv[i], "-")) {
            return usage("- (standard input) is read only with --output");
        }
    }
    if (run.output != nullptr) {
        const int wrong = open_output(argv[1]);
        if (wrong >= 0) {
            return wrong;
        }
    }

    walk::WALK &w = walk::start();
    for (int i = 1; i <= names && !run.stopped; i++) {
        if (run.output != nullptr && options::same(argv[i], "-")) {
            fix_input();
        } else {
            fix_name(w, argv[i]);
        }
    }
    commit();
    if (threads) {
        jobs::stop();
    }
    flush_written();
    output::flush_out(run);
    count_files();
    return output::final_status(run);
}
