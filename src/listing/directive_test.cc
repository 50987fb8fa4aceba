/*
 * Runs directive lines against real files in a scratch directory and compares the collected
 * listing, prefix included, with the expected text. Tests fill dir_ first and then enter it with
 * InDirectory, since the directives name their files relative to the current directory. Run hands
 * the line to RunDirective with a target that collects the output. The listing options are shared
 * between tests, so SetUp resets them before each one.
 */
#include "listing/directive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/interrupt.h"
#include "support/test_files.h"
#include "listing/listings.h"
#include "listing/test_fixtures.h"

namespace {

using fixtures::ListingLines;

using test_support::InDirectory;
using test_support::ScratchDir;

// The parentheses matter: with braces, 68 would be taken as a character and the string would hold
// two characters instead of 68 asterisks.
const std::string kSeparator(68, '*');

class Directives : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::ResetListingOptions();
  }

  // Runs a directive line; `ran` receives the result.
  std::string Run(const std::string& line, bool* ran = nullptr,
                  const listing::ListingSettings& settings = {}) {
    fixtures::CollectedLines lines;
    bool result = RunDirective(line, fixtures::TargetFor(lines, nullptr, settings));
    if (ran) *ran = result;
    return lines.text;
  }

  ScratchDir dir_;
};

// SmallTableListing spells out the sizes and counts that follow from these values, so the two must
// change together.
fixtures::Table SmallTable() {
  fixtures::Table t;
  t.recordCount = 2;
  t.fields = {{"ID", 'N', 5}};
  return t;
}

// The listing of SmallTable() under the name `shown`.
std::vector<std::string> SmallTableListing(const std::string& shown) {
  // The record size is the field's 5 bytes plus 1 for the deletion mark. The file size is 32
  // header bytes, 32 for the field, 1 terminator, two records of 6 and 1 end mark: 78.
  return {kSeparator,
          "\tDatabase Name : " + shown,
          "\tDatabase Type : xBase Standard",
          "\tLast Updated  : 92/03/05",
          "\tRecord Size   : 6\t\t\t\tRecord Count : 2",
          "\tFile Size     : 78              ",
          "",
          "\tField   Field Name       Type        Width  Decimals",
          "",
          "\t    1   ID               Numeric        5      0",
          "",
          kSeparator};
}

