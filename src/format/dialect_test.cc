#include "format/dialect.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Case {
  const char* text;
  Dialect dialect;
  int entry;  // -1: no row
  // Left out in entries whose row has no special rule, and in those that match no row.
  uint8_t rule = RulePlain;
};

TEST(DialectKeywordTest, RowsMatchWordsAbbreviationsAndTails) {
  // A word longer than the row's word never matches, so TRYING is not TRY, while "defi   clas"
  // passes because case is folded, four letters are enough and any run of blanks separates words.
  const Case cases[] = {
      {"DEFINE CLASS Foo AS Custom", Dialect::Vfp, kKeywordIf, RuleClassOpen},
      {"defi   clas Foo", Dialect::Vfp, kKeywordIf, RuleClassOpen},
      {"DEFINE WINDOW w FROM 1,1 TO 5,5", Dialect::Vfp, -1},
      {"DEFINE CLASS Foo", Dialect::Harbour, -1},  // not Harbour's
      {"ENDDEFINE", Dialect::Vfp, kKeywordEndIf, RuleClassClose},
      {"PROTECTED PROC Init", Dialect::Vfp, kKeywordProcedure},
      {"HIDDEN FUNCTION f", Dialect::Vfp, kKeywordFunction},
      {"PROTECTED x", Dialect::Vfp, -1},
      {"ENDPROC", Dialect::Vfp, kKeywordEndProcedure, RuleEndProcedure},
      {"ENDFUNC && done", Dialect::Vfp, kKeywordEndProcedure, RuleEndProcedure},
      {"WITH THISFORM", Dialect::Vfp, kKeywordIf},
      {"WITH = 1", Dialect::Vfp, -1},
      {"TRY", Dialect::Vfp, kKeywordIf},
      {"TRY && guard", Dialect::Vfp, kKeywordIf},
      {"TRY x", Dialect::Vfp, -1},
      {"TRYING", Dialect::Vfp, -1},
      {"CATCH TO loEx", Dialect::Vfp, kKeywordElse},
      {"STAT FUNC Main()", Dialect::Harbour, kKeywordFunction},
      {"STATIC s_n := 0", Dialect::Harbour, -1},
      {"STA FUNC f", Dialect::Harbour, -1},  // three letters abbreviate nothing
      {"EXIT PROCEDURE Done", Dialect::Harbour, kKeywordProcedure},
      {"METHOD New() CLASS TFoo", Dialect::Harbour, kKeywordFunction, RuleMethod},
      {"CLASS TFoo INHERIT TBar", Dialect::Harbour, kKeywordIf, RuleClassOpen},
      {"CLASS:New()", Dialect::Harbour, -1},
      {"END CLASS", Dialect::Harbour, kKeywordEndIf, RuleClassClose},
      {"END SWITCH", Dialect::Harbour, kKeywordEndCase},
      {"END // WITH", Dialect::Harbour, kKeywordEndIf},
      {"END SEQUENCE", Dialect::Harbour, kKeywordEndIf},
      {"END", Dialect::Harbour, -1},  // the built-in END
      {"END := 1", Dialect::Harbour, -1},
      {"DEFAULT", Dialect::Harbour, kKeywordOtherwise},
      {"DEFAULT x TO 1", Dialect::Harbour, -1},
      {"SWITCH nKey", Dialect::Harbour, kKeywordDoCase},
      {"SWITCH := 2", Dialect::Harbour, -1},
      {"END **= 2", Dialect::Harbour, -1},
      {"BEGIN SEQUENCE WITH {|e| Break(e)}", Dialect::Harbour, kKeywordIf},
      {"RECOVER USING oErr", Dialect::Harbour, kKeywordElse},
      {"ALWAYS", Dialect::Harbour, kKeywordElse},
      {"WITH OBJECT oX", Dialect::Harbour, kKeywordIf},
      {"WITH oX", Dialect::Harbour, -1},
      {"", Dialect::Harbour, -1},
      {"#define X", Dialect::Harbour, -1},
  };
  for (const Case& c : cases) {
    const DialectMatch match = FindDialectKeyword(c.text, c.dialect);
    EXPECT_EQ(match.entry, c.entry) << c.text;
    // Without a match only the entry is compared; the rule has no meaning then.
    if (c.entry >= 0) {
      EXPECT_EQ(match.rule, c.rule) << c.text;
    }
  }
}

