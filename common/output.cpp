// SPDX-License-Identifier: MIT
// output.cpp: standard output and error (output.h).
#include "output.h"
#include "names.h"

#include <cstdlib>

#ifndef WAVPEEK_VERSION
#error "WAVPEEK_VERSION is the project's version, from CMakeLists.txt"
#endif
#ifndef WAVPEEK_COPYRIGHT
#define WAVPEEK_COPYRIGHT "Copyright (c) the wavpeek developers"
#endif
#ifndef WAVPEEK_HOMEPAGE
#define WAVPEEK_HOMEPAGE ""
#endif

namespace output {

void start(STREAMS &run)
{
    platform::ignore_write_signals();
    // end_line compares this with 1, so lines bound for a pipe or file wait for a later flush.
    run.out.terminal = platform::is_terminal(1) ? 1 : 0;
    run.err.terminal = platform::is_terminal(2) ? 1 : 0;
}

void flush_out(STREAMS &run)
{
    flush(run.out);
    // complain and about both come through here; stopped keeps a failure already reported from
    // being reported again.
    if (run.out.failed && !run.stopped) {
        // Taken before the first put on standard error, since a write there could replace the
        // system's last error.
        const int error = platform::last_error();
        put(run.err, run.program);
        put(run.err, ": write error: ");
        put(run.err, platform::error_text(error));
        put(run.err, "\n");
        flush(run.err);
        worse(run, 2);
        run.stopped = true;
    }
}

void complain(STREAMS &run, const char *name, const char *words)
{
    flush_out(run);
    // The backslash goes ahead of the program's name, so the line's first byte tells that the name
    // is escaped.
    if (needs_escapes(run.err, name)) {
        put(run.err, "\\");
    }
    put(run.err, run.program);
    put(run.err, ": ");
    put_name(run.err, name);
    put(run.err, ": ");
    put(run.err, words);
    put(run.err, "\n");
    flush(run.err);
}

int final_status(STREAMS &run)
{
    // Standard error cannot report its own failure, so the status does: 0 or 1 becomes 2.
    if (run.err.failed) {
        worse(run, 2);
    }
    return run.status;
}

void about(STREAMS &run, bool help, std::string_view usage)
{
    if (help) {
        put(run.out, usage);
        if (WAVPEEK_HOMEPAGE[0] != '\0') {
            put(run.out, "\nwavpeek home page, and where to report a problem: <" WAVPEEK_HOMEPAGE ">\n");
        }
    } else {
        put(run.out, run.program);
        // The macros join their neighbours as one literal, so a build must define them as quoted
        // strings.
        put(run.out, " (wavpeek) " WAVPEEK_VERSION "\n" WAVPEEK_COPYRIGHT "\n"
                     "License MIT: <https://opensource.org/license/mit>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n");
    }
    // Must precede final_status: a failed write here raises the status it returns to 2.
    flush_out(run);
    std::exit(final_status(run));
}

} // namespace output
