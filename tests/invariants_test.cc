// The rewrite invariants of tests/invariants.h, checked on generated
// realistic xBase programs (fixed seeds, so every run checks the same
// programs) under many combinations of switches, with "List File"
// directives inserting listings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "invariants.h"
#include "support/test_files.h"
#include "xbase_generator.h"

namespace {

// Switch combinations: indentation settings alone, the action diagram, each
// rewrite alone and in company, other prefixes, directives off.
const std::vector<std::vector<std::string>> kSwitchSets = {
    {},
    {"/S3FC"},
    {"/C", "/C"},
    {"/F", "/S0"},
    {"/IT2"},
    {"/I5", "/S2"},
    {"/R"},
    {"/#I"},
    {"/#R", "/R"},
    {"/#+"},
    {"/G"},
    {"/GF"},
    {"/GFC", "/IT1", "/S3"},
    {"/G", "/#+", "/R"},
    {"/D"},
    {"/M"},
    {"/M8:40:4:12"},
    {"/M1:1:1:0", "/I9"},
    {"/A',([-+~{}*!/$'B')]$-+*/~{}'FCS2IT1"},
    {"/A'='"},
    {"/D", "/M"},
    {"/DM4:20:4:4", "/A'=+-'", "/B'=+-'"},
    {"/GM", "/D"},
    {"/A'&'"},
    {"/B'\"'", "/D"},
    {"/KU"},
    {"/KLVU"},
    {"/KPVL", "/D", "/M"},
    {"/X"},
    {"/U"},
    {"/XKU", "/G"},
};

class InvariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    // A listed text file: three short lines (one empty) and one that its
    // listing splits into two pieces of at most 1022 characters.
    listFile_ = dir_ + "/notes.txt";
    std::ofstream(listFile_, std::ios::binary)
        << "alpha\n\n  beta\t\n" << std::string(2000, 'L') << "\n";
    listingLines_ = 5;
    Reset();
  }
  void TearDown() override {
    Reset();
  }
  static void Reset() { invariants::ResetRunState(); }

  // Checks every switch set on the programs of `count` seeds from `first`.
  void CheckGenerated(unsigned first, unsigned count, xbase::GeneratorSettings settings) {
    settings.listFile = listFile_;
    for (unsigned seed = first; seed < first + count; ++seed) {
      xbase::Generator generator(seed);
      const std::string program = generator.Program(settings);
      for (const std::vector<std::string>& words : kSwitchSets) {
        const std::string failure = invariants::CheckAll(program, words, listingLines_);
        EXPECT_EQ(failure, "") << "generated program, seed " << seed;
        if (!failure.empty()) return;  // one report per program family is enough
      }
    }
  }

  test_support::ScratchDir scratch_;
  std::string dir_;
  std::string listFile_;
  int listingLines_ = 0;
};

TEST_F(InvariantsTest, HoldOnGeneratedPrograms) {
  xbase::GeneratorSettings settings;
  CheckGenerated(1, 200, settings);
}

TEST_F(InvariantsTest, HoldOnDeeplyNestedPrograms) {
  xbase::GeneratorSettings settings;
  settings.maxDepth = 12;
  settings.procedures = 2;
  settings.statementsPerBlock = 4;
  CheckGenerated(500, 20, settings);
}

// Lines far past the 1,022 characters of the original line buffer come out
// whole under every switch set.
TEST_F(InvariantsTest, HoldWithVeryLongLines) {
  xbase::GeneratorSettings settings;
  settings.maxLongLine = 70000;
  settings.procedures = 2;
  CheckGenerated(900, 12, settings);
}

TEST_F(InvariantsTest, HoldWithoutOddBytesOrOldListings) {
  xbase::GeneratorSettings settings;
  settings.oddBytes = false;
  settings.oldListings = false;
  CheckGenerated(1200, 20, settings);
}

// Nesting past the 64 glyph-stack entries of the action diagram and past the
// 1023 indentation levels the clamp allows.
TEST_F(InvariantsTest, HoldPastTheDeepestLevelAndTheGlyphStack) {
  std::string program = "PROCEDURE Deep\n";
  for (int i = 0; i < 1100; ++i)
    program += i % 3 == 0 ? "DO WHILE x\n" : i % 3 == 1 ? "IF y  && open\n" : "FOR i = 1 TO 2\n";
  program += "EXIT\nLOOP\nRETURN\nx = 1 && deepest\n";
  for (int i = 0; i < 1100; ++i) program += i % 3 == 0 ? "ENDDO\n" : i % 3 == 1 ? "ENDIF\n" : "NEXT\n";
  program += "ENDIF\nENDIF\nx = 1\n";
  for (const std::vector<std::string>& words : kSwitchSets) {
    EXPECT_EQ(invariants::CheckAll(program, words, listingLines_), "");
  }
}

// Small programs, each with the switches that once broke an invariant on it.
struct SwitchCase {
  const char* words;
  const char* program;
};

void CheckCases(std::initializer_list<SwitchCase> cases) {
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(invariants::CheckAll(c.program, {c.words}, -1), "") << c.program;
  }
}

// A blank squeezed out or an operator spaced at the start of a line could
// make or unmake its structure keyword ("UNION ;" to "UNION;", "RETURN -1" to
// "RETURN-1", "DO  WHILE x" to a DO WHILE), or make its first bytes read as
// an arrow head that the next run strips; so could the fill before an
// aligned comment ("ELSE&&" to an ELSE, "NOTE&&" to a NOTE comment). A
// second run then indented or aligned the file differently, or lost bytes.
TEST_F(InvariantsTest, RewritesKeepHowALineStartIsRead) {
  CheckCases({
      {"/D", "SELECT a ;\nFROM t ;\nUNION ;\nSELECT b ;\nFROM u\nx = 1\n"},
      {"/FD", "PROCEDURE Main\nx = 1\nRETURN -1\nx = 2\n"},
      {"/D", "DO  WHILE x\ny = 1\nENDDO\n"},
      {"/B'-'", "IF-x\ny = 1\nENDIF\n"},
      // Squeezed to the arrow head "v\xCD", which a second run strips.
      {"/D", "v \xCD\xCD x = 1\n"},
      // The fill before an aligned comment made a keyword of the word.
      {"/M", "IF x\nELSE&& other\ny = 1\nENDIF\n"},
      {"/M", "GROUP&& x\nb = 1\n"},
      // ... or a comment line of a NOTE, which the next run does not align.
      {"/M", "REPLACE ALL customer.balance WITH customer.balance * 1.1 && raise\n"
             "NOTE&& x\n&& alone\n"},
      {"/B'+'", "NOTE+x && a\n"},
  });
}

// Operator spacing took only a space or a tab for a blank already there;
// squeezing kept the CR after a closing quote, spacing put a space beside it,
// and the next run squeezed CR and space down to the space.
TEST_F(InvariantsTest, SpacingCountsEveryWhiteSpaceByteAsABlank) {
  CheckCases({{"/DB']'", "x = 'B'\r]\n"}, {"/DA'['", "x = 'B'\v[1]\n"}});
}

}  // namespace
