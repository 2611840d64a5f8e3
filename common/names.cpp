// SPDX-License-Identifier: MIT
#include "names.h"

#include <algorithm>
#include <cstring>

namespace {

#if defined(_WIN32)
bool escaped(unsigned char c) { return c < 0x20 || c == 0x7F; }
// A backslash does not count here, so a name with only separators stays as it is; put_name doubles
// its backslashes only once a control character is in it too.
bool any_escaped(const char *name)
{
    for (const char *at = name; *at != '\0'; at++) {
        if (escaped(static_cast<unsigned char>(*at))) {
            return true;
        }
    }
    return false;
}
#else
// The three characters are the ones put_name replaces below; the two lists must stay alike, or a
// line would be marked as escaped with nothing escaped in it, or the reverse.
bool any_escaped(const char *name) { return std::strpbrk(name, "\n\r\\") != nullptr; }
#endif

} // namespace

// put_name decides by this same test, so a caller that asks it before starting the line puts the
// leading backslash exactly where the name is escaped.
bool needs_escapes(const TEXT &text, const char *name) { return text.terminal == 0 && any_escaped(name); }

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
        const auto c = static_cast<unsigned char>(*at);
#if defined(_WIN32)
        if (c == '\\') {
            put(text, "\\\\");
        } else if (escaped(c)) {
            constexpr const char *hex = "0123456789abcdef";
            // High half first, always two digits: byte 0x0A gives \x0a.
            const char escape[4] = {'\\', 'x', hex[c >> 4U], hex[c & 0xFU]};
            put(text, std::string_view(escape, sizeof escape));
        } else {
            put(text, std::string_view(at, 1));
        }
#else
        put(text, c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : std::string_view(at, 1));
#endif
    }
}

void put_count(TEXT &text, std::uint64_t value)
{
    // Twenty digits hold the largest 64-bit value, so to_chars cannot run out of room; it writes
    // no terminator, hence the length taken from end.
    char digits[20]; // 18446744073709551615
    auto *const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(text, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void put_template(TEXT &text, const char *words, FILL fill, const void *values)
{
    const char *at = words;
    while (const char *open = std::strchr(at, '{')) {
        const char *close = std::strchr(open, '}');
        if (close == nullptr) {
            // A brace never closed is no field: at has not moved, so the text from there on, brace
            // included, is written as it is after the loop.
            break;
        }
        put(text, std::string_view(at, static_cast<std::size_t>(open - at)));
        // Plain pointers, not string_view's substr, which can throw (see
        // put() in text.h).
        const char *bar = std::find(open + 1, close, '|');
        // fill writes the value itself, and its result only picks the word: for {n|byte|bytes}, 1
        // gives "byte", 0 or 2 gives "bytes". With a single word, as in {n|left}, that word serves
        // for every number.
        const std::uint64_t n = fill(text, std::string_view(open + 1, static_cast<std::size_t>(bar - open - 1)), values);
        if (bar != close) {
            const char *second = std::find(bar + 1, close, '|');
            const std::string_view one(bar + 1, static_cast<std::size_t>(second - bar - 1));
            const std::string_view more =
                second == close ? one : std::string_view(second + 1, static_cast<std::size_t>(close - second - 1));
            put(text, " ");
            put(text, n == 1 ? one : more);
        }
        at = close + 1;
    }
    put(text, at);
}
