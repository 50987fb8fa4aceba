#include "base/interrupt.h"

volatile std::sig_atomic_t BreakRequested = 0;
