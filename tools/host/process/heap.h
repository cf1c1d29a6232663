// The program's heap, set up for large jobs before anything else runs.
#pragma once

namespace scarpix::host {

/// Lets the heap grow in large steps, keep what it frees, and take huge
/// pages where the system gives them (see heap.cpp). Called once, first
/// thing in main; it changes no result, only the time a job takes.
void PrepareHeap();

}  // namespace scarpix::host
