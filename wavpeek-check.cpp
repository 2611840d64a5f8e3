// SPDX-License-Identifier: MIT
// wavpeek-check: whether a reader that takes the canonical 44-byte header at
// its fixed places reads a WAVE file's audio right, and if not, why not, and
// what the file holds: one line for each file named, and for each *.wav or
// *.wave file found in the folders named, at any depth.
//
// A file costs one open, one fstat, one read of its first 4 KiB, a read
// for each chunk header past them before the audio, and one close; a folder
// one listing. The audio is never read.
#include "common/platform.h"
#include "common/chunks.h"
#include "common/header.h"
#include "common/jobs.h"
#include "common/names.h"
#include "common/options.h"
#include "common/output.h"
#include "common/report.h"
#include "common/text.h"
#include "common/verdict.h"
#include "common/walk.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string_view>

using platform::arg;

namespace {

constexpr unsigned most_jobs = jobs::most;

// ---- The options, and what the files are expected to hold.

enum option : int {
    opt_quiet, opt_json, opt_help, opt_version, opt_rate, opt_channels, opt_bits, opt_encoding, opt_min_duration,
    opt_max_duration, opt_any_layout, opt_summary, opt_jobs,
};

constexpr options::OPTION long_options[] = {
    {"quiet", 'q', false, opt_quiet},
    {"json", 0, false, opt_json},
    {"rate", 'r', true, opt_rate},
    {"channels", 'c', true, opt_channels},
    {"bits", 'b', true, opt_bits},
    {"encoding", 'e', true, opt_encoding},
    {"min-duration", 0, true, opt_min_duration},
    {"max-duration", 0, true, opt_max_duration},
    {"any-layout", 0, false, opt_any_layout},
    {"summary", 0, false, opt_summary},
    {"jobs", 'j', true, opt_jobs},
    {"help", 0, false, opt_help},
    {"version", 0, false, opt_version},
};

constexpr std::string_view usage_text =
    "Usage: wavpeek-check [OPTION]... FILE|FOLDER...\n"
    "Say for each WAVE file whether a reader that takes the canonical 44-byte\n"
    "header at its fixed places reads the audio right, and if not, why not,\n"
    "and what the file holds. A folder is walked, at any depth, for its files\n"
    "named *.wav or *.wave; - is standard input.\n"
    "\n"
    "  -r, --rate=HZ            expect this sample rate\n"
    "  -c, --channels=N         expect this many channels\n"
    "  -b, --bits=N             expect this many bits a sample (the container's)\n"
    "  -e, --encoding=NAME      expect pcm, float, alaw or mulaw (with --any-layout)\n"
    "      --min-duration=SECONDS  expect at least this long\n"
    "      --max-duration=SECONDS  expect at most this long\n"
    "      --any-layout         judge files as a reader that walks the chunks reads\n"
    "                             them, not by the canonical header\n"
    "      --summary            end with the formats, durations and reasons found\n"
    "  -j, --jobs=N             read files on N threads (default: four a processor,\n"
    "                             at most 16); the lines are the same\n"
    "  -q, --quiet              print only the files that do not pass, and errors\n"
    "      --json               print one JSON object a line\n"
    "      --help               display this help and exit\n"
    "      --version            output version information and exit\n"
    "\n"
    "Exit status: 0 if every file passes, 1 if any is not canonical (not\n"
    "readable) or not as expected, 2 if a name could not be read, a folder not\n"
    "walked or the output not written.\n";

struct EXPECTED {
    std::uint64_t rate = 0, channels = 0, bits = 0; // 0: anything
    int encoding = -1;                              // a format code, or -1: anything
    std::uint64_t min_hundredths = 0, max_hundredths = UINT64_MAX;
    bool any = false;
};

struct RUN : output::STREAMS {
    constexpr RUN() noexcept : STREAMS{.program = "wavpeek-check"} {}
    bool quiet = false;
    bool json = false;
    bool any_layout = false;
    bool summary = false;
    bool folder_named = false;
    unsigned jobs = 0; // 0 until -j gives a number
    EXPECTED expected;
    TEXT why{.fd = -1, .terminal = 1}; // a reason, its codes as a terminal is shown them
    char first[chunks::first_read] = {};
};

// Static: the buffers are a dozen kilobytes, more than a Windows frame
// takes with stack-clash probes (see platform.h).
RUN run;

// A value of an option: a positive decimal number, its hundredths where
// it may have a fraction (durations); false when it is not one.
bool number(const arg *text, std::uint64_t &value, bool fraction)
{
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    int digits = 0;
    int after = -1;
    for (const arg *c = text; *c != '\0'; c++) {
        if (*c == '.' && fraction && after < 0) {
            after = 0;
            continue;
        }
        if (*c < '0' || *c > '9') {
            return false;
        }
        const auto d = static_cast<std::uint64_t>(*c - '0');
        if (after >= 0) {
            if (after < 2) {
                part = part * 10 + d;
            }
            after++;
        } else {
            if (whole > (UINT64_MAX / 1000 - d) / 10) {
                return false;
            }
            whole = whole * 10 + d;
        }
        digits++;
    }
    while (after >= 0 && after < 2) {
        part *= 10;
        after++;
    }
    value = fraction ? whole * 100 + part : whole;
    return digits > 0 && value > 0;
}

const struct {
    const char *name;
    int code;
} encodings[] = {{"pcm", 1}, {"float", 3}, {"alaw", 6}, {"mulaw", 7}};

// The options that set what is expected to a number: which, and its words
// when the value is wrong.
const struct {
    int id;
    std::uint64_t EXPECTED::*field;
    const char *what;
    bool fraction;
    std::uint64_t most;
} expecting[] = {
    {opt_rate, &EXPECTED::rate, "invalid rate: ", false, UINT32_MAX},
    {opt_channels, &EXPECTED::channels, "invalid number of channels: ", false, 0xFFFF},
    {opt_bits, &EXPECTED::bits, "invalid number of bits: ", false, 0xFFFF},
    {opt_min_duration, &EXPECTED::min_hundredths, "invalid duration: ", true, UINT64_MAX},
    {opt_max_duration, &EXPECTED::max_hundredths, "invalid duration: ", true, UINT64_MAX},
};

// --help or --version: its text, and the run ends.
// A value that an option expects; false (and the message written) where
// it is wrong.
bool take_expected(int id, const arg *value)
{
    EXPECTED &e = run.expected;
    e.any = true;
    if (id == opt_encoding) {
        const auto *named = std::find_if(std::begin(encodings), std::end(encodings),
                                         [value](const auto &encoding) { return options::same(value, encoding.name); });
        if (named == std::end(encodings)) {
            options::wrong(run.program, "invalid encoding: ", value);
            return false;
        }
        e.encoding = named->code;
        return true;
    }
    for (const auto &option : expecting) {
        std::uint64_t n = 0;
        if (option.id != id) {
            continue;
        }
        if (!number(value, n, option.fraction) || n > option.most) {
            options::wrong(run.program, option.what, value);
            return false;
        }
        e.*option.field = n;
    }
    return true;
}

// An option met on the command line; false (and the message written) for
// a value that is wrong.
bool take(int id, const arg *value)
{
    std::uint64_t n = 0;
    switch (id) {
    case opt_quiet: run.quiet = true; return true;
    case opt_json: run.json = true; return true;
    case opt_any_layout: run.any_layout = true; return true;
    case opt_summary: run.summary = true; return true;
    case opt_help:
    case opt_version: output::about(run, id == opt_help, usage_text);
    case opt_jobs:
        if (!number(value, n, false)) {
            options::wrong(run.program, "invalid number of jobs: ", value);
            return false;
        }
        run.jobs = static_cast<unsigned>(std::min<std::uint64_t>(n, most_jobs));
        return true;
    default: return take_expected(id, value);
    }
}

// What the options say together: a minimum above its maximum, or an
// encoding other than PCM where only PCM can be canonical, is wrong.
bool options_agree()
{
    const EXPECTED &e = run.expected;
    const char *what = nullptr;
    if (e.min_hundredths > e.max_hundredths) {
        what = "the minimum duration is above the maximum";
    } else if (e.encoding > 1 && !run.any_layout) {
        what = "only pcm can be canonical: --encoding takes another with --any-layout";
    }
    if (what != nullptr) {
        options::wrong(run.program, what);
    }
    return what == nullptr;
}

// ---- Output.

// wavpeek-check: NAME: REASON, on standard error; status 2.
void complain(const char *name, const char *reason)
{
    output::complain(run, name, reason);
    output::worse(run, 2);
}

// A file or a name that could not be checked: its message, and with
// --json its object in its place.
void cannot(const arg *path, const char *reason, bool folder = false)
{
    const char *name = platform::name_for_messages(path);
    report::JUDGED file;
    file.name = name;
    file.error = reason;
    if (folder) {
        report::folder_not_walked();
    }
    if (run.json) {
        report::line(run.out, file, !folder);
        output::end_line(run);
    } else if (!folder) {
        report::count(file);
    }
    complain(name, reason);
}

void say(const report::JUDGED &file)
{
    const bool passes = file.words == report::said::canonical || file.words == report::said::readable;
    if (!passes) {
        output::worse(run, 1);
    }
    if (run.quiet && passes) {
        report::count(file);
        return;
    }
    report::line(run.out, file);
    output::end_line(run);
    if (run.out.failed) {
        output::flush_out(run);
    }
}

// ---- The verdict on what a file gave.

// What the audio misses of what was expected, each said in why after the
// ones before it, the summary's words for it in label ("more than one"
// for more than one).
struct MISSES {
    TEXT &why;
    const char *label = nullptr;
    bool miss(const char *words)
    {
        if (why.len > 0) {
            put(why, ", ");
        }
        label = label == nullptr ? words : "more than one";
        return true;
    }
};

void put_time(TEXT &text, std::uint64_t t)
{
    put_hundredths(text, t);
    put(text, " s");
}

void miss_format(MISSES &m, const chunks::WALKED &a, const EXPECTED &e)
{
    if (e.encoding >= 0 && a.format != e.encoding && m.miss("encoding")) {
        const char *name = chunks::encoding_name(a.format);
        put(m.why, name != nullptr ? name : "another encoding");
        put(m.why, ", not ");
        for (const auto &encoding : encodings) {
            put(m.why, encoding.code == e.encoding ? encoding.name : "");
        }
    }
    if (e.bits != 0 && a.bits != e.bits && m.miss("bits a sample")) {
        put_count(m.why, a.bits);
        put(m.why, "-bit, not ");
        put_count(m.why, e.bits);
    }
    if (e.channels != 0 && a.channels != e.channels && m.miss("channels")) {
        put_count(m.why, a.channels);
        put(m.why, a.channels == 1 ? " channel, not " : " channels, not ");
        put_count(m.why, e.channels);
    }
    if (e.rate != 0 && a.rate != e.rate && m.miss("sample rate")) {
        put_count(m.why, a.rate);
        put(m.why, " Hz, not ");
        put_count(m.why, e.rate);
    }
}

void miss_duration(MISSES &m, const chunks::WALKED &a, const EXPECTED &e)
{
    const std::uint64_t time = chunks::hundredths(a);
    if (time < e.min_hundredths && m.miss("shorter than the minimum")) {
        put_time(m.why, time);
        put(m.why, ", shorter than ");
        put_time(m.why, e.min_hundredths);
    }
    if (time > e.max_hundredths && m.miss("longer than the maximum")) {
        put_time(m.why, time);
        put(m.why, ", longer than ");
        put_time(m.why, e.max_hundredths);
    }
}

// Whether the audio misses what was expected; if so, why in run.why and
// the summary's words in label.
bool misses(const chunks::WALKED &a, const char *&label)
{
    run.why.len = 0;
    MISSES m{run.why};
    if (a.has_data) {
        miss_format(m, a, run.expected);
        miss_duration(m, a, run.expected);
    }
    label = m.label;
    return run.why.len > 0;
}

void judge(const arg *path, const SEEN &seen, const chunks::WALKED &audio)
{
    report::JUDGED file;
    file.name = platform::name_for_messages(path);
    file.seen = &seen;
    file.audio = &audio;
    static TEXT layout{.fd = -1, .terminal = 1};
    const char *readable_label = nullptr;
    file.readable = verdict::readable(audio, layout, readable_label);
    file.rule = verdict::broken(seen, run.why);
    // The layout's reason kept apart from run.why, which the expectations
    // write next: its bytes, not the whole buffer.
    static TEXT fixed{.fd = -1, .terminal = 1};
    fixed.failed = run.why.failed;
    fixed.len = run.why.len;
    std::memcpy(fixed.buf, run.why.buf, run.why.len);
    file.fixed_reason = &fixed;
    if (run.any_layout) {
        file.words = file.readable ? report::said::readable : report::said::not_readable;
        if (!file.readable) {
            file.reason = &layout;
            file.label = readable_label;
        }
    } else {
        file.words = file.rule == verdict::rule::none ? report::said::canonical : report::said::not_canonical;
        if (file.rule != verdict::rule::none) {
            file.reason = &fixed;
        }
    }
    const bool passes = file.words == report::said::canonical || file.words == report::said::readable;
    if (run.expected.any) {
        const char *label = nullptr;
        const bool missed = misses(audio, label);
        file.expected = missed ? 0 : 1;
        if (passes && missed) {
            file.words = report::said::not_expected;
            file.reason = &run.why;
            file.label = label;
        }
    }
    say(file);
}

// ---- Reading a file.

// Bytes of a descriptor: up to want of them, on until the count is had or
// the file ends, as a pipe gives them in pieces. -1 for an error.
long long read_some(int fd, char *buf, std::size_t want)
{
    std::size_t got = 0;
    while (got < want) {
        const auto n = platform::read_input(fd, buf + got, static_cast<unsigned>(want - got));
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

// The first bytes of a descriptor, on from the count the first read gave:
// a regular file gives them in that one read, which the caller makes
// straight into its buffer so that _FORTIFY_SOURCE checks it against the
// buffer's size; a pipe gives the rest in pieces.
long long read_rest(int fd, char *first, long long got, std::size_t want)
{
    if (got <= 0 || static_cast<std::size_t>(got) >= want) {
        return got;
    }
    const long long rest = read_some(fd, first + got, want - static_cast<std::size_t>(got));
    return rest < 0 ? -1 : got + rest;
}

// The header record of the first bytes, as one read of 44 would fill it.
void take_header(SEEN &seen, const char *first, std::size_t got, std::uint64_t size)
{
    seen = SEEN{};
    seen.got = std::min(got, sizeof(RIFF));
    seen.size = size;
    std::memcpy(seen.bytes, first, seen.got);
}

// ---- Files read on several threads, said in order.
//
// The walk puts what it finds in a ring of jobs, in the order of the
// lines, and each job is posted to the threads (jobs.h) as it is put
// there: the first thread free reads its file. The lines go out from the
// ring's head in that order, the bytes of one thread, as the jobs there are
// done. A file found in a folder is opened in that folder, which the walk
// may have left by then: the ring keeps a descriptor of each folder its
// files lie in, a few at most. With -j 1, and for what needs no thread
// while the ring is empty (a name given, a message), the job is read and
// said at once, here.

// One thing to say, as the walk found it, and what reading it gave.
struct JOB {
    walk::found is = walk::found::file;
    bool folder = false;  // an error of a folder's
    bool listed = false;  // found in a folder
    platform::place at = platform::here;
    int fd = -1;          // a file named, open
    std::uint64_t size = 0;
    int error = 0;
    const char *message = nullptr;
    arg *path = nullptr; // its own copy, in path_here or, longer, in long_path
    std::size_t entry = 0; // where the entry's name begins in path
    std::uint64_t node = 0; // the listing's number for it
    // what reading it gave
    enum class gave : unsigned char { audio, error, skip, not_regular } result = gave::audio;
    SEEN seen{};
    chunks::WALKED audio;
    // The chunks before the audio: those of most files here, more in the
    // block of a walk's list (keep_chunks). The job's memory is the ring's,
    // one block for them all, but for these longer lists and paths.
    chunks::CHUNK chunks_here[4];
    chunks::LIST list;
    arg *long_path = nullptr;
    std::size_t long_room = 0;
    arg path_here[160];
};

struct RING {
    JOB *jobs = nullptr;
    std::size_t room = 0;  // 64 jobs a thread; none with -j 1
    std::size_t added = 0; // jobs put in, counting from the first
    std::size_t posted = 0;
    std::size_t said = 0;
    walk::KEPT kept; // the folders its files lie in
    unsigned threads = 1;
};

RING ring;
JOB alone; // the job read and said at once

JOB &slot(std::size_t index) { return ring.jobs[index % ring.room]; }

// The chunks that a walk listed in list, kept with the job for its line:
// the few of most files in the job itself, more by taking list's block,
// and giving list the job's old one for the next walk.
void keep_chunks(JOB &job, chunks::LIST &list)
{
    if (job.audio.count <= std::size(job.chunks_here)) {
        std::copy_n(job.audio.before, job.audio.count, job.chunks_here);
        job.audio.before = job.chunks_here;
        return;
    }
    std::swap(job.list, list);
    job.audio.before = job.list.block;
}

// A job's file read: opened where the walk found it, its first 4 KiB and
// the chunks past them, on thread (jobs.h: 0 for this one).
void examine(JOB &job, unsigned thread)
{
    if (job.is != walk::found::file) {
        return;
    }
    int fd = job.fd;
    std::uint64_t size = job.size;
    if (fd < 0) {
        const walk::FOUND found = walk::found_again(job.at, job.path, job.entry, job.listed, job.node);
        walk::OPENED opened;
        if (!walk::open_file(found, opened)) {
            job.result = opened.skip ? JOB::gave::skip : opened.error != 0 ? JOB::gave::error : JOB::gave::not_regular;
            job.error = opened.error;
            return;
        }
        fd = opened.fd;
        size = opened.size;
    }
    // Each thread's own buffer for a file's first bytes (the walk keeps
    // nothing of them but the header), one static block, so that the read
    // is checked against its size (_FORTIFY_SOURCE).
    static char firsts[jobs::most + 1][chunks::first_read];
    char(&first)[chunks::first_read] = firsts[thread];
    const std::size_t want = chunks::first_want(size);
    // firsts[0] by name: _FORTIFY_SOURCE=2 can size it, not firsts[thread],
    // and this thread makes every read of -j 1.
    const auto count = static_cast<unsigned>(want);
    const auto n = want == 0     ? 0
                   : thread == 0 ? platform::read_input(fd, firsts[0], count)
                                 : platform::read_input(fd, firsts[thread], count);
    const long long got = read_rest(fd, first, n, want);
    if (got < 0) {
        job.result = JOB::gave::error;
        job.error = platform::last_error();
        platform::close_file(fd);
        return;
    }
    if (static_cast<std::size_t>(got) < want) {
        size = static_cast<std::uint64_t>(got); // cut short since fstat
    }
    const chunks::SOURCE source{chunks::read_file_at, &fd, size};
    // Each thread's own list of the chunks it walks, from which keep_chunks
    // takes them.
    static chunks::LIST lists[jobs::most + 1];
    chunks::walk(job.audio, source, first, static_cast<std::size_t>(got), lists[thread]);
    keep_chunks(job, lists[thread]);
    if (job.audio.why == chunks::problem::unreadable) {
        job.result = JOB::gave::error;
        job.error = platform::last_error();
    } else {
        job.result = JOB::gave::audio;
        take_header(job.seen, first, static_cast<std::size_t>(got), size);
    }
    platform::close_file(fd);
}

// A posted job, on one of the threads.
void examine_posted(std::size_t index, unsigned thread, void * /*context*/) { examine(slot(index), thread); }

// A job's line, or its message.
void say_job(JOB &job)
{
    switch (job.is) {
    case walk::found::file:
        switch (job.result) {
        case JOB::gave::audio: judge(job.path, job.seen, job.audio); break;
        case JOB::gave::error: cannot(job.path, platform::error_text(job.error)); break;
        case JOB::gave::not_regular: cannot(job.path, "not a regular file"); break;
        case JOB::gave::skip: break;
        }
        break;
    case walk::found::not_regular: cannot(job.path, "not a regular file"); break;
    case walk::found::error:
        cannot(job.path, job.message != nullptr ? job.message : platform::error_text(job.error), job.folder);
        break;
    case walk::found::empty:
        output::complain(run, platform::name_for_messages(job.path), "no WAVE file in this folder");
        break;
    }
}

// The jobs at the ring's head that are done said, the first waited for if
// block.
void say_done(bool block)
{
    if (ring.posted < ring.added) {
        jobs::post(ring.added - ring.posted);
        ring.posted = ring.added;
    }
    std::size_t n = ring.said < ring.added ? jobs::done(ring.said, block) : 0;
    for (; n > 0; n--) {
        JOB &job = slot(ring.said++);
        if (!run.stopped) {
            say_job(job);
        }
    }
}

// Every job in the ring said, and its folders given back.
void say_all()
{
    while (ring.said < ring.added) {
        say_done(true);
    }
    walk::give_back(ring.kept, ring.said);
}

[[noreturn]] void out_of_memory()
{
    say_all();
    output::flush_out(run);
    put(run.err, "wavpeek-check: memory exhausted\n");
    flush(run.err);
    std::exit(2);
}

// The folder a found file lies in, kept for the ring, for the job about to
// be added; false where no descriptor is left for it.
bool keep_folder(const walk::FOUND &found, platform::place &at)
{
    walk::kept_as got = walk::kept_as::full;
    while ((got = walk::keep(ring.kept, found, ring.added + 1, ring.said, at)) == walk::kept_as::full) {
        say_done(true);
    }
    return got == walk::kept_as::kept;
}

// The job as the walk found it, the folder its file lies in at at; false
// where there is no memory for its path.
bool set_job(JOB &job, const walk::FOUND &found, platform::place at)
{
    const std::size_t len = std::char_traits<arg>::length(found.path);
    job.path = job.path_here;
    if (len + 1 > std::size(job.path_here)) {
        if (len + 1 > job.long_room) {
            void *room = platform::grow(job.long_path, job.long_room * sizeof(arg), 0, (len + 1) * sizeof(arg));
            if (room == nullptr) {
                return false;
            }
            job.long_path = static_cast<arg *>(room);
            job.long_room = len + 1;
        }
        job.path = job.long_path;
    }
    std::char_traits<arg>::copy(job.path, found.path, len + 1);
    job.is = found.is;
    job.folder = found.folder;
    job.listed = found.listed;
    job.at = at;
    job.fd = found.fd;
    job.size = found.size;
    job.error = found.error;
    job.message = found.message;
    // The entry is the path's last name (and the whole of a name given).
    const std::size_t entry = found.entry != nullptr ? std::char_traits<arg>::length(found.entry) : len;
    job.entry = len - std::min(entry, len);
    job.node = found.node;
    job.result = JOB::gave::audio;
    return true;
}

// What the walk found, read and said here at once, the ring said first.
void do_alone(const walk::FOUND &found)
{
    say_all();
    if (!set_job(alone, found, found.at)) {
        out_of_memory();
    }
    examine(alone, 0);
    say_job(alone);
}

// The ring's memory and its threads, at its first job; false where there
// is no memory for it.
bool ready_ring()
{
    if (ring.jobs != nullptr) {
        return true;
    }
    void *block = platform::grow(nullptr, 0, 0, ring.room * sizeof(JOB));
    if (block == nullptr) {
        return false;
    }
    ring.jobs = static_cast<JOB *>(block);
    jobs::start(ring.threads, examine_posted, nullptr);
    return true;
}

// What the walk found, put in the ring and posted, or read and said here.
// Out of memory, what was found so far is said, and the run ends.
void add_job(const walk::FOUND &found)
{
    const bool threaded = ring.threads > 1 && found.is == walk::found::file && found.listed;
    if (!threaded && ring.said == ring.added) {
        do_alone(found);
        return;
    }
    if (!ready_ring()) {
        out_of_memory();
    }
    if (ring.added - ring.said == ring.room) {
        say_done(true);
    }
    platform::place at = found.at;
    if (threaded && !keep_folder(found, at)) {
        // No descriptor left to keep the folder by: this file read here,
        // while the walk is in its folder.
        do_alone(found);
        return;
    }
    if (ring.added < ring.room) {
        new (&slot(ring.added)) JOB{}; // each job made once, as the ring first fills
    }
    if (!set_job(slot(ring.added), found, at)) {
        out_of_memory();
    }
    ring.added++;
    // Posted 32 at a time, two threads' takes, which wakes fewer threads;
    // and the lines go out as their files are read, not only once the
    // ring is full.
    if (ring.added - ring.posted == 32) {
        say_done(false);
    }
}

// Standard input, read forward to its end: the walk's reads are served in
// order, the bytes between them passed over, and the rest counted, never
// kept.
struct STREAM {
    std::uint64_t at = 0; // the bytes read so far
    bool failed = false;
};

long long pass_over(STREAM &stream, std::uint64_t to)
{
    static char skip[65536];
    while (stream.at < to) {
        const auto n = platform::read_input(0, skip, static_cast<unsigned>(std::min<std::uint64_t>(to - stream.at, sizeof skip)));
        if (n <= 0) {
            stream.failed = n < 0;
            return n;
        }
        stream.at += static_cast<std::uint64_t>(n);
    }
    return 1;
}

long long read_stream_at(void *context, std::uint64_t offset, char *buf, std::size_t count)
{
    auto &stream = *static_cast<STREAM *>(context);
    if (offset < stream.at || pass_over(stream, offset) <= 0) {
        return stream.failed ? -1 : 0;
    }
    const long long n = read_some(0, buf, count);
    if (n > 0) {
        stream.at += static_cast<std::uint64_t>(n);
    }
    stream.failed = n < 0;
    return n;
}

void check_input()
{
    static const arg dash[] = {'-', '\0'};
    if (platform::is_terminal(0)) {
        complain("-", "standard input is a terminal");
        return;
    }
    platform::binary_input();
    STREAM stream;
    const long long got = read_rest(0, run.first, platform::read_input(0, run.first, sizeof run.first), sizeof run.first);
    if (got < 0) {
        cannot(dash, platform::error_text(platform::last_error()));
        return;
    }
    stream.at = static_cast<std::uint64_t>(got);
    static chunks::WALKED audio;
    const chunks::SOURCE source{read_stream_at, &stream, chunks::unknown_length};
    static chunks::LIST list;
    chunks::walk(audio, source, run.first, static_cast<std::size_t>(got), list);
    if (stream.failed || pass_over(stream, UINT64_MAX) < 0) {
        cannot(dash, platform::error_text(platform::last_error()));
        return;
    }
    chunks::finish(audio, stream.at);
    static SEEN seen{};
    take_header(seen, run.first, static_cast<std::size_t>(got), stream.at);
    judge(dash, seen, audio);
}

// ---- The names given.

void check_name(walk::WALK &w, const arg *name)
{
    walk::begin(w, name);
    walk::FOUND found;
    while (!run.stopped && walk::next(w, found)) {
        add_job(found);
    }
    say_all();
    run.folder_named = run.folder_named || walk::named_folder(w);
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
    if (!options_agree()) {
        return 2;
    }
    if (names == 0) {
        options::wrong(run.program, "no file or folder named");
        return 2;
    }
    report::setup({run.json, run.summary, run.any_layout, run.expected.any});
    ring.threads = jobs::threads_for(run.jobs, walk::most_kept);
#if defined(_WIN32)
    // Windows' platform layer keeps the paths it builds in buffers of its
    // own, one for the run: one thread reads there, whatever -j says.
    ring.threads = 1;
#endif
    ring.room = ring.threads == 1 ? 0 : 64 * static_cast<std::size_t>(ring.threads);

    walk::WALK &w = walk::start();
    for (int i = 1; i <= names && !run.stopped; i++) {
        if (options::same(argv[i], "-")) {
            check_input();
        } else {
            check_name(w, argv[i]);
        }
    }
    jobs::stop();
    if (run.summary && !run.stopped) {
        report::summary(run.out);
    }
    output::flush_out(run);
    if (!run.json && !run.stopped) {
        report::count_line(run.err, run.folder_named);
        flush(run.err);
    }
    return output::final_status(run);
}
