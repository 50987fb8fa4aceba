/*
 * Checks how keyword text becomes the two sorted word tables and how tokens are looked up in them.
 * A test sets Options, loads text, then reads or searches the tables; the settings take effect
 * during loading, so a changed option needs another load. Search tests check the returned index
 * and often the warnings raised on the way, as both depend on which entries the binary search
 * probes. SearchReference repeats that search without precomputed start states, and random tables
 * and texts go through both. The last tests load files from a scratch directory.
 */
#include "format/keyword_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/chars.h"
#include "format/rewrite_test_support.h"
#include "support/test_files.h"

namespace {


using Words = std::vector<std::string>;

class KeywordFileTest : public rewrite_test::RewriteTest {};

TEST_F(KeywordFileTest, FormatRules) {
  // Turns the expansion table on. IF and END stay out of it, being shorter than four letters,
  // while ELSE with exactly four gets in.
  Options.ExpandKeywords = 1;
  LoadKeywordText(
      "* a title: comment\n"
      "REPLACE\n"
      "!Name\n"
      "IF\n"
      "@APPEND\n"
      "_PAGENO\n"
      "\n"
      "  *indented is a word\n"
      "@!Locate\n"
      "!@Skip\n"
      "Trailing \t\r\n"
      "@\n"
      "!\n"
      "@!\n"
      "DO WHILE\n"
      "ELSE\n"
      "END\n"
      "Last");  // no line end
  // The order follows upper-case byte values: blank, '@' (0x40), letters, then '_' (0x5F) after
  // 'Z' (0x5A). A '*' marks a title only as the first byte of a line, and "@", "!" and "@!" leave
  // no word after their marks.
  EXPECT_EQ(Caps(), (Words{"  *indented is a word", "@Skip", "APPEND", "DO WHILE", "ELSE", "END",
                           "IF", "Last", "Locate", "Name", "REPLACE", "Trailing", "_PAGENO"}));
  // "!@Skip" is case-only, the "@" staying part of the word.
  EXPECT_EQ(Expands(), (Words{"  *indented is a word", "APPEND", "DO WHILE", "ELSE", "Last",
                              "REPLACE", "Trailing", "_PAGENO"}));
}

TEST_F(KeywordFileTest, CommentsAndEmptyLinesOnlyGiveEmptyTables) {
  Options.CompressKeywords = 1;
  LoadKeywordText("* one\n\n*two\r\n   \n");
  EXPECT_EQ(CapWordCount(), 0);
  EXPECT_EQ(ExpandWordCount(), 0);
  // The indexes exist but hold no entries: no first byte has a row, so the search starts with
  // nothing left and gives -1.
  EXPECT_EQ(FindCapWord("replace", 0), -1);
  EXPECT_EQ(FindExpandWord("repl", 0, 4), -1);
}

TEST_F(KeywordFileTest, FinalLineEndAddsNothingAndDuplicatesStay) {
  Options.ExpandKeywords = 1;
  LoadKeywordText("Replace\nREPLACE\n");
  EXPECT_EQ(Caps(), (Words{"Replace", "REPLACE"}));  // equal words keep file order
  EXPECT_EQ(ExpandWordCount(), 2);
}

TEST_F(KeywordFileTest, ExpandWordsOnlyForExpansionOrCompression) {
  LoadKeywordText("REPLACE\n");
  EXPECT_EQ(Caps(), Words{"REPLACE"});
  EXPECT_EQ(ExpandWordCount(), 0);
  Options.CompressKeywords = 1;
  LoadKeywordText("REPLACE\n");
  EXPECT_EQ(Expands(), Words{"REPLACE"});
}

TEST_F(KeywordFileTest, CaseChangeAtLoadShowsInBothTablesThroughSharedTexts) {
  Options.ExpandKeywords = 1;
  Options.KeywordsUpper = 1;
  Options.KeywordsLower = 1;  // upper wins
  LoadKeywordText("Replace\nSubStr\n");
  EXPECT_EQ(Caps(), (Words{"REPLACE", "SUBSTR"}));
  ASSERT_EQ(ExpandWordCount(), 2);
  // EXPECT_EQ on char pointers compares addresses, not letters. The indexes line up because both
  // words are long enough to be in both tables.
  EXPECT_EQ(ExpandWords()[0], CapWords()[0]);  // the very same text
  EXPECT_EQ(ExpandWords()[1], CapWords()[1]);

  // KeywordsLower is still 1 from above and now takes effect.
  Options.KeywordsUpper = 0;
  LoadKeywordText("Replace\nSubStr\n");
  EXPECT_EQ(Caps(), (Words{"replace", "substr"}));
}

TEST_F(KeywordFileTest, SortedCaseInsensitivelyWithPrefixesFirst) {
  LoadKeywordText("deleted\nDELETE\nzap\nAppend\n_x\n\xE9t\xE9\nDel\n");
  // '_' comes after "zap" because the comparison uses upper case; in lower case it (0x5F) would
  // precede 'a' (0x61). Byte 0xE9 comes last, so bytes must compare as unsigned.
  EXPECT_EQ(Caps(), (Words{"Append", "Del", "DELETE", "deleted", "zap", "_x", "\xE9t\xE9"}));
}

TEST_F(KeywordFileTest, LongLinesAreTakenInPiecesOf1022) {
  std::string longWord(1022, 'A');
  LoadKeywordText(longWord + "BCD\n" + std::string(1022, 'x') + "\n");
  // The second line's piece ends right before its line end: nothing is left.
  EXPECT_EQ(Caps(), (Words{longWord, "BCD", std::string(1022, 'x')}));
}

// A blank inside an entry is compared like other bytes, so "do  while x" fails at its second blank
// against 'W'. "user" agrees with USE for three bytes, but 'r' is no delimiter; "us" ends before
// the entry does.
TEST_F(KeywordFileTest, FindCapWordMatchesWholeEntryFollowedByDelimiter) {
  LoadKeywordText("USE\nDO WHILE\nReplace\n");
  struct Case {
    const char* text;
    size_t pos;
    const char* want;  // nullptr: no match
  } cases[] = {
      {"use", 0, "USE"},          {"use,", 0, "USE"},        {"use(x)", 0, "USE"},
      {"use;", 0, "USE"},         {"use\tx", 0, "USE"},      {"use.", 0, nullptr},
      {"use+", 0, nullptr},       {"user", 0, nullptr},      {"us", 0, nullptr},
      {"do while x", 0, "DO WHILE"}, {"do  while x", 0, nullptr}, {"x replace", 2, "Replace"},
  };
  for (const Case& c : cases) {
    int index = FindCapWord(c.text, c.pos);
    if (c.want == nullptr) {
      EXPECT_EQ(index, -1) << c.text;
    } else {
      // Must end the test on failure, as a negative index would read in front of the table below.
      ASSERT_GE(index, 0) << c.text;
      EXPECT_STREQ(CapWords()[index], c.want) << c.text;
    }
  }
}

TEST_F(KeywordFileTest, UsedAsVariableWarningQuotesStoredWordAndLine) {
  Options.KeywordsUpper = 1;
  LoadKeywordText("Name\n_Name\nUse\n");
  LineCount = 17;
  const auto capture = CaptureWarnings();
  // The sorted table is NAME, USE, _NAME. The search goes left from USE and meets NAME once, hence
  // a single warning.
  int index = FindCapWord("name = 1", 0);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(CapWords()[index], "NAME");
  EXPECT_EQ(capture.Text(), "\nKeyword NAME used as a variable on line 17.");

  // Warned, but '=' is no delimiter: no match.
  EXPECT_EQ(FindCapWord("name=1", 0), -1);
  EXPECT_EQ(capture.Text(),
            "\nKeyword NAME used as a variable on line 17."
            "\nKeyword NAME used as a variable on line 17.");
}

TEST_F(KeywordFileTest, WarningNeedsEqualsAfterBlanksAndNoUnderscore) {
  LoadKeywordText("_Name\nNAME\n");
  const auto capture = CaptureWarnings();
  EXPECT_GE(FindCapWord("_name = 1", 0), 0);
  EXPECT_GE(FindCapWord("name == 1", 0), 0);  // warns: the next character is '='
  EXPECT_GE(FindCapWord("name # 1", 0), 0);
  EXPECT_GE(FindCapWord("name\t\t= 1", 0), 0);
  // The entry agrees for four bytes, but 's' follows it directly: that is neither '=' after blanks
  // nor a delimiter, so there is no warning and no match.
  EXPECT_EQ(FindCapWord("names = 1", 0), -1);
  EXPECT_EQ(capture.Text(),
            "\nKeyword NAME used as a variable on line 0."
            "\nKeyword NAME used as a variable on line 0.");
}

// An equal entry without a delimiter after it sends the search right: from lo 0, n 3 to lo 2, n 1.
// Entry 0 is never probed, so three equal words give two warnings.
TEST_F(KeywordFileTest, WarningComesFromEveryProbeThatMeetsIt) {
  LoadKeywordText("Name\nName\nName\n");
  const auto capture = CaptureWarnings();
  // Probes 1 and then 2 both equal "name" but see '=' right after: two
  // warnings, no match.
  EXPECT_EQ(FindCapWord("name=1", 0), -1);
  EXPECT_EQ(capture.Text(),
            "\nKeyword Name used as a variable on line 0."
            "\nKeyword Name used as a variable on line 0.");
}

TEST_F(KeywordFileTest, ExactProbingOrderPicksAmongEqualWords) {
  // Count 2: the first probe is index 1, the later line of the file.
  LoadKeywordText("Replace\nREPLACE\n");
  EXPECT_EQ(FindCapWord("replace all", 0), 1);
  // Count 3: index 1 again.
  LoadKeywordText("a\nb\nc\n");
  EXPECT_EQ(FindCapWord("b", 0), 1);
  // These two lie either side of the middle entry: "a" is left with lo 0, n 1 and "c" with lo 2, n
  // 1.
  EXPECT_EQ(FindCapWord("a", 0), 0);
  EXPECT_EQ(FindCapWord("c", 0), 2);
}

TEST_F(KeywordFileTest, FindExpandWord) {
  Options.ExpandKeywords = 1;
  LoadKeywordText("APPEND\nDELETE\nDELETED\nRECALL\nREPLACE\nREPLICATE\nLOC\n");
  EXPECT_EQ(Expands(), (Words{"APPEND", "DELETE", "DELETED", "RECALL", "REPLACE", "REPLICATE"}));
  auto find = [this](const char* text, size_t length) {
    int index = FindExpandWord(text, 0, length);
    return index < 0 ? std::string("-") : std::string(ExpandWords()[index]);
  };
  EXPECT_EQ(find("appe x", 4), "APPEND");
  EXPECT_EQ(find("append", 6), "APPEND");
  EXPECT_EQ(find("appendx", 7), "-");  // longer than every entry
  std::string dele = find("dele(", 4);
  // Four letters fit both words, and the search returns whichever it probes first, so the test
  // does not insist on one.
  EXPECT_TRUE(dele == "DELETE" || dele == "DELETED");
  // Probe 1, DELETE, agrees for six bytes, but 'd' follows, so the search moves right and reaches
  // DELETED at index 2.
  EXPECT_EQ(find("deleted", 7), "DELETED");
  EXPECT_EQ(find("repl= 1", 4), "-");  // '=' follows
  // Five letters decide it: 'A' sorts before the 'I' of REPLICATE at index 5, so the search goes
  // left to index 4.
  EXPECT_EQ(find("repla a", 5), "REPLACE");
  EXPECT_EQ(find("zzzz", 4), "-");
}

// The searches start from states worked out per pair of first bytes. A plain
// binary search over the tables, with the comparisons written out as they
// are meant, must give the same result and the same warnings, in the same
// order, for any table and text: one-letter and multi-word entries, equal
// words, texts that end or hold a NUL after their first byte.
class SearchReference {
 public:
  // Compares `count` bytes of the text at pos with the entry, the end of the
  // text sorting first.
  static int Compare(std::string_view text, size_t pos, const char* entry, size_t count) {
    // The text is bounded by its size, not by a NUL, so a NUL inside it is compared like any other
    // byte.
    for (size_t i = 0; i < count; ++i) {
      if (pos + i >= text.size()) return -1;
      unsigned char a = FoldUpper(static_cast<unsigned char>(text[pos + i]));
      unsigned char b = FoldUpper(static_cast<unsigned char>(entry[i]));
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }
  // The split has to stay the same as in the tables' own search. With equal words, another choice
  // of middle would find a different index or raise a different number of warnings.
  template <class Probe>
  static int Search(size_t count, Probe probe) {
    size_t lo = 0;
    size_t n = count;
    while (n > 0) {
      size_t mid = lo + n / 2;
      int c = probe(mid);
      if (c == 0) return static_cast<int>(mid);
      if (c < 0) {
        n = n / 2;
      } else {
        lo = mid + 1;
        // Drops the left half and the probed entry: of 6 entries, going left keeps 3 and going
        // right keeps 2.
        n = n - n / 2 - 1;
      }
    }
    return -1;
  }
  // Collects the expected warnings as text in the captured wording, including those of probes that
  // are then rejected.
  static int CapWord(const KeywordTables& tables, std::string_view text, size_t pos, long line,
                     std::string& warnings) {
    return Search(tables.CapWordCount, [&](size_t i) {
      const char* entry = tables.CapWords[i];
      size_t len = std::strlen(entry);
      int c = Compare(text, pos, entry, len);
      if (c != 0) return c;
      size_t q = pos + len;
      while (q < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[q]))) ++q;
      if (q < text.size() && text[q] == '=' && entry[0] != '_') {
        warnings += "\nKeyword " + std::string(entry) + " used as a variable on line " +
                    std::to_string(line) + ".";
      }
      return IsWordDelimiter(text, pos + len) ? 0 : 1;
    });
  }
  // Compares only the shorter of entry and token, which is what lets an abbreviation match. With
  // length 0 nothing is compared and the delimiter test alone decides.
  static int ExpandWord(const KeywordTables& tables, std::string_view text, size_t pos,
                        size_t length) {
    return Search(tables.ExpandWordCount, [&](size_t i) {
      size_t m = std::min(std::strlen(tables.ExpandWords[i]), length);
      int c = Compare(text, pos, tables.ExpandWords[i], m);
      if (c != 0) return c;
      return IsWordDelimiter(text, pos + m) ? 0 : 1;
    });
  }
};

