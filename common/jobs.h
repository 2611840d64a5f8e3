// SPDX-License-Identifier: MIT
// jobs.h: work spread over threads, for reading many files at once where
// each waits on its disk.
//
// The threads are started once and last for the run. Work is posted as an
// index, counting from 0, and the indexes are taken, a few at a time, by
// the first thread free, so that a file slow to arrive holds up only the
// thread that reads it; the caller waits for the indexes in the order it
// posted them. While no thread waits on its disk only some of them run
// (a processor each but the caller's, two to five), which is what the lock
// of the process's table of descriptors serves; the others run as threads
// wait. One lock and two signals of the system's (platform.h), no atomics:
// the C library of some targets has none to give.
#ifndef WAVPEEK_JOBS_H
#define WAVPEEK_JOBS_H

#include "platform.h"

#include <cstddef>

namespace jobs {

// The most threads that work.
constexpr unsigned most = 16;

// The most indexes posted and not yet waited for.
constexpr std::size_t most_waiting = 64 * most;

// thread is which of the threads does the work: 1 to most, or 0 for the
// calling thread (a thread's own buffers).
using WORK = void (*)(std::size_t index, unsigned thread, void *context);

// Up to threads threads (at most most), to do work(index, thread, context)
// for each index posted, on any of them; the threads that started, which
// may be none: the calling thread then does the work as it waits. Once a
// run.
unsigned start(unsigned threads, WORK work, void *context);

// The next count indexes posted, for the threads to take. No more than
// most_waiting may be posted and not yet waited for.
void post(std::size_t count);

// Until index, posted, is done, if block (otherwise 0 at once where it is
// not); then how many indexes in a row from index on are done, at least 1.
// The caller waits for each index once, in order: an index it has waited
// for may be posted again most_waiting indexes later.
std::size_t done(std::size_t index, bool block);

// The threads ended, once what was posted is done.
void stop();

// The threads a run takes: asked, or where 0 four a processor, at most
// most; fewer where the open-file limit would not hold each thread's file
// and the others kept open beside them (kept of them).
unsigned threads_for(unsigned asked, unsigned kept);

} // namespace jobs

#endif
