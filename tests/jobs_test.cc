// A run with formatting threads writes exactly what a run one file at a time
// writes: the files, their backups and dates, the messages in their order,
// and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_files.h"
#include "xbase_generator.h"
#include "xbfmt_run.h"

namespace {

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
