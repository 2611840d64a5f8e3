// SPDX-License-Identifier: MIT
// replace-system.h: what the two halves of replace.h give each other.
// replace.cpp holds what is the same on every system; the system's own
// calls are in one file for each (replace-posix.cpp, replace-windows.cpp),
// of which the build takes one.
#ifndef WAVPEEK_REPLACE_SYSTEM_H
#define WAVPEEK_REPLACE_SYSTEM_H

#include "replace.h"

#include <cstdint>

namespace replace {

// ---- replace.cpp's, for the system's file.

// A temporary name, .wavpeek-fix-XXXXXXXXXXXXXXXX.tmp, into name (room for
// temp_length and a NUL): another at each call.
void temp_name(arg *name);

// Whether name is one that temp_name gives.
bool is_temp_name(const arg *name);

// ---- The system's, for replace.cpp.

// What tells this run's temporary names from another's: the process's
// number, and the time of day from the system's clock, as bits.
std::uint64_t process_number();
std::uint64_t clock_bits();

// As much of a copy (replace::copy) as the system makes within itself,
// from, offset and length moved past it: on Linux copy_file_range, until
// the file system says it cannot copy between the two files; elsewhere
// nothing. False as copy fails.
bool copy_in_system(const NEW &file, std::uint64_t &offset, int from_fd, std::uint64_t &from,
                    std::uint64_t &length);

// The system's error for want of memory.
void fail_memory();

} // namespace replace

#endif
