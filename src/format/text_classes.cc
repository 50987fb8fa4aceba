/*
 * Grows scratch buffers; failed allocation and a size beyond max_size() both reach Fail.
 */
#include "format/text_classes.h"

namespace rewrite {

void GrowScratch(std::string& buffer, size_t size, FatalSite site) {
  try {
    buffer.reserve(size);
  } catch (const std::bad_alloc&) {
    Fail(site);
  } catch (const std::length_error&) {
    Fail(site);
  }
}

}  // namespace rewrite
