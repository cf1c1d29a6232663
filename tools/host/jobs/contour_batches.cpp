/*
 * Sorts triangles into batches for contouring and runs tool calls on several threads at once.
 * ContourBatches reads the interval once, drops the triangles MayGiveSegments rules out when
 * asked, and keeps the rest in order. RunSideBySide starts threads that loop in Work, each taking
 * the next call index from a Shared block under its mutex, while the calling thread waits there
 * and reports progress. A failure is stored in the same block, stops further calls and is rethrown
 * after the threads have joined.
 */
#include "host/jobs/contour_batches.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "exchange/free_format_input.h"
#include "geometry/contour_triangles.h"
#include "host/base/host_error.h"

namespace scarpix::host {

namespace {

// What the workers share: the next call to start, what has ended, the first failure.
struct Shared {
    // Guards the fields below except stop, which is atomic because the calls hold a pointer to it.
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t ended = 0;
    std::size_t completed = 0;
    std::exception_ptr failure;
    std::atomic<bool> stop{false};
};

void Work(std::vector<ToolCall>& calls, std::vector<RunOutcome>& outcomes, Shared& shared) {
    for (;;) {
        std::size_t i = 0;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.failure || shared.next == calls.size()) return;
            i = shared.next++;
        }
        calls[i].stop = &shared.stop;
        try {
            // The index was handed to this worker alone and the vector keeps its size, so the
            // outcome is stored without the lock.
            outcomes[i] = CallTool(calls[i]);
            const std::lock_guard<std::mutex> lock(shared.mutex);
            ++shared.completed;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            // The runs killed for it fail too; the first failure is the one that counts.
            if (!shared.failure) shared.failure = std::current_exception();
            shared.stop = true;
        }
        shared.changed.notify_all();
    }
}

}  // namespace

bool MayGiveSegments(const Triangle<double>& t, double interval) {
    // An interval that is zero, negative, not finite or so small that its inverse overflows keeps
    // the triangle.
    if (!(std::isfinite(interval) && interval > 0.0 && std::isfinite(1.0 / interval))) return true;
    const double zmin = std::min({t.p1.z, t.p2.z, t.p3.z});
    const double zmax = std::max({t.p1.z, t.p2.z, t.p3.z});
    if (!(std::isfinite(zmin) && std::isfinite(zmax))) return true;
    if (zmin == zmax) return false;
    // With corners from 2.3 to 2.8 and a first level of 3 the triangle is dropped; a level equal
    // to zmax still keeps it.
    return FirstContourLevel(zmin, interval) <= zmax;
}

double IntervalAsRead(const std::string& intervalText) {
    double value = 0.0;
    try {
        if (ReadFreeFormat(intervalText, {&value}, "") == ReadOutcome::Complete) return value;
    } catch (...) {
        // Not a number CON reads: CON's own run will say so.
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::vector<UserTriangle>> ContourBatches(const std::vector<UserTriangle>& triangles,
                                                      const std::string& intervalText, std::size_t batch,
                                                      bool filter) {
    const double interval = IntervalAsRead(intervalText);
    std::vector<std::vector<UserTriangle>> batches;
    for (const UserTriangle& t : triangles) {
        if (filter && !MayGiveSegments(t.value, interval)) continue;
        // Opened just before a triangle goes in, so no batch is empty: five triangles in batches
        // of two give 2, 2 and 1.
        if (batches.empty() || batches.back().size() == batch) batches.emplace_back().reserve(batch);
        batches.back().push_back(t);
    }
    return batches;
}

std::vector<RunOutcome> RunSideBySide(std::vector<ToolCall> calls, std::size_t workers, RunProgress* progress) {
    std::vector<RunOutcome> outcomes(calls.size());
    Shared shared;
    // With no calls one thread still starts, finds nothing to take and ends, so the wait below
    // finishes.
    const std::size_t count = std::max<std::size_t>(1, std::min(workers, calls.size()));
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t w = 0; w < count; ++w) {
        threads.emplace_back([&] {
            Work(calls, outcomes, shared);
            const std::lock_guard<std::mutex> lock(shared.mutex);
            ++shared.ended;
            shared.changed.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        std::size_t shown = 0;
        while (shared.ended < count) {
            shared.changed.wait(lock);
            if (progress != nullptr && shared.completed > shown && !shared.failure) {
                shown = shared.completed;
                // Released for the callback, so a slow display does not hold up the workers.
                lock.unlock();
                progress->RunDone(shown, calls.size());
                lock.lock();
            }
        }
    }
    // The threads refer to calls, outcomes and shared in this frame, so they must end before it
    // returns or throws.
    for (std::thread& thread : threads) thread.join();
    if (shared.failure) std::rethrow_exception(shared.failure);
    return outcomes;
}

}  // namespace scarpix::host
