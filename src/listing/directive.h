// Directive comments ("*#List Structure", "*#List File") and the listings
// they insert after themselves.
#ifndef XBFMT_LISTING_DIRECTIVE_H_
#define XBFMT_LISTING_DIRECTIVE_H_

#include <string_view>

#include "listing/listing_io.h"

// `text` begins with "*#". Writes the listing into `target`. True when the
// word was one of the two.
bool RunDirective(std::string_view text, const listing::ListingTarget& target);

#endif  // XBFMT_LISTING_DIRECTIVE_H_
