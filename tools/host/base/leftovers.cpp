/*
 * Keeps one table for the whole process, from number to Leftover, behind a recursive mutex. A
 * caller may hold HoldLeftovers while it makes a thing and enters it, since AddLeftover locks
 * again on the same thread.
 */
#include "host/base/leftovers.h"

#include <algorithm>
#include <map>

namespace scarpix::host {

namespace {

std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::map<std::size_t, Leftover>& Entries() {
    static std::map<std::size_t, Leftover> entries;
    return entries;
}

}  // namespace

std::unique_lock<std::recursive_mutex> HoldLeftovers() { return std::unique_lock<std::recursive_mutex>(Lock()); }

std::size_t AddLeftover(Leftover leftover) {
    static std::size_t next = 0;
    const std::unique_lock<std::recursive_mutex> held = HoldLeftovers();
    Entries().emplace(++next, std::move(leftover));
    return next;
}

void DropLeftover(std::size_t number) {
    const std::unique_lock<std::recursive_mutex> held = HoldLeftovers();
    Entries().erase(number);
}

std::vector<Leftover> TakeLeftoversForGood() {
    Lock().lock();  // never let go: the process ends
    std::vector<Leftover> all;
    for (const auto& [number, leftover] : Entries()) all.push_back(leftover);
    // An empty path marks a child. The partition is stable, so children and paths each stay in the
    // order they were entered.
    std::stable_partition(all.begin(), all.end(), [](const Leftover& l) { return l.path.empty(); });
    return all;
}

}  // namespace scarpix::host
