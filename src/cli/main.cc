// xbfmt: re-indents xBase program source in place, keeping a .BAK backup.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cli/file_selection.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::atexit(CloseMessageStream);
  try {
    std::string fileSpec;
    ParseOptions(argc, argv, fileSpec);
    platform::InstallBreakHandler(BreakHandler);
    if (fileSpec[0] == '@') {
      ProcessListFile(fileSpec);
    } else {
      ProcessFileSpec(fileSpec);
    }
  } catch (const std::exception& error) {
    // Memory ran out (a line too long to hold, say); the file being rewritten
    // has been put back on the way here.
    std::fprintf(MessageStream, "\nProgram halted: %s.\n", error.what());
    ExitRun(ExitStatus::Failure);
  }
  ExitRun(ExitStatus::Success);
}
