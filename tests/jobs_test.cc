// A run with formatting threads writes exactly what a run one file at a time
// writes: the files, their backups and dates, the messages in their order,
// and the status.
#include <gtest/gtest.h>

#include <signal.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_files.h"
#include "xbase_generator.h"
#include "xbfmt_run.h"

namespace {

using test_support::CountOf;
using test_support::ScratchDir;

std::string WithoutDirectiveLines(const std::string& text) {
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    if (line.find("*#") == std::string_view::npos) kept.append(line);
    start = end;
  }
  return kept;
}

// Programs of every size from a few lines to beyond what a worker holds,
// some of them with a directive, a keyword used as a variable or an
// unclosed TEXT block.
std::vector<std::pair<std::string, std::string>> Programs() {
  std::vector<std::pair<std::string, std::string>> files;
  xbase::Generator generator(2026);
  xbase::GeneratorSettings plain;
  xbase::GeneratorSettings directives;
  directives.listFile = "NOTES.TXT";
  const size_t sizes[] = {100, 5000, 40000, 70000, 300000};
  for (int k = 0; k < 24; ++k) {
    std::string text;
    // One beyond what a worker holds.
    const size_t size = k == 11 ? 2500000 : sizes[k % 5];
    while (text.size() < size) text += generator.Program(k % 4 == 1 ? directives : plain);
    // Lines that look like directives make a file wait for those before it:
    // only some files keep them.
    if (k % 4 != 1) text = WithoutDirectiveLines(text);
    if (k % 3 == 0) text += "text = 1\ndo = 2\nreplace = 3\n";
    if (k % 7 == 3) text += "TEXT\nnever closed\n";
    files.emplace_back("P" + std::to_string(k) + ".PRG", text);
  }
  return files;
}

struct Outcome {
  int status;
  std::string messages;
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::vector<bool> datesKept;  // a file's new date is the time of its run
};

Outcome RunWith(const std::vector<std::string>& words) {
  ScratchDir dir;
  dir.Write("NOTES.TXT", "one\ntwo\n");
  for (const auto& [name, text] : Programs()) {
    dir.Write(name, text);
    platform::SetModifyTime(dir.File(name), {1000000000, 0});
  }
  Outcome outcome;
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), words);
  outcome.status = run.status;
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000) << run.err.substr(0, 2000);
  outcome.messages = run.out + run.err;
  outcome.names = dir.List();
  for (const std::string& name : outcome.names) {
    outcome.contents.push_back(dir.Read(name));
    platform::FileTime time;
    platform::GetModifyTime(dir.File(name), time);
    outcome.datesKept.push_back(time.seconds == 1000000000);
  }
  return outcome;
}

TEST(JobsTest, ThreadsChangeNothingARunWrites) {
  const std::vector<std::vector<std::string>> switchSets = {
      {}, {"/S3FC"}, {"/KU", "/X", "/D", "/M"}, {"/A'=+'", "/B'=+'", "/R"}, {"/G"},
      {"--dialect=harbour", "/F"}};
  for (std::vector<std::string> words : switchSets) {
    words.insert(words.begin(), "*");
    SCOPED_TRACE(words.size() > 1 ? words[1] : "no switches");
    std::vector<std::string> one = words, many = words;
    one.push_back("--jobs=1");
    many.push_back("--jobs=8");
    const Outcome alone = RunWith(one);
    const Outcome threaded = RunWith(many);
    EXPECT_EQ(threaded.status, alone.status);
    EXPECT_EQ(threaded.messages, alone.messages);
    EXPECT_EQ(threaded.names, alone.names);
    EXPECT_TRUE(threaded.contents == alone.contents);
    EXPECT_EQ(threaded.datesKept, alone.datesKept);
    EXPECT_NE(alone.messages.find("lines indented"), std::string::npos);
  }
}

// ---- many small files in several folders ------------------------------------

