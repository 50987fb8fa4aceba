// libFuzzer target: the keyword file loader, its searches and the rewrites
// that use its tables.
#include "keyword_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunFuzzCheck(fuzz::CheckKeywordText, data, size);
}
