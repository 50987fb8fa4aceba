// What sets POSIX apart from systems with drive letters and share locks:
// neither exists here.
#include "platform/platform.h"

namespace platform {

// Most are case-sensitive; one that is not is told apart name by name.
bool NamesIgnoreCase() { return false; }

size_t RootPrefixLength(std::string_view) { return 0; }

const char* RewriteRefusal(const std::string&) { return nullptr; }

}  // namespace platform
