// SPDX-License-Identifier: MIT
// report.h: what wavpeek-check says of each file, as a line of text or a
// JSON object, and of them all: the count on standard error and the
// summary of --summary.
#ifndef WAVPEEK_REPORT_H
#define WAVPEEK_REPORT_H

#include "chunks.h"
#include "text.h"
#include "verdict.h"

#include <cstdint>

namespace report {

// The words a file's line says of it.
enum class said : unsigned char { canonical, not_canonical, readable, not_readable, not_expected, error };

// One file, as it was judged.
struct JUDGED {
    const char *name = nullptr;            // as the messages show it
    const SEEN *seen = nullptr;            // nullptr for an error
    const chunks::WALKED *audio = nullptr; // the chunk walk's
    verdict::rule rule = verdict::rule::none;
    bool readable = false;   // by a reader that walks the chunks
    int expected = -1;       // -1 nothing expected, else whether it is as expected
    said words = said::error;
    const TEXT *reason = nullptr; // the reason for the words, where they have one
    const TEXT *fixed_reason = nullptr; // the rule the header breaks, where it breaks one
    const char *error = nullptr;  // the error's words
    const char *label = nullptr;  // not readable, not as expected: the summary's words for the reason
};

// What the run's summary needs kept: set once, before the first file.
struct SETTINGS {
    bool json = false;
    bool summary = false;
    bool any_layout = false;
    bool expecting = false;
};

void setup(const SETTINGS &given);

// The file's line (or object) on out, and the file counted unless told
// not to (a folder's error in JSON).
void line(TEXT &out, const JUDGED &file, bool counted = true);

// A file's line that is not written (-q), counted all the same.
void count(const JUDGED &file);

// A folder not walked, counted apart from the files.
void folder_not_walked();

// N files: A canonical, ..., on err; when there was more than one file or
// a folder was named.
void count_line(TEXT &err, bool folder_named);

// The summary, on out.
void summary(TEXT &out);

} // namespace report

#endif
