// SPDX-License-Identifier: MIT
// wavpeek-check: whether a reader that takes the canonical 44-byte header at
// its fixed places reads a WAVE file's audio right, and if not, why not:
// one line for each file named, and for each *.wav or *.wave file found in
// the folders named, at any depth.
//
// A file costs one open, one fstat, one read of 44 bytes and one close;
// a folder one listing. Nothing past the header is read.
#include "common/platform.h"
#include "common/header.h"
#include "common/text.h"
#include "common/walk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef WAVPEEK_VERSION
#error "WAVPEEK_VERSION is the project's version, from CMakeLists.txt"
#endif
#ifndef WAVPEEK_COPYRIGHT
#define WAVPEEK_COPYRIGHT "Copyright (c) the wavpeek developers"
#endif
#ifndef WAVPEEK_HOMEPAGE
#define WAVPEEK_HOMEPAGE ""
#endif

using platform::arg;

namespace {

struct RUN {
    bool quiet = false;
    bool json = false;
    bool stopped = false; // standard output failed, and said so: nothing more is checked
    int status = 0;
    std::uint64_t canonical = 0;
    std::uint64_t not_canonical = 0;
    std::uint64_t errors = 0;
    TEXT out{.fd = 1};
    TEXT err{.fd = 2};
    TEXT why{.fd = -1, .terminal = 1}; // a reason, its codes as a terminal is shown them
};

// Static: the buffers are a dozen kilobytes, more than a Windows frame
// takes with stack-clash probes (see platform.h).
RUN run;

void worse(int status) { run.status = std::max(run.status, status); }

// ---- How a name is written. On a terminal, as wavpeek shows it
// (put_shown). To a pipe or a file as its bytes, but for a name with a
// newline or a backslash: those are written as \n and \\, and the line
// begins with a backslash, as sha256sum writes them, so that every line is
// one name and the bytes can be had back. Windows names hold no newline,
// and a backslash there separates folders: they are written as they are.
#if defined(_WIN32)
constexpr bool escapes_names = false;
#else
constexpr bool escapes_names = true;
#endif

bool needs_escapes(const TEXT &text, const char *name)
{
    return escapes_names && text.terminal == 0 && std::strpbrk(name, "\n\\") != nullptr;
}

void put_name(TEXT &text, const char *name)
{
    if (text.terminal == 1) {
        put_shown(text, name, std::strlen(name));
        return;
    }
    if (!needs_escapes(text, name)) {
        put(text, name);
        return;
    }
    for (const char *at = name; *at != '\0'; at++) {
        put(text, *at == '\n' ? "\\n" : *at == '\\' ? "\\\\" : std::string_view(at, 1));
    }
}

// A line on standard output is written at once on a terminal, where it is
// being watched; to a pipe or a file when the buffer fills.
void end_line()
{
    put(run.out, "\n");
    if (run.out.terminal == 1) {
        flush(run.out);
    }
}

// Standard output written; the first write that fails (here, or in put()
// when the buffer filled) is said once, and ends the run.
void flush_out()
{
    flush(run.out);
    if (run.out.failed && !run.stopped) {
        const int error = platform::last_error();
        put(run.err, "wavpeek-check: write error: ");
        put(run.err, platform::error_text(error));
        put(run.err, "\n");
        flush(run.err);
        worse(2);
        run.stopped = true;
    }
}

// wavpeek-check: NAME: REASON, on standard error, after what standard
// output holds so far, so that the two keep their order in one file.
void complain(const char *name, const char *reason)
{
    flush_out();
    if (needs_escapes(run.err, name)) {
        put(run.err, "\\");
    }
    put(run.err, "wavpeek-check: ");
    put_name(run.err, name);
    put(run.err, ": ");
    put(run.err, reason);
    put(run.err, "\n");
    flush(run.err);
    run.errors++;
    worse(2);
}

void put_count(TEXT &text, std::uint64_t value)
{
    char digits[20]; // 18446744073709551615
    auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(text, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// ---- The verdict.

const char *format_name(unsigned code)
{
    switch (code) {
    case 0x0001: return "integer PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0003: return "float";
    case 0x0006: return "A-law";
    case 0x0007: return "\xc2\xb5-law"; // µ
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MP3";
    case 0xFFFE: return "extensible";
    default: return nullptr;
    }
}

void put_format(TEXT &text, unsigned code)
{
    const char *name = format_name(code);
    if (name != nullptr) {
        put(text, name);
    } else {
        put(text, "format code ");
        put_count(text, code);
    }
}

void put_code(TEXT &text, const char (&code)[4]) { put_shown(text, code, sizeof code); }

bool is(const char (&code)[4], const char *tag)
{
    char want[4];
    std::memcpy(want, tag, sizeof want);
    char have[4];
    std::memcpy(have, code, sizeof have);
    return wavpeek::strncmp(have, want, 4) != 0; // wavpeek's strncmp: 1 for the same bytes
}

// What one file gave: its header (host order, the bytes it lacks zero),
// how many of the 44 bytes it holds, and its length.
struct SEEN {
    RIFF header{};
    std::size_t got = 0;
    std::uint64_t size = 0;
};

std::uint64_t u16(std::int16_t field) { return static_cast<std::uint16_t>(field); }
std::uint64_t u32(std::int32_t field) { return static_cast<std::uint32_t>(field); }

// The first rule the file breaks, as the reason in run.why; false when it
// breaks none. Every field is read unsigned, and every product is made in
// 64 bits, where none overflows.
bool breaks_a_rule(const SEEN &seen)
{
    TEXT &why = run.why;
    const RIFF &h = seen.header;
    const WAVEHEADER &w = h.wavhdr;
    why.len = 0;
    if (seen.size >= 4 && !is(h.ck.ID, "RIFF")) {
        put(why, "starts with \"");
        put_code(why, h.ck.ID);
        put(why, "\", not RIFF");
        return true;
    }
    if (seen.size < sizeof(RIFF)) {
        put(why, "the file is ");
        put_count(why, seen.size);
        put(why, " bytes, shorter than the 44-byte header");
        return true;
    }
    if (!is(h.formID, "WAVE")) {
        put(why, "form \"");
        put_code(why, h.formID);
        put(why, "\" at offset 8, not WAVE");
        return true;
    }
    if (!is(h.fmtck.ID, "fmt ")) {
        put(why, "a ");
        put_code(why, h.fmtck.ID);
        put(why, " chunk at offset 12, not fmt");
        return true;
    }
    if (u32(h.fmtck.size) != 16) {
        put(why, "format chunk is ");
        put_count(why, u32(h.fmtck.size));
        put(why, " bytes, not 16 (");
        put_format(why, static_cast<unsigned>(u16(w.FormatTag)));
        put(why, ")");
        return true;
    }
    if (u16(w.FormatTag) != 1) {
        put(why, "format code ");
        put_count(why, u16(w.FormatTag));
        if (const char *name = format_name(static_cast<unsigned>(u16(w.FormatTag)))) {
            put(why, " (");
            put(why, name);
            put(why, ")");
        }
        put(why, ", not 1 (integer PCM)");
        return true;
    }
    const std::uint64_t channels = u16(w.nChannels);
    const std::uint64_t rate = u32(w.nSamplesPerSec);
    const std::uint64_t bits = u16(w.samplesize);
    const std::uint64_t block = u16(w.nBlockAlign);
    if (channels == 0) {
        put(why, "0 channels");
        return true;
    }
    if (rate == 0) {
        put(why, "sample rate 0");
        return true;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        put(why, "sample size ");
        put_count(why, bits);
        put(why, " bits, not 8, 16, 24 or 32");
        return true;
    }
    if (block != channels * (bits / 8)) {
        put(why, "block alignment ");
        put_count(why, block);
        put(why, ", not ");
        put_count(why, channels * (bits / 8));
        put(why, " (");
        put_count(why, channels);
        put(why, channels == 1 ? " channel of " : " channels of ");
        put_count(why, bits);
        put(why, " bits)");
        return true;
    }
    if (u32(w.nAvgBytesPerSec) != rate * block) {
        put_count(why, u32(w.nAvgBytesPerSec));
        put(why, " bytes per second, not ");
        put_count(why, rate * block);
        put(why, " (");
        put_count(why, rate);
        put(why, " Hz times ");
        put_count(why, block);
        put(why, block == 1 ? " byte a frame)" : " bytes a frame)");
        return true;
    }
    if (!is(h.datack.ID, "data")) {
        put(why, "a ");
        put_code(why, h.datack.ID);
        put(why, " chunk at offset 36, not data");
        return true;
    }
    const std::uint64_t data = u32(h.datack.size);
    if (sizeof(RIFF) + data > seen.size) {
        put(why, "data size ");
        put_count(why, data);
        put(why, " runs past the end of the file (");
        put_count(why, seen.size);
        put(why, " bytes)");
        return true;
    }
    if (data == 0 && seen.size > sizeof(RIFF)) {
        put(why, "data size 0, but ");
        put_count(why, seen.size - sizeof(RIFF));
        put(why, " bytes follow: a size left unset by a stream");
        return true;
    }
    return false;
}

// PCM, 16-bit, 2 channels, 44100 Hz, 2.50 s
void put_summary(TEXT &text, const SEEN &seen)
{
    const WAVEHEADER &w = seen.header.wavhdr;
    const std::uint64_t channels = u16(w.nChannels);
    const std::uint64_t rate = u32(w.nAvgBytesPerSec);
    put(text, "PCM, ");
    put_count(text, u16(w.samplesize));
    put(text, "-bit, ");
    put_count(text, channels);
    put(text, channels == 1 ? " channel, " : " channels, ");
    put_count(text, u32(w.nSamplesPerSec));
    put(text, " Hz, ");
    const std::uint64_t hundredths = (u32(seen.header.datack.size) * 100 + rate / 2) / rate;
    put_count(text, hundredths / 100);
    const char digits[3] = {'.', static_cast<char>('0' + hundredths % 100 / 10),
                            static_cast<char>('0' + hundredths % 10)};
    put(text, std::string_view(digits, sizeof digits));
    put(text, " s");
}

// ---- --json: one object a line. Every string is valid UTF-8 whatever the
// bytes: a control character, and every character a terminal is shown as
// \xHH, is written as \uXXXX (a surrogate pair past U+FFFF), so that the
// line is safe on a terminal too; a byte that is not UTF-8 as U+FFFD, and
// the string's exact bytes then follow as KEY_bytes, an array of numbers.

void put_u(TEXT &text, unsigned unit)
{
    constexpr const char *hex = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', hex[unit >> 12U & 0xFU], hex[unit >> 8U & 0xFU], hex[unit >> 4U & 0xFU],
                            hex[unit & 0xFU]};
    put(text, std::string_view(escape, sizeof escape));
}

// The string's bytes as a JSON string; false when some are not UTF-8.
bool put_json_string(TEXT &text, const char *bytes, std::size_t count)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    bool utf8 = true;
    put(text, "\"");
    for (std::size_t i = 0; i < count;) {
        const unsigned byte = from[i];
        if (byte >= 0x20 && byte < 0x7F) {
            put(text, byte == '"' ? "\\\"" : byte == '\\' ? "\\\\" : std::string_view(bytes + i, 1));
            i++;
            continue;
        }
        if (byte < 0x80) {
            put_u(text, byte);
            i++;
            continue;
        }
        const std::size_t len = utf8_length(from + i, count - i);
        if (len == 0) {
            put(text, "\\ufffd");
            utf8 = false;
            i++;
        } else if (printable(from + i, count - i) != 0) {
            put(text, std::string_view(bytes + i, len));
            i += len;
        } else {
            const std::uint32_t code = code_point(from + i, len);
            if (code > 0xFFFF) {
                put_u(text, 0xD800 + ((code - 0x10000) >> 10U));
                put_u(text, 0xDC00 + ((code - 0x10000) & 0x3FFU));
            } else {
                put_u(text, code);
            }
            i += len;
        }
    }
    put(text, "\"");
    return utf8;
}

// "KEY":"...", and KEY_bytes after it where the bytes are not UTF-8.
void put_json_member(TEXT &text, const char *key, const char *bytes, std::size_t count, bool first = false)
{
    put(text, first ? "\"" : ",\"");
    put(text, key);
    put(text, "\":");
    if (put_json_string(text, bytes, count)) {
        return;
    }
    put(text, ",\"");
    put(text, key);
    put(text, "_bytes\":[");
    for (std::size_t i = 0; i < count; i++) {
        if (i > 0) {
            put(text, ",");
        }
        put_count(text, static_cast<unsigned char>(bytes[i]));
    }
    put(text, "]");
}

// A header field, null where the file ends before it.
void put_json_field(TEXT &text, const SEEN *seen, const char *key, std::size_t offset, std::size_t width,
                    std::uint64_t value)
{
    put(text, ",\"");
    put(text, key);
    put(text, "\":");
    if (seen == nullptr || seen->got < offset + width) {
        put(text, "null");
    } else {
        put_count(text, value);
    }
}

void put_json_code(TEXT &text, const SEEN *seen, const char *key, std::size_t offset, const char (&code)[4])
{
    if (seen == nullptr || seen->got < offset + sizeof code) {
        put(text, ",\"");
        put(text, key);
        put(text, "\":null");
        return;
    }
    put_json_member(text, key, code, sizeof code);
}

void put_json(TEXT &text, const char *name, const SEEN *seen, bool canonical)
{
    put(text, "{");
    put_json_member(text, "name", name, std::strlen(name), true);
    put(text, ",\"canonical\":");
    put(text, canonical ? "true" : "false");
    put(text, ",\"reason\":");
    if (canonical) {
        put(text, "null");
    } else {
        put_json_string(text, run.why.buf, run.why.len);
    }
    const RIFF *h = seen != nullptr ? &seen->header : nullptr;
    put(text, ",\"file_size\":");
    if (seen == nullptr) {
        put(text, "null");
    } else {
        put_count(text, seen->size);
    }
    const RIFF empty{};
    const RIFF &r = h != nullptr ? *h : empty;
    const WAVEHEADER &w = r.wavhdr;
    put_json_code(text, seen, "riff_id", 0, r.ck.ID);
    put_json_field(text, seen, "riff_size", 4, 4, u32(r.ck.size));
    put_json_code(text, seen, "form_id", 8, r.formID);
    put_json_code(text, seen, "fmt_id", 12, r.fmtck.ID);
    put_json_field(text, seen, "fmt_size", 16, 4, u32(r.fmtck.size));
    put_json_field(text, seen, "format_code", 20, 2, u16(w.FormatTag));
    put_json_field(text, seen, "channels", 22, 2, u16(w.nChannels));
    put_json_field(text, seen, "sample_rate", 24, 4, u32(w.nSamplesPerSec));
    put_json_field(text, seen, "byte_rate", 28, 4, u32(w.nAvgBytesPerSec));
    put_json_field(text, seen, "block_align", 32, 2, u16(w.nBlockAlign));
    put_json_field(text, seen, "bits_per_sample", 34, 2, u16(w.samplesize));
    put_json_code(text, seen, "data_id", 36, r.datack.ID);
    put_json_field(text, seen, "data_size", 40, 4, u32(r.datack.size));
    put(text, "}");
}

// ---- One file's line.

void verdict(const arg *path, const SEEN *seen)
{
    const bool canonical = seen != nullptr && !breaks_a_rule(*seen);
    if (seen == nullptr) {
        run.why.len = 0;
        put(run.why, "not a regular file");
    }
    if (canonical) {
        run.canonical++;
    } else {
        run.not_canonical++;
        worse(1);
    }
    if (run.quiet && canonical) {
        return;
    }
    const char *name = platform::name_for_messages(path);
    if (run.json) {
        put_json(run.out, name, seen, canonical);
    } else {
        if (needs_escapes(run.out, name)) {
            put(run.out, "\\");
        }
        put_name(run.out, name);
        if (canonical) {
            put(run.out, ": canonical: ");
            put_summary(run.out, *seen);
        } else {
            put(run.out, ": not canonical: ");
            put(run.out, std::string_view(run.why.buf, run.why.len));
        }
    }
    end_line();
    if (run.out.failed) {
        flush_out();
    }
}

void cannot(const arg *path, int error) { complain(platform::name_for_messages(path), platform::error_text(error)); }

// A regular file, opened: its first 44 bytes, in one read.
void check_open_file(const arg *path, int fd, std::uint64_t size)
{
    SEEN seen;
    seen.size = size;
    const int want = static_cast<int>(std::min<std::uint64_t>(size, sizeof(RIFF)));
    const int got = want == 0 ? 0 : read_header(fd, reinterpret_cast<char *>(&seen.header), want);
    if (got < 0) {
        cannot(path, platform::last_error());
        return;
    }
    seen.got = static_cast<std::size_t>(got);
    if (got < want) {
        seen.size = seen.got; // cut short since fstat
    }
    to_host_order(seen.header);
    verdict(path, &seen);
}

// One name given: a file, or a folder's WAVE files at any depth, in the
// order the walk reports them (common/walk.h).
void check_name(const arg *name)
{
    walk::WALK &names = walk::start();
    walk::begin(names, name);
    walk::FOUND what;
    while (!run.stopped && walk::next(names, what)) {
        walk::OPENED opened;
        switch (what.is) {
        case walk::found::file:
            if (walk::open_file(what, opened)) {
                check_open_file(what.path, opened.fd, opened.size);
                platform::close_file(opened.fd);
            } else if (opened.error != 0) {
                cannot(what.path, opened.error);
            } else if (!opened.skip) {
                verdict(what.path, nullptr);
            }
            break;
        case walk::found::not_regular: verdict(what.path, nullptr); break;
        case walk::found::error:
            if (what.message != nullptr) {
                complain(platform::name_for_messages(what.path), what.message);
            } else {
                cannot(what.path, what.error);
            }
            break;
        case walk::found::empty: break;
        }
    }
}

// ---- The command line, as GNU tools read it: options anywhere before
// "--", long ones by any unambiguous start.

constexpr std::string_view usage_text =
    "Usage: wavpeek-check [OPTION]... FILE|FOLDER...\n"
    "Say for each WAVE file whether a reader that takes the canonical 44-byte\n"
    "header at its fixed places reads the audio right, and if not, why not.\n"
    "A folder is walked, at any depth, for its files named *.wav or *.wave.\n"
    "\n"
    "  -q, --quiet    print only the files that are not canonical, and errors\n"
    "      --json     print one JSON object a line\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 if every file is canonical, 1 if any is not, 2 if a name\n"
    "could not be read, a folder not walked or the output not written.\n";

const char *const long_options[] = {"help", "json", "quiet", "version"};

bool same(const arg *a, const char *b)
{
    while (*b != '\0' && static_cast<arg>(*b) == *a) {
        a++;
        b++;
    }
    return *b == '\0' && *a == '\0';
}

void try_help(const char *what, const arg *option, const char *after)
{
    put(run.err, "wavpeek-check: ");
    put(run.err, what);
    put_name(run.err, platform::name_for_messages(option));
    put(run.err, after);
    put(run.err, "\nTry 'wavpeek-check --help' for more information.\n");
    flush(run.err);
}

void version()
{
    put(run.out, "wavpeek-check (wavpeek) " WAVPEEK_VERSION "\n" WAVPEEK_COPYRIGHT "\n"
                 "License MIT: <https://opensource.org/license/mit>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n");
}

// The option that arg is, or -1 (written about) when there is none. A
// short option cluster holds q alone, once or more.
int option(const arg *text)
{
    if (text[1] != '-') {
        for (const arg *c = text + 1; *c != '\0'; c++) {
            if (*c != 'q') {
                const arg one[2] = {*c, '\0'};
                try_help("invalid option -- '", one, "'");
                return -1;
            }
        }
        return 2;
    }
    const arg *name = text + 2;
    std::size_t len = 0;
    while (name[len] != '\0' && name[len] != '=') {
        len++;
    }
    for (int i = 0; i < 4; i++) {
        const char *full = long_options[i];
        std::size_t n = 0;
        while (n < len && full[n] != '\0' && static_cast<arg>(full[n]) == name[n]) {
            n++;
        }
        if (n == len && len > 0) {
            if (name[len] == '=') {
                arg bare[16] = {'-', '-'};
                for (std::size_t k = 0; full[k] != '\0'; k++) {
                    bare[2 + k] = static_cast<arg>(full[k]);
                }
                try_help("option '", bare, "' doesn't allow an argument");
                return -1;
            }
            return i;
        }
    }
    try_help("unrecognized option '", text, "'");
    return -1;
}

bool is_option(const arg *text) { return text[0] == '-' && text[1] != '\0'; }

// The options, wherever they stand before "--": -1 to go on, or the exit
// status of a run that ends here (--help and --version end it where they
// are met, a wrong option or no name with a message).
int read_options(int argc, arg *argv[])
{
    int operands = 0;
    for (int i = 1; i < argc; i++) {
        if (same(argv[i], "--")) {
            operands += argc - i - 1;
            break;
        }
        if (!is_option(argv[i])) {
            operands++;
            continue;
        }
        switch (option(argv[i])) {
        case -1: return 2;
        case 0:
            put(run.out, usage_text);
            if (WAVPEEK_HOMEPAGE[0] != '\0') {
                put(run.out, "\nwavpeek home page, and where to report a problem: <" WAVPEEK_HOMEPAGE ">\n");
            }
            flush(run.out);
            return run.out.failed ? 2 : 0;
        case 1: run.json = true; break;
        case 2: run.quiet = true; break;
        default:
            version();
            flush(run.out);
            return run.out.failed ? 2 : 0;
        }
    }
    if (operands == 0) {
        put(run.err, "wavpeek-check: no file or folder named\n"
                     "Try 'wavpeek-check --help' for more information.\n");
        flush(run.err);
        return 2;
    }
    return -1;
}

// The last line on standard error, when more than one file was checked.
void count_files()
{
    const std::uint64_t files = run.canonical + run.not_canonical + run.errors;
    if (files <= 1 || run.json || run.stopped) {
        return;
    }
    put_count(run.err, files);
    put(run.err, " files: ");
    put_count(run.err, run.canonical);
    put(run.err, " canonical, ");
    put_count(run.err, run.not_canonical);
    put(run.err, " not canonical, ");
    put_count(run.err, run.errors);
    put(run.err, run.errors == 1 ? " error\n" : " errors\n");
    flush(run.err);
}

} // namespace

int WAVPEEK_MAIN(int argc, arg *argv[])
{
    platform::protect_relocations();
    platform::ignore_write_signals();
    run.out.terminal = platform::is_terminal(1) ? 1 : 0;
    run.err.terminal = platform::is_terminal(2) ? 1 : 0;

    const int ended = read_options(argc, argv);
    if (ended >= 0) {
        return ended;
    }

    bool options_end = false;
    for (int i = 1; i < argc && !run.stopped; i++) {
        if (!options_end && same(argv[i], "--")) {
            options_end = true;
            continue;
        }
        if (!options_end && is_option(argv[i])) {
            continue;
        }
        check_name(argv[i]);
    }
    flush_out();
    count_files();
    if (run.err.failed) {
        worse(2);
    }
    return run.status;
}
