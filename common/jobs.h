// SPDX-License-Identifier: MIT
// jobs.h: work spread over threads, for reading many files at once where
// each waits on its disk.
#ifndef WAVPEEK_JOBS_H
#define WAVPEEK_JOBS_H

#include "platform.h"

#include <cstddef>

namespace jobs {

// The most threads that work.
constexpr unsigned most = 16;

using WORK = void (*)(std::size_t index, unsigned thread, void *context);

// work(index, thread, context) for each index from 0 to count, on up to
// threads threads, the calling one among them, each numbered from 0 (a
// thread's own buffers): each thread takes every threads-th index, and all
// are done when this returns. One thread, or a thread that
// would not start, does its indexes in the calling thread, in order.
void run(std::size_t count, unsigned threads, WORK work, void *context);

// The threads a run takes unless told: four a processor, at most most,
// and fewer where the open-file limit would not hold each thread's file
// and the others kept open beside them (kept of them).
unsigned default_threads(unsigned kept);

} // namespace jobs

#endif
