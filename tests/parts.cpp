// SPDX-License-Identifier: MIT
// In-process tables for the parts without streams of their own: the
// verdict's rules and reasons over headers, and the chunk walk over files
// held in memory, hostile ones among them, each walk bounded. The last line
// is "N passed, F failed, S skipped", as the tables' runner writes it.
#include "../common/platform.h"
#include "../common/chunks.h"
#include "../common/names.h"
#include "../common/verdict.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Both tables add to these two counters through check, and the program's last line and exit status
// are taken from them, so a row counts only if it goes through check.
int passed = 0;
int failed = 0;

// No std::string: a static program of some targets links no C++ library
// beyond what the programs use.
void check(bool ok, const char *table, const char *row, std::string_view got, std::string_view want)
{
    // A pass prints nothing, so the output holds the failures and the closing count alone.
    if (ok) {
        passed++;
        return;
    }
    failed++;
    // A string_view need not end in a zero byte, so each text is printed with its length, which
    // %.*s takes as an int.
    std::printf("FAIL: %s: %s\n  '%.*s', expected '%.*s'\n", table, row, static_cast<int>(got.size()), got.data(),
                static_cast<int>(want.size()), want.data());
}

// A file being made, in one static block: its bytes, and a length that may
// be more than them (the rest of a sparse file, never read).
struct BYTES {
    // A row's bytes must fit here, as add does not check. The largest row, 65,537 empty chunks of
    // 8 bytes after the 12 of riff, takes 524,308.
    char data[600000];
    std::size_t len = 0;
    std::uint64_t length = 0; // 0: len
};
// The one file that the builders write and both tables read. It is made anew for each row, so rows
// must run one after another.
BYTES file;

void add(std::string_view bytes)
{
    // A plain literal becomes a view that stops at its first zero byte, so callers whose bytes
    // include zeros give the length themselves.
    std::copy_n(bytes.data(), bytes.size(), file.data + file.len);
    file.len += bytes.size();
}
void le16(std::uint16_t v)
{
    // Shifting the value puts the low byte first whatever the byte order of the machine running
    // the tests.
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8U)};
    add({b, 2});
}
void le32(std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8U), static_cast<char>(v >> 16U),
                       static_cast<char>(v >> 24U)};
    add({b, 4});
}
void le64(std::uint64_t v)
{
    le32(static_cast<std::uint32_t>(v));
    le32(static_cast<std::uint32_t>(v >> 32U));
}
// A chunk's header; its body is added after it.
void header(std::string_view id, std::uint32_t size)
{
    add(id);
    le32(size);
}
// 16-bit stereo PCM at 22050 Hz, or as given: the 16 bytes of a format
// chunk's body.
void format(std::uint16_t tag = 1, std::uint16_t channels = 2, std::uint16_t bits = 16)
{
    // Bits are rounded up to whole bytes for each channel: 6 channels of 24 bits give 6 * 3 = 18
    // bytes a frame, and 12 bits would take 2 bytes.
    const auto block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    le16(tag);
    le16(channels);
    le32(22050);
    le32(22050U * block);
    le16(block);
    le16(bits);
}
void fmt_chunk(std::uint16_t tag = 1, std::uint16_t channels = 2, std::uint16_t bits = 16)
{
    header("fmt ", 16);
    format(tag, channels, bits);
}
// The size declared is apart from the 1000 bytes written, so that a row can declare 0 or a huge
// size with the same audio after it.
void audio(std::uint32_t declared = 1000)
{
    header("data", declared);
    for (int i = 0; i < 1000; i++) {
        add("\x11");
    }
}
// A new file: RIFF (or tag), its size (filled in by done), WAVE.
void riff(std::string_view tag = "RIFF")
{
    // Both lengths are reset, or a row following the RF64 one would be walked at that row's length
    // of over 4 GiB. This makes riff the first call of a row.
    file.len = 0;
    file.length = 0;
    add(tag);
    le32(0);
    add("WAVE");
}
// The RIFF size set to what the file holds less 8.
void done()
{
    // To be called last, once every chunk is added: the canonical file's 1044 bytes give 1036.
    // Rows that leave it out keep the 0 that riff wrote.
    const auto size = static_cast<std::uint32_t>(file.len - 8);
    const char b[4] = {static_cast<char>(size), static_cast<char>(size >> 8U), static_cast<char>(size >> 16U),
                       static_cast<char>(size >> 24U)};
    std::copy_n(b, 4, file.data + 4);
}
// The layout that the offsets in both tables rest on: format chunk at 12, data chunk at 36, audio
// at 44, 1044 bytes in all. Its 250 frames of 4 bytes at 22050 Hz last 0.01 s.
void canonical()
{
    riff();
    fmt_chunk();
    audio();
    done();
}

