// SPDX-License-Identifier: MIT
#include "report.h"
#include "blocks.h"
#include "json.h"
#include "names.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <cstring>
#include <string_view>

namespace report {

namespace {

// Writes the report on judged files: a line or JSON object for each, then a count line and a
// summary. setup must come first, as the settings decide the form and whether summary rows are
// kept. line writes one file and may pass it to count, which adds to the counts by verdict and
// hands the file to keep for the rows. count_line and summary read those totals, so they belong
// after the last file. The totals are shared by the whole file and nothing here locks them.
SETTINGS settings;

// The counts of the count line, by the words said.
std::uint64_t counted[6] = {};
// Told by folder_not_walked and shown only by count_line; these are not part of the number of
// files.
std::uint64_t folders = 0;

// The summary's rows: each format the walk found, with its files and their
// duration; each reason, with its files. Kept in blocks from the system,
// as many rows as there are different formats and reasons.
struct FORMAT {
    // The first four fields are the key that keep_format looks for; files and hundredths (of a
    // second) are the totals under it.
    std::uint16_t format, bits, channels;
    std::uint32_t rate;
    std::uint64_t files, hundredths;
};
struct REASON {
    said words;
    verdict::rule rule; // for not canonical
    // Four bytes with no NUL after them, so it is compared and copied by size, not as a string.
    char code[4];       // the code the rule names
    char miss[48];      // for not readable and not as expected: the label
    std::uint64_t files;
};
FORMAT *formats = nullptr;
std::size_t format_count = 0, format_room = 0;
REASON *reasons = nullptr;
std::size_t reason_count = 0, reason_room = 0;
// Files whose walk found no data: they get no format row, but may still get a reason row.
std::uint64_t no_audio = 0;
// Counted only when a summary is asked for; count_line takes its errors from counted instead.
std::uint64_t errors = 0;

// A new row at the end of the block; nullptr where there is no memory.
template <typename T> T *another(T *&block, std::size_t &count, std::size_t &room)
{
    // The count goes up only once there is room, so a failed call leaves the rows already there as
    // they were.
    return room_for_one(block, room, count, 16) ? &block[count++] : nullptr;
}

// The file's format counted, with its duration; or a file with no audio.
void keep_format(const chunks::WALKED &a)
{
    if (!a.has_data) {
        no_audio++;
        return;
    }
    // The loop stops as soon as row is set. The search is linear, and rows stay in the order in
    // which their formats were first met.
    FORMAT *row = nullptr;
    for (std::size_t i = 0; i < format_count && row == nullptr; i++) {
        const FORMAT &f = formats[i];
        if (f.format == a.format && f.bits == a.bits && f.channels == a.channels && f.rate == a.rate) {
            row = &formats[i];
        }
    }
    if (row == nullptr && (row = another(formats, format_count, format_room)) != nullptr) {
        *row = FORMAT{a.format, a.bits, a.channels, a.rate, 0, 0};
    }
    // Without memory for a new row the file is left out of the formats, yet it stays in counted,
    // so the rows may add up to less than the summary's total.
    if (row != nullptr) {
        row->files++;
        row->hundredths += chunks::hundredths(a);
    }
}

void keep(const JUDGED &file)
{
    if (!settings.summary) {
        return;
    }
    // Tested before file.audio and file.seen are followed: an error goes into its own count and
    // into no row.
    if (file.words == said::error) {
        errors++;
        return;
    }
    keep_format(*file.audio);
    // These two verdicts have no reason to list; their format has been counted above.
    if (file.words == said::canonical || file.words == said::readable) {
        return;
    }
    // Zeroed, because the whole of code and miss is compared below: bytes left over after a short
    // label would make equal reasons look different.
    REASON key{};
    key.words = file.words;
    // A file with another verdict may have a header rule too. It is dropped from the key, so that
    // files with the same label share one row whatever their headers.
    key.rule = file.words == said::not_canonical ? file.rule : verdict::rule::none;
    if (file.words == said::not_canonical) {
        verdict::label_code(file.rule, *file.seen, key.code);
    } else {
        const char *label = file.label != nullptr ? file.label : "";
        // At most 47 bytes are copied, which leaves the last one zero for put_reason_label to
        // print miss as a string. Labels alike in their first 47 bytes share a row.
        std::memcpy(key.miss, label, std::min(std::strlen(label), sizeof key.miss - 1));
    }
    for (std::size_t i = 0; i < reason_count; i++) {
        REASON &r = reasons[i];
        if (r.words == key.words && r.rule == key.rule && std::memcmp(r.code, key.code, 4) == 0 &&
            std::memcmp(r.miss, key.miss, sizeof key.miss) == 0) {
            r.files++;
            return;
        }
    }
    // Reached only when no row matched. The key's files is still 0, hence the 1 set for this first
    // file.
    if (REASON *row = another(reasons, reason_count, reason_room)) {
        *row = key;
        row->files = 1;
    }
}

// Indexed by the value of said, so the order here must be that of its enumerators, as for the
// places in counted.
constexpr const char *words_of[] = {"canonical", "not canonical", "readable", "not readable", "not as expected",
                                    "error"};

// An object's first members: "encoding", its name or null, and
// "format_code".
void put_json_encoding(TEXT &out, std::uint16_t format)
{
    const char *name = chunks::encoding_name(format);
    // No comma before it: the caller must have just opened the object.
    put(out, "\"encoding\":");
    if (name != nullptr) {
        put_json_string(out, name, std::strlen(name));
    } else {
        put(out, "null");
    }
    put_json_number(out, "format_code", format);
}

void put_json_audio(TEXT &out, const chunks::WALKED &a)
{
    put(out, "{");
    put_json_encoding(out, a.format);
    put_json_key(out, "extensible");
    put(out, a.extensible ? "true" : "false");
    put_json_number(out, "channels", a.channels);
    put_json_number(out, "sample_rate", a.rate);
    put_json_number(out, "byte_rate", a.byte_rate);
    put_json_number(out, "block_align", a.block_align);
    put_json_number(out, "bits_per_sample", a.bits);
    put_json_number(out, "valid_bits", a.valid_bits);
    // The last argument makes the value null: a format that is not extensible has no mask to give.
    put_json_number(out, "channel_mask", a.channel_mask, !a.extensible);
    put_json_number(out, "offset", a.data_offset);
    put_json_number(out, "data_size", a.data_declared);
    // In the order of data_is's values, which index it.
    constexpr const char *size_words[] = {"declared", "unset", "placeholder", "past end"};
    put_json_key(out, "data_size_is");
    const char *is = size_words[static_cast<std::size_t>(a.data_is)];
    put_json_string(out, is, std::strlen(is));
    // What the file holds of the data, beside data_size above, which is what the chunk declares;
    // the two can differ.
    put_json_number(out, "bytes", a.data_held);
    put_json_key(out, "duration");
    put_hundredths(out, chunks::hundredths(a));
    put(out, "}");
}

// Made unsigned at its own width before it is widened: a field of 40000 is held as -25536 and
// comes out as 40000 again. Widened directly, the sign would fill the upper 48 bits.
std::uint64_t u16(std::int16_t field) { return static_cast<std::uint16_t>(field); }
// The same for 32 bits: a size of 3000000000 is held as -1294967296.
std::uint64_t u32(std::int32_t field) { return static_cast<std::uint32_t>(field); }

// A header field, null where the file ends before it.
void put_json_field(TEXT &text, const SEEN *seen, const char *key, std::size_t offset, std::size_t width,
                    std::uint64_t value)
{
    // The whole field must have been read: data_size at 40 with width 4 needs 44 bytes, so with 42
    // it is null, while data_id, which ends at 40, is still given.
    put_json_number(text, key, value, seen == nullptr || seen->got < offset + width);
}

void put_json_code(TEXT &text, const SEEN *seen, const char *key, std::size_t offset, const char (&code)[4])
{
    // Written out here because the member call below takes a text and its length and is given no
    // way to say null.
    if (seen == nullptr || seen->got < offset + sizeof code) {
        put_json_key(text, key);
        put(text, "null");
        return;
    }
    put_json_member(text, key, code, sizeof code);
}

// file_size and the header's 13 fields.
void put_json_header(TEXT &out, const SEEN *seen)
{
    put_json_number(out, "file_size", seen != nullptr ? seen->size : 0, seen == nullptr);
    // Without seen the empty header only fills the arguments: each field below sees the null
    // pointer and writes null, so the same keys appear for every file.
    const RIFF r = seen != nullptr ? header_of(*seen) : RIFF{};
    const WAVEHEADER &w = r.wavhdr;
    put_json_code(out, seen, "riff_id", 0, r.ck.ID);
    put_json_field(out, seen, "riff_size", 4, 4, u32(r.ck.size));
    put_json_code(out, seen, "form_id", 8, r.formID);
    put_json_code(out, seen, "fmt_id", 12, r.fmtck.ID);
    put_json_field(out, seen, "fmt_size", 16, 4, u32(r.fmtck.size));
    put_json_field(out, seen, "format_code", 20, 2, u16(w.FormatTag));
    put_json_field(out, seen, "channels", 22, 2, u16(w.nChannels));
    put_json_field(out, seen, "sample_rate", 24, 4, u32(w.nSamplesPerSec));
    put_json_field(out, seen, "byte_rate", 28, 4, u32(w.nAvgBytesPerSec));
    put_json_field(out, seen, "block_align", 32, 2, u16(w.nBlockAlign));
    put_json_field(out, seen, "bits_per_sample", 34, 2, u16(w.samplesize));
    put_json_code(out, seen, "data_id", 36, r.datack.ID);
    put_json_field(out, seen, "data_size", 40, 4, u32(r.datack.size));
}

// What a reader that walks the chunks finds.
void put_json_walked(TEXT &out, const chunks::WALKED *a)
{
    // At most one of audio and no_audio is other than null; both are null when there was no walk.
    put_json_key(out, "audio");
    if (a != nullptr && a->has_data) {
        put_json_audio(out, *a);
    } else {
        put(out, "null");
    }
    put_json_key(out, "no_audio");
    if (a != nullptr && !a->has_data) {
        // The problem is gathered in a buffer first, so that put_json_string gets it whole, as one
        // string.
        TEXT why{.fd = -1, .terminal = 1};
        chunks::put_problem(why, *a);
        put_json_string(out, why.buf, why.len);
    } else {
        put(out, "null");
    }
    put_json_key(out, "chunks");
    // Null says that no walk was made; a walk that met no chunk before the data gives an empty
    // list.
    if (a == nullptr) {
        put(out, "null");
        return;
    }
    put(out, "[");
    for (std::uint32_t i = 0; i < a->count; i++) {
        const chunks::CHUNK &c = a->before[i];
        put(out, i == 0 ? "{" : ",{");
        put_json_member(out, "id", c.id, sizeof c.id, true);
        put_json_number(out, "offset", c.offset);
        put_json_number(out, "size", c.size);
        put(out, "}");
    }
    put(out, "]");
}

void put_json(TEXT &out, const JUDGED &file)
{
    const SEEN *seen = file.seen;
    const bool error = file.words == said::error;
    put(out, "{");
    put_json_member(out, "name", file.name, std::strlen(file.name), true);
    put_json_key(out, "canonical");
    // This goes by the header's rule alone and not by the verdict, so it can be false beside a
    // verdict of readable.
    put(out, error ? "null" : file.rule == verdict::rule::none ? "true" : "false");
    put_json_key(out, "reason");
    if (error || file.rule == verdict::rule::none) {
        put(out, "null");
    } else {
        put_json_string(out, file.fixed_reason->buf, file.fixed_reason->len);
    }
    put_json_header(out, seen);
    put_json_key(out, "readable");
    put(out, error ? "null" : file.readable ? "true" : "false");
    put_json_key(out, "expected");
    // Three states: below 0 is null, for nothing to compare with; 1 is true; 0 or another value is
    // false.
    put(out, error || file.expected < 0 ? "null" : file.expected == 1 ? "true" : "false");
    put_json_key(out, "verdict");
    if (error) {
        put(out, "null");
    } else {
        const char *words = words_of[static_cast<std::size_t>(file.words)];
        put_json_string(out, words, std::strlen(words));
    }
    put_json_walked(out, file.audio);
    put_json_key(out, "error");
    if (error) {
        put_json_string(out, file.error, std::strlen(file.error));
    } else {
        put(out, "null");
    }
    // No newline is written after the object; that is left to the caller.
    put(out, "}");
}

// PCM, 16-bit, 2 channels, 22050 Hz, 2.50 s: a canonical file, as its
// header gives it.
void put_canonical(TEXT &text, const JUDGED &file)
{
    const RIFF header = header_of(*file.seen);
    const WAVEHEADER &w = header.wavhdr;
    const std::uint64_t channels = u16(w.nChannels);
    const std::uint64_t rate = u32(w.nAvgBytesPerSec);
    put(text, "PCM, ");
    put_count(text, u16(w.samplesize));
    put(text, "-bit, ");
    put_count(text, channels);
    put(text, channels == 1 ? " channel, " : " channels, ");
    put_count(text, u32(w.nSamplesPerSec));
    put(text, " Hz, ");
    // Rounded to the nearest hundredth by adding half the divisor: 220500 bytes at 88200 a second
    // give (22050000 + 44100) / 88200 = 250, shown as 2.50. The product is made in 64 bits, as a
    // 32-bit size times 100 can overflow 32. The rate is the divisor, so a file must not come here
    // with a byte rate of 0.
    put_hundredths(text, (u32(header.datack.size) * 100 + rate / 2) / rate);
    put(text, " s");
}

// ; it holds PCM, ... from offset 78, or ; no audio found: WHY, its codes
// as a terminal is shown them, to a pipe too, as in the reasons. Nothing
// where the walk stopped where the header's rule did, at the start.
void put_holds(TEXT &text, const JUDGED &file)
{
    const chunks::WALKED &a = *file.audio;
    TEXT words{.fd = -1, .terminal = 1};
    if (a.has_data) {
        put(words, "; it holds ");
        chunks::put_audio(words, a);
    } else {
        const bool said_so = (file.rule == verdict::rule::not_riff && a.why == chunks::problem::not_riff) ||
                             (file.rule == verdict::rule::not_wave && a.why == chunks::problem::not_wave) ||
                             (file.rule == verdict::rule::short_file && a.why == chunks::problem::short_file);
        // Left out only for not canonical, where the reason just written says the same thing.
        // Under another verdict the reason is a different one, and the problem still has to be
        // told.
        if (said_so && file.words == said::not_canonical) {
            return;
        }
        // For not readable, line has already written the words no audio found, so only the problem
        // follows.
        put(words, file.words == said::not_readable ? "" : "; no audio found: ");
        chunks::put_problem(words, a);
    }
    put(text, std::string_view(words.buf, words.len));
}

// A header whose codes are all code, for a rule's label.
SEEN with_codes(const char (&code)[4])
{
    SEEN seen;
    // The places of the header's four codes: RIFF, form, fmt and data. Filling all of them gives
    // the label the kept code whichever one the rule reads.
    for (const std::size_t at : {0U, 8U, 12U, 36U}) {
        std::memcpy(seen.bytes + at, code, sizeof code);
    }
    return seen;
}

} // namespace

void setup(const SETTINGS &given) { settings = given; }

void count(const JUDGED &file)
{
    // Done whatever the settings, as count_line needs it; keep returns at once unless a summary is
    // wanted.
    counted[static_cast<std::size_t>(file.words)]++;
    keep(file);
}

void line(TEXT &out, const JUDGED &file, bool counted_too)
{
    // Before the JSON branch returns, so that both forms are counted. With false the file is
    // written but not counted, and a caller that counts it separately must call count just once.
    if (counted_too) {
        count(file);
    }
    if (settings.json) {
        put_json(out, file);
        return;
    }
    // A backslash at the start of the line tells a reader that the name after it is written with
    // escapes.
    if (needs_escapes(out, file.name)) {
        put(out, "\\");
    }
    put_name(out, file.name);
    put(out, ": ");
    put(out, words_of[static_cast<std::size_t>(file.words)]);
    put(out, ": ");
    switch (file.words) {
    case said::canonical: put_canonical(out, file); break;
    case said::readable: chunks::put_audio(out, *file.audio); break;
    default:
        // With no audio, put_holds supplies the problem after these words; in the other cases the
        // judged reason comes first and put_holds adds what the file holds.
        if (file.words == said::not_readable && !file.audio->has_data) {
            put(out, "no audio found: ");
        } else {
            put(out, std::string_view(file.reason->buf, file.reason->len));
        }
        put_holds(out, file);
        break;
    }
}

void folder_not_walked() { folders++; }

void count_line(TEXT &err, bool folder_named)
{
    const std::uint64_t files = std::accumulate(std::begin(counted), std::end(counted), std::uint64_t{0});
    // One file named by itself needs no count: its own line says it all. A named folder or one not
    // walked brings the line out even for 0 files.
    if (files <= 1 && !folder_named && folders == 0) {
        return;
    }
    put_count(err, files);
    put(err, files == 1 ? " file: " : " files: ");
    // The setting picks which pair of verdicts is shown, but files above sums all six counts.
    const bool any = settings.any_layout;
    put_count(err, counted[static_cast<std::size_t>(any ? said::readable : said::canonical)]);
    put(err, any ? " readable, " : " canonical, ");
    put_count(err, counted[static_cast<std::size_t>(any ? said::not_readable : said::not_canonical)]);
    put(err, any ? " not readable, " : " not canonical, ");
    if (settings.expecting) {
        put_count(err, counted[static_cast<std::size_t>(said::not_expected)]);
        put(err, " not as expected, ");
    }
    // Taken from counted, since errors stays 0 when no summary was asked for.
    const std::uint64_t errors_seen = counted[static_cast<std::size_t>(said::error)];
    put_count(err, errors_seen);
    put(err, errors_seen == 1 ? " error" : " errors");
    if (folders != 0) {
        put(err, ", ");
        put_count(err, folders);
        put(err, folders == 1 ? " folder not walked" : " folders not walked");
    }
    put(err, "\n");
}

namespace {

// A summary row's format as a walk finds one, to be named as the lines
// name it; without valid bits, which the rows do not tell apart.
chunks::WALKED walked_as(const FORMAT &f)
{
    // Fields not set here keep WALKED's defaults; the rows hold nothing to fill them from.
    chunks::WALKED a;
    a.format = f.format;
    a.bits = f.bits;
    a.channels = f.channels;
    a.rate = f.rate;
    return a;
}

// A reason's words, as its label gives them.
void put_reason_label(TEXT &out, const REASON &r)
{
    // Only the rule and its code were kept, so a header carrying that code is made up for
    // put_label to read.
    if (r.words == said::not_canonical) {
        verdict::put_label(out, r.rule, with_codes(r.code));
    } else {
        put(out, r.miss);
    }
}

// N file, N files.
void put_files(TEXT &out, std::uint64_t n)
{
    put_count(out, n);
    put(out, n == 1 ? " file" : " files");
}

// A line of the summary that counts files: WORDS N files.
void put_files_line(TEXT &out, const char *words, std::uint64_t n)
{
    put(out, words);
    put_files(out, n);
    put(out, "\n");
}

// Written as one line holding an object in an object, hence the two closing braces at the end.
// Unlike the text form it gives no_audio and errors even when they are 0, so a reader finds the
// same keys each time.
void summary_json(TEXT &out, std::uint64_t files)
{
    put(out, R"({"summary":{"files":)");
    put_count(out, files);
    put(out, ",\"formats\":[");
    for (std::size_t i = 0; i < format_count; i++) {
        const FORMAT &f = formats[i];
        put(out, i == 0 ? "{" : ",{");
        put_json_encoding(out, f.format);
        put_json_number(out, "bits_per_sample", f.bits);
        put_json_number(out, "channels", f.channels);
        put_json_number(out, "sample_rate", f.rate);
        put_json_number(out, "files", f.files);
        put_json_key(out, "duration");
        put_hundredths(out, f.hundredths);
        put(out, "}");
    }
    put(out, "]");
    put_json_number(out, "no_audio", no_audio);
    put(out, ",\"reasons\":[");
    for (std::size_t i = 0; i < reason_count; i++) {
        const REASON &r = reasons[i];
        // A fresh buffer for each row; its length is passed along with it, so the label needs no
        // NUL.
        TEXT label{.fd = -1, .terminal = 1};
        put_reason_label(label, r);
        put(out, i == 0 ? "{" : ",{");
        const char *words = words_of[static_cast<std::size_t>(r.words)];
        put_json_member(out, "verdict", words, std::strlen(words), true);
        put_json_member(out, "reason", label.buf, label.len);
        put_json_number(out, "files", r.files);
        put(out, "}");
    }
    put(out, "]");
    put_json_number(out, "errors", errors);
    put(out, "}}\n");
}

void summary_text(TEXT &out, std::uint64_t files)
{
    put_files_line(out, "summary: ", files);
    for (std::size_t i = 0; i < format_count; i++) {
        const FORMAT &f = formats[i];
        put(out, "  ");
        chunks::put_format(out, walked_as(f));
        put(out, " Hz: ");
        put_files(out, f.files);
        put(out, ", ");
        put_hundredths(out, f.hundredths);
        put(out, " s\n");
    }
    if (no_audio != 0) {
        put_files_line(out, "  no audio found: ", no_audio);
    }
    for (std::size_t i = 0; i < reason_count; i++) {
        const REASON &r = reasons[i];
        put(out, "  ");
        put(out, words_of[static_cast<std::size_t>(r.words)]);
        put(out, ": ");
        put_reason_label(out, r);
        // The label is already out, so the words passed here are just the colon; put_files_line
        // adds the count and ends the line.
        put_files_line(out, ": ", r.files);
    }
    if (errors != 0) {
        put_files_line(out, "  errors: ", errors);
    }
}

} // namespace

void summary(TEXT &out)
{
    // Summed from counted rather than from the rows, so it takes in errors, files without audio
    // and any file whose row found no memory. The 64-bit zero sets the type of the sum.
    const std::uint64_t files = std::accumulate(std::begin(counted), std::end(counted), std::uint64_t{0});
    if (settings.json) {
        summary_json(out, files);
    } else {
        summary_text(out, files);
    }
}

} // namespace report
