// SPDX-License-Identifier: MIT
#include "options.h"
#include "names.h"
#include "text.h"

#include <cstring>

namespace options {

// b is widened to arg one character at a time. The loop cannot pass the end of a: its terminator
// differs from any character of b still to compare.
bool same(const arg *a, const char *b)
{
    while (*b != '\0' && static_cast<arg>(*b) == *a) {
        a++;
        b++;
    }
    return *b == '\0' && *a == '\0';
}

namespace {

// what opens the quote around the option and after closes it. len is how much of option to show;
// where option goes on past it, the rest is left out of the message.
void try_help(const char *program, const char *what, const arg *option, std::size_t len, const char *after)
{
    TEXT err{.fd = 2};
    err.terminal = platform::is_terminal(2) ? 1 : 0;
    put(err, program);
    put(err, ": ");
    put(err, what);
    if (option[len] == '\0') {
        put_name(err, platform::name_for_messages(option));
    } else {
        // The option up to its '=', as a string of its own.
        arg copy[256] = {};
        // Stops at 255 so that the last element stays zero and ends the string; a longer option is
        // cut in the message.
        for (std::size_t i = 0; i < len && i < 255; i++) {
            copy[i] = option[i];
        }
        put_name(err, platform::name_for_messages(copy));
    }
    put(err, after);
    put(err, "\nTry '");
    put(err, program);
    put(err, " --help' for more information.\n");
    flush(err);
}

std::size_t length(const arg *text) { return std::char_traits<arg>::length(text); }

// The long option that name (up to '=' or its end, len of it) starts, or
// nullptr with the message written: none, or more than one.
const OPTION *find_long(const arg *text, std::size_t len, const OPTION *table, std::size_t count,
                        const char *program)
{
    // Past the two dashes, which read() has already seen.
    const arg *name = text + 2;
    const OPTION *match = nullptr;
    bool ambiguous = false;
    for (std::size_t i = 0; i < count; i++) {
        const char *full = table[i].name;
        std::size_t n = 0;
        while (n < len && full[n] != '\0' && static_cast<arg>(full[n]) == name[n]) {
            n++;
        }
        // Less than the whole typed name matched, so this option is not one it abbreviates.
        if (n != len) {
            continue;
        }
        if (full[n] == '\0') {
            // An exact name wins even after others matched as longer ones: with "summary" and
            // "sum" in the table, --sum is "sum" and not ambiguous.
            return &table[i]; // exact
        }
        // Once match is set it is never cleared, so a third match leaves this true.
        ambiguous = match != nullptr;
        match = &table[i];
    }
    if (match == nullptr) {
        // The whole argument is shown here, with any =VALUE; the ambiguous one below only up to
        // its '=', len + 2 counting the dashes.
        try_help(program, "unrecognized option '", text, length(text), "'");
        return nullptr;
    }
    if (ambiguous) {
        try_help(program, "option '", text, len + 2, "' is ambiguous");
        return nullptr;
    }
    return match;
}

const OPTION *find_short(arg letter, const OPTION *table, std::size_t count)
{
    for (std::size_t i = 0; i < count; i++) {
        // A letter of '\0' marks an option with no short form.
        if (table[i].letter != '\0' && static_cast<arg>(table[i].letter) == letter) {
            return &table[i];
        }
    }
    return nullptr;
}

// "--NAME" of an option, for a message.
void long_name(const OPTION &option, arg (&out)[64])
{
    out[0] = '-';
    out[1] = '-';
    std::size_t k = 0;
    // At most 60 characters of the name, which with two dashes and the terminator fit in 64.
    for (; k < 60 && option.name[k] != '\0'; k++) {
        out[2 + k] = static_cast<arg>(option.name[k]);
    }
    out[2 + k] = '\0';
}

} // namespace

// For a message outside the parsing itself; a null value leaves what to stand alone, without
// quotes. It only writes: ending the run is left to the caller.
void wrong(const char *program, const char *what, const arg *value)
{
    TEXT err{.fd = 2};
    err.terminal = platform::is_terminal(2) ? 1 : 0;
    put(err, program);
    put(err, ": ");
    put(err, what);
    if (value != nullptr) {
        put(err, "'");
        put_name(err, platform::name_for_messages(value));
        put(err, "'");
    }
    put(err, "\nTry '");
    put(err, program);
    put(err, " --help' for more information.\n");
    flush(err);
}

namespace {

// What read() reads from, and how far it is.
struct LINE {
    int argc;
    arg **argv;
    const OPTION *table;
    std::size_t count;
    const char *program;
    TAKE take;
    // Shared with read(): read_long and read_short move it onto a value taken from the next
    // argument, and read()'s loop then steps past that value.
    int i; // the argument being read
};

// --name, --name=VALUE or --name VALUE; false to end the run.
bool read_long(LINE &line)
{
    const arg *text = line.argv[line.i];
    std::size_t len = 0;
    while (text[2 + len] != '\0' && text[2 + len] != '=') {
        len++;
    }
    const OPTION *option = find_long(text, len, line.table, line.count, line.program);
    if (option == nullptr) {
        return false;
    }
    const bool given = text[2 + len] == '=';
    // Wrong in two cases: a value given to an option that takes none, or none given, and no
    // argument left to be it. Past this check, argv[++line.i] below is within argc.
    if (given != option->value && (given || line.i + 1 >= line.argc)) {
        arg bare[64];
        long_name(*option, bare);
        try_help(line.program, "option '", bare, length(bare),
                 given ? "' doesn't allow an argument" : "' requires an argument");
        return false;
    }
    // 3 + len skips the dashes, the name and the '='. --name= therefore gives an empty string, not
    // nullptr, which is kept for options without a value.
    const arg *value = given ? text + 3 + len : option->value ? line.argv[++line.i] : nullptr;
    return line.take(option->id, value);
}

// A cluster of short options; one that takes a value takes the rest of the
// cluster, or the next argument. False to end the run.
bool read_short(LINE &line)
{
    for (const arg *c = line.argv[line.i] + 1; *c != '\0'; c++) {
        const OPTION *option = find_short(*c, line.table, line.count);
        const arg one[2] = {*c, '\0'};
        // Checked before any value is fetched: the option needs one, the cluster ends here and no
        // argument follows.
        if (option == nullptr || (option->value && c[1] == '\0' && line.i + 1 >= line.argc)) {
            try_help(line.program, option == nullptr ? "invalid option -- '" : "option requires an argument -- '",
                     one, 1, "'");
            return false;
        }
        if (!option->value) {
            if (!line.take(option->id, nullptr)) {
                return false;
            }
            continue;
        }
        // The value ends the cluster: both -n5 and -n 5 give "5", while -n=5 gives "=5", as '='
        // means nothing here.
        return line.take(option->id, c[1] != '\0' ? c + 1 : line.argv[++line.i]);
    }
    return true;
}

} // namespace

// Returns -1 to go on, or 2 where the run should end, which includes take returning false. On -1
// the operands stand in argv[1] to argv[operands], in their order: "prog a -x b", -x taking no
// value, leaves a and b there and operands at 2.
int read(int argc, arg *argv[], const OPTION *table, std::size_t count, const char *program, TAKE take,
         int &operands)
{
    operands = 0;
    LINE line{argc, argv, table, count, program, take, 1};
    for (; line.i < argc; line.i++) {
        arg *text = argv[line.i];
        if (same(text, "--")) {
            line.i++;
            break;
        }
        // A lone "-" is an operand.
        if (text[0] != '-' || text[1] == '\0') {
            // The place written is never past the argument being read, so only arguments already
            // dealt with are overwritten.
            argv[1 + operands++] = text;
        } else if (!(text[1] == '-' ? read_long(line) : read_short(line))) {
            return 2;
        }
    }
    // Everything after "--" is an operand, even with a leading dash; without "--" nothing is left
    // for this loop.
    for (; line.i < argc; line.i++) {
        argv[1 + operands++] = argv[line.i];
    }
    return -1;
}

} // namespace options
