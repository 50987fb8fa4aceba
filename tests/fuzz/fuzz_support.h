// Shared pieces of the fuzz checks. Each check is a function from an input to
// a failure description (empty when every invariant holds); the libFuzzer
// targets abort on a failure, and fuzz_corpus_test.cc replays the committed
// seeds and regression inputs through the same checks in the normal suite.
#ifndef XBFMT_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define XBFMT_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../invariants.h"
#include "cli/messages.h"

namespace fuzz {

// Sends MessageStream nowhere while checks run (warnings, usage screens),
// closing a message file a check opened.
inline void QuietMessages() {
  FILE* const null = invariants::QuietStream();
  if (MessageStream != null && MessageStream != stdout) std::fclose(MessageStream);
  if (null) SetMessageStream(null);
}

using invariants::ResetRunState;

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A short, printable rendering of bytes for failure reports.
using invariants::Show;

// The body of every libFuzzer entry point.
inline int RunFuzzCheck(std::string (*check)(const uint8_t*, size_t), const uint8_t* data,
                        size_t size) {
  const std::string failure = check(data, size);
  if (!failure.empty()) {
    std::fputs("\ninvariant broken: ", stderr);
    std::fwrite(failure.data(), 1, failure.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
  }
  return 0;
}

}  // namespace fuzz

#endif  // XBFMT_TESTS_FUZZ_FUZZ_SUPPORT_H_
