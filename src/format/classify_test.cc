#include "format/classify.h"

#include <gtest/gtest.h>

#include "format/format_test_support.h"

#include <random>
#include <string>

#include "format/line_output.h"
#include "format/structure_keywords.h"

namespace {

class ClassifyTest : public format_test::FormatStateTest {
 protected:
  LineClassRecord Classify(std::string_view text, bool inTextBlock = false) {
    LineClassRecord record;
    record.flags = 0xFF;
    record.KeywordIndex = 99;
    ClassifyLine(text, record, inTextBlock, InContinuation);
    return record;
  }
};

constexpr int kNone = -1;

struct KeywordCase {
  const char* text;
  int keyword;  // index into StructureKeywords, or kNone
};

// Texts and the structure keyword each begins with.
const KeywordCase kKeywordCases[] = {
    {"IF x", 18},
    {"if(x)", 18},
    {"IF!x", 18},
    {"IF", 18},
    {"IFX = 1", kNone},
    {"IF_X = 1", kNone},  // a variable whose name begins with IF
    {"for_row = 6", kNone},
    {"IF.T.", kNone},
    {"DO WHILE x", 2},
    {"do whil x", 2},
    {"DO W", 2},
    {"DO\tWHILE x", kNone},  // a two-word keyword holds one space
    {"DO CA", 1},
    {"DO CASEY", kNone},
    {"DO", kNone},
    {"DO MyProc", kNone},
    {"ELSE", 3},
    {"ELSEIF x", 4},
    {"ELSEX", kNone},
    {"END", 5},
    {"end", 5},
    {"END IF", kNone},
    {"END &&", kNone},
    {"END;", kNone},
    {"ENDI", 9},
    {"ENDIF", 9},
    {"ENDD1", 7},
    {"ENDDO", 7},
    {"ENDC", 6},
    {"ENDS", 10},
    {"ENDT", 11},
    {"ENDTEXT", 11},
    {"ENDF", 8},
    {"FOR i = 1 TO 10", 13},
    {"FOREACH x", kNone},
    {"FROM t", 14},
    {"FUNC Foo", 15},
    {"FUNCTION Foo(a)", 15},
    {"SELE 1", 27},
    {"SELECT a, b ;", 27},
    {"GROUP x", 16},
    {"GROUP BY x", 16},
    {"ORDER x", 22},
    {"HAVI x", 17},
    {"INTO CURSOR c", 19},
    {"OTHE", 23},
    {"OTHERWISE", 23},
    {"PROC Main", 24},
    {"RETU .T.", 25},
    {"RETURN", 25},
    {"SCAN FOR x", 26},
    {"TEXT", 28},
    {"UNION ;", 29},
    {"WHER x", 30},
    {"WHILE x", 31},
    {"EXIT", 12},
    {"LOOP", 20},
    {"NEXT", 21},
    {"CASE y = 1", 0},
    {"CASEX", kNone},
    {"NOTE alone", kNone},
    {"x = 1", kNone},
    {"", kNone},
    {"\xAB"
     "IF x",
     kNone},  // bytes above 127 are no letters
    {"IF\xAB", kNone},
    {"ZZZZ", kNone},  // after the last entry
    // A keyword's name followed by an assignment is a variable.
    {"for = .T.", kNone},
    {"while = .T.", kNone},
    {"next = .T.", kNone},
    {"Text = .NULL.", kNone},
    {"Text\t=\t.NULL.", kNone},
    {"text=1", kNone},
    {"FOR := 1", kNone},
    {"loop += 1", kNone},
    {"exit -= 1", kNone},
    {"case *= 2", kNone},
    {"SCAN /= 2", kNone},
    {"case %= 2", kNone},
    {"next ^= 2", kNone},
    {"text **= 2", kNone},
    {"CASE ** 2", 0},  // an operator without '=' assigns nothing
    {"CASE *", 0},
    {"GROUP = 1", kNone},
    {"RETU = 1", kNone},
    {"IF x = 1", 18},  // the assignment must follow the keyword's word
    {"IF = = 1", kNone},
    {"IF == x", 18},  // a comparison
    {"WHILE ==", 31},
    {"IF =", kNone},
    {"IF !x = 1", 18},
    {"IF (x) = 1", 18},
    {"IF :x", 18},
    {"IF +x", 18},
    {"RETURN -1", 25},
    {"RETURN ::x", 25},
    {"ENDD1 = 5", 7},  // the abbreviation's word goes on with a digit
};

TEST_F(ClassifyTest, FindsTheLeadingStructureKeyword) {
  for (const KeywordCase& c : kKeywordCases) {
    EXPECT_EQ(FindStructureKeyword(c.text), c.keyword) << '"' << c.text << '"';
    LineClassRecord record = Classify(c.text);
    EXPECT_EQ(record.Has(KeywordLine), c.keyword != kNone) << c.text;
    EXPECT_EQ(record.KeywordIndex, c.keyword == kNone ? 0 : c.keyword) << c.text;
  }
}

TEST_F(ClassifyTest, EveryTableNameIsFoundAsTheWholeLine) {
  // The table drives recognition; any entry added in order is found too.
  for (int i = 0; i < kStructureKeywordCount; ++i)
    EXPECT_EQ(FindStructureKeyword(Options.keywords[i].name), i) << Options.keywords[i].name;
}

struct FlagCase {
  const char* text;
  uint8_t flags;
};

const FlagCase kFlagCases[] = {
    {"NOTE this", CommentLine},
    {"note\tthis", CommentLine},
    {"NOTE", 0},
    {"NOTES", 0},
    {"* comment", CommentLine},
    {"*", CommentLine},
    {"x = 1 ; && why", Continued | InlineComment},
    {"x = 1 && why ;", InlineComment},
    {"x = 1 ;", Continued},
    {"x = 1 ;  \t", Continued},
    {"x = \"a && b\"", InlineComment},  // quotes are not looked at
    {"x = a & b", 0},
    {"x = a &", 0},
    {"&& a comment", CommentLine | InlineComment},
    {"&& a comment ;", CommentLine | InlineComment},
    {"* a comment ;", CommentLine},
    {"*# List File x", CommentLine | DirectiveLine},
    {"*#", CommentLine | DirectiveLine},
    {"&&# not a directive", CommentLine | InlineComment},
    {"\\ text ;", BackslashLine},
    {"\\ text && x", BackslashLine},
    {"\\IF x", BackslashLine},
    {"IF x ;", KeywordLine | Continued},
    {"ENDIF && done", KeywordLine | InlineComment},
    {";", Continued},
    {"", 0},
};

TEST_F(ClassifyTest, SetsTheLineFlags) {
  for (const FlagCase& c : kFlagCases)
    EXPECT_EQ(Classify(c.text).flags, c.flags) << '"' << c.text << '"';
}

TEST_F(ClassifyTest, InsideTextBlockOnlyKeywordsAreFound) {
  EXPECT_EQ(Classify("ENDTEXT", true).flags, KeywordLine);
  EXPECT_EQ(Classify("ENDTEXT", true).KeywordIndex, kKeywordEndText);
  EXPECT_EQ(Classify("x = 1 ; && c", true).flags, 0);
  EXPECT_EQ(Classify("&& c", true).flags, CommentLine);
  EXPECT_EQ(Classify("*# List File x", true).flags, CommentLine | DirectiveLine);
}

TEST_F(ClassifyTest, ContinuationLineIsNeverAKeywordLine) {
  InContinuation = true;
  LineClassRecord record = Classify("ENDIF");
  EXPECT_EQ(record.flags, 0);
  EXPECT_EQ(record.KeywordIndex, 0);
  EXPECT_EQ(Classify("IF x ;").flags, Continued);
}

TEST(SkipLeaderTest, StripsOnlyWhatTheActionDiagramDraws) {
  struct {
    std::string line;
    std::string text;
  } cases[] = {
      {"  \xC9\xCD" "DO WHILE x", "DO WHILE x"},
      {"\t\t x = 1", "x = 1"},
      {"  v\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD" "EXIT", "EXIT"},
      {"  ^\xCD\xCD\xCD\xCD\xCD" "LOOP", "LOOP"},
      {"<\xCD\xCD\xCD" "RETURN", "RETURN"},
      {"<\xCD\xCD\xCD\xCD\xCD\xCD\xCD" "RETURN", "RETURN"},
      {"  \xBA   \xB3   x = 1", "x = 1"},
      {"  \xBA     \xB3   1", "1"},  // continuation mark
      {"  \xBA   \xBA", ""},           // an empty line inside two blocks
      {"  \xBA   \xDA\xC4" "IF x", "IF x"},
      {"  \xBA   \xC0\xC4" "endif", "endif"},
      {"v\xCD\xCD\xCD\xCD\xCDv\xCD\xCD\xCD\xCD\xCDproc x", "proc x"},  // an arrow's word may be an arrow
      {"\xC9\xCD\xDA\xC4" "IF x", "\xC9\xCD\xDA\xC4" "IF x"},  // a pair only before a word
      {"v = 1", "v = 1"},  // an arrow head only before its line
      {"v\xCD = 1", "v\xCD = 1"},  // and only when a word follows
      {"<", "<"},
      {"   ", ""},
      {"", ""},
      {std::string("  \0x", 4), std::string("\0x", 2)},  // NUL is text
      // Any other byte above 127 is text.
      {"\xAB" "x", "\xAB" "x"},
      {"\xA8" "x", "\xA8" "x"},
      {"  \xC9" "cole", "\xC9" "cole"},               // \xC9cole in code page 1252
      {"\xD1" "and\xFA = 1", "\xD1" "and\xFA = 1"},   // \xD1and\xFA
      {"\xBF" "Desea", "\xBF" "Desea"},
      {"\xE1\xE2\xE0\xAE\xAA\xA0", "\xE1\xE2\xE0\xAE\xAA\xA0"},  // Cyrillic in code page 866
      {"\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},      // a byte order mark not at the file's start
      {"\xC9\xCD\xCD\xBB", "\xC9\xCD\xCD\xBB"},      // the top of a box
      {"\xC9\xCD\xCD", "\xC9\xCD\xCD"},
      {"\xBA" "Name\xBA", "\xBA" "Name\xBA"},
      {"\xBA Name \xBA", "Name \xBA"},  // a box's side: cannot be told from a margin
      {"\xC3\xC4\xC4 x", "\xC3\xC4\xC4 x"},
      {"\xB3x", "\xB3x"},
  };
  for (const auto& c : cases) {
    size_t offset = SkipLeader(c.line);
    EXPECT_EQ(c.line.substr(offset), c.text) << '"' << c.line << '"';
    // What is left is text: a second skip takes nothing.
    EXPECT_EQ(SkipLeader(c.line.substr(offset)), 0u) << '"' << c.line << '"';
  }
}

TEST(LeadingWordLengthTest, CountsLettersDotsAndUnderscoresButAtLeastTheMinimum) {
  EXPECT_EQ(LeadingWordLength("IF x", 0), 2);
  EXPECT_EQ(LeadingWordLength("IF x", 4), 4);
  EXPECT_EQ(LeadingWordLength("IF", 4), 4);
  EXPECT_EQ(LeadingWordLength("", 4), 4);
  EXPECT_EQ(LeadingWordLength("", 0), 0);
  EXPECT_EQ(LeadingWordLength("a.b_c1", 0), 5);
  EXPECT_EQ(LeadingWordLength("DO WHILE x", 4), 8);
  EXPECT_EQ(LeadingWordLength("123abc", 0), 0);
  EXPECT_EQ(LeadingWordLength("\xC0" "abc", 0), 0);
  // A huge word saturates instead of wrapping around.
  EXPECT_EQ(LeadingWordLength(std::string(70000, 'A'), 4), UINT16_MAX);
}

}  // namespace

namespace {

// The plainest statement of keyword recognition, for comparing the fast
// search with: every entry in table order, the first one that matches wins.
// An entry matches when the text's first n = min(w, length) characters equal
// the name's (letters folded; the end of text or name counts as lower than
// any byte, and both ending together is equality), w being the leading word's
// length but at least 4, and the text ends there or goes on with one of
// " \t!(" not followed, after blanks, by an assignment (or, when the text is
// an abbreviation of the keyword, with a letter or digit).
int PlainStructureKeywordSearch(std::string_view text) {
  if (text.size() < 2) return -1;
  const size_t w = LeadingWordLength(text, 4);
  for (int index = 0; index < kStructureKeywordCount; ++index) {
    const StructureKeyword& entry = kBuiltInStructureKeywords[index];
    const std::string_view name = entry.name;
    const size_t n = w < entry.length ? w : entry.length;
    bool equal = true;
    for (size_t k = 0; k < n && equal; ++k) {
      const bool textEnded = k >= text.size();
      const bool nameEnded = k >= name.size();
      if (textEnded || nameEnded) {
        equal = textEnded && nameEnded;
        break;
      }
      const unsigned char t = static_cast<unsigned char>(text[k]);
      const unsigned char folded = (t >= 'a' && t <= 'z') ? static_cast<unsigned char>(t - 32) : t;
      equal = folded == static_cast<unsigned char>(name[k]);
    }
    if (!equal) continue;
    if (n >= text.size()) return index;
    const unsigned char next = static_cast<unsigned char>(text[n]);
    if (next == ' ' || next == '\t' || next == '!' || next == '(') {
      size_t at = n;
      while (at < text.size() && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13))) ++at;
      const std::string_view op = text.substr(at, 2);
      const bool assignment = (!op.empty() && op[0] == '=' && op != "==") || op == ":=" ||
                              op == "+=" || op == "-=" || op == "*=" || op == "/=";
      if (!assignment) return index;
      continue;
    }
    const bool alnum = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
                       (next >= '0' && next <= '9');
    if (entry.length > w && alnum) return index;
  }
  return -1;
}

