// The stop flag: set by the interrupt handler, read by the formatter after
// each line, by the listings while they copy and by the formatting threads.
// The one mutable global of the engine.
#ifndef XBFMT_BASE_INTERRUPT_H_
#define XBFMT_BASE_INTERRUPT_H_

#include <atomic>

// Set by the interrupt handler, never cleared during the run. Atomic, as
// other threads read it; lock-free, so a signal handler may set it.
extern std::atomic<int> BreakRequested;
static_assert(std::atomic<int>::is_always_lock_free);

#endif  // XBFMT_BASE_INTERRUPT_H_