TEST_F(Directives, WordsAndArguments) {
  dir_.Write("notes.txt", "from notes\n");
  dir_.Write("s", "from s\n");
  dir_.Write("CUSTOMER.DBF", fixtures::DbfBytes(SmallTable()));
  InDirectory in(dir_.path());
  struct Case {
    const char* line;
    bool ran;
    std::string listing;
  };
  // No blank is needed after the word, so "List Files" leaves "s" as the file name and "List
  // Structurecustomer" leaves "customer". The word must start exactly at position 2, which the
  // blank in "* #List File" prevents.
  const Case cases[] = {
      {"*#LIST FILE notes.txt", true, ListingLines({"from notes"})},
      {"*#list file   notes.txt", true, ListingLines({"from notes"})},
      {"*#List Files", true, ListingLines({"from s"})},
      {"*#list structure customer", true, ListingLines(SmallTableListing("CUSTOMER.DBF"))},
      {"*#List Structurecustomer", true, ListingLines(SmallTableListing("CUSTOMER.DBF"))},
      {"*#LiSt StRuCtUrE CUSTOMER.DBF", true, ListingLines(SmallTableListing("CUSTOMER.DBF"))},
      {"*#List Index x", false, ""},
      {"* #List File notes.txt", false, ""},
      {"*#List Fil", false, ""},
      {"*#", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts as the opposite of the expected value, so a result that was never stored fails the
    // check below.
    bool ran = !c.ran;
    EXPECT_EQ(Run(c.line, &ran), c.listing);
    EXPECT_EQ(ran, c.ran);
  }
}

TEST_F(Directives, AnArgumentKeepsItsFirstLetterWhateverItsByte) {
  // Only blanks and tabs stand between the word and the name: a name that
  // begins with a letter of the file's code page is found as written.
  dir_.Write("\xC3\x89" "cole.txt", "one\n");
  InDirectory in(dir_.path());
  // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
  // of "cole" is one.
  EXPECT_EQ(Run("*#List File \t \xC3\x89" "cole.txt"), "*|one\n");
  EXPECT_EQ(Run("*#List File \xC3\x89" "cole.txt"), "*|one\n");
}

TEST_F(Directives, PrefixCanBeChanged) {
  fixtures::ListingPrefix[1] = '+';
  dir_.Write("notes.txt", "one\n");
  dir_.Write("T.DBF", fixtures::DbfBytes(SmallTable()));
  InDirectory in(dir_.path());
  // These runs cover a copied line, a file that cannot be opened, a table and a pattern without a
  // match; each path must take its prefix from the target.
  EXPECT_EQ(Run("*#List File notes.txt"), "*+one\n");
  EXPECT_EQ(Run("*#List File missing.txt"), "*+\tUnable to list input file.\n");
  EXPECT_EQ(Run("*#List Structure t"), ListingLines(SmallTableListing("T.DBF"), "*+"));
  EXPECT_EQ(Run("*#List Structure none"), "*+\tNo files found matching NONE.DBF!\n");
}

// ------------------------------------------------------------ List File ----

TEST_F(Directives, ListFileCopiesLinesWithoutTrailingBlanks) {
  dir_.Write("text.txt", "  lead\r\n\r\n\ttab  \t\ntrailing blanks   \nlast without newline");
  InDirectory in(dir_.path());
  EXPECT_EQ(Run("*#List File text.txt"),
            ListingLines({"  lead", "", "\ttab", "trailing blanks", "last without newline"}));
}

// An interrupt stops the copy of a listed file (which may be endless).
TEST_F(Directives, ListFileStopsAtAnInterrupt) {
  dir_.Write("text.txt", "one\ntwo\n");
  InDirectory in(dir_.path());
  // The flag is set before the copy starts and is tested before each read, so not even the first
  // line is written.
  StopFlag stop{1};
  fixtures::CollectedLines lines;
  listing::ListingTarget target = fixtures::TargetFor(lines);
  target.stop = &stop;
  RunDirective("*#List File text.txt", target);
  EXPECT_EQ(lines.text, "");
}

TEST_F(Directives, ListFileSplitsLongLinesIn1022CharacterPieces) {
  // The first line has 2500 characters, so pieces start at 0, 1022 and 2044. The third line has
  // 1025 before trimming; if its three blanks were not removed first, they would cause an empty
  // extra piece.
  const std::string a(1022, 'a'), b(1022, 'b'), c(456, 'c');
  dir_.Write("long.txt", a + b + c + "\n" + a + "\r\n" + a + "   \nend\n");
  InDirectory in(dir_.path());
  // A line of exactly one piece gives no empty piece after it.
  EXPECT_EQ(Run("*#List File long.txt"), ListingLines({a, b, c, a, a, "end"}));
}

TEST_F(Directives, ListFileTrimsEachPiece) {
  // The blanks end the first piece exactly at 1022. Trimming the whole line stops at "tail" and
  // cannot reach them, so only the trim of each piece removes them.
  const std::string piece = std::string(1000, 'x') + std::string(22, ' ');
  dir_.Write("blanks.txt", piece + "tail\n");
  InDirectory in(dir_.path());
  EXPECT_EQ(Run("*#List File blanks.txt"), ListingLines({std::string(1000, 'x'), "tail"}));
}

TEST_F(Directives, ListFileCarriesNulBytes) {
  // The explicit length keeps the bytes after the NUL, where a plain literal would end.
  dir_.Write("nul.txt", std::string("a\0b\n", 4));
  InDirectory in(dir_.path());
  EXPECT_EQ(Run("*#List File nul.txt"), "*|" + std::string("a\0b", 3) + "\n");
}

TEST_F(Directives, ListFileNameIsUsedAsWrittenThenWithoutRegardToCase) {
  dir_.Write("Notes.TXT", "mixed\n");
  // These two names differ only in case, so the test needs a case-sensitive file system. An exact
  // match must win over the other spelling.
  dir_.Write("sub/Exact.txt", "exact\n");
  dir_.Write("sub/EXACT.TXT", "upper\n");
  InDirectory in(dir_.path());
  EXPECT_EQ(Run("*#List File notes.txt"), ListingLines({"mixed"}));
  EXPECT_EQ(Run("*#List File sub/Exact.txt"), ListingLines({"exact"}));
  EXPECT_EQ(Run("*#List File sub/EXACT.TXT"), ListingLines({"upper"}));
  // No default extension is given.
  EXPECT_EQ(Run("*#List File notes"), ListingLines({"\tUnable to list input file."}));
}

TEST_F(Directives, ListFileThatCannotBeOpened) {
  dir_.MakeDir("adir");
  InDirectory in(dir_.path());
  // A missing file, an empty name and a directory all end in the same message. The result is still
  // true, because it tells that the word was recognised, not that the listing succeeded.
  for (const char* line : {"*#List File missing.txt", "*#List File", "*#List File adir"}) {
    bool ran = false;
    EXPECT_EQ(Run(line, &ran), ListingLines({"\tUnable to list input file."})) << line;
    EXPECT_TRUE(ran);
  }
}

TEST_F(Directives, ListFileOfAnEmptyFileWritesNothing) {
  dir_.Write("empty.txt", "");
  InDirectory in(dir_.path());
  bool ran = false;
  // Not even a bare prefix is written here, whereas a blank line inside a file does give one.
  EXPECT_EQ(Run("*#List File empty.txt", &ran), "");
  EXPECT_TRUE(ran);
}

// ------------------------------------------------------- List Structure ----

TEST_F(Directives, WildCardsListEveryMatchInNameOrder) {
  dir_.Write("CUSTB.DBF", fixtures::DbfBytes(SmallTable()));
  dir_.Write("custa.dbf", fixtures::DbfBytes(SmallTable()));
  dir_.Write("CUST_C.DBF", fixtures::DbfBytes(SmallTable()));
  dir_.Write("CUSTD.TXT", "not a table");
  dir_.Write("OTHER.DBF", fixtures::DbfBytes(SmallTable()));
  InDirectory in(dir_.path());
  std::vector<std::string> expected;
  // The order is that of upper-cased names: "custa" comes before "CUSTB" despite its small
  // letters, and "_" sorts after "B", though it would sort before "b".
  for (const char* name : {"custa.dbf", "CUSTB.DBF", "CUST_C.DBF"}) {
    std::vector<std::string> one = SmallTableListing(name);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(Run("*#List Structure cust*"), ListingLines(expected));
}

TEST_F(Directives, AllFilesAreListedAsTables) {
  dir_.Write("A.DBF", fixtures::DbfBytes(SmallTable()));
  dir_.Write("B.TXT", "hello");
  InDirectory in(dir_.path());
  std::vector<std::string> expected = SmallTableListing("A.DBF");
  // The pattern has a dot, so ".DBF" is not added and B.TXT matches too. Its listing stops at the
  // type line, without a closing separator.
  expected.insert(expected.end(), {kSeparator, "\tDatabase Name : B.TXT",
                                   "\tDatabase Type : Unknown File Type!"});
  EXPECT_EQ(Run("*#List Structure *.*"), ListingLines(expected));
}

// The settings reach every table the directive lists.
TEST_F(Directives, VisualFoxProTablesAreListedWithTheSetting) {
  fixtures::Table vfp = SmallTable();
  vfp.version = 0x30;
  dir_.Write("A.DBF", fixtures::DbfBytes(vfp));
  dir_.Write("B.DBF", fixtures::DbfBytes(vfp));
  InDirectory in(dir_.path());
  const std::string text = Run("*#List Structure *", nullptr, listing::ListingSettings{.vfpTables = true});
  size_t listed = 0;
  for (size_t at = text.find("Database Type : Visual FoxPro\n"); at != std::string::npos;
       at = text.find("Database Type : Visual FoxPro\n", at + 1))
    ++listed;
  EXPECT_EQ(listed, 2u) << text;
  EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
  // Without the setting, version byte 0x30 is not accepted, so the same table becomes an unknown
  // type.
  EXPECT_NE(Run("*#List Structure A").find("Database Type : Unknown File Type!"), std::string::npos);
}

TEST_F(Directives, DirectoryPartIsUpperCasedInTheListing) {
  dir_.Write("data/Sales.dbf", fixtures::DbfBytes(SmallTable()));
  InDirectory in(dir_.path());
  // The directory is shown from the upper-cased pattern, the file name as it is on disk. The table
  // is opened through the directory's disk spelling.
  EXPECT_EQ(Run("*#List Structure data/sales"), ListingLines(SmallTableListing("DATA/Sales.dbf")));
}

TEST_F(Directives, NoMatchNamesThePattern) {
  InDirectory in(dir_.path());
  struct Case {
    const char* line;
    const char* shown;
  };
  // An empty argument has no dot and becomes ".DBF", while the final dot of "a." counts as an
  // extension and nothing is added.
  const Case cases[] = {
      {"*#List Structure", ".DBF"},
      {"*#List Structure customer", "CUSTOMER.DBF"},
      {"*#List Structure sub/x*.tab", "SUB/X*.TAB"},
      {"*#List Structure a.", "A."},
  };
  for (const Case& c : cases) {
    bool ran = false;
    EXPECT_EQ(Run(c.line, &ran),
              ListingLines({std::string("\tNo files found matching ") + c.shown + "!"}))
        << c.line;
    EXPECT_TRUE(ran);
  }
}

}  // namespace
