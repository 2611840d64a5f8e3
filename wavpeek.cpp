// SPDX-License-Identifier: MIT
// wavpeek: print the canonical 44-byte header of a RIFF WAVE file.
//
// The header is read by position, not by walking chunks: one read of the
// first 44 bytes of the file fills the RIFF record (header.h), the leading
// tag is checked for "RIFF", and the thirteen fields are printed one to a
// line.
#include "common/platform.h"
#include "common/header.h"
#include "common/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// and not-RIFF messages, on standard output. A message that cannot be
// written changes no status: each of them already ends the run with one.
static void message(int fd, std::string_view text, const char *name = "")
{
    TEXT out{.fd = fd};
    put(out, text);
    put_shown(out, name, std::strlen(name));
    flush(out);
}
// A four-character code goes out byte by byte, whatever the bytes are:
// NUL, 0xFF and line feeds included, but for a terminal (put_shown).
static void line(TEXT &out, std::string_view label, const char (&code)[4])
{
    put(out, label);
    put_shown(out, code, sizeof code);
    put(out, "\n");
}

static void line(TEXT &out, std::string_view label, std::int32_t value)
{
    put(out, label);
    put(out, value);
    put(out, "\n");
}

// The thirteen lines, written in one call. False when they could not be
// written in full: a full disk, a closed pipe, a file-size limit.
static bool report(const RIFF &header)
{
    TEXT out{.fd = 1};
    line(out, "Audio File Format: ", header.ck.ID);
    line(out, "Chunk size: ", header.ck.size);
    line(out, "Format: ", header.formID);
    line(out, "FMT chunk: ", header.fmtck.ID);
    line(out, "Chunk size: ", header.fmtck.size);
    line(out, "Wave header format code: ", header.wavhdr.FormatTag);
    line(out, "Number of channels ", header.wavhdr.nChannels);
    line(out, "Sampling Rate: ", header.wavhdr.nSamplesPerSec);
    line(out, "Average bytes per sec: ", header.wavhdr.nAvgBytesPerSec);
    line(out, "Sample Frames/Block Alignment: ", header.wavhdr.nBlockAlign);
    line(out, "Sample Size: ", header.wavhdr.samplesize);
    line(out, "Chunk ID: ", header.datack.ID);
    line(out, "Data size: ", header.datack.size);
    flush(out);
    return !out.failed;
}

int WAVPEEK_MAIN(int argc, platform::arg *argv[])
{
    char riffID[4] = {'R', 'I', 'F', 'F'};
    RIFF header{};  // a short file leaves the rest of the record zero

    platform::protect_relocations();
    platform::ignore_write_signals();

    if (argc < 2) {
        message(2, "No filename specified.\nUsage:wavpeek filename  ");
        return 1;
    }

    const int inhandle = platform::open_input(argv[1]);
    if (inhandle < 0) {
        message(2, "Can't open input file: ", platform::name_for_messages(argv[1]));
        return 2;
    }

    // A file shorter than 44 bytes is not an error: the zeroed tail is
    // reported as is.
    char *hdrBuffer = reinterpret_cast<char *>(&header);
    const int result = read_header(inhandle, hdrBuffer, sizeof header);
    if (result < 0) {
        message(1, "Error in reading from file: ", platform::name_for_messages(argv[1]));
        return 1;
    }

    if (wavpeek::strncmp(hdrBuffer, riffID, 4) == 0) {
        message(1, "Audio file is not in RIFF format.\n");
        std::exit(1);
    }

    to_host_order(header);
    return report(header) ? 0 : 1;
}
