// SPDX-License-Identifier: MIT
// output.h: how wavpeek-check and wavpeek-fix write to standard output and
// standard error. A line on standard output goes out at once on a
// terminal, where it is being watched, and to a pipe or a file when the
// buffer fills. The first write there that fails is said once, and ends
// the run with status 2. A message about a file follows what standard
// output holds so far, so that the two keep their order in one file.
#ifndef WAVPEEK_OUTPUT_H
#define WAVPEEK_OUTPUT_H

#include "text.h"

#include <algorithm>
#include <string_view>

namespace output {

// A run's standard output and error, and the status it ends with so far:
// the start of each program's own record of its run.
struct STREAMS {
    const char *program = nullptr; // the first word of every message
    TEXT out{.fd = 1};
    TEXT err{.fd = 2};
    bool stopped = false; // standard output failed, and said so: the run ends
    int status = 0;
};

// Before anything is written: a write to a pipe whose reader has gone
// fails rather than ending the process, and each stream knows whether it
// is a terminal.
void start(STREAMS &run);

// The status made at least status.
inline void worse(STREAMS &run, int status) { run.status = std::max(run.status, status); }

// A line of standard output ended: written now where a terminal shows it.
inline void end_line(STREAMS &run)
{
    put(run.out, "\n");
    if (run.out.terminal == 1) {
        flush(run.out);
    }
}

// Standard output written; the first write that fails (here, or in put()
// when the buffer filled) is said, stops the run and makes its status 2.
void flush_out(STREAMS &run);

// PROGRAM: NAME: WORDS on standard error, after what standard output holds
// so far; the name escaped as names.h says. The status is the caller's.
void complain(STREAMS &run, const char *name, const char *words);

// The status the run ends with, once all is written: 2 where standard
// error could not be.
int final_status(STREAMS &run);

// --help (usage, then the home page where the build names one) or
// --version (the program's name and version, the copyright and the
// licence) written, and the run ended: status 0, or 2 where it could not
// be written (and that said).
[[noreturn]] void about(STREAMS &run, bool help, std::string_view usage);

} // namespace output

#endif
