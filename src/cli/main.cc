// xbfmt: re-indents xBase program source in place, keeping a .BAK backup, or
// checks it, or formats standard input onto standard output.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/fatal.h"
#include "base/file_search.h"
#include "cli/file_selection.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/prefetch.h"
#include "cli/read_only_runs.h"
#include "cli/safe_rewrite.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would otherwise
  // be taken by the first file opened, and the messages written into it.
  platform::OpenMissingStandardStreams();
  platform::GiveBackLargeBlocks();
  std::atexit(CloseMessageStream);
  try {
    FileSpecs fileSpecs;
    ParseOptions(argc, argv, fileSpecs);
    platform::InstallBreakHandler(BreakHandler);
    platform::InstallStopHandlers(BreakHandler);
    // Files are formatted ahead on worker threads, except where one file's
    // formatting depends on the one before it (the diagram's open blocks).
    if (Options.mode == RunMode::Rewrite && !Settings.ActionDiagram) {
      if (const int workers = PrefetchWorkers(Options.jobs))
        Prefetch = std::make_unique<Prefetcher>(Settings, workers);
    }
    SetSyncThreads(PrefetchWorkers(Options.jobs));
    if (Options.mode == RunMode::Stdin) RunStandardInput();
    if (Options.mode == RunMode::Check || Options.mode == RunMode::Diff) RunCheck(fileSpecs);
    for (const std::string& spec : fileSpecs) {
      if (spec[0] == '@') {
        ProcessListFile(spec);
      } else {
        ProcessFileSpec(spec);
      }
    }
  } catch (const FatalError& error) {
    ReportFatal(error);
  } catch (const FileListOutOfMemory& error) {
    WaitForCommits();  // what a run one batch at a time wrote before this
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", error.what(), "fffnext", 41);
    ExitRun(ExitStatus::OutOfMemory);
  } catch (const std::exception& error) {
    // Memory ran out (a line too long to hold, say); the file being rewritten
    // has been put back on the way here.
    std::fprintf(MessageStream, "\nProgram halted: %s.\n", error.what());
    ExitRun(ExitStatus::Failure);
  }
  ExitRun(ExitStatus::Success);
}
