// Directive comments ("*#List Structure", "*#List File") and the listings
// they insert after themselves.
#ifndef XBFMT_LISTING_DIRECTIVE_H_
#define XBFMT_LISTING_DIRECTIVE_H_

#include <string_view>

#include "base/line_io.h"

// `text` begins with "*#". Writes the listing after the already written
// directive line, at `level`. True when the word was one of the two.
bool RunDirective(std::string_view text, int level, OutputFile& output);

#endif  // XBFMT_LISTING_DIRECTIVE_H_
