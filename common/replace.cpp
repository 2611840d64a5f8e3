// SPDX-License-Identifier: MIT
// replace.cpp: a file replaced without a moment where it is neither its old
// bytes nor its new ones (replace.h): what is the same on every system.
// The system's own calls are in replace-posix.cpp and replace-windows.cpp
// (replace-system.h).
#include "replace-system.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace replace {
namespace {

// The block that copies go through where the system cannot copy itself:
// 1 MiB, from the system once.
// Each of the threads that write new files has its own (wavpeek-fix).
thread_local char *block = nullptr;
constexpr std::size_t block_size = 1U << 20U;

bool have_block()
{
    if (block == nullptr) {
        block = static_cast<char *>(platform::grow(nullptr, 0, 0, block_size));
    }
    return block != nullptr;
}

} // namespace

// .wavpeek-fix-XXXXXXXXXXXXXXXX.tmp: the digits from the clock, the process
// and a count, mixed, so that two runs in one folder, even on two machines
// sharing it, pick different names.
void temp_name(arg *name)
{
    // A thread's own: the count's place tells the threads apart.
    thread_local std::uint64_t count = 0;
    thread_local std::uint64_t seed = 0;
    if (seed == 0) {
        seed = process_number();
    }
    const std::uint64_t time = clock_bits();
    std::uint64_t x = time ^ seed << 40U ^ ++count << 20U ^ reinterpret_cast<std::uintptr_t>(&count);
    // splitmix64's finaliser
    x ^= x >> 30U;
    x *= 0xBF58476D1CE4E5B9U;
    x ^= x >> 27U;
    x *= 0x94D049BB133111EBU;
    x ^= x >> 31U;
    const char *prefix = ".wavpeek-fix-";
    std::size_t at = 0;
    for (const char *c = prefix; *c != '\0'; c++) {
        name[at++] = static_cast<arg>(*c);
    }
    for (int i = 15; i >= 0; i--) {
        name[at++] = static_cast<arg>("0123456789abcdef"[x >> (4U * static_cast<unsigned>(i)) & 0xFU]);
    }
    for (const char *c = ".tmp"; *c != '\0'; c++) {
        name[at++] = static_cast<arg>(*c);
    }
    name[at] = '\0';
}

// One of ours: .wavpeek-fix-, 16 hex digits, .tmp.
bool is_temp_name(const arg *name)
{
    const char *prefix = ".wavpeek-fix-";
    std::size_t at = 0;
    for (const char *c = prefix; *c != '\0'; c++, at++) {
        if (name[at] != static_cast<arg>(*c)) {
            return false;
        }
    }
    for (int i = 0; i < 16; i++, at++) {
        const arg c = name[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return name[at] == '.' && name[at + 1] == 't' && name[at + 2] == 'm' && name[at + 3] == 'p' &&
           name[at + 4] == '\0';
}

bool unchanged(int fd, const KEPT &kept)
{
    KEPT now;
    return look(fd, now) && now.size == kept.size && now.modified_s == kept.modified_s &&
           now.modified_ns == kept.modified_ns;
}

bool write_at(const NEW &file, std::uint64_t offset, const void *buf, std::size_t count)
{
    return platform::write_at(file.fd, offset, static_cast<const char *>(buf), count);
}

// What the system does not copy within itself is read into the block and
// written from it.
bool copy(const NEW &file, std::uint64_t offset, int from_fd, std::uint64_t from, std::uint64_t length)
{
    if (!copy_in_system(file, offset, from_fd, from, length)) {
        return false;
    }
    if (length > 0 && !have_block()) {
        fail_memory();
        return false;
    }
    while (length > 0) {
        const long long n = platform::read_at(from_fd, from, block,
                                              static_cast<std::size_t>(std::min<std::uint64_t>(length, block_size)));
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            set_error(0); // the old file ended early: it changed
            return false;
        }
        if (!platform::write_at(file.fd, offset, block, static_cast<std::size_t>(n))) {
            return false;
        }
        from += static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool flush(const NEW &file) { return flush_file(file.fd); }

bool holds(const NEW &file, std::uint64_t length, const unsigned char *header)
{
    KEPT now;
    char got[44];
    return look(file.fd, now) && now.size == length &&
           platform::read_at(file.fd, 0, got, sizeof got) == static_cast<long long>(sizeof got) &&
           std::memcmp(got, header, sizeof got) == 0;
}

void close_file(int fd) { platform::close_file(fd); }

} // namespace replace
