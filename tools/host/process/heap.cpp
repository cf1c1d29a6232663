// A survey of 10^5 points touches some 130 MB, 10^6 points near 900 MB. Taken
// in 4 KB pages that is one page fault each, and where faults are dear (on a
// virtual machine, several microseconds) they cost a third of a job's time.
// So the heap grows in large steps, keeps what it frees, and asks for huge
// pages: for the first step of the heap, and for every block large enough to
// be mapped on its own. Only the program links this file: the tests keep the
// runtime's own operator new, and a build without the C library's tuning
// calls keeps its heap as it is, and so does a build under a sanitizer,
// whose own allocator must see every new and delete in pairs.
#include "host/process/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SCARPIX_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCARPIX_SANITIZED_HEAP 1
#endif

#if defined(__GLIBC__) && UINTPTR_MAX > 0xffffffffu && !defined(SCARPIX_SANITIZED_HEAP)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define SCARPIX_TUNED_HEAP 1
#endif

namespace {

#if defined(SCARPIX_TUNED_HEAP)
// malloc maps blocks from this size on their own (its largest threshold);
// smaller ones come from the heap.
constexpr std::size_t MappedBlock = std::size_t(32) << 20;
// The heap's first step, which covers a job of 10^5 points whole; at most a
// sixteenth of the memory, for where commits are counted strictly a step is
// charged whole.
constexpr std::size_t HeapStep = std::size_t(512) << 20;
constexpr std::size_t MemoryShare = 16;
constexpr std::size_t HugePage = std::size_t(2) << 20;

// Huge pages for the whole 2 MB pages within [start, start + size): a hint,
// ignored where the system has none.
void AdviseHugePages(void* start, std::size_t size) {
    char* const begin = static_cast<char*>(start);
    const std::size_t skip = (HugePage - reinterpret_cast<std::uintptr_t>(begin) % HugePage) % HugePage;
    if (size <= skip) return;
    const std::size_t length = (size - skip) / HugePage * HugePage;
    if (length > 0) ::madvise(begin + skip, length, MADV_HUGEPAGE);
}
#endif

}  // namespace

namespace scarpix::host {

void PrepareHeap() {
#if defined(SCARPIX_TUNED_HEAP)
    std::size_t step = HeapStep;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        step = std::min(step, std::size_t(pages) / MemoryShare * std::size_t(pageSize));
    }
    // One arena for every thread: what the threads that read or contour
    // free serves the work after them, where an arena of their own would
    // keep it from the rest of the job.
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, int(MappedBlock));
    ::mallopt(M_TOP_PAD, int(step));
    // Memory freed at the top stays: given back, it would come again in small pages.
    ::mallopt(M_TRIM_THRESHOLD, int(2 * step));
    // One block now makes the heap take its first step, which is then advised.
    char* const before = static_cast<char*>(::sbrk(0));
    void* volatile first = std::malloc(std::size_t(1) << 20);
    char* const after = static_cast<char*>(::sbrk(0));
    if (after > before) AdviseHugePages(before, std::size_t(after - before));
    std::free(first);
#endif
}

}  // namespace scarpix::host

#if defined(SCARPIX_TUNED_HEAP)
// The runtime's own operator new, but a block mapped on its own is advised
// before it is touched.
void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) {
            if (size >= MappedBlock) AdviseHugePages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
#endif
