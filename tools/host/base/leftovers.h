// What the host makes for a while and must leave nothing of: temporary
// directories and files, and the children it starts. Each is entered here
// while it exists, so that whoever ends the process early (a signal) can
// end and remove what is left; the registry itself asks nothing of the
// system.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace scarpix::host {

struct Leftover {
    std::string path;    // a directory or file to remove; empty for a child
    int child = 0;       // a child process to end
    bool group = false;  // the child leads a process group of its own, ended whole
};

/// Held around making a thing and entering it, so that an early end never
/// falls between the two (recursive: the entering takes it too).
std::unique_lock<std::recursive_mutex> HoldLeftovers();

/// Enters a thing; the number takes it out again.
std::size_t AddLeftover(Leftover leftover);

/// Takes the thing out: it was removed or ended, or is to stay.
void DropLeftover(std::size_t number);

/// For the end of the process: every thing entered, children first; the
/// registry stays held, so nothing is entered or taken out after.
std::vector<Leftover> TakeLeftoversForGood();

}  // namespace scarpix::host
