// End-to-end checks of the ways editors, hooks and CI call xbfmt: the
// standard-input filter, check and diff runs, many file words, help and
// version, the hooks file, the manual page and an installed tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xbfmt_run.h"

namespace {

namespace fs = std::filesystem;
using xbfmt_run::ReadFile;
using xbfmt_run::RunOptions;
using xbfmt_run::RunResult;
using xbfmt_run::ScratchDir;
using xbfmt_run::WriteFile;

// A source that exercises the levels, a directive, a keyword, a TEXT block,
// CR LF line ends and a last line without a line end.
const std::string kSource =
    "*#List File notes.txt\r\n"
    "procedure main\r\n"
    "if a  &&  test\r\n"
    "do while .t.\r\n"
    "repl x with 1\r\n"
    "enddo\r\n"
    "text\r\n"
    "  kept\r\n"
    "endtext\r\n"
    "endif";

// Every file under `root` with its content, and its modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only regular files are recorded, so two snapshots compare equal when file names, bytes and
    // times match; a directory by itself has no entry.
    if (!entry.is_regular_file()) continue;
    struct stat st {};
    stat(entry.path().c_str(), &st);
    // Paths are kept relative to the root. The time, down to nanoseconds, is joined to the content
    // so that writing a file back with identical bytes still counts as a difference.
    files[fs::relative(entry.path(), root).string()] =
        ReadFile(entry.path().string()) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

void CopyTree(const std::string& from, const std::string& to) {
  // Both directories exist by now: copying a directory puts its contents into the target, not the
  // directory itself inside it.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST(StdinTest, OutputEqualsAFileRewriteWithTheSameSwitches) {
  for (const std::vector<std::string>& switches :
       std::vector<std::vector<std::string>>{{}, {"/S3FC"}, {"/G"}, {"/KU/VL/X"}, {"/D/M", "/#+"}}) {
    const std::string shown = switches.empty() ? "(none)" : switches[0];
    // The first line of kSource names notes.txt, so both directories get the same copy and the two
    // runs differ only in how the source reaches the program.
    ScratchDir rewrite, filter;
    for (const ScratchDir* dir : {&rewrite, &filter}) {
      WriteFile(dir->File("notes.txt"), "a note\n");
    }
    WriteFile(rewrite.File("x.prg"), kSource);
    std::vector<std::string> words = {"x.prg"};
    words.insert(words.end(), switches.begin(), switches.end());
    ASSERT_EQ(xbfmt_run::Run(rewrite.path(), words).status, 0) << shown;

    // The input lies outside the filter directory, so the snapshots of that directory see only
    // what the program does. The process id keeps test processes running at once from sharing one
    // input file.
    const std::string input = fs::temp_directory_path() / ("xbfmt_stdin_" + std::to_string(getpid()));
    WriteFile(input, kSource);
    const auto before = Snapshot(filter.path());
    std::vector<std::string> filterWords = {"--stdin"};
    filterWords.insert(filterWords.end(), switches.begin(), switches.end());
    RunOptions options;
    options.standardInput = input;
    const RunResult run = xbfmt_run::Run(filter.path(), filterWords, options);
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_EQ(run.out, ReadFile(rewrite.File("x.prg"))) << shown;
    // Without this check the comparison above would also pass if both runs handed the source
    // through unformatted.
    EXPECT_NE(run.out, kSource) << shown;
    EXPECT_EQ(run.err, "") << shown;
    // The filter may neither create, change nor touch a file in its working directory, and that
    // includes backups.
    EXPECT_EQ(Snapshot(filter.path()), before) << shown;

    // --verbose reports on standard error under the given name.
    filterWords.push_back("--verbose");
    // Both added words go behind the switches of this round. The name is only a label: no
    // Src/Main.prg exists in the directory, and the output must still equal that of the run
    // without the two words.
    filterWords.push_back("--stdin-name=Src/Main.prg");
    const RunResult verbose = xbfmt_run::Run(filter.path(), filterWords, options);
    EXPECT_EQ(verbose.out, run.out) << shown;
    EXPECT_NE(verbose.err.find("Processing file Src/Main.prg..."), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find(" lines indented.\n"), std::string::npos) << verbose.err;
    // The one assertion that can leave the test early stands before this file is written, so each
    // round that creates the file also removes it.
    fs::remove(input);
  }
}

TEST(StdinTest, FailuresLeaveStandardOutputEmpty) {
  ScratchDir dir;
  WriteFile(dir.File("a.prg"), "x\n");
  struct Case {
    std::vector<std::string> words;
    std::string input;  // standard input
    std::string reason;
  };
  // Each row must have at least two words, because the second one labels a failure. The reason is
  // searched for as a part of standard error, so a row need not spell out the whole message.
  const Case cases[] = {
      {{"--stdin", "a.prg"}, "/dev/null", "--stdin takes no file specification: a.prg"},
      {{"--stdin", "--Bogus"}, "/dev/null", "unknown word --Bogus"},
      {{"--stdin", "/Z"}, "/dev/null", "cannot read the switches /Z"},
      {{"--stdin", "--diff"}, "/dev/null", "--stdin cannot be combined"},
      // A directory cannot be read.
      {{"--stdin", "--stdin-name=in.prg"}, dir.path(), "Error reading standard input:\tin.prg"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.standardInput = c.input;
    const RunResult run = xbfmt_run::Run(dir.path(), c.words, options);
    EXPECT_EQ(run.status, 2) << c.words[1];
    // Standard output is what an editor puts in place of its buffer, so a failed run must send
    // nothing there, not even a part of the result.
    EXPECT_EQ(run.out, "") << c.words[1];
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
  // The first row names this file next to --stdin. Unchanged bytes and no backup show that the run
  // was refused and did not fall back to rewriting the file.
  EXPECT_EQ(ReadFile(dir.File("a.prg")), "x\n");
  EXPECT_FALSE(fs::exists(dir.File("a.BAK")));
}

class CheckTest : public ::testing::Test {
 protected:
  // The tree mixes files that need work with one that is already in its final form, in both line
  // end styles, and two files lack a last line end. The tests below rely on exactly src/done.prg
  // being left alone by a run without switches.
  void SetUp() override {
    WriteFile(tree_.File("notes.txt"), "a note\n");
    WriteFile(tree_.File("Main.prg"), kSource);
    fs::create_directories(tree_.File("src/Sub"));
    WriteFile(tree_.File("src/Sub/b.PRG"), "do while .t.\nx = 1\nenddo\n");
    WriteFile(tree_.File("src/done.prg"), "if a\n\tx\nendif\n");  // already formatted
    WriteFile(tree_.File("src/crlf.prg"), "if a\r\nx\r\nendif");
  }
  std::vector<std::string> Words(std::vector<std::string> words) {
    // The file words follow the switches, and their order sets the order of the reports. The last
    // one says src/sub while the directory is src/Sub, and it gives no extension, so it also
    // covers matching without regard to case and the default extension.
    for (const char* spec : {"*.prg", "src/*.prg", "src/sub/*"}) words.push_back(spec);
    return words;
  }
  ScratchDir tree_;
};

TEST_F(CheckTest, CheckNamesTheFilesThatWouldChangeAndWritesNothing) {
  // Taken before the check so that the comparison after it would show any rewritten file, new
  // backup or changed time.
  const auto before = Snapshot(tree_.path());
  RunResult run = xbfmt_run::Run(tree_.path(), Words({"--check"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Main.prg\nsrc/crlf.prg\nsrc/Sub/b.PRG\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(tree_.path()), before);

  RunResult verbose = xbfmt_run::Run(tree_.path(), Words({"--check", "--verbose"}));
  EXPECT_EQ(verbose.status, 1);
  // With --verbose the unchanged file appears at its own place in the sequence, between the two
  // other files under src, and the status still tells that something would change.
  EXPECT_EQ(verbose.out, "Main.prg\nsrc/crlf.prg\nunchanged: src/done.prg\nsrc/Sub/b.PRG\n");

  // Once the tree is rewritten, nothing would change.
  ASSERT_EQ(xbfmt_run::Run(tree_.path(), Words({})).status, 0);
  // The same file words are used again, so this also shows that formatting its own output is a
  // no-op and that whatever the rewrite left in the tree is not picked up as a source.
  RunResult again = xbfmt_run::Run(tree_.path(), Words({"--check"}));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "");
  RunResult diff = xbfmt_run::Run(tree_.path(), Words({"--diff"}));
  EXPECT_EQ(diff.status, 0);
  EXPECT_EQ(diff.out, "");
}

TEST_F(CheckTest, DiffAppliedByPatchGivesTheRewrittenFiles) {
  // One copy is changed by applying the diff and the other by a normal rewrite; the original tree
  // stays as it was, so that it can be checked for side effects.
  ScratchDir patched, rewritten;
  CopyTree(tree_.path(), patched.path());
  CopyTree(tree_.path(), rewritten.path());
  const auto before = Snapshot(tree_.path());
  RunResult diff = xbfmt_run::Run(tree_.path(), Words({"--diff"}));
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  // The first header line has 15 characters with its line end, and 13 more reach into the second
  // line, which makes 28. This pins the a/ and b/ prefixes at the very start of the output.
  EXPECT_EQ(diff.out.substr(0, 28), "--- a/Main.prg\n+++ b/Main.pr");
  EXPECT_NE(diff.out.find("\n--- a/src/Sub/b.PRG\n+++ b/src/Sub/b.PRG\n"), std::string::npos);
  EXPECT_EQ(Snapshot(tree_.path()), before);

  WriteFile(patched.File(".diff"), diff.out);
  // The option -p1 strips the leading a/ or b/, so the remaining path is found from the root of
  // the copy.
  const std::string command = "cd '" + patched.path() + "' && patch -p1 -s --no-backup-if-mismatch < .diff";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(xbfmt_run::Run(rewritten.path(), Words({})).status, 0);
  // src/done.prg is in the list although it has no part in the diff: both ways must leave it
  // alone. Main.prg and src/crlf.prg have CR LF line ends and no last line end, so those bytes
  // must survive the way through patch as well.
  for (const char* name : {"Main.prg", "src/crlf.prg", "src/done.prg", "src/Sub/b.PRG"})
    EXPECT_EQ(ReadFile(patched.File(name)), ReadFile(rewritten.File(name))) << name;
}

#ifndef _WIN32
// Names with blanks, tabs, quotes and line ends come through a diff and
// `patch` to the files they name.
TEST(DiffNamesTest, PatchFindsFilesWhoseNamesHoldBlanksQuotesOrControlBytes) {
  // The last name is split into two literals because c is a hexadecimal digit and would otherwise
  // be read as part of the \xC9 escape.
  const char* names[] = {"my prog.prg",
                         "two  blanks.prg",
                         "tab\tname.prg",
                         "say \"x\".prg",
                         "line\nend.prg",
                         "\xC9"
                         "cole.prg"};
  ScratchDir tree, patched;
  for (const char* name : names) {
    fs::create_directories(tree.File("Old Code"));
    WriteFile(tree.File(std::string("Old Code/") + name), "if a\nx = 1\nendif\n");
  }
  CopyTree(tree.path(), patched.path());
  RunResult diff = xbfmt_run::Run(tree.path(), {"--diff", "Old Code/*.prg"});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  // A tab follows a name that holds blanks, so that patch takes the blanks as part of the name and
  // sees where it ends.
  EXPECT_NE(diff.out.find("--- a/Old Code/my prog.prg\t\n"), std::string::npos) << diff.out;
  WriteFile(patched.File(".diff"), diff.out);
  const std::string command =
      "cd '" + patched.path() + "' && patch -p1 -s --no-backup-if-mismatch < .diff";
  ASSERT_EQ(std::system(command.c_str()), 0) << diff.out;
  for (const char* name : names)
    EXPECT_EQ(ReadFile(patched.File(std::string("Old Code/") + name)), "if a\n\tx = 1\nendif\n")
        << name;
}
#endif

#ifndef _WIN32
// A check names the files a rewrite would change, and no others: of files
// whose backups would share a name, the rewrite takes only the first.
TEST(CheckSkipsTest, FilesTheRewriteWouldSkipAreNotNamed) {
  ScratchDir tree;
  for (const char* name : {"A.PRG", "a.prg", "A.TXT"})
    WriteFile(tree.File(name), "if a\nx\nendif\n");
  // The backups would be A.BAK, a.BAK and A.BAK again, which are one name when case is ignored.
  // A.PRG comes first and claims it, so a.prg and A.TXT are skipped although both would change.
  const RunResult check = xbfmt_run::Run(tree.path(), {"--check", "*.prg", "A.TXT"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "A.PRG\n");
  EXPECT_NE(check.err.find("Skipped file a.prg: its backup a.BAK was already made in this run."),
            std::string::npos)
      << check.err;
  // The same file words without --check confirm the forecast: only A.PRG is rewritten and the
  // other two keep their bytes.
  ASSERT_EQ(xbfmt_run::Run(tree.path(), {"*.prg", "A.TXT"}).status, 0);
  EXPECT_EQ(ReadFile(tree.File("A.PRG")), "if a\n\tx\nendif\n");
  EXPECT_EQ(ReadFile(tree.File("a.prg")), "if a\nx\nendif\n");
  EXPECT_EQ(ReadFile(tree.File("A.TXT")), "if a\nx\nendif\n");
}
#endif

TEST_F(CheckTest, ProblemsGoToStandardErrorWithStatusTwo) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
    std::string err;  // a part of it
  };
  // The rows differ in how far a run gets. A file word without a match is reported and Main.prg is
  // still named, a missing list file ends the run at that point, and an unknown word stops it
  // before any file is looked at, so Main.prg is not named there.
  const Case cases[] = {
      {{"--check", "Main.prg", "nosuch"}, "Main.prg\n", "No files matching NOSUCH.PRG found!"},
      {{"--check", "*.bak"}, "", "Invalid file extension .BAK"},
      {{"--diff", "@missing.lst"}, "", "Error opening list file:\tMISSING.LST"},
      // The run ends there, as a rewrite does, with the files before it told.
      {{"--check", "Main.prg", "@missing.lst", "src/crlf.prg"},
       "Main.prg\n",
       "Error opening list file:\tMISSING.LST"},
      {{"--check"}, "", "xbfmt: no file specification"},
      {{"--check", "--frob", "Main.prg"}, "", "xbfmt: unknown word --frob"},
  };
  for (const Case& c : cases) {
    const RunResult run = xbfmt_run::Run(tree_.path(), c.words);
    // Status 2 outranks status 1: in the first row Main.prg would change, which alone gives 1, but
    // the word without a match raises it.
    EXPECT_EQ(run.status, 2) << c.words[1];
    EXPECT_EQ(run.out, c.out) << c.words[1];
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // With /O= the problems go into the message file.
  const RunResult logged = xbfmt_run::Run(tree_.path(), {"--check", "nosuch", "/O=log"});
  EXPECT_EQ(logged.status, 2);
  // Joining the two streams checks with one comparison that neither received anything.
  EXPECT_EQ(logged.out + logged.err, "");
  EXPECT_EQ(ReadFile(tree_.File("log")), "\nNo files matching NOSUCH.PRG found!\n");
}

TEST(FileWordsTest, SeveralFilesALongPathAndAnAbsolutePathInOneRun) {
  ScratchDir dir;
  // The length is 60 + 1 + 60 + 1 + 8 = 130 characters, just over the 127 that the next line
  // demands.
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/deep.prg";
  ASSERT_GT(deep.size(), 127u);
  const std::vector<std::string> names = {"a.prg", "b.prg", deep, "-dash.prg"};
  for (const std::string& name : names) {
    // For a plain name the parent is the scratch directory itself, which already exists, and
    // creating it again does nothing.
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    WriteFile(dir.File(name), "if a\nx\nendif\n");
  }
  WriteFile(dir.File("abs.prg"), "if a\nx\nendif\n");
  WriteFile(dir.File("untouched.prg"), "if a\nx\nendif\n");
  // The switch /S2 stands between file words but must hold for all of them, including a.prg and
  // b.prg before it. After the "--" words are taken as files only, which the absolute path needs
  // because it starts with a slash, and -dash.prg because it starts with a dash.
  const RunResult run = xbfmt_run::Run(
      dir.path(), {"a.prg", "b.prg", "/S2", deep, "--", dir.File("abs.prg"), "-dash.prg"});
  EXPECT_EQ(run.status, 0) << run.out;
  for (const std::string& name : {names[0], names[1], names[2], names[3], std::string("abs.prg")})
    EXPECT_EQ(ReadFile(dir.File(name)), "if a\n  x\nendif\n") << name;
  // This file is in the directory but not among the words, so it shows that the run keeps to the
  // files it was given.
  EXPECT_EQ(ReadFile(dir.File("untouched.prg")), "if a\nx\nendif\n");
  // Each file's report is written whole: no progress marks when redirected.
  EXPECT_EQ(run.out.find('\b'), std::string::npos);
  EXPECT_NE(run.out.find("\nProcessing file a.prg...\t      3 lines indented.\n"), std::string::npos)
      << run.out;
}

TEST(FileWordsTest, AnExactNameSelectsOnlyItself) {
  ScratchDir dir;
  // Two case variants: their backups MAIN.BAK and Main.BAK would be one
  // file on a case-insensitive system, so a run makes at most one of them.
  for (const char* name : {"Main.prg", "MAIN.PRG"}) WriteFile(dir.File(name), "if a\nx\nendif\n");
  // Both files match when case is ignored, but an exact match exists, so MAIN.PRG must keep its
  // old bytes.
  ASSERT_EQ(xbfmt_run::Run(dir.path(), {"Main.prg"}).status, 0);
  EXPECT_EQ(ReadFile(dir.File("Main.prg")), "if a\n\tx\nendif\n");
  EXPECT_EQ(ReadFile(dir.File("MAIN.PRG")), "if a\nx\nendif\n");
  // A name that none matches exactly still selects every case variant (the
  // formatted one is left untouched, as it would not change).
  ASSERT_EQ(xbfmt_run::Run(dir.path(), {"main.prg"}).status, 0);
  EXPECT_EQ(ReadFile(dir.File("MAIN.PRG")), "if a\n\tx\nendif\n");
}

TEST(QuietTest, QuietRunsReportOnlyFilesWithSomethingToSay) {
  ScratchDir dir;
  WriteFile(dir.File("a.prg"), "if a\nx\nendif\n");
  WriteFile(dir.File("b.prg"), "text\nnever closed\n");
  const RunResult run = xbfmt_run::Run(dir.path(), {"*", "--quiet"});
  EXPECT_EQ(run.status, 0);
  // The whole output is compared, so any line about a.prg would fail here. Only b.prg has a
  // warning, for its TEXT block without an end.
  EXPECT_EQ(run.out,
            "\nProcessing file b.prg...\n\nWarning: TEXT statement started on line 1.  No matching "
            "ENDTEXT found!\n\n\t      2 lines indented.\n");
  // Quiet concerns the report alone: a.prg was formatted even though nothing was said about it.
  EXPECT_EQ(ReadFile(dir.File("a.prg")), "if a\n\tx\nendif\n");
}

TEST(HelpTest, HelpAndVersionEndWithStatusZero) {
  ScratchDir dir;
  const RunResult help = xbfmt_run::Run(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The banner has 76 characters and a line end on either side, hence 78.
  EXPECT_EQ(help.out.substr(0, 78),
            "\nxbfmt V1.68 - Source Code Indentation Program For FoxPro, Clipper, and dBase\n");
  // The blank after --stdin keeps that entry from being satisfied by --stdin-name, which is looked
  // for separately.
  for (const char* word : {"/O=<FileName>", "--stdin ", "--stdin-name=PATH", "--check", "--diff",
                           "--dialect=classic|vfp|harbour", "--quiet", "--verbose", "--version"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.out.find("Press Any Key"), std::string::npos);
  EXPECT_EQ(help.out.find('\r'), std::string::npos);

  const RunResult version = xbfmt_run::Run(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("xbfmt ") + XBFMT_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(HelpTest, AnUnknownWordIsNamedAsTypedUnderTheUsageScreen) {
  ScratchDir dir;
  WriteFile(dir.File("a.prg"), "x\n");
  const RunResult run = xbfmt_run::Run(dir.path(), {"a.prg", "--Frobnicate=2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("USAGE - xbfmt"), std::string::npos);
  EXPECT_EQ(run.out.find("Press Any Key"), std::string::npos);
  // The word is repeated with its capital letter and its value, exactly as typed, and the message
  // must be the last thing printed.
  const std::string last = "\nxbfmt: unknown word --Frobnicate=2\n";
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
  // The file stands before the unknown word, so a missing backup shows that all words are judged
  // before the first file is rewritten.
  EXPECT_FALSE(fs::exists(dir.File("a.BAK")));
}

// The hooks of .pre-commit-hooks.yaml, by id: their entry words.
std::map<std::string, std::vector<std::string>> HookEntries() {
  std::map<std::string, std::vector<std::string>> hooks;
  // This reads just two shapes of line and is no YAML parser: an id line must start in the first
  // column and an entry line must be indented by two blanks. Args and other keys are ignored.
  std::istringstream in(ReadFile(std::string(XBFMT_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
  std::string line, id;
  while (std::getline(in, line)) {
    // The id stays in force until the next one, so an entry belongs to the id line above it. For
    // "- id: xbfmt" the prefix is 6 characters long and the rest is the key.
    if (line.rfind("- id: ", 0) == 0) id = line.substr(6);
    if (line.rfind("  entry: ", 0) == 0) {
      // The prefix of an entry line is 9 characters long. The rest is split at blanks only, so
      // quotes in an entry would stay part of the words.
      std::istringstream words(line.substr(9));
      std::string word;
      while (words >> word) hooks[id].push_back(word);
    }
  }
  return hooks;
}

// A repository with several changed .PRG files.
void WriteChangedFiles(const ScratchDir& repo, std::vector<std::string>& names) {
  // Whatever the caller had in the list is replaced, so further names have to be added after this
  // call.
  names = {"a.prg", "B.PRG", "sub/c.prg", "d.prg"};
  for (const std::string& name : names) {
    fs::create_directories(fs::path(repo.File(name)).parent_path());
    WriteFile(repo.File(name), "if a\nx\nendif\n");
  }
}

TEST(PreCommitTest, TheHooksEntryFormatsEveryChangedFile) {
  auto hooks = HookEntries();
  // Looking up a missing id further down would silently create an empty list, and taking its
  // second element would be invalid. A key exists only once a word was stored under it, so these
  // two checks also guarantee a first word.
  ASSERT_EQ(hooks.count("xbfmt"), 1u);
  ASSERT_EQ(hooks.count("xbfmt-check"), 1u);
  ScratchDir repo;
  std::vector<std::string> names;
  WriteChangedFiles(repo, names);
  names.push_back("-e.prg");  // a name that looks like a switch, after the args' "--"
  WriteFile(repo.File("-e.prg"), "if a\nx\nendif\n");
  // As pre-commit runs it: the entry, the args, then the file names as
  // separate words.
  auto run = [&](const std::string& id) {
    // The first entry word is the program itself; it is dropped because the helper supplies the
    // built binary.
    std::vector<std::string> words(hooks[id].begin() + 1, hooks[id].end());
    words.push_back("--");
    words.insert(words.end(), names.begin(), names.end());
    return xbfmt_run::Run(repo.path(), words);
  };
  const RunResult check = run("xbfmt-check");
  EXPECT_EQ(check.status, 1);
  // The names come back in the order they were given, not sorted, and the one with a leading dash
  // is treated like the others.
  EXPECT_EQ(check.out, "a.prg\nB.PRG\nsub/c.prg\nd.prg\n-e.prg\n");
  const RunResult format = run("xbfmt");
  EXPECT_EQ(format.status, 0) << format.out;
  EXPECT_EQ(format.out, "");  // quiet
  for (const std::string& name : names) EXPECT_EQ(ReadFile(repo.File(name)), "if a\n\tx\nendif\n") << name;
  // A second check over the formatted files must find nothing left to do.
  EXPECT_EQ(run("xbfmt-check").status, 0);
}

// The same through pre-commit itself, where it is installed.
TEST(PreCommitTest, PreCommitRunsTheHooks) {
  if (std::system("command -v pre-commit >/dev/null 2>&1 && command -v git >/dev/null 2>&1 && "
                  "git -C '" XBFMT_SOURCE_DIR "' rev-parse >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pre-commit, git or a git checkout is missing";
  // The tool's cache and the log go into a directory of their own; inside the repository they
  // would be staged and become files the hooks look at.
  ScratchDir repo, home;
  std::vector<std::string> names;
  WriteChangedFiles(repo, names);
  const std::string binDir = fs::path(XBFMT_BINARY).parent_path().string();
  // The directory of the built binary is put first in PATH so that the hook finds this build and
  // not an installed one. The prefix runs before each call; repeating git init on an existing
  // repository does no harm, and git add is needed because pre-commit looks only at files git
  // knows.
  const std::string prefix = "cd '" + repo.path() + "' && export PATH='" + binDir +
                             "':\"$PATH\" PRE_COMMIT_HOME='" + home.path() +
                             "' && git init -q . && git add -A && ";
  auto tryRepo = [&](const std::string& id) {
    const std::string command = prefix + "pre-commit try-repo '" XBFMT_SOURCE_DIR "' " + id +
                                " --all-files >'" + home.File("log") + "' 2>&1";
    const int status = std::system(command.c_str());
    // The system call returns a wait status, not the exit code. A shell ended by a signal has no
    // exit code and gives -1, which matches none of the expected values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(tryRepo("xbfmt-check"), 1) << ReadFile(home.File("log"));
  EXPECT_EQ(tryRepo("xbfmt"), 1) << ReadFile(home.File("log"));  // files were modified
  for (const std::string& name : names) EXPECT_EQ(ReadFile(repo.File(name)), "if a\n\tx\nendif\n") << name;
  // Staged, as a user does after the hook changed them (the backups too).
  ASSERT_EQ(std::system(("cd '" + repo.path() + "' && git add -A").c_str()), 0);
  EXPECT_EQ(tryRepo("xbfmt-check"), 0) << ReadFile(home.File("log"));
}

TEST(InstallTest, AnInstalledTreeFindsItsKeywordFileAndHasTheManualPage) {
  ScratchDir prefix, work;
  // Installing into an empty prefix shows the layout a user gets, apart from the build directory.
  const std::string command = std::string("'") + XBFMT_CMAKE + "' --install '" XBFMT_BINARY_DIR +
                              "' --prefix '" + prefix.path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(prefix.File("share/man/man1/xbfmt.1")));
  EXPECT_TRUE(fs::exists(prefix.File("share/xbfmt/xbfmt.WRD")));
  EXPECT_FALSE(fs::exists(prefix.File("bin/xbfmt.WRD")));
  WriteFile(work.File("a.prg"), "if a\nreplace x with 1\nendif\n");
  // The environment variable of the program's name is removed since it can carry switches that
  // would alter the result.
  const std::string run = "cd '" + work.path() + "' && env -u xbfmt '" + prefix.path() +
                          "/bin/xbfmt' a.prg /KU </dev/null >out 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadFile(work.File("out"));
  // The raised IF, REPLACE, WITH and ENDIF show that the keyword file was found from the installed
  // place, as the work directory holds none; x is no keyword and stays as it is.
  EXPECT_EQ(ReadFile(work.File("a.prg")), "IF a\n\tREPLACE x WITH 1\nENDIF\n") << ReadFile(work.File("out"));
}

TEST(ManualPageTest, RendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is missing";
  ScratchDir dir;
  // The option -l takes the page from the source tree instead of the installed manuals. Text and
  // warnings go to separate files, so a single warning is enough to fail the comparison below.
  const std::string command = "MANWIDTH=80 man --warnings -l '" XBFMT_SOURCE_DIR
                              "/doc/xbfmt.1' >'" + dir.File("page") + "' 2>'" + dir.File("warnings") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir.File("warnings")), "");
  const std::string page = ReadFile(dir.File("page"));
  // These are headings and switches a reader looks up, searched for in the rendered text so that
  // markup which swallows one of them is noticed.
  for (const char* part : {"EXIT STATUS", "ENVIRONMENT", "KEYWORD FILE", "DIRECTIVES", "EXAMPLES",
                           "--stdin", "--check", "--diff", "/O=file", "/#R"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

}  // namespace
