// SPDX-License-Identifier: MIT
#include "json.h"
#include "names.h"

#include <string_view>

namespace {

void put_u(TEXT &text, unsigned unit)
{
    constexpr const char *hex = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', hex[unit >> 12U & 0xFU], hex[unit >> 8U & 0xFU], hex[unit >> 4U & 0xFU],
                            hex[unit & 0xFU]};
    put(text, std::string_view(escape, sizeof escape));
}

} // namespace

bool put_json_string(TEXT &text, const char *bytes, std::size_t count)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes);
    bool utf8 = true;
    put(text, "\"");
    for (std::size_t i = 0; i < count;) {
        const unsigned byte = from[i];
        if (byte >= 0x20 && byte < 0x7F) {
            put(text, byte == '"' ? "\\\"" : byte == '\\' ? "\\\\" : std::string_view(bytes + i, 1));
            i++;
            continue;
        }
        if (byte < 0x80) {
            put_u(text, byte);
            i++;
            continue;
        }
        const std::size_t len = utf8_length(from + i, count - i);
        if (len == 0) {
            put(text, "\\ufffd");
            utf8 = false;
            i++;
        } else if (printable(from + i, count - i) != 0) {
            put(text, std::string_view(bytes + i, len));
            i += len;
        } else {
            const std::uint32_t code = code_point(from + i, len);
            if (code > 0xFFFF) {
                put_u(text, 0xD800 + ((code - 0x10000) >> 10U));
                put_u(text, 0xDC00 + ((code - 0x10000) & 0x3FFU));
            } else {
                put_u(text, code);
            }
            i += len;
        }
    }
    put(text, "\"");
    return utf8;
}

void put_json_key(TEXT &text, const char *key)
{
    put(text, ",\"");
    put(text, key);
    put(text, "\":");
}

void put_json_member(TEXT &text, const char *key, const char *bytes, std::size_t count, bool first)
{
    put(text, first ? "\"" : ",\"");
    put(text, key);
    put(text, "\":");
    if (put_json_string(text, bytes, count)) {
        return;
    }
    put(text, ",\"");
    put(text, key);
    put(text, "_bytes\":[");
    for (std::size_t i = 0; i < count; i++) {
        if (i > 0) {
            put(text, ",");
        }
        put_count(text, static_cast<unsigned char>(bytes[i]));
    }
    put(text, "]");
}

void put_json_number(TEXT &text, const char *key, std::uint64_t value, bool null)
{
    put_json_key(text, key);
    if (null) {
        put(text, "null");
    } else {
        put_count(text, value);
    }
}
