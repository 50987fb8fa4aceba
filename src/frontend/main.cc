// xbfmt: re-indents xBase program source in place, keeping a .BAK backup.
#include <cstdlib>
#include <string>

#include "frontend/file_selection.h"
#include "frontend/messages.h"
#include "frontend/options.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::atexit(CloseMessageStream);
  std::string fileSpec;
  ParseOptions(argc, argv, fileSpec);
  platform::InstallBreakHandler(BreakHandler);
  if (fileSpec[0] == '@') {
    ProcessListFile(fileSpec);
  } else {
    ProcessFileSpec(fileSpec);
  }
  ExitRun(ExitStatus::Success);
}
