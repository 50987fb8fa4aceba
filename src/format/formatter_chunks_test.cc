// The chunked loop against the sequential one: the same bytes, results,
// findings and directive calls, wherever the chunks are cut.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format/format_test_support.h"
#include "format/formatter.h"
#include "format/keyword_file.h"
#include "format/settings.h"
#include "platform/file.h"

namespace {

// Lines that move the state the chunks carry: blocks of every kind, TEXT,
// continued SELECT statements, continuations, procedures, listings and
// documentation headers, old diagram leaders, comments, directives,
// assignments to keyword-named variables.
const std::vector<std::string> kLines = {
    "PROCEDURE Main", "FUNCTION Calc", "RETURN", "RETURN x", "IF x > 1", "ELSE", "ENDIF",
    "DO WHILE .T.", "ENDDO", "EXIT", "LOOP", "DO CASE", "CASE y = 1", "OTHERWISE", "ENDCASE",
    "FOR i = 1 TO 10", "NEXT", "SCAN", "ENDSCAN", "TEXT", "some text IF", "ENDTEXT",
    "SELECT a, b ;", "FROM t ;", "WHERE x = 1 ;", "ORDER BY a", "SELECT 1", "x = y + ;",
    "   1", "store 1 to text", "text = 'abc'", "for_row = 6", "replace name with upper(name)",
    "x = 1  && a comment", "y=2&&other", "* a comment", "&& only a comment", "NOTE a note",
    "*| old listing line", "*!* documentation header", "*: header too", "*# LIST x",
    "\xB3   \xDA\xC4IF z", "\xC0\xC4" "ENDIF", "   \t  nested = 1", "", "   ", "\\ backslash",
    "if a;", "  .and. b", "endi", "proc Other", "func F2", "retu .T.", "@ 1,1 SAY 'x'",
    "do case", "case .t.", "endcase", "WHILE x", "END", "UNION", "INTO CURSOR c",
};

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int k = 0; k < times; ++k) repeated += text;
  return repeated;
}

std::string RandomText(std::mt19937& random, size_t lines, const std::string& end) {
  std::string text;
  for (size_t k = 0; k < lines; ++k) {
    text += kLines[random() % kLines.size()];
    if (random() % 7 == 0) text += "  \t";
    text += end;
  }
  return text;
}

// Answers every directive with one listing line and keeps the calls.
class EchoDirectives : public DirectiveHandler {
 public:
  bool RunDirective(std::string_view text, LineSink& listing) override {
    calls.emplace_back(text);
    listing.Line("*| listed " + std::to_string(calls.size()));
    return true;
  }
  std::vector<std::string> calls;
};

// Keeps the findings, and the progress marks between them.
class KeepFindings : public Reporter {
 public:
  void LineRead() override { ++marks; }
  void KeywordAssigned(const char* keyword, int64_t line) override {
    found.emplace_back(std::string(keyword) + " after " + std::to_string(marks) + " marks", line);
  }
  std::vector<std::pair<std::string, int64_t>> found;
  int64_t marks = 0;
};

struct Outcome {
  std::string text;
  FormatResult result;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, int64_t>> found;
  int64_t marks = 0;
  RunState run;
};

// Formats `text` twice in one run (the diagram carries from text to text),
// with `threads` threads and `chunkBytes` pieces.
Outcome Format(const std::string& text, const FormatSettings& settings, int threads,
               size_t chunkBytes) {
  Outcome outcome;
  EchoDirectives directives;
  KeepFindings findings;
  for (int pass = 0; pass < 2; ++pass) {
    platform::StringSource source(text.data(), text.size());
    platform::StringSink sink(outcome.text);
    OutputFile output(sink);
    Formatter formatter(settings, outcome.run, &directives, &findings, /*progress=*/true);
    formatter.UseThreads(threads, chunkBytes);
    outcome.result = formatter.Run(source, output);
    output.Flush();
  }
  outcome.calls = directives.calls;
  outcome.found = findings.found;
  outcome.marks = findings.marks;
  return outcome;
}

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.text, b.text) << what;
  EXPECT_EQ(a.result.lineCount, b.result.lineCount) << what;
  EXPECT_EQ(a.result.keepFileTime, b.result.keepFileTime) << what;
  EXPECT_EQ(a.result.textBlockOpen, b.result.textBlockOpen) << what;
  EXPECT_EQ(a.result.textStartLine, b.result.textStartLine) << what;
  EXPECT_EQ(a.result.interrupted, b.result.interrupted) << what;
  EXPECT_EQ(a.calls, b.calls) << what;
  EXPECT_EQ(a.found, b.found) << what;
  EXPECT_EQ(a.marks, b.marks) << what;
  EXPECT_EQ(a.run.glyphDepth, b.run.glyphDepth) << what;
  EXPECT_EQ(a.run.commentCursor, b.run.commentCursor) << what;
}

