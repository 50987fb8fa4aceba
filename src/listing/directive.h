// Directive comments ("*#List Structure", "*#List File") and the listings
// they insert after themselves.
#ifndef XBFMT_LISTING_DIRECTIVE_H_
#define XBFMT_LISTING_DIRECTIVE_H_

#include <string_view>

#include "indent/line_io.h"
#include "listing/listings.h"

// `text` begins with "*#". Writes the listing after the already written
// directive line, at `level`, with the tables `settings` accept. True when
// the word was one of the two.
bool RunDirective(std::string_view text, int level, OutputFile& output,
                  const ListingSettings& settings = {});

#endif  // XBFMT_LISTING_DIRECTIVE_H_
