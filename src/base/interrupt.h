// The stop flag: set by the interrupt handler, read by the formatter after
// each line and by the listings while they copy. The one mutable global of
// the engine.
#ifndef XBFMT_BASE_INTERRUPT_H_
#define XBFMT_BASE_INTERRUPT_H_

#include <csignal>

// Set by the interrupt handler, never cleared during the run.
extern volatile std::sig_atomic_t BreakRequested;

#endif  // XBFMT_BASE_INTERRUPT_H_