FormatSettings Settings(const std::string& name) {
  FormatSettings settings;
  if (name.find('G') != std::string::npos) settings.ActionDiagram = 1;
  if (name.find('M') != std::string::npos) settings.AlignComments = 1;
  if (name.find('R') != std::string::npos) settings.RemoveDocHeaders = 1;
  if (name.find('F') != std::string::npos) settings.IndentProcs = 1;
  if (name.find('N') != std::string::npos) settings.RunDirectives = 0;
  if (name.find('K') != std::string::npos) {
    settings.CapKeywords = 1;
    settings.SqueezeSpaces = 1;
    settings.ExpandKeywords = 1;
    settings.words = LoadKeywordText("STORE\nREPLACE\nUPPER\nTEXT\nRETURN\nSELECT\n", settings);
  }
  return settings;
}

TEST(ChunkedFormatterTest, WritesWhatTheSequentialLoopWrites) {
  std::mt19937 random(20261225);
  for (const char* name : {"", "G", "M", "GM", "R", "F", "N", "K", "KGM"}) {
    const FormatSettings settings = Settings(name);
    for (int round = 0; round < 6; ++round) {
      const std::string end = round % 3 == 2 ? "\r\n" : "\n";
      std::string text = RandomText(random, 400, end);
      if (round == 4) text.pop_back();  // no line end after the last line
      const Outcome sequential = Format(text, settings, 0, Formatter::kChunkBytes);
      for (size_t chunk : {size_t{1}, size_t{40}, size_t{333}, size_t{4096}}) {
        const std::string what = std::string("settings '") + name + "' round " +
                                 std::to_string(round) + " chunk " + std::to_string(chunk);
        ExpectSame(Format(text, settings, 3, chunk), sequential, what);
      }
    }
  }
}

// The comment column is guessed at a chunk's start; long code moves it
// out, so that chunks begin away from where a procedure leaves it, and
// their first lines are formatted again, with the same outcome.
TEST(ChunkedFormatterTest, TheCommentColumnIsMended) {
  std::string pushed;
  for (int k = 0; k < 400; ++k)
    pushed += "a_rather_long_name_" + std::to_string(k) + " = another_long_name + 1  && c\n" +
              (k % 50 == 7 ? "PROCEDURE P\n" : "");
  const Outcome comments = Format(pushed, Settings("M"), 3, 500);
  EXPECT_GT(comments.result.linesFormattedAgain, 0);
  ExpectSame(comments, Format(pushed, Settings("M"), 0, 500), "M");
}

// Each chunk is formatted from a guess of its start: in order, its lines
// are formatted again only up to its first procedure line where the real
// state agrees, and the rest of the guessed output is taken, exactly.
TEST(ChunkedFormatterTest, LinesAreFormattedAgainOnlyUntilTheGuessAgrees) {
  std::mt19937 random(5);
  std::string text;
  // No TEXT line: a TEXT block left open would hold the rest.
  for (int k = 0; k < 60; ++k) {
    text += "PROCEDURE P" + std::to_string(k) + "\n";
    for (int line = 0; line < 50; ++line) {
      const std::string& chosen = kLines[random() % kLines.size()];
      if (chosen != "TEXT") text += chosen + "\n";
    }
  }
  for (const char* name : {"", "G", "R", "GM", "K"}) {
    const FormatSettings settings = Settings(name);
    const Outcome sequential = Format(text, settings, 0, Formatter::kChunkBytes);
    const Outcome chunked = Format(text, settings, 3, 2000);
    ExpectSame(chunked, sequential, name);
    EXPECT_LT(chunked.result.linesFormattedAgain * 4, sequential.result.lineCount) << name;
  }
}

