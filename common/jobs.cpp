// SPDX-License-Identifier: MIT
#include "jobs.h"

#include <algorithm>
#include <cstdint>

namespace jobs {

namespace {

// Everything below the lock but work, context and the threads, which are
// set before the threads start.
struct QUEUE {
    platform::LOCK lock;
    platform::SIGNAL posted_one; // for the threads: work, or the end
    platform::SIGNAL done_one;   // for the caller, waiting on waited_on
    WORK work = nullptr;
    void *context = nullptr;
    std::size_t posted = 0;
    std::size_t taken = 0;
    std::size_t waited_on = 0;
    bool waiting = false;
    bool stopping = false;
    unsigned idle = 0; // threads asleep on posted_one
    unsigned started = 0;
    unsigned running = 0; // threads on their indexes
    unsigned base = 1;    // threads to run while none waits on its disk
    bool done[most_waiting] = {}; // by index, modulo most_waiting
    std::uint64_t since[most + 1] = {}; // by thread: when it took its indexes, 0 when it has none
    std::uint64_t took[most + 1] = {};  // by thread: how many it took
    bool waited[most + 1] = {};         // by thread: its last indexes took long
    platform::THREAD threads[most];
    platform::THREAD_START entries[most] = {};
    unsigned numbers[most] = {};
};

QUEUE queue;

// The indexes a thread takes at once: from the page cache sixteen, the
// lock and its wake-ups a sixteenth as often; a thread whose last ones
// waited on the disk takes four, so that few are held up behind a slow one.
constexpr std::size_t taken_at_once = 16;
constexpr std::size_t taken_waiting = 4;

// A thread on its indexes longer than this for each is taken to wait on
// its disk: a file of the page cache takes some 5 us, from the disk 50 us
// and more.
constexpr std::uint64_t waits_after_us = 25;

// How many threads may run: base, and one more for each that waits on its
// disk, or did on its last indexes (threads that wake together would
// otherwise find each other's indexes just taken). Every open and close
// takes the lock of the process's table of descriptors, which serves four
// or five threads before they queue on it (bench/check): threads that only
// work make each other slower, threads that wait on the disk do not.
unsigned allowed(const QUEUE &q, std::uint64_t now)
{
    unsigned waiting = 0;
    for (unsigned t = 1; t <= q.started; t++) {
        waiting += q.waited[t] || (q.since[t] != 0 && now - q.since[t] > waits_after_us * q.took[t]) ? 1 : 0;
    }
    return q.base + waiting;
}

bool may_take(const QUEUE &q, std::uint64_t now) { return q.taken < q.posted && q.running < allowed(q, now); }

// The next indexes taken, a few at once, and done by thread, the lock given
// up meanwhile; another thread woken first where there is more that it
// may take.
void do_next(QUEUE &q, unsigned thread, std::uint64_t now)
{
    const std::size_t first = q.taken;
    const std::size_t count = std::min(q.posted - q.taken, q.waited[thread] ? taken_waiting : taken_at_once);
    q.taken += count;
    q.running++;
    q.since[thread] = now;
    q.took[thread] = count;
    const bool another = q.idle > 0 && may_take(q, now);
    platform::give(q.lock);
    if (another) {
        platform::wake(q.posted_one, false);
    }
    for (std::size_t i = 0; i < count; i++) {
        q.work(first + i, thread, q.context);
    }
    const std::uint64_t later = platform::now_us();
    platform::take(q.lock);
    q.running--;
    q.waited[thread] = later - now > waits_after_us * count;
    q.since[thread] = 0;
    for (std::size_t i = 0; i < count; i++) {
        q.done[(first + i) % most_waiting] = true;
    }
    if (q.waiting && q.waited_on - first < count) {
        platform::wake(q.done_one, false);
    }
}

void serve(void *number)
{
    QUEUE &q = queue;
    const unsigned thread = *static_cast<const unsigned *>(number);
    platform::take(q.lock);
    for (;;) {
        std::uint64_t now = platform::now_us();
        while (!may_take(q, now) && !(q.stopping && q.taken == q.posted)) {
            q.idle++;
            platform::sleep_on(q.posted_one, q.lock);
            q.idle--;
            now = platform::now_us();
        }
        if (q.taken == q.posted) {
            break;
        }
        do_next(q, thread, now);
    }
    platform::give(q.lock);
    platform::wake(q.posted_one, false); // the next to end
}

} // namespace

unsigned start(unsigned threads, WORK work, void *context)
{
    QUEUE &q = queue;
    q.work = work;
    q.context = context;
    q.base = std::min(threads, std::clamp(platform::processors() - 1, 2U, 5U));
    for (unsigned t = 0; t < std::min(threads, most); t++) {
        const unsigned n = q.started;
        q.numbers[n] = n + 1;
        q.entries[n] = platform::THREAD_START{serve, &q.numbers[n]};
        if (platform::start_thread(q.threads[n], q.entries[n])) {
            q.started++;
        }
    }
    return q.started;
}

void post(std::size_t count)
{
    QUEUE &q = queue;
    platform::take(q.lock);
    for (std::size_t i = 0; i < count; i++) {
        q.done[(q.posted + i) % most_waiting] = false;
    }
    q.posted += count;
    const bool another = q.idle > 0 && may_take(q, platform::now_us());
    platform::give(q.lock);
    if (another) {
        platform::wake(q.posted_one, false);
    }
}

std::size_t done(std::size_t index, bool block)
{
    QUEUE &q = queue;
    platform::take(q.lock);
    while (!q.done[index % most_waiting]) {
        if (q.started == 0) {
            do_next(q, 0, 0); // no thread to do it
        } else if (!block) {
            platform::give(q.lock);
            return 0;
        } else {
            q.waiting = true;
            q.waited_on = index;
            platform::sleep_on(q.done_one, q.lock);
            q.waiting = false;
        }
    }
    std::size_t count = 1;
    while (index + count < q.posted && q.done[(index + count) % most_waiting]) {
        count++;
    }
    platform::give(q.lock);
    return count;
}

void stop()
{
    QUEUE &q = queue;
    platform::take(q.lock);
    q.stopping = true;
    platform::wake(q.posted_one, true);
    platform::give(q.lock);
    for (unsigned t = 0; t < q.started; t++) {
        platform::join_thread(q.threads[t]);
    }
    q.started = 0;
}

unsigned threads_for(unsigned asked, unsigned kept)
{
    const unsigned wanted = std::min(most, asked != 0 ? asked : 4 * platform::processors());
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
