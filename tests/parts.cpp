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
#include <string>
#include <string_view>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string &row, const std::string &why)
{
    if (ok) {
        passed++;
        return;
    }
    failed++;
    std::printf("FAIL: %s\n  %s\n", row.c_str(), why.c_str());
}

// A file in memory: its bytes, and a length that may be more than them
// (the rest of a sparse file, never read).
struct FILE_IN_MEMORY {
    std::string bytes;
    std::uint64_t length;
};

long long read_memory(void *context, std::uint64_t offset, char *buf, std::size_t count)
{
    const auto &file = *static_cast<const FILE_IN_MEMORY *>(context);
    if (offset >= file.bytes.size()) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(count, file.bytes.size() - offset);
    std::copy_n(file.bytes.data() + offset, n, buf);
    return static_cast<long long>(n);
}

std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8U), static_cast<char>(v >> 16U), static_cast<char>(v >> 24U)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8U)}; }
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32U)); }

std::string chunk(std::string_view id, const std::string &body)
{
    std::string c = std::string(id) + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0) {
        c += '\0';
    }
    return c;
}

// 16-bit stereo PCM at 22050 Hz.
std::string pcm_format(std::uint16_t tag = 1, std::uint16_t channels = 2, std::uint16_t bits = 16)
{
    const auto block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    return le16(tag) + le16(channels) + le32(22050) + le32(22050U * block) + le16(block) + le16(bits);
}