long long read_memory(void * /*context*/, std::uint64_t offset, char *buf, std::size_t count)
{
    // The test comes before the subtraction below, which would wrap for an offset past the bytes
    // held. Such offsets can be asked for, as a row's length may be more than its bytes; they read
    // as the end, 0.
    if (offset >= file.len) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(count, file.len - static_cast<std::size_t>(offset));
    std::copy_n(file.data + offset, n, buf);
    return static_cast<long long>(n);
}

// The walk of the file, with chunks::walk's first read as wavpeek-check
// makes it.
chunks::WALKED walk_of(std::uint64_t length)
{
    chunks::WALKED found;
    const std::size_t got = std::min<std::size_t>(file.len, chunks::first_read);
    // The length is the one the caller claims, not file.len: the RF64 row claims over 4 GiB with
    // 80 bytes held. The context is null because read_memory goes straight to file.
    const chunks::SOURCE source{read_memory, nullptr, length};
    static chunks::LIST list;
    chunks::walk(found, source, file.data, got, list);
    return found;
}

// One text buffer for both tables. Its len is set to 0 before each use, and a view of it holds
// good only until the next text is put there.
TEXT words{.fd = -1, .terminal = 1};

// The result points into words, so it must be compared or printed before the next call.
std::string_view audio_words(const chunks::WALKED &found)
{
    words.len = 0;
    if (found.has_data) {
        chunks::put_audio(words, found);
    } else {
        chunks::put_problem(words, found);
    }
    return {words.buf, words.len};
}

