// libFuzzer target: the whole per-file rewrite, with its switches taken from
// the input, and every rewrite invariant.
#include "rewrite_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunFuzzCheck(fuzz::CheckRewriteInput, data, size);
}