std::string riff(const std::string &chunks, std::string_view tag = "RIFF")
{
    return std::string(tag) + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// 1,000 bytes of audio, and the canonical file that holds them.
std::string audio()
{
    std::string bytes(1000, '\x11');
    return bytes;
}
std::string canonical_file() { return riff(chunk("fmt ", pcm_format()) + chunk("data", audio())); }

// The walk of a file, with chunks::walk's first read as wavpeek-check
// makes it.
chunks::WALKED walk_of(const FILE_IN_MEMORY &file)
{
    chunks::WALKED found;
    const std::size_t got = std::min<std::size_t>(file.bytes.size(), chunks::first_read);
    const chunks::SOURCE source{read_memory, const_cast<FILE_IN_MEMORY *>(&file), file.length};
    static chunks::LIST list;
    chunks::walk(found, source, file.bytes.data(), got, list);
    return found;
}

std::string audio_words(const chunks::WALKED &found)
{
    TEXT text{.fd = -1, .terminal = 1};
    if (found.has_data) {
        chunks::put_audio(text, found);
    } else {
        chunks::put_problem(text, found);
    }
    return {text.buf, text.len};
}

void walks()
{
    std::string many = riff("");
    for (int i = 0; i < 65537; i++) {
        many += chunk("JUNK", "");
    }
    const std::string extensible_body = pcm_format(0xFFFE, 6, 24) + le16(22) + le16(20) + le32(0x3F) +
                                        le16(1) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    const std::string ds64 = chunk("ds64", le64(0x100000024ULL) + le64(0x100000000ULL) + le64(0) + le32(0));
    struct ROW {
        const char *name;
        std::string bytes;
        std::uint64_t length; // 0: the bytes' own
        const char *words;
        std::uint64_t held;
    } const rows[] = {
        {"canonical", canonical_file(), 0, "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"LIST before the audio", riff(chunk("fmt ", pcm_format()) + chunk("LIST", "INFOISFT") + chunk("data", audio())), 0,
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 60", 1000},
        {"an odd chunk padded to even",
         riff(chunk("fmt ", pcm_format()) + chunk("junk", "abc") + chunk("data", audio())), 0,
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 56", 1000},
        {"extensible, PCM through its sub-format", riff(chunk("fmt ", extensible_body) + chunk("data", audio())), 0,
         "PCM, 24-bit (20 valid), 6 channels, 22050 Hz, 0.00 s from offset 68", 1000},
        {"float", riff(chunk("fmt ", pcm_format(3, 1, 32)) + chunk("data", audio())), 0,
         "float, 32-bit, 1 channel, 22050 Hz, 0.01 s from offset 44", 1000},
        {"A-law, from the fact chunk's samples",
         riff(chunk("fmt ", pcm_format(6, 1, 8) + le16(0)) + chunk("fact", le32(44100)) + chunk("data", audio())), 0,
         "A-law, 8-bit, 1 channel, 22050 Hz, 2.00 s from offset 58", 1000},
        {"RF64, the sizes in ds64, past 4 GiB",
         "RF64" + le32(0xFFFFFFFF) + "WAVE" + ds64 + chunk("fmt ", pcm_format()) + "data" + le32(0xFFFFFFFF), 0x100000050ULL,
         "PCM, 16-bit, 2 channels, 22050 Hz, 48695.77 s from offset 80", 0x100000000ULL},
        {"RF64 without ds64", "RF64" + le32(0xFFFFFFFF) + "WAVE" + chunk("fmt ", pcm_format()), 0,
         "no ds64 chunk at offset 12 gives the sizes of an RF64 file", 0},
        {"a size left unset", riff(chunk("fmt ", pcm_format())) + "data" + le32(0) + audio(), 0,
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"a placeholder", riff(chunk("fmt ", pcm_format())) + "data" + le32(0x7FFFF000) + audio(), 0,
         "PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44", 1000},
        {"a chunk past the end", riff(chunk("fmt ", pcm_format())) + "LIST" + le32(0xFFFFFFF0), 0,
         "a LIST chunk at offset 36 runs past the end of the file (44 bytes)", 0},
        {"zero-sized chunks, then no data", riff(chunk("fmt ", pcm_format()) + chunk("JUNK", "") + chunk("JUNK", "")), 0,
         "no data chunk", 0},
        {"65,537 chunks", many, 0, "more than 65536 chunks before the audio", 0},
        {"data before fmt", riff(chunk("data", audio()) + chunk("fmt ", pcm_format())), 0,
         "no format chunk before the audio", 0},
        {"a format chunk of 14 bytes", riff(chunk("fmt ", pcm_format().substr(0, 14)) + chunk("data", audio())), 0,
         "a format chunk of 14 bytes, shorter than 16", 0},
        {"cut inside a chunk header", riff(chunk("fmt ", pcm_format())) + "data", 0,
         "the file ends inside a chunk at offset 36", 0},
        {"not RIFF", "RIFX" + canonical_file().substr(4), 0, "it starts with \"RIFX\", not RIFF, RF64 or BW64", 0},
        {"a form with a control", "RIFF" + le32(4) + "W\nVE", 0, R"(form "W\x0aVE" at offset 8, not WAVE)", 0},
    };
    for (const ROW &row : rows) {
        const FILE_IN_MEMORY file{row.bytes, row.length != 0 ? row.length : row.bytes.size()};
        const chunks::WALKED found = walk_of(file);
        const std::string words = audio_words(found);
        check(words == row.words, std::string("walk: ") + row.name, "'" + words + "', expected '" + row.words + "'");
        check(found.data_held == row.held, std::string("walk, bytes held: ") + row.name,
              std::to_string(found.data_held) + ", expected " + std::to_string(row.held));
    }
    // A stream: its length is known once it has ended.
    const FILE_IN_MEMORY stream{riff(chunk("fmt ", pcm_format())) + "data" + le32(0) + audio(), chunks::unknown_length};
    chunks::WALKED found = walk_of(stream);
    chunks::finish(found, stream.bytes.size());
    check(found.data_held == 1000 && found.data_is == chunks::data_size::unset, "walk: a stream, its size unset",
          std::to_string(found.data_held));
}

std::string reason_of(const std::string &bytes, std::uint64_t length, verdict::rule &which)
{
    SEEN seen;
    seen.got = std::min<std::size_t>(bytes.size(), sizeof seen.bytes);
    std::memcpy(seen.bytes, bytes.data(), seen.got);
    seen.size = length;
    TEXT why{.fd = -1, .terminal = 1};
    which = verdict::broken(seen, why);
    return {why.buf, why.len};
}

std::string with(std::string bytes, std::size_t at, const std::string &put)
{
    bytes.replace(at, put.size(), put);
    return bytes;
}

void rules()
{
    const std::string canonical = canonical_file();
    using verdict::rule;
    struct ROW {
        const char *name;
        std::string bytes;
        std::uint64_t length; // 0: the bytes' own
        rule which;
        const char *reason;
    } const rows[] = {
        {"canonical", canonical, 0, rule::none, ""},
        {"not RIFF", with(canonical, 0, "RF64"), 0, rule::not_riff, "starts with \"RF64\", not RIFF"},
        {"1 byte", "R", 0, rule::short_file, "the file is 1 byte, shorter than the 44-byte header"},
        {"not WAVE", with(canonical, 8, "AVI "), 0, rule::not_wave, "form \"AVI \" at offset 8, not WAVE"},
        {"JUNK at 12", with(canonical, 12, "JUNK"), 0, rule::not_fmt, "a JUNK chunk at offset 12, not fmt"},
        {"18-byte format chunk", with(canonical, 16, le32(18)), 0, rule::fmt_size,
         "format chunk is 18 bytes, not 16 (integer PCM)"},
        {"float", with(canonical, 20, le16(3)), 0, rule::format_code, "format code 3 (float), not 1 (integer PCM)"},
        {"no channels", with(canonical, 22, le16(0)), 0, rule::no_channels, "0 channels"},
        {"no rate", with(canonical, 24, le32(0)), 0, rule::no_rate, "sample rate 0"},
        {"12 bits", with(canonical, 34, le16(12)), 0, rule::sample_size, "sample size 12 bits, not 8, 16, 24 or 32"},
        {"1 channel's block", with(with(canonical, 22, le16(1)), 32, le16(3)), 0, rule::block_align,
         "block alignment 3, not 2 (1 channel of 16 bits)"},
        {"1 byte a frame", with(with(with(canonical, 22, le16(1)), 32, le16(1)), 34, le16(8)), 0, rule::byte_rate,
         "88200 bytes per second, not 22050 (22050 Hz times 1 byte a frame)"},
        {"LIST at 36", with(canonical, 36, "LIST"), 0, rule::not_data, "a LIST chunk at offset 36, not data"},
        {"past the end", canonical.substr(0, 1043), 0, rule::data_past_end,
         "data size 1000 runs past the end of the file (1043 bytes)"},
        {"unset, 1 byte after it", with(canonical, 40, le32(0)).substr(0, 45), 0, rule::data_unset,
         "data size 0, but 1 byte follows: a size left unset by a stream"},
        {"RIFF size 0", with(canonical, 4, le32(0)), 0, rule::riff_size_short,
         "RIFF size 0, less than 36 plus the data size (1000)"},
        {"RIFF size past the end", with(canonical, 4, le32(0xFFFFFFFF)), 0, rule::riff_size_past_end,
         "RIFF size 4294967295 runs past the end of the file (1044 bytes, 8 of them before it)"},
        {"part of a frame", with(canonical, 40, le32(999)), 0, rule::partial_frame,
         "data size 999, not a whole number of 4-byte frames"},
        {"more than 4 GiB held, a RIFF size that cannot say so", with(canonical, 40, le32(0xFFFFFFD8)), 0x100000004ULL,
         rule::riff_size_short, "RIFF size 1036, less than 36 plus the data size (4294967256)"},
    };
    for (const ROW &row : rows) {
        rule which = rule::none;
        const std::string reason = reason_of(row.bytes, row.length != 0 ? row.length : row.bytes.size(), which);
        check(which == row.which && reason == row.reason, std::string("rule: ") + row.name,
              "'" + reason + "', expected '" + row.reason + "'");
    }
}

} // namespace

int main()
{
    rules();
    walks();
    std::printf("%d passed, %d failed, 0 skipped\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