TEST(FindStructureKeywordTest, AgreesWithThePlainSearchOnManyRandomTexts) {
  // Texts made of keyword pieces, case changes and the characters that end or
  // continue a word, so that near misses of every entry come up often.
  std::string alphabet = "ABCDEFGHILNOPRSTUVWXY abcdefhilnorstuw\t!(_.;&19*\xCD\xDA==:+-/";
  alphabet += '\0';
  std::mt19937 random(12345);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string text;
  for (int round = 0; round < 400000; ++round) {
    text.clear();
    if (pick(4) != 0) {
      std::string_view name = kBuiltInStructureKeywords[pick(kStructureKeywordCount)].name;
      text.assign(name.substr(0, 1 + pick(name.size())));
      for (char& c : text)
        if (pick(3) == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (pick(4) == 0 && !text.empty()) text[pick(text.size())] = alphabet[pick(alphabet.size())];
    }
    for (size_t extra = pick(4) == 0 ? pick(30) : pick(5); extra > 0; --extra)
      text += alphabet[pick(alphabet.size())];
    const int expected = PlainStructureKeywordSearch(text);
    ASSERT_EQ(FindStructureKeyword(text), expected) << '"' << text << '"';
    // A whole block loaded from a padded text: the bytes after its end, word
    // characters among them, do not count.
    std::string padded = text;
    for (size_t k = 0; k < bytescan::kPadding; ++k) padded += alphabet[pick(alphabet.size())];
    ASSERT_EQ(keyword_match::Find(std::string_view(padded.data(), text.size()),
                                  bytescan::LoadBlock(padded.data())),
              expected)
        << '"' << text << "\" then \"" << padded.substr(text.size()) << '"';
  }
}

TEST(ClassifyLineTest, PaddedLinesAreClassedAsTheOthers) {
  // Lines of leaders, keyword pieces, comments, "&&", ';' and line-end bytes,
  // with anything after their end: what the whole-block loads find must be
  // what the zero-filled ones find.
  const std::string_view pieces[] = {" ",   "\t",  "\r",    "*",      "&&",  "&",    ";",
                                     "\\", "NOTE ", "note\t", "x",      "=",   "\xCD", "\xB3",
                                     "IF",  "ENDI",  "DO CA",  "SELECT", "Ret", "text", "EL"};
  std::mt19937 random(2024);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 200000; ++round) {
    std::string line;
    const size_t length = pick(81);
    while (line.size() < length) line += pieces[pick(std::size(pieces))];
    line.resize(length);
    const size_t size = line.size();
    for (size_t k = 0; k < bytescan::kPadding; ++k)
      line += pieces[pick(std::size(pieces))][0];
    const std::string_view text(line.data(), size);
    ASSERT_EQ(SkipLeader<true>(text), SkipLeader(text)) << '"' << text << '"';
    const std::string_view leaderless = text.substr(SkipLeader(text));
    for (int context = 0; context < 4; ++context) {
      LineClassRecord plain, padded;
      ClassifyLine(leaderless, plain, context & 1, context & 2);
      ClassifyLine<true>(leaderless, padded, context & 1, context & 2);
      ASSERT_EQ(padded.flags, plain.flags) << '"' << leaderless << '"';
      ASSERT_EQ(padded.KeywordIndex, plain.KeywordIndex) << '"' << leaderless << '"';
    }
  }
}

}  // namespace