// A tree of small programs in several folders, named by a list file: some
// unchanged by a run, one with a keyword used as a variable, and one whose
// directive lists a file of its folder that the run rewrote before it.
void WriteTree(const ScratchDir& dir, int folders, int perFolder) {
  xbase::Generator generator(1968);
  xbase::GeneratorSettings small;
  small.procedures = 1;
  std::string list;
  for (int f = 0; f < folders; ++f) {
    const std::string folder = "D" + std::to_string(f) + "/S";
    list += folder + "/*.PRG\n";
    for (int i = 0; i < perFolder; ++i) {
      std::string text = WithoutDirectiveLines(generator.Program(small));
      if (i == 3) text = "IF a\n\tb = 1\nENDIF\n";  // already as a run leaves it
      if (i == 5) text += "do = 2\n";
      if (f == 1 && i == 7) text = "*#List File " + folder + "/F02.PRG\n" + text;
      const std::string name = folder + "/F" + (i < 10 ? "0" : "") + std::to_string(i) + ".PRG";
      dir.Write(name, text);
      platform::SetModifyTime(dir.File(name), {1000000000 + i, 0});
    }
  }
  dir.Write("TREE.LST", list);
}

// Every file under `root` (the messages file included): its bytes and its
// date when that is one the tree was given (a new date is the time of the
// run, -1).
using Files = std::map<std::string, std::pair<std::string, int64_t>>;
Files Snapshot(const std::string& root) {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    platform::FileTime time;
    platform::GetModifyTime(entry.path().string(), time);
    files[std::filesystem::relative(entry.path(), root).generic_string()] = {
        test_support::ReadFile(entry.path()), time.seconds < 1100000000 ? time.seconds : -1};
  }
  return files;
}

struct TreeRun {
  int status;
  Files files;
};

// The run of `words` over the tree, named by its list file or by `list`.
TreeRun RunOnTree(std::vector<std::string> words, const std::string& list = "",
                  const xbfmt_run::RunOptions& options = {}, int folders = 4, int perFolder = 40) {
  ScratchDir dir;
  WriteTree(dir, folders, perFolder);
  if (!list.empty()) dir.Write("TREE.LST", list);
  words.insert(words.begin(), "@TREE.LST");
  words.push_back("/O=RUN.LOG");
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir.path(), words, options);
  return {run.status, Snapshot(dir.path())};
}

// The two runs left the same files, with the same dates, and wrote the same
// messages.
void ExpectSameOutcome(const TreeRun& alone, const TreeRun& threaded) {
  EXPECT_EQ(threaded.status, alone.status);
  ASSERT_EQ(threaded.files.size(), alone.files.size());
  for (const auto& [name, file] : alone.files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(threaded.files.count(name), 1u);
    EXPECT_TRUE(threaded.files.at(name) == file)
        << (name == "RUN.LOG" ? threaded.files.at(name).first + "\n----\n" + file.first : "");
  }
}