TEST_F(KeywordFileTest, SearchesProbeAsAPlainBinarySearchDoes) {
  Options.ExpandKeywords = 1;
  unsigned seed = 12345;
  // The fixed seed gives the same cases on each run, so a failure can be repeated. The upper bits
  // are used because the low bits of such a generator repeat quickly.
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  // Few different letters, so that entries share prefixes and texts meet them.
  const std::string wordChars = "ABab_#. ";
  // The NUL is added separately, since a string built from a literal ends at the first NUL.
  const std::string textChars = std::string("ABab_#. =\t(,") + '\0';
  for (int round = 0; round < 400; ++round) {
    std::string file;
    const unsigned words = next(40);
    for (unsigned w = 0; w < words; ++w) {
      std::string word(1, wordChars[next(6)]);  // no blank first
      // At least a third of the draws add nothing, which gives plenty of one-letter entries, where
      // the start state cannot look at a second byte.
      const unsigned extra = next(3) == 0 ? 0 : next(7);
      // Blanks may occur from here on and make multi-word entries. As the first character is none,
      // the trimming below stops before the word is empty.
      for (unsigned k = 0; k < extra; ++k) word += wordChars[next(wordChars.size())];
      while (word.back() == ' ') word.pop_back();
      file += word + "\n";
    }
    LoadKeywordText(file);
    for (int t = 0; t < 60; ++t) {
      std::string text;
      const unsigned size = 1 + next(9);
      for (unsigned k = 0; k < size; ++k) text += textChars[next(textChars.size())];
      // May equal size, so that searches starting at the very end of the text are covered too.
      const size_t pos = next(size + 1);
      LineCount = t;
      std::string wanted;
      const int want = SearchReference::CapWord(Tables(), text, pos, static_cast<long>(LineCount), wanted);
      const auto capture = CaptureWarnings();
      EXPECT_EQ(FindCapWord(text, pos), want) << file << "|" << text << "|" << pos;
      EXPECT_EQ(capture.Text(), wanted) << file << "|" << text << "|" << pos;
      // Runs one past the rest of the text: size 5 and pos 3 give lengths 0 to 3. Lengths below 2
      // take the path that searches the whole table.
      for (size_t length = 0; length <= size - std::min<size_t>(pos, size) + 1; ++length) {
        EXPECT_EQ(FindExpandWord(text, pos, length), SearchReference::ExpandWord(Tables(), text, pos, length))
            << file << "|" << text << "|" << pos << "|" << length;
      }
    }
  }
}