void walks()
{
    // Each make builds a whole file from nothing. The held value is what data_held must come to, 0
    // in the rows where the walk reaches no audio.
    struct ROW {
        const char *name;
        void (*make)();
        const char *words;
        std::uint64_t held;
    } const rows[] = {
        {"canonical", canonical, "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"LIST before the audio",
         [] {
             riff();
             fmt_chunk();
             // The chunk takes 16 bytes, 8 of header and 8 of body, which moves the audio from 44
             // to 60.
             header("LIST", 8);
             add("INFOISFT");
             audio();
             done();
         },
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 60", 1000},
        {"an odd chunk padded to even",
         [] {
             riff();
             fmt_chunk();
             header("junk", 3);
             // The header says 3 but 4 bytes follow: the pad byte is not counted in the size. The
             // data chunk is thus at 48, not 47, and its audio at 56.
             add(std::string_view("abc\0", 4));
             audio();
             done();
         },
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 56", 1000},
        {"extensible, PCM through its sub-format",
         [] {
             riff();
             // The 40 bytes are the usual 16, then 2 + 2 + 4 + 2 + 14. The 22 written first counts
             // those after it, the 20 is the valid bits expected in the words, and the 1 makes the
             // sub-format PCM.
             header("fmt ", 40);
             format(0xFFFE, 6, 24);
             le16(22);
             le16(20);
             le32(0x3F);
             le16(1);
             add(std::string_view("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14));
             audio();
             done();
         },
         "PCM, 24-bit (20 valid), 6 channels, 22050 Hz, 0.00 s from offset 68", 1000},
        {"float",
         [] {
             riff();
             fmt_chunk(3, 1, 32);
             audio();
             done();
         },
         "float, 32-bit, 1 channel, 22050 Hz, 0.01 s from offset 44", 1000},
        {"A-law, from the fact chunk's samples",
         [] {
             riff();
             header("fmt ", 18);
             format(6, 1, 8);
             le16(0);
             header("fact", 4);
             // 44100 samples at 22050 Hz make the 2.00 s expected; the 1000 bytes of audio at one
             // byte a frame would give only 0.05 s.
             le32(44100);
             audio();
             done();
         },
         "A-law, 8-bit, 1 channel, 22050 Hz, 2.00 s from offset 58", 1000},
        {"RF64, the sizes in ds64, past 4 GiB",
         [] {
             riff("RF64");
             header("ds64", 28);
             // The two sizes are the file's length less 8 and the audio's 4 GiB. The headers end
             // at 80, so the length is 0x100000050; 4 GiB in 4-byte frames at 22050 Hz is 48695.77
             // s. The data chunk's own size is all ones, so the right answer can come only from
             // here.
             le64(0x100000048ULL);
             le64(0x100000000ULL);
             le64(0);
             le32(0);
             fmt_chunk();
             header("data", 0xFFFFFFFF);
             file.length = 0x100000050ULL;
         },
         "PCM, 16-bit, 2 channels, 22050 Hz, 48695.77 s from offset 80", 0x100000000ULL},
        {"RF64 without ds64",
         [] {
             riff("RF64");
             fmt_chunk();
         },
         "no ds64 chunk at offset 12 gives the sizes of an RF64 file", 0},
        {"a size left unset",
         [] {
             riff();
             fmt_chunk();
             // The declared size is 0, yet the audio is expected to run to the end of the file,
             // 1000 bytes.
             audio(0);
             done();
         },
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"a placeholder",
         [] {
             riff();
             fmt_chunk();
             audio(0x7FFFF000);
             done();
         },
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"a chunk past the end",
         [] {
             riff();
             fmt_chunk();
             // The chunk's end, 44 + 0xFFFFFFF0, does not fit in 32 bits: it would wrap to 28,
             // inside the file, and the overrun would be missed.
             header("LIST", 0xFFFFFFF0);
         },
         "a LIST chunk at offset 36 runs past the end of the file (44 bytes)", 0},
        {"zero-sized chunks, then no data",
         [] {
             riff();
             fmt_chunk();
             // An empty chunk moves the walk on by its header alone, from 36 to 44 to 52, where
             // the file ends.
             header("JUNK", 0);
             header("JUNK", 0);
         },
         "no data chunk", 0},
        {"65,537 chunks",
         [] {
             riff();
             // One chunk more than the 65536 allowed, so the walk must stop at its limit and not
             // at the end of the file.
             for (int i = 0; i < 65537; i++) {
                 header("JUNK", 0);
             }
         },
         "more than 65536 chunks before the audio", 0},
        {"data before fmt",
         [] {
             riff();
             audio();
             fmt_chunk();
         },
         "no format chunk before the audio", 0},
        {"a format chunk of 14 bytes",
         [] {
             riff();
             header("fmt ", 14);
             format();
             // format writes 16 bytes; dropping the last two, the bits per sample, leaves the 14
             // that the header declares.
             file.len -= 2;
             audio();
         },
         "a format chunk of 14 bytes, shorter than 16", 0},
        {"cut inside a chunk header",
         [] {
             riff();
             fmt_chunk();
             // Four bytes of a header that needs eight: the id is there and the size is not.
             add("data");
         },
         "the file ends inside a chunk at offset 36", 0},
        {"not RIFF",
         [] {
             riff("RIFX");
             fmt_chunk();
         },
         R"(it starts with "RIFX", not RIFF, RF64 or BW64)", 0},
        {"a form with a control",
         [] {
             file.len = 0;
             file.length = 0;
             // Written by hand, as riff always writes WAVE. The form holds a newline, which must
             // come out escaped in the message.
             add("RIFF\x04");
             add(std::string_view("\0\0\0W\nVE", 7));
         },
         R"(form "W\x0aVE" at offset 8, not WAVE)", 0},
    };
    for (const ROW &row : rows) {
        row.make();
        const chunks::WALKED found = walk_of(file.length != 0 ? file.length : file.len);
        const std::string_view got = audio_words(found);
        check(got == row.words, "walk", row.name, got, row.words);
        // A second check for the same row, so each row counts twice. On a failure here the texts
        // printed are still the words, not the byte counts.
        check(found.data_held == row.held, "walk, the bytes held", row.name, got, row.words);
    }
    // A stream: its length is known once it has ended.
    riff();
    fmt_chunk();
    audio(0);
    chunks::WALKED found = walk_of(chunks::unknown_length);
    // The walk was given no length, so finish supplies it: 1044 bytes less the 44 before the audio
    // leave the 1000 checked below.
    chunks::finish(found, file.len);
    check(found.data_held == 1000 && found.data_is == chunks::data_size::unset, "walk", "a stream, its size unset",
          audio_words(found), "1000 bytes, unset");
}

// The canonical file, with bytes put at an offset.
void with(std::size_t at, std::string_view bytes)
{
    // Bytes are overwritten in place and len stays as it was, so the range must lie inside the
    // canonical file.
    std::copy_n(bytes.data(), bytes.size(), file.data + at);
}
void with32(std::size_t at, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8U), static_cast<char>(v >> 16U),
                       static_cast<char>(v >> 24U)};
    with(at, {b, 4});
}
void with16(std::size_t at, std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8U)};
    with(at, {b, 2});
}

