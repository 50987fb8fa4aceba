// libFuzzer target: the table (DBF) reader on arbitrary bytes.
#include "listing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunFuzzCheck(fuzz::CheckTableBytes, data, size);
}