// Files, backups, dates and messages of a run over many small files are the
// same with one thread and with sixteen, with and without the diagram's
// blocks carried from file to file.
TEST(JobsTest, ManySmallFilesInSeveralFoldersAreRewrittenAsOneAtATime) {
  for (const std::vector<std::string>& switches :
       std::vector<std::vector<std::string>>{{}, {"/G"}, {"/S3FC", "/KU"}}) {
    SCOPED_TRACE(switches.empty() ? "no switches" : switches[0]);
    std::vector<std::string> one = switches, many = switches;
    one.push_back("--jobs=1");
    many.push_back("--jobs=16");
    const TreeRun alone = RunOnTree(one);
    const TreeRun threaded = RunOnTree(many);
    EXPECT_EQ(threaded.status, alone.status);
    EXPECT_EQ(alone.status, 0);
    ASSERT_EQ(threaded.files.size(), alone.files.size());
    for (const auto& [name, file] : alone.files) {
      SCOPED_TRACE(name);
      ASSERT_EQ(threaded.files.count(name), 1u);
      EXPECT_TRUE(threaded.files.at(name) == file);
    }
    // The listing shows the file before it as that run left it.
    const std::string& listing = alone.files.at("D1/S/F07.PRG").first;
    EXPECT_NE(listing.find("*|"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Unable to list"), std::string::npos) << listing;
    if (switches.empty()) {
      // A file that needs no change keeps its date and gets no backup.
      EXPECT_EQ(alone.files.count("D0/S/F03.BAK"), 0u);
      EXPECT_EQ(alone.files.at("D0/S/F03.PRG").second, 1000000003);
    }
  }
}

// The workers read the patterns of a list file ahead of the run; what the
// run does at each pattern is still what it finds when it comes to it: a
// pattern that matches nothing or is refused, files named again (their
// backups were made already), a pattern whose files an earlier one
// rewrote, single files, patterns with and without the ones around them
// matching.
TEST(JobsTest, ListFilePatternsReadAheadAreTakenAsTheRunComesToThem) {
  const std::vector<std::pair<const char*, std::string>> lists = {
      {"a pattern matching nothing in the middle",
       "D0/S/*.PRG\nD9/S/*.PRG\nD1/S/*.PRG\nD2/S/NONE*.PRG\nD2/S/*.PRG\n"},
      {"refused patterns between others",
       "D0/S/*.PRG\nD1/S/*.BAK\nD1/S/*.P?G\n\n   \nD1/S/*.PRG\nD3/S/*.PRG\n"},
      {"files named again",
       "D0/S/F1*.PRG\nD0/S/*.PRG\nD0/S/F15.PRG\nD1/S/*.PRG\nD0/S/F2*.PRG\n"},
      {"single files, across folders, one gone",
       "D3/S/F39.PRG\nD0/S/F00.PRG\nD2/S/F99.PRG\nd1/s/f05.prg\nD0/S/F01\n D3/S/F0*.PRG\n"},
      {"a last line without its end", "D1/S/*.PRG\nD0/S/F3*.PRG"},
  };
  for (const auto& [what, list] : lists) {
    SCOPED_TRACE(what);
    ExpectSameOutcome(RunOnTree({"--jobs=1"}, list), RunOnTree({"--jobs=16"}, list));
  }
}

// ---- batches put in place while the run goes on -------------------------------

#ifndef _WIN32
// The run over a tree of 360 files with the fault shim's `variable` set to
// `value`, once with one thread and once with sixteen: both leave and say
// the same. The run with threads is returned.
TreeRun RunBothWithShim(const char* variable, const char* value) {
  xbfmt_run::RunOptions options;
  options.faultShim = true;
  options.environment = {{variable, value}};
  const TreeRun alone = RunOnTree({"--jobs=1"}, "", options, 6, 60);
  TreeRun threaded = RunOnTree({"--jobs=16"}, "", options, 6, 60);
  ExpectSameOutcome(alone, threaded);
  return threaded;
}

// With threads, a full batch is synced and put in place on a thread of its
// own while the run goes on with the next files, whose messages are held
// back meanwhile. What a commit says still comes where a run one file at a
// time says it: steps of commits failing here and there (the run goes on),
// in the first batches, in several at once and in the last.
TEST(JobsTest, WhatACommitSaysComesInItsPlaceWhileTheRunGoesOn) {
  for (const char* failing : {"10", "250", "400,401", "300,520,700,900", "950"}) {
    SCOPED_TRACE(std::string("failing renames ") + failing);
    const TreeRun run = RunBothWithShim("XBFMT_SHIM_FAIL", failing);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.files.at("RUN.LOG").first.find("Error renaming file"), std::string::npos);
  }
}

// A file whose data does not reach the disk ends the run once the files of
// its batch are put in place; when that batch is put in place while the run
// goes on, the files the run went on to are left as they were, nothing is
// said of them, and nothing hidden is left.
TEST(JobsTest, AFileNotSyncedEndsTheRunAfterItsBatchAlsoWhileTheRunGoesOn) {
  for (const char* failing : {"D0/S/.F10.PRG", "D1/S/.F30.PRG", "D2/S/.F20.PRG", "D4/S/.F59.PRG"}) {
    SCOPED_TRACE(failing);
    const TreeRun run = RunBothWithShim("XBFMT_SHIM_FAIL_FSYNC", failing);
    EXPECT_EQ(run.status, 1);
    const std::string& log = run.files.at("RUN.LOG").first;
    const std::string shown = std::string(failing).replace(5, 1, "");
    EXPECT_NE(log.find("Error writing file:\t" + shown + "\n"), std::string::npos) << log;
    const size_t error = log.find("Error writing file:");
    EXPECT_EQ(log.find("Processing file", error), std::string::npos) << "the run went on";
    for (const auto& [name, file] : run.files) {
      EXPECT_EQ(name.find(".xbfmt-"), std::string::npos) << "left behind: " << name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".PRG" &&
          log.find("Processing file " + name + "...") == std::string::npos) {
        EXPECT_EQ(run.files.count(name.substr(0, name.size() - 4) + ".BAK"), 0u) << name;
      }
    }
  }
}