// Each row breaks the canonical header in one respect and expects both the rule named and its
// exact wording. Where a change upsets several fields, the row also fixes which rule is reported
// first.
void rules()
{
    using verdict::rule;
    struct ROW {
        const char *name;
        void (*change)();
        std::uint64_t length; // 0: the bytes'
        rule which;
        const char *reason;
    } const rows[] = {
        {"canonical", [] {}, 0, rule::none, ""},
        {"not RIFF", [] { with(0, "RF64"); }, 0, rule::not_riff, R"(starts with "RF64", not RIFF)"},
        {"1 byte", [] { file.len = 1; }, 0, rule::short_file, "the file is 1 byte, shorter than the 44-byte header"},
        {"not WAVE", [] { with(8, "AVI "); }, 0, rule::not_wave, R"(form "AVI " at offset 8, not WAVE)"},
        {"JUNK at 12", [] { with(12, "JUNK"); }, 0, rule::not_fmt, "a JUNK chunk at offset 12, not fmt"},
        {"18-byte format chunk", [] { with32(16, 18); }, 0, rule::fmt_size,
         "format chunk is 18 bytes, not 16 (integer PCM)"},
        {"float", [] { with16(20, 3); }, 0, rule::format_code, "format code 3 (float), not 1 (integer PCM)"},
        {"no channels", [] { with16(22, 0); }, 0, rule::no_channels, "0 channels"},
        {"no rate", [] { with32(24, 0); }, 0, rule::no_rate, "sample rate 0"},
        {"12 bits", [] { with16(34, 12); }, 0, rule::sample_size, "sample size 12 bits, not 8, 16, 24 or 32"},
        {"1 channel's block",
         [] {
             with16(22, 1);
             // One channel of 16 bits needs 2. The byte rate, still 88200, is wrong by now too, so
             // the block alignment must be reported before it.
             with16(32, 3);
         },
         0, rule::block_align, "block alignment 3, not 2 (1 channel of 16 bits)"},
        {"1 byte a frame",
         [] {
             with16(22, 1);
             // Block, channels and bits agree here, which leaves the byte rate as the field at
             // odds: 88200 is the stereo figure.
             with16(32, 1);
             with16(34, 8);
         },
         0, rule::byte_rate, "88200 bytes per second, not 22050 (22050 Hz times 1 byte a frame)"},
        {"LIST at 36", [] { with(36, "LIST"); }, 0, rule::not_data, "a LIST chunk at offset 36, not data"},
        {"past the end", [] { file.len = 1043; }, 0, rule::data_past_end,
         "data size 1000 runs past the end of the file (1043 bytes)"},
        {"unset, 1 byte after it",
         [] {
             with32(40, 0);
             // One byte past the 44 of the header. The RIFF size still says 1036, past this end,
             // yet the unset data size is the rule expected.
             file.len = 45;
         },
         0, rule::data_unset, "data size 0, but 1 byte follows: a size left unset by a stream"},
        {"RIFF size 0", [] { with32(4, 0); }, 0, rule::riff_size_short,
         "RIFF size 0, less than 36 plus the data size (1000)"},
        {"RIFF size past the end", [] { with32(4, 0xFFFFFFFF); }, 0, rule::riff_size_past_end,
         "RIFF size 4294967295 runs past the end of the file (1044 bytes, 8 of them before it)"},
        {"part of a frame", [] { with32(40, 999); }, 0, rule::partial_frame,
         "data size 999, not a whole number of 4-byte frames"},
        {"more than 4 GiB held, a RIFF size that cannot say so", [] { with32(40, 0xFFFFFFD8); }, 0x100000004ULL,
         rule::riff_size_short, "RIFF size 1036, less than 36 plus the data size (4294967256)"},
    };
    for (const ROW &row : rows) {
        // Made anew each time, so no row sees the change of the one before.
        canonical();
        row.change();
        SEEN seen;
        // The verdict gets only the start of the file, less where the file is shorter (1 byte in
        // one row), with the full length beside it.
        seen.got = std::min<std::size_t>(file.len, sizeof seen.bytes);
        std::copy_n(file.data, seen.got, seen.bytes);
        // In the last row 44 + 4294967256 is exactly 0x100000004, so the data fits the file and
        // the RIFF size is what fails.
        seen.size = row.length != 0 ? row.length : file.len;
        words.len = 0;
        const rule which = verdict::broken(seen, words);
        const std::string_view got(words.buf, words.len);
        // Rule and reason are one check; if only the rule differs, the two texts printed are the
        // same.
        check(which == row.which && got == row.reason, "rule", row.name, got, row.reason);
    }
}

} // namespace

int WAVPEEK_MAIN(int /*argc*/, platform::arg * /*argv*/[])
{
    rules();
    walks();
    std::printf("%d passed, %d failed, 0 skipped\n", passed, failed);
    // Any failure gives exit status 1, so a caller need not read the output.
    return failed == 0 ? 0 : 1;
}
