#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {

std::string Squeeze(std::string line) {
  std::string scratch;
  SqueezeLine(line, scratch);
  return line;
}

struct Case {
  std::string in, out;
};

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

TEST(SqueezeTest, LineWhoseStartWouldReadDifferentlyStaysAsItIs) {
  // Squeezed, each would be read by the next run as another structure
  // keyword (or none), or would lose its first character as an arrow head.
  const std::string unchanged[] = {"RETURN -1", "UNION ;", "DO  WHILE x", "IF -x > 0",
                                   "v \xCD\xCD x = 1", "< \xCDx"};
  for (const std::string& line : unchanged) EXPECT_EQ(Squeeze(line), line);
  EXPECT_EQ(Squeeze("IF !x .AND. y = 1"), "IF!x .AND. y=1");  // IF! is still IF
  EXPECT_EQ(Squeeze("x = -1"), "x=-1");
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
