// Placeholder until the directives are built.
#include "listing/directive.h"

bool RunDirective(std::string_view, int, OutputFile&) { return false; }
