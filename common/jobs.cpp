// SPDX-License-Identifier: MIT
#include "jobs.h"

#include <algorithm>

namespace jobs {

namespace {

struct PART {
    WORK work;
    void *context;
    std::size_t count;
    std::size_t first;
    unsigned step;
};

void do_part(void *part)
{
    const auto &p = *static_cast<const PART *>(part);
    for (std::size_t i = p.first; i < p.count; i += p.step) {
        p.work(i, static_cast<unsigned>(p.first), p.context);
    }
}

} // namespace

void run(std::size_t count, unsigned threads, WORK work, void *context)
{
    const auto n = static_cast<unsigned>(std::min<std::size_t>({count, threads, most}));
    if (n <= 1) {
        for (std::size_t i = 0; i < count; i++) {
            work(i, 0, context);
        }
        return;
    }
    PART parts[most];
    platform::THREAD_START starts[most];
    platform::THREAD threads_started[most];
    bool started[most] = {};
    for (unsigned t = 0; t < n; t++) {
        parts[t] = PART{work, context, count, t, n};
        starts[t] = platform::THREAD_START{do_part, &parts[t]};
    }
    for (unsigned t = 1; t < n; t++) {
        started[t] = platform::start_thread(threads_started[t], starts[t]);
    }
    do_part(&parts[0]);
    for (unsigned t = 1; t < n; t++) {
        if (started[t]) {
            platform::join_thread(threads_started[t]);
        } else {
            do_part(&parts[t]);
        }
    }
}

unsigned default_threads(unsigned kept)
{
    const unsigned wanted = std::min(most, 4 * platform::processors());
    // Each thread's file, the folders kept, the walk's two, the three
    // standard streams, and some to spare.
    const std::uint64_t limit = platform::open_files_limit();
    const std::uint64_t others = kept + 2 + 3 + 8;
    if (limit <= others + 1) {
        return 1;
    }
    return static_cast<unsigned>(std::min<std::uint64_t>(wanted, limit - others));
}

} // namespace jobs
