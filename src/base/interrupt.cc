/*
 * Defines the global flag that asks for a stop.
 */
#include "base/interrupt.h"

// Zero means run on; StopRequested takes any other value as set.
std::atomic<int> BreakRequested{0};