TEST(DialectKeywordTest, OnlyExitGoesOnToTheRows) {
  EXPECT_TRUE(DialectExtends(Dialect::Harbour, kKeywordExit));
  EXPECT_FALSE(DialectExtends(Dialect::Vfp, kKeywordExit));
  EXPECT_FALSE(DialectExtends(Dialect::Harbour, kKeywordEndIf));
  EXPECT_FALSE(DialectExtends(Dialect::Classic, kKeywordExit));
}

TEST(DialectCommentTest, TrailingCommentsOutsideQuotes) {
  struct CommentCase {
    const char* text;
    size_t at;
    bool open;
  };
  const CommentCase cases[] = {
      {"x := 1 // note", 7, false},
      {"x := 1 /* note */", 7, false},
      {"x := 1 /* goes on", 7, true},
      {"? \"http://host\"", std::string::npos, false},
      {"? 'a/*b' // c", 9, false},
      {"? \"never closed // x", std::string::npos, false},
      {"x := a / b", std::string::npos, false},
      // Past the first sixteen bytes, and across their end.
      {"cLongName := cOther + 1 // note", 24, false},
      {"cName := 'a // b /* c' + 'd' /* e", 29, true},
      {"x := 123456789 /// y", 15, false},
      {"x := 1234567890 /", std::string::npos, false},
  };
  for (const CommentCase& c : cases) {
    bool open = false;
    EXPECT_EQ(FindTrailingComment(c.text, open), c.at) << c.text;
    EXPECT_EQ(open, c.open) << c.text;
  }
}

// The comment a byte at a time, as the scan must find it.
size_t TrailingCommentByBytes(std::string_view text, bool& open) {
  open = false;
  // Written as i + 1 < size, since size() - 1 would wrap around on an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, i + 1);
      // An unclosed quote takes in the rest of the line, so no comment can follow.
      if (close == text.npos) return text.npos;
      // The loop's own ++i then steps past the closing quote.
      i = close;
    } else if (c == '/' && (text[i + 1] == '/' || text[i + 1] == '*')) {
      open = text[i + 1] == '*' && text.find("*/", i + 2) == text.npos;
      return i;
    }
  }
  return text.npos;
}

TEST(DialectCommentTest, TheScanFindsWhatAByteLoopFinds) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Mostly quotes, slashes, stars and blanks, so that short texts often hold comments and quoted
  // strings; the index below leaves out the terminating zero.
  const char alphabet[] = "ab /*\"'\t";
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 69: empty texts, partial blocks and several full blocks.
    std::string text(random() % 70, ' ');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    bool open = false, expectedOpen = false;
    // ASSERT ends the test at the first difference instead of reporting up to 20000 rounds.
    ASSERT_EQ(FindTrailingComment(text, open), TrailingCommentByBytes(text, expectedOpen)) << text;
    ASSERT_EQ(open, expectedOpen) << text;
  }
}

TEST(DialectCommentTest, DumpPragmas) {
  EXPECT_TRUE(IsDumpPragma("#pragma BEGINDUMP", true));
  EXPECT_TRUE(IsDumpPragma("#PRAGMA  begindump", true));
  EXPECT_FALSE(IsDumpPragma("#pragma BEGINDUMP", false));
  EXPECT_TRUE(IsDumpPragma("#pragma ENDDUMP", false));
  // The word must end where the keyword does: the S after ENDDUMP is a word character.
  EXPECT_FALSE(IsDumpPragma("#pragma ENDDUMPS", false));
  EXPECT_FALSE(IsDumpPragma("#pragmaENDDUMP", false));
  EXPECT_FALSE(IsDumpPragma("#pragma -w3", true));
}

}  // namespace
