#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {

// Squeezes as the formatter does, with the line-start guard, for a line in
// `context`.
std::string Squeeze(std::string line, const rewrite::LineContext& context = {}) {
  std::string scratch, before;
  RewriteKeepingLineStart(line, context, rewrite::LeadKept::KeywordAndBlank, true, before, scratch,
                          [&](std::string& t, size_t from) { return SqueezeLine(t, scratch, from); });
  return line;
}

struct Case {
  std::string in, out;
};

// Where "//" and "/*" begin comments, a blank keeps '/' apart from them.
TEST(SqueezeTest, SlashCommentsStayApart) {
  const struct {
    std::string in, classic, slashComments;
  } cases[] = {
      {"a / /b", "a//b", "a/ /b"},
      {"a /  *b", "a/*b", "a/ *b"},
      {"a * /b", "a*/b", "a*/b"},
      {"a / b", "a/b", "a/b"},
  };
  for (const auto& c : cases) {
    for (const bool slash : {false, true}) {
      std::string line = c.in, scratch;
      SqueezeLine(line, scratch, 0, slash);
      EXPECT_EQ(line, slash ? c.slashComments : c.classic) << c.in;
    }
  }
}

TEST(SqueezeTest, Examples) {
  const Case cases[] = {
      {"x = (a + b)", "x=(a+b)"},
      {"x = y - 1", "x=y-1"},
      {"DO proc WITH a, b", "DO proc WITH a,b"},
      {"@ 10, 5 SAY 'Name'", "@10,5 SAY 'Name'"},
      {"? 'Total:', nTotal", "?'Total:',nTotal"},
      {"? 'x'", "?'x'"},
      {"SAY 'x'", "SAY 'x'"},
      {"f( a )", "f(a)"},
      {"x[ 1 ] = 2", "x[1]=2"},
      {"x = .T.", "x=.T."},
      {"IF x = 'a' .OR. y", "IF x='a' .OR. y"},
      {"IF a .AND. b", "IF a .AND. b"},
      {"STORE 0 TO a", "STORE 0 TO a"},
      {"USE customer INDEX cust", "USE customer INDEX cust"},
      {"a * b", "a* b"},
      {"DO WHILE !EOF()", "DO WHILE!EOF()"},
      {"x = 1   && comment", "x=1 && comment"},
      {"a \t b", "a b"},
      {"a\t \tb", "a\tb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Squeeze(c.in), c.out) << c.in;
}

TEST(SqueezeTest, StringsCommentsAndBrackets) {
  const Case cases[] = {
      {"? 'a   b' ,  \"c  d\"", "?'a   b' ,\"c  d\""},  // after a closing quote one blank stays
      {"f( a ) , b", "f(a) ,b"},
      {"x = 1 &&  keep   these  ", "x=1 &&  keep   these  "},
      {"? 'never   closed  ", "?'never   closed  "},
      {"? [ a  b ]", "?[a b]"},  // brackets are squeezed like code
      {"SAY 'x' TO y", "SAY 'x' TO y"},
      {"? \"x\" + 1", "?\"x\"+1"},
      {"? a &b", "?a &b"},         // a blank before & stays
      {"? x .AND. (y)", "?x .AND. (y)"},
      {"DO f WITH (x)", "DO f WITH (x)"},
      {"a _b", "a _b"},
      {"a, .T.", "a,.T."},
      {"x ", "x"},
      {"x", "x"},
      {"x=1", "x=1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Squeeze(c.in), c.out) << c.in;
}

TEST(SqueezeTest, LineWhoseStartWouldReadDifferentlyKeepsItsStart) {
  // Squeezed whole, each would be read by the next run as another structure
  // keyword (or none), or would lose its first characters as an arrow: the
  // keyword and one blank stay (the leading word and its blanks, where the
  // line begins with no keyword), the rest is squeezed.
  const Case cases[] = {
      {"RETURN -1", "RETURN -1"},
      {"RETURN   -1", "RETURN -1"},
      {"RETURN \t -1 + 2", "RETURN -1+2"},
      {"RETURN {| x | iif( x == NIL, a, b ) }", "RETURN {|x|iif(x==NIL,a,b) }"},
      {"UNION ;", "UNION ;"},
      {"IF -x > 0", "IF -x>0"},
      {"IF ::b", "IF ::b"},
      {"DO  WHILE x", "DO  WHILE x"},  // no keyword: DO and its blanks stay
      {"v \xCD\xCD x = 1", "v \xCD\xCDx=1"},
      {"< \xCDx", "< \xCDx"},          // no leading word: the line stays
      {"IF !x .AND. y = 1", "IF!x .AND. y=1"},  // IF! is still IF
      {"x = -1", "x=-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Squeeze(c.in), c.out) << c.in;
}

TEST(SqueezeTest, DateLiteralsKeepTheirBlanks) {
  const Case cases[] = {
      {"d = {^2011-04-01 10:00} + 1", "d={^2011-04-01 10:00}+1"},
      {"d = { / / }", "d={ / / }"},
      {"d = {  /  /  }", "d={  /  /  }"},
      {"d = {01 / 01 / 95}", "d={01 / 01 / 95}"},
      {"a = { 1 }", "a={1}"},  // an array
      {"a = {a - 1, b}", "a={a-1,b}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Squeeze(c.in), c.out) << c.in;
}

TEST(SqueezeTest, LineStartIsReadInTheLinesContext) {
  // A continuation line is no keyword line, whatever it begins with.
  const rewrite::LineContext continuation{false, false, false, false};
  EXPECT_EQ(Squeeze("IF ::b", continuation), "IF::b");
  EXPECT_EQ(Squeeze("RETURN -1", continuation), "RETURN-1");
  // Nor is a SELECT that is not continued, or any SELECT under /G.
  EXPECT_EQ(Squeeze("SELECT [cust]"), "SELECT[cust]");
  EXPECT_EQ(Squeeze("SELECT [a] ;", {true, true, true, false}), "SELECT [a] ;");
  EXPECT_EQ(Squeeze("SELECT [a] ;", {true, true, true, true}), "SELECT[a] ;");
}

TEST(SqueezeTest, SqueezingItsOwnOutputChangesNothing) {
  const char alphabet[] = "aZ09 \t \t.,()[]'\"&*+-=<>!$%/#;?@_";
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(0, 24);
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    for (int i = length(random); i > 0; --i) line.push_back(alphabet[pick(random)]);
    std::string once = Squeeze(line);
    ASSERT_LE(once.size(), line.size()) << line;
    ASSERT_EQ(Squeeze(once), once) << "input: [" << line << "]";
  }
}

}  // namespace
