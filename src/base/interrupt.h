// The stop flag's type: set by the interrupt handler, read by the line
// reader before each read, by the listings while they copy and by the
// formatting threads. The flag itself belongs to the command line, which hands it down.
#ifndef XBFMT_BASE_INTERRUPT_H_
#define XBFMT_BASE_INTERRUPT_H_

#include <atomic>

// Atomic, as other threads read it; lock-free, so a signal handler may set it.
using StopFlag = std::atomic<int>;
static_assert(StopFlag::is_always_lock_free);

// True once `stop`, when given, is set.
inline bool StopRequested(const StopFlag* stop) {
  return stop && stop->load(std::memory_order_relaxed) != 0;
}

#endif  // XBFMT_BASE_INTERRUPT_H_
