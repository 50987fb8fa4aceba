// libFuzzer target: the MDX tag table reader on arbitrary bytes.
#include "listing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunFuzzCheck(fuzz::CheckMdxBytes, data, size);
}
