#include "cli/unified_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Applies a unified diff made by AppendUnifiedDiff to `before`, the way
// patch does: every hunk's context and removed lines must be found where the
// header says. Returns the result, or "<mismatch>".
std::string Apply(const std::string& before, const std::string& diff) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < before.size();) {
    size_t end = before.find('\n', start);
    end = end == std::string::npos ? before.size() : end + 1;
    lines.push_back(before.substr(start, end - start));
    start = end;
  }
  std::vector<std::string> diffLines;
  for (size_t start = 0; start < diff.size();) {
    size_t end = diff.find('\n', start) + 1;
    diffLines.push_back(diff.substr(start, end - start));
    start = end;
  }
  std::string out;
  size_t next = 0;  // the first line of `before` not yet copied
  for (size_t i = 2; i < diffLines.size();) {
    size_t oldStart = 0, oldCount = 1;
    const std::string& header = diffLines[i];
    if (header.rfind("@@ -", 0) != 0) return "<mismatch>";
    oldStart = std::stoul(header.substr(4));
    const size_t comma = header.find(',');
    if (comma != std::string::npos && comma < header.find(' ', 4))
      oldCount = std::stoul(header.substr(comma + 1));
    const size_t first = oldCount == 0 ? oldStart : oldStart - 1;
    while (next < first) out += lines[next++];
    for (++i; i < diffLines.size() && diffLines[i].rfind("@@", 0) != 0; ++i) {
      std::string text = diffLines[i].substr(1);
      const bool noNewline =
          i + 1 < diffLines.size() && diffLines[i + 1] == "\\ No newline at end of file\n";
      if (noNewline) text.pop_back();
      const char mark = diffLines[i][0];
      if (mark == ' ' || mark == '-') {
        if (next >= lines.size() || lines[next] != text) return "<mismatch>";
        ++next;
      }
      if (mark == ' ' || mark == '+') out += text;
      if (noNewline) ++i;
    }
  }
  while (next < lines.size()) out += lines[next++];
  return out;
}

std::string Diff(const std::string& before, const std::string& after) {
  std::string out;
  AppendUnifiedDiff(before, after, "a/x.prg", "b/x.prg", out);
  return out;
}

TEST(UnifiedDiffTest, SmallCasesAsDiffWritesThem) {
  struct Case {
    const char* before;
    const char* after;
    const char* hunks;  // after the two header lines
  };
  const Case cases[] = {
      {"a\nb\nc\n", "a\nB\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"", "x\n", "@@ -0,0 +1 @@\n+x\n"},
      {"x\n", "", "@@ -1 +0,0 @@\n-x\n"},
      {"if a\nx", "if a\n\tx\n",
       "@@ -1,2 +1,2 @@\n if a\n-x\n\\ No newline at end of file\n+\tx\n"},
      {"a\r\nb\r\n", "a\r\n\tb\r\n", "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+\tb\r\n"},
      // Changes more than six kept lines apart make two hunks.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", "x\n2\n3\n4\n5\n6\n7\n8\ny\n",
       "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-9\n+y\n"},
      // Six or fewer make one.
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "x\n2\n3\n4\n5\n6\n7\ny\n",
       "@@ -1,8 +1,8 @@\n-1\n+x\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+y\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Diff(c.before, c.after), std::string("--- a/x.prg\n+++ b/x.prg\n") + c.hunks)
        << c.before;
  }
  EXPECT_EQ(Diff("same\n", "same\n"), "");
}

// Header names as git writes them, which `patch` reads back whole.
TEST(UnifiedDiffTest, HeaderNamesThatPatchWouldCutAreQuotedOrEndInATab) {
  const std::pair<std::string, std::string> cases[] = {
      {"src/Main.prg", "a/src/Main.prg"},
      {"My Docs/x y.prg", "a/My Docs/x y.prg\t"},
      {"tab\there.prg", "\"a/tab\\there.prg\""},
      {"line\nend.prg", "\"a/line\\nend.prg\""},
      {"say \"hi\".prg", "\"a/say \\\"hi\\\".prg\""},
      {"back\\slash.prg", "\"a/back\\\\slash.prg\""},
      {"bell\x07\x1B.prg", "\"a/bell\\a\\033.prg\""},
      {"\xC9"
       "cole.prg",
       "a/\xC9"
       "cole.prg"},  // bytes of a code page stay as they are
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(DiffFileName("a/", path), name) << path;
}

// Random texts and random edits of them, some large: every diff applies and
// gives exactly the edited text.
TEST(UnifiedDiffTest, EveryDiffAppliesToGiveTheNewText) {
  std::mt19937 random(13);
  const std::string alphabet[] = {"a\n", "b\n", "\tc\n", "\n", "d\r\n", "e"};
  for (int round = 0; round < 300; ++round) {
    const int length = round < 290 ? static_cast<int>(random() % 40) : 3000;
    std::string before, after;
    for (int i = 0; i < length; ++i) {
      const std::string line = alphabet[random() % 5] + std::to_string(random() % 3);
      before += line;
      switch (random() % 6) {
        case 0:
          break;  // deleted
        case 1:
          after += "new" + line;
          break;
        case 2:
          after += line + line;
          break;
        default:
          after += line;
      }
    }
    if (random() % 3 == 0) before += alphabet[5];  // no line end at the end
    if (random() % 3 == 0) after += alphabet[5];
    const std::string diff = Diff(before, after);
    EXPECT_EQ(Apply(before, diff), after) << "round " << round << "\n" << diff;
  }
}

// A text where every line changed, too many edits to search for: still a
// correct diff, all removed and then all added.
TEST(UnifiedDiffTest, TooManyEditsGiveOneWholeReplacement) {
  std::string before, after;
  for (int i = 0; i < 20000; ++i) {
    before += "x" + std::to_string(i) + "\n";
    after += "\tx" + std::to_string(i) + "\n";
  }
  const std::string diff = Diff(before, after);
  EXPECT_EQ(diff.substr(0, 48), "--- a/x.prg\n+++ b/x.prg\n@@ -1,20000 +1,20000 @@\n");
  EXPECT_EQ(Apply(before, diff), after);
}

}  // namespace