// A file the run cannot write (beyond the file-size limit) ends it where it
// meets that file, also while the batches before it are put in place: they
// are, with their messages first, and nothing after it is touched.
// The larger file is spread over threads and written from one of its own.
TEST(JobsTest, AWriteFailureWhileBatchesArePutInPlaceEndsTheRunAtThatFile) {
  for (const size_t size : {300000, 900000}) {
    SCOPED_TRACE(size);
    auto run = [size](const char* jobs) {
      ScratchDir dir;
      WriteTree(dir, 6, 60);
      std::string big;
      while (big.size() < size) big += "IF a\nb = 1\nENDIF\n";
      dir.Write("D4/S/G00.PRG", big);
      xbfmt_run::RunOptions options;
      options.fileSizeLimit = 200000;
      const xbfmt_run::RunResult result =
          xbfmt_run::Run(dir.path(), {"@TREE.LST", jobs, "/O=RUN.LOG"}, options);
      return TreeRun{result.status, Snapshot(dir.path())};
    };
    const TreeRun alone = run("--jobs=1");
    const TreeRun threaded = run("--jobs=16");
    ExpectSameOutcome(alone, threaded);
    EXPECT_EQ(threaded.status, 1);
    const std::string& log = threaded.files.at("RUN.LOG").first;
    EXPECT_NE(log.find("Error writing file:\tD4/S/G00.PRG"), std::string::npos) << log;
    EXPECT_EQ(log.find("Processing file D5/"), std::string::npos);
    EXPECT_EQ(threaded.files.count("D5/S/F00.BAK"), 0u);
    EXPECT_EQ(threaded.files.count("D4/S/F59.BAK"), 1u);
  }
}

// A system with few threads to spare, or none, gives a run fewer than it
// asks for: the run goes on with those it gets, the large file spread over
// them or read line by line, and leaves and says what a run one file at a
// time does.
TEST(JobsTest, ARunGoesOnWithTheThreadsTheSystemGives) {
  constexpr int kBlocks = 40000;  // a file of 680,000 bytes, spread over threads
  for (const char* threads : {"0", "1", "2", "5"}) {
    SCOPED_TRACE(std::string("threads made: ") + threads);
    auto run = [threads](const char* jobs) {
      ScratchDir dir;
      WriteTree(dir, 3, 40);
      std::string big;
      for (int i = 0; i < kBlocks; ++i) big += "IF a\nb = 1\nENDIF\n";
      dir.Write("D1/S/G00.PRG", big);
      xbfmt_run::RunOptions options;
      options.faultShim = true;
      options.environment = {{"XBFMT_SHIM_THREADS", threads}};
      const xbfmt_run::RunResult result =
          xbfmt_run::Run(dir.path(), {"@TREE.LST", jobs, "/O=RUN.LOG"}, options);
      return TreeRun{result.status, Snapshot(dir.path())};
    };
    const TreeRun threaded = run("--jobs=16");
    EXPECT_EQ(threaded.status, 0);
    ExpectSameOutcome(run("--jobs=1"), threaded);
    std::string indented;
    for (int i = 0; i < kBlocks; ++i) indented += "IF a\n\tb = 1\nENDIF\n";
    EXPECT_TRUE(threaded.files.at("D1/S/G00.PRG").first == indented);
    for (const auto& [name, file] : threaded.files)
      EXPECT_EQ(name.find(".xbfmt-"), std::string::npos) << "left behind: " << name;
  }
}

// A message file that a later pattern names (made by the run, so it was
// not there to be refused at the start) is still known for what it is while
// the batches before it are put in place.
TEST(JobsTest, TheMessageFileIsKnownWhileBatchesArePutInPlace) {
  auto run = [](const char* jobs) {
    ScratchDir dir;
    WriteTree(dir, 6, 60);
    const xbfmt_run::RunResult result =
        xbfmt_run::Run(dir.path(), {"@TREE.LST", jobs, "/O=D5/S/LOG.PRG"});
    return TreeRun{result.status, Snapshot(dir.path())};
  };
  const TreeRun alone = run("--jobs=1");
  const TreeRun threaded = run("--jobs=16");
  EXPECT_EQ(alone.status, 0);
  ExpectSameOutcome(alone, threaded);
  EXPECT_NE(threaded.files.at("D5/S/LOG.PRG").first.find("Skipped file D5/S/LOG.PRG: it is the message file."),
            std::string::npos);
}
#endif  // the fault shim and the file-size limit are POSIX only