// The end-of-file mark, a byte order mark, a text shorter than a chunk, a
// line longer than many chunks: each takes its own way through the loop.
TEST(ChunkedFormatterTest, EdgesOfTheTextComeOutTheSame) {
  std::mt19937 random(7);
  const std::string body = RandomText(random, 120, "\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mark at the end", body + "\x1A"},
      {"mark and line ends after it", body + "RETURN\x1A\r\n\n"},
      {"mark in the middle", body + "x = 1\x1A\n" + body},
      {"byte order mark", "\xEF\xBB\xBF" + body},
      {"byte order mark behind a leader", "\xB3   \xEF\xBB\xBFIF x\n" + body},
      {"empty", ""},
      {"one line", "IF x"},
      {"a very long line", body + "x = '" + std::string(5000, 'a') + "' && c\n" + body},
      {"very long lines first",
       "IF x = '" + std::string(5000, 'a') + "'\n" + std::string(3000, 'b') + "\n" + body},
      {"open TEXT block", body + "TEXT\nabc\n"},
      // Where a chunk's guessed start is wrong and its procedure lines do
      // not set the state the guess has there.
      {"procedures inside a TEXT block",
       "TEXT\n" + Repeat("PROCEDURE P\nIF x\n", 40) + "ENDTEXT\n" + body},
      {"continued lines before procedures", Repeat("x = 1 ;\nPROCEDURE P\nIF a\n", 40) + body},
      {"continued SELECT over procedure lines",
       Repeat("SELECT a ;\nPROCEDURE P ;\nFROM t\nIF a\n", 40)},
      {"TEXT block opened after procedures",
       body + Repeat("PROCEDURE P\nIF a\n", 40) + "TEXT\nabc\n"},
      {"directives after procedures", Repeat("PROCEDURE P\nIF x\n*# LIST y\nENDIF\n", 30)},
      {"one line dropped, after a procedure",
       Repeat("PROCEDURE P\nIF x\nENDIF\n", 60) + "PROCEDURE Q\nx = 1\n*!* doc\n" +
           Repeat("PROCEDURE P\nIF x\nENDIF\n", 20)},
      {"listings after procedures",
       Repeat("PROCEDURE P\n*!* doc\n*# LIST y\n*| listed\nIF x\n", 30)},
  };
  for (const char* name : {"", "GM", "R"}) {
    const FormatSettings settings = Settings(name);
    for (const auto& [what, text] : cases) {
      const Outcome sequential = Format(text, settings, 0, Formatter::kChunkBytes);
      for (size_t chunk : {size_t{1}, size_t{64}, size_t{1000}})
        ExpectSame(Format(text, settings, 2, chunk), sequential,
                   what + " chunk " + std::to_string(chunk) + " settings '" + name + "'");
    }
  }
}

}  // namespace

namespace {

// A stop in the middle of a spread run ends it, told as an interrupt, and
// what was written by then is the start of what the whole run writes: no
// piece given up on the stop is written.
TEST(ChunkedFormatterTest, AStopEndsTheRunWithOnlyWholePiecesWritten) {
  std::mt19937 random(3);
  const std::string text = RandomText(random, 4000, "\n");
  const FormatSettings settings = Settings("G");
  const Outcome whole = Format(text, settings, 0, Formatter::kChunkBytes);
  for (int reads : {5, 40, 200}) {
    StopFlag stop{0};
    format_test::StoppingSource source(text, 64, reads, stop);
    std::string written;
    platform::StringSink sink(written);
    RunState run;
    EchoDirectives directives;
    {
      OutputFile output(sink);
      Formatter formatter(settings, run, &directives);
      formatter.StopOn(&stop);
      formatter.UseThreads(3, 64);
      EXPECT_TRUE(formatter.Run(source, output).interrupted) << reads;
      output.Flush();
    }
    EXPECT_EQ(whole.text.compare(0, written.size(), written), 0) << reads;
  }
}

}  // namespace
