#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {

// The sets of the usage screen's example.
constexpr const char* kAfter = ",([-+=<>*!/$";
constexpr const char* kBefore = ")]$-+*/=<>";

class OperatorSpacingTest : public rewrite_test::RewriteTest {
 protected:
  void SetUp() override {
    RewriteTest::SetUp();
    SetSet(Options.SpaceAfter, kAfter);
    SetSet(Options.SpaceBefore, kBefore);
    Options.SpaceOperators = 1;
  }
  std::string Both(std::string line) {
    SpaceOperatorPass(line, true);
    SpaceOperatorPass(line, false);
    return line;
  }
};

struct Case {
  std::string in, out;
};

TEST_F(OperatorSpacingTest, EachPassOfTheExample) {
  std::string line = "x=SUBSTR(cName,1,n-1)";
  SpaceOperatorPass(line, true);
  EXPECT_EQ(line, "x =SUBSTR(cName,1,n -1 )");
  SpaceOperatorPass(line, false);
  EXPECT_EQ(line, "x = SUBSTR( cName, 1, n - 1 )");
}

TEST_F(OperatorSpacingTest, Examples) {
  const Case cases[] = {
      {"a<>b", "a <> b"},
      {"customer->name", "customer->name"},
      {"IF a>=b .AND. c#d", "IF a >= b .AND. c#d"},
      {"? 'a+b'+c", "? 'a+b' + c"},
      {"x = y+1 && a+b", "x = y + 1 && a+b"},
      {"ON KEY LABEL ALT+F1 DO help", "ON KEY LABEL ALT+F1 DO help"},
      {"x = f()", "x = f()"},
      {"=f(x)", "= f( x )"},          // nothing before the first character
      {"x=a-1 && press any key", "x = a-1 && press any key"},
      {"KEYBOARD 'a'+'b'", "KEYBOARD 'a'+'b'"},
      {"? \"never+closed", "? \"never+closed"},
      {"a[i+1]", "a[ i + 1 ]"},
      {"x->y", "x->y"},
      {"->y", "->y"},
      {"x**2", "x ** 2"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Both(c.in), c.out) << c.in;
}

// KEY in any case, anywhere; bytes that differ from its letters in other
// bits than the case bit (the high bit, a neighbour in the code table) are
// not its letters.
TEST(IsKeyLineTest, FindsKeyInAnyCaseAndNothingElse) {
  const struct {
    const char* text;
    bool key;
  } cases[] = {
      {"KEY", true},           {"key", true},           {"kEy", true},   {"ON KEY LABEL", true},
      {"xmonKeY", true},       {"KE", false},           {"K EY", false}, {"KEX", false},
      {"JEY", false},          {"LEY", false},          {"KDY", false},  {"KEZ", false},
      {"\xCB\xC5\xD9", false}, {"\xEB\xE5\xF9", false}, {"", false},     {"kkey", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeyLine(c.text), c.key) << c.text;
}

TEST_F(OperatorSpacingTest, LineWhoseStartWouldReadDifferentlyKeepsItsStart) {
  // A space before the minus would make the next run read IF and RETURN:
  // the leading word stays joined to the minus, the rest is spaced.
  std::string line = "IF-x>0";
  SpaceOperatorPass(line, true);
  EXPECT_EQ(line, "IF-x >0");
  EXPECT_EQ(Both("IF-x>0"), "IF- x > 0");
  EXPECT_EQ(Both("RETURN-1"), "RETURN- 1");
  EXPECT_EQ(Both("x=-1"), "x =- 1");
  // A variable named like a keyword stays a variable when it is spaced.
  EXPECT_EQ(Both("sele= select()"), "sele = select()");
  // A continuation line is no keyword line: it is spaced whole.
  Context.keywordsRead = false;
  Context.statementStart = false;
  EXPECT_EQ(Both("IF-x>0"), "IF - x > 0");
}

TEST_F(OperatorSpacingTest, DateLiteralsAreNotSpaced) {
  const Case cases[] = {
      {"d={^2011-04-01}", "d = {^2011-04-01}"},
      {"d={^2011-04-01 10:00}+1", "d = {^2011-04-01 10:00} + 1"},
      {"d={01/01/95}", "d = {01/01/95}"},
      {"d={01-02-95}", "d = {01-02-95}"},
      {"d={01.02.95}", "d = {01.02.95}"},
      {"d={}", "d = {}"},
      {"d={//}", "d = {//}"},
      {"d={  /  /  }", "d = {  /  /  }"},
      {"d={^2011-04-01", "d = {^2011 - 04 - 01"},  // no closing brace: no literal
      // After characters that are in neither set.
      {"x=iif(y,{^2011-04-01},z)", "x = iif( y, {^2011-04-01}, z )"},
      {"x=f(y){01-02-95}", "x = f( y ){01-02-95}"},
      // Arrays and code blocks are spaced as before.
      {"a={-1}", "a = { - 1}"},
      {"a={1-2-3,x}", "a = {1 - 2 - 3, x}"},
      {"a={a-1, b}", "a = {a - 1, b}"},
      {"b={|x| x/2}", "b = {|x| x / 2}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Both(c.in), c.out) << c.in;
}

TEST_F(OperatorSpacingTest, AssignmentColonEqualsStaysWhole) {
  // With '=' in the sets, and ':' too, ":=" still compiles: no space goes
  // between its two characters.
  struct SetCase {
    const char* after;
    const char* before;
    Case line;
  };
  const SetCase cases[] = {
      {"=", "=", {"x:=1", "x:= 1"}},
      {"=", "=", {"x = 1", "x = 1"}},
      {"=", "=", {"x=1", "x = 1"}},
      {"=", "=", {"::nX:=n", "::nX:= n"}},
      {":=", ":=", {"x:=1", "x := 1"}},
      {":=,", ":=", {"IF x==y .OR. a:=f(b,c)", "IF x == y .OR. a := f(b, c)"}},
  };
  for (const SetCase& c : cases) {
    SetSet(Options.SpaceAfter, c.after);
    SetSet(Options.SpaceBefore, c.before);
    EXPECT_EQ(Both(c.line.in), c.line.out) << c.line.in;
  }
}

TEST_F(OperatorSpacingTest, EmptySetCopiesLine) {
  Options.SpaceAfter[0] = '\0';
  Options.SpaceBefore[0] = '\0';
  EXPECT_EQ(Both("x=1+2"), "x=1+2");
}

TEST_F(OperatorSpacingTest, AmpersandAndQuotesInTheSetLoseTheirProtection) {
  SetSet(Options.SpaceBefore, "&");
  SetSet(Options.SpaceAfter, "\"");
  EXPECT_EQ(Both("x=1&&a+b"), "x=1 & &a+b");
  EXPECT_EQ(Both("? \"a+b\"+c"), "? \" a+b\" +c");
  // Without them in a set, && protects what follows it.
  SetSet(Options.SpaceBefore, "+");
  EXPECT_EQ(Both("x=1&&a+b"), "x=1&&a+b");
}

TEST_F(OperatorSpacingTest, LineCanDoubleInLength) {
  SetSet(Options.SpaceAfter, ",");
  SetSet(Options.SpaceBefore, ",");
  std::string line(600, ',');
  SpaceOperatorPass(line, true);
  EXPECT_EQ(line.size(), 1199u);  // every comma but the first gets a space before
  std::string wide(600, ',');
  SpaceOperatorPass(wide, false);
  EXPECT_EQ(wide.size(), 1199u);  // every comma but the last gets a space after
}

TEST_F(OperatorSpacingTest, TwoApplicationsChangeNothingMore) {
  const char alphabet[] = "aZ09 \t.,()[]'\"&*+-=<>!$%/#;";
  const char* sets[][2] = {{kAfter, kBefore}, {"()[],;#.", "()[],;#."}, {"!<>=*%/+-$", "-"}};
  std::mt19937 random(777);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(0, 20);
  for (auto& set : sets) {
    SetSet(Options.SpaceAfter, set[0]);
    SetSet(Options.SpaceBefore, set[1]);
    for (int n = 0; n < 20000; ++n) {
      std::string line;
      for (int i = length(random); i > 0; --i) line.push_back(alphabet[pick(random)]);
      std::string once = Both(line);
      ASSERT_LE(once.size(), 4 * line.size() + 1);
      ASSERT_EQ(Both(once), once) << "input: [" << line << "] sets " << set[0] << " " << set[1];
    }
  }
}

}  // namespace