#ifndef _WIN32
// An interrupt in the middle of a run with many threads leaves what a run
// one file at a time leaves: the files before some point rewritten with
// their backups, the others as they were, nothing hidden left behind.
TEST(JobsTest, InterruptMidRunLeavesTheFilesBeforeSomePointRewrittenAndTheRestAsTheyWere) {
  ScratchDir reference;
  WriteTree(reference, 6, 60);
  const auto originals = Snapshot(reference.path());
  const xbfmt_run::RunResult full =
      xbfmt_run::Run(reference.path(), {"@TREE.LST", "--jobs=1", "/O=RUN.LOG"});
  ASSERT_EQ(full.status, 0);
  const auto rewritten = Snapshot(reference.path());
  // The order the run takes the files in, from its messages.
  std::vector<std::string> order;
  const std::string& log = rewritten.at("RUN.LOG").first;
  const std::string mark = "Processing file ";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    order.push_back(log.substr(start, log.find("...", start) - start));
  }
  ASSERT_EQ(order.size(), 360u);

  // The second lands where the workers are on the next folder's files,
  // read ahead from the list file.
  for (const int after : {20, 64, 150}) {
    SCOPED_TRACE("interrupted after " + std::to_string(after) + " backups");
    ScratchDir dir;
    WriteTree(dir, 6, 60);
    xbfmt_run::RunOptions options;
    bool sent = false;
    options.whileRunning = [&](pid_t pid) {
      if (sent) return;
      int backups = 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        backups += entry.path().extension() == ".BAK";
      if (backups >= after) {
        kill(pid, SIGINT);
        sent = true;
      }
    };
    const xbfmt_run::RunResult run =
        xbfmt_run::Run(dir.path(), {"@TREE.LST", "--jobs=16", "/O=RUN.LOG"}, options);
    EXPECT_EQ(run.status, 0);
    const auto left = Snapshot(dir.path());
    // The interrupt's notice goes straight to the message file, wherever the
    // messages written before it have come to.
    std::string log = left.at("RUN.LOG").first;
    const std::string notice = "\nControl-Brk Intercepted\n";
    if (const size_t at = log.find(notice); at != std::string::npos) log.erase(at, notice.size());
    bool stillBefore = true;
    size_t done = 0;
    for (const std::string& name : order) {
      SCOPED_TRACE(name);
      const std::string backup = name.substr(0, name.size() - 4) + ".BAK";
      const bool unchangedByAnyRun = rewritten.at(name) == originals.at(name);
      if (unchangedByAnyRun) continue;
      // The messages, held back while batches were put in place, say what
      // became of each file.
      const long count = CountOf(log, name);
      if (left.at(name) == rewritten.at(name)) {
        EXPECT_TRUE(stillBefore) << "a file after one left as it was is rewritten";
        EXPECT_TRUE(left.count(backup) && left.at(backup) == originals.at(name));
        EXPECT_GT(count, 0) << "rewritten, yet not said to be";
        ++done;
      } else {
        stillBefore = false;
        EXPECT_TRUE(left.at(name) == originals.at(name))
            << "neither its original nor what a whole run makes of it";
        EXPECT_EQ(left.count(backup), 0u);
        EXPECT_EQ(count, 0) << "left as it was, yet said to have lines indented";
      }
    }
    EXPECT_GE(done, static_cast<size_t>(after));
    for (const auto& [name, file] : left)
      EXPECT_EQ(name.find(".xbfmt-"), std::string::npos) << "left behind: " << name;
  }
}
#endif  // the interrupt is a POSIX signal here

TEST(JobsTest, OnlyAPositiveNumberIsAJobCount) {
  ScratchDir dir;
  dir.Write("A.PRG", "if a\nx\nendif\n");
  for (const char* word : {"--jobs=0", "--jobs=", "--jobs=x", "--jobs=-2", "--jobs"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(xbfmt_run::Run(dir.path(), {"A", word}).status, 0);
    EXPECT_EQ(dir.Read("A.PRG"), "if a\nx\nendif\n");
  }
  EXPECT_EQ(xbfmt_run::Run(dir.path(), {"A", "--jobs=3"}).status, 0);
  EXPECT_EQ(dir.Read("A.PRG"), "if a\n\tx\nendif\n");
}

}  // namespace