TEST_F(KeywordFileTest, MoreWordsThanACountHoldsAreCutWithAMessage) {
  std::string text;
  for (int i = 0; i < 65540; ++i) {
    text += 'W';
    text += std::to_string(i);
    text += '\n';
  }
  LoadKeywordText(text);
  // W0 to W65534 are kept in file order, before sorting. Without the cut, 65540 would wrap to 4 in
  // the 16-bit count.
  EXPECT_EQ(CapWordCount(), 65535);
  EXPECT_TRUE(Tables().tooMany());
  EXPECT_GE(FindCapWord("W65534", 0), 0);
  EXPECT_EQ(FindCapWord("W65535", 0), -1);
}

class KeywordFileOnDiskTest : public rewrite_test::RewriteTest {
 protected:
  void Write(const std::string& name, const std::string& contents) {
    dir.Write(name, contents);
  }
  test_support::ScratchDir dir;
  // Initialized from dir, so it must stay declared after it.
  const std::string dir_ = dir.path();
};

TEST_F(KeywordFileOnDiskTest, ReadsWrdBesideProgramIgnoringNameCase) {
  Write("XBFMT.wrd", "* words\r\nReplace\r\nSubStr");
  const auto capture = CaptureWarnings();
  EXPECT_TRUE(LoadKeywordFile(dir_ + "/xbfmt"));
  EXPECT_EQ(Caps(), (Words{"Replace", "SubStr"}));
  EXPECT_EQ(capture.Text(), "");
}