namespace {

// The classification as it reads: each flag by its own plain look at the text.
LineClassRecord PlainClassification(std::string_view text, bool inTextBlock, bool inContinuation) {
  LineClassRecord record;
  const bool backslash = !text.empty() && text[0] == '\\';
  const bool comment = IsCommentLine(text);
  if (backslash) record.Set(BackslashLine);
  if (comment) record.Set(CommentLine);
  if (comment && text.size() >= 2 && text[1] == '#') record.Set(DirectiveLine);
  if (!comment && !backslash && !inContinuation) {
    const int index = PlainStructureKeywordSearch(text);
    if (index >= 0) {
      record.Set(KeywordLine);
      record.KeywordIndex = static_cast<int8_t>(index);
    }
  }
  if (inTextBlock || backslash || (comment && text[0] != '&')) return record;
  size_t codeEnd = text.find("&&");
  if (codeEnd != text.npos) record.Set(InlineComment);
  if (codeEnd == text.npos) codeEnd = text.size();
  const size_t last = text.substr(0, codeEnd).find_last_not_of(" \t\n\v\f\r");
  if (last != text.npos && text[last] == ';' && !comment) record.Set(Continued);
  return record;
}

TEST(ClassifyLineTest, AgreesWithThePlainClassificationOnManyRandomTexts) {
  // Lines of 0 to 40 characters, across the width of the blocks the scans
  // read: keyword beginnings, comment marks, "&&", ';' and blanks.
  static constexpr char kAlphabet[] = "ABCDEFILNORSTWXY abcdefilnorstw\t*&&&;;#\\_.=(!1\xCD\xB3";
  const std::string alphabet(kAlphabet, sizeof kAlphabet);  // the final '\0' too
  std::mt19937 random(777);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string text;
  for (int round = 0; round < 200000; ++round) {
    text.clear();
    if (pick(3) != 0) text = kBuiltInStructureKeywords[pick(kStructureKeywordCount)].name;
    const size_t length = pick(41);
    while (text.size() < length) text += alphabet[pick(alphabet.size())];
    text.resize(length);
    const bool inTextBlock = pick(8) == 0;
    const bool inContinuation = pick(8) == 0;
    LineClassRecord record;
    ClassifyLine(text, record, inTextBlock, inContinuation);
    const LineClassRecord expected = PlainClassification(text, inTextBlock, inContinuation);
    ASSERT_EQ(record.flags, expected.flags) << '"' << text << '"';
    ASSERT_EQ(record.KeywordIndex, expected.KeywordIndex) << '"' << text << '"';
  }
}

}  // namespace
