/*
 * Gives two mutable globals their single definition, starting at false and zero.
 */
#include "format/line_output.h"

bool InContinuation = false;
int32_t LineCount = 0;