TEST_F(KeywordFileOnDiskTest, ReplacesAnyExtension) {
  Write("nestra.WRD", "Use\n");
  // A decoy that would be loaded if ".WRD" were added behind the old extension instead of
  // replacing it.
  Write("nestra.exe.WRD", "Wrong\n");
  EXPECT_TRUE(LoadKeywordFile(dir_ + "/NESTRA.EXE"));
  EXPECT_EQ(Caps(), Words{"Use"});
}

TEST_F(KeywordFileOnDiskTest, PeriodInDirectoryIsNoExtension) {
  std::filesystem::create_directory(dir_ + "/bin.d");
  Write("bin.d/prog.WRD", "Use\n");
  // The last period lies before the file name starts, so it is left alone; cutting there would ask
  // for "bin.WRD".
  EXPECT_TRUE(LoadKeywordFile(dir_ + "/bin.d/prog"));
  EXPECT_EQ(Caps(), Words{"Use"});
}

TEST_F(KeywordFileOnDiskTest, MissingFileReportsAndLeavesTablesEmpty) {
  // With expansion on, the zero ExpandWordCount below comes from the missing file and not from the
  // option.
  Options.ExpandKeywords = 1;
  EXPECT_FALSE(LoadKeywordFile(dir_ + "/xbfmt"));
  EXPECT_EQ(shownName, dir_ + "/xbfmt.WRD");
  EXPECT_EQ(CapWordCount(), 0);
  EXPECT_EQ(ExpandWordCount(), 0);
}

TEST_F(KeywordFileOnDiskTest, DirectoryInPlaceOfFileIsUnreadable) {
  std::filesystem::create_directory(dir_ + "/xbfmt.WRD");
  // The name is found, but only a regular file is read, so the load fails as for a missing one.
  EXPECT_FALSE(LoadKeywordFile(dir_ + "/xbfmt"));
  EXPECT_EQ(shownName, dir_ + "/xbfmt.WRD");
  EXPECT_EQ(CapWordCount(), 0);
}

}  // namespace
