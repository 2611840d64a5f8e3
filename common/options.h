// SPDX-License-Identifier: MIT
// options.h: a command line read as GNU's getopt_long reads one, for
// wavpeek-check and wavpeek-fix (wavpeek takes no option): options
// anywhere before "--", long ones by any unambiguous start, a value as
// --name=VALUE, --name VALUE, -xVALUE or -x VALUE, short ones clustered,
// and GNU's words for a wrong one.
#ifndef WAVPEEK_OPTIONS_H
#define WAVPEEK_OPTIONS_H

#include "platform.h"

#include <cstddef>

namespace options {

using platform::arg;

struct OPTION {
    const char *name; // the long name
    char letter;      // the short one, or 0 for none
    bool value;       // takes a value
    int id;
};

// What a program does with an option it was given: false, with a message
// already written, ends the run with status 2.
using TAKE = bool (*)(int id, const arg *value);

// Reads the options of argv in their order, each through take, and moves
// the operands (the other arguments, and all after "--") to argv[1] on in
// their order; their number in operands. The status to end the run with
// (2, GNU's message and the Try line written to standard error) or -1 to
// go on.
int read(int argc, arg *argv[], const OPTION *table, std::size_t count, const char *program, TAKE take,
         int &operands);

// "PROGRAM: WHAT'VALUE'" and the Try line, on standard error: for a value
// an option does not take (invalid rate: 'sixteen'); without a value,
// "PROGRAM: WHAT", for a command line wrong as a whole.
void wrong(const char *program, const char *what, const arg *value = nullptr);

// a and b the same text.
bool same(const arg *a, const char *b);

} // namespace options

#endif
