// libFuzzer target: the option parser on arbitrary words.
#include "options_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunFuzzCheck(fuzz::CheckOptionWords, data, size);
}
