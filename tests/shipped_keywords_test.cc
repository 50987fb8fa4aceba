// Checks on the keyword file that ships with xbfmt: /X and /U must leave
// names alone that real programs use for variables, fields and procedures,
// and every case-only word must really stay as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "format/rewrite_test_support.h"
#include "format/rewrites.h"

namespace {

// Runs the words of the real xbfmt.WRD, and a list of ordinary names, through
// ExpandCompressKeywords in both modes. The fixture loads the file with both rewrites switched on
// before each test, so the tests look at the tables as built from that file. It also keeps the raw
// text in text_, from which one test picks out the '!' lines itself. Results are compared without
// regard to case, since a rewrite may recase a word here but not change its letters.
std::string ShippedFile() {
  std::ifstream in(std::string(XBFMT_SOURCE_DIR) + "/xbfmt.WRD", std::ios::binary);
  std::ostringstream text;
  // When the file can't be opened this inserts nothing and the result is empty, which SetUp turns
  // into a failure.
  text << in.rdbuf();
  return text.str();
}

// The length test comes first because the loop indexes b by a's size: "desc" against "DESCEND" is
// false at once, 4 against 7. The casts keep bytes above 127 from reaching toupper as negative
// values.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

class ShippedKeywordsTest : public rewrite_test::RewriteTest {
 protected:
  void SetUp() override {
    // Goes first, so that nothing the base class sets can override the two options below.
    RewriteTest::SetUp();
    Options.ExpandKeywords = 1;
    Options.CompressKeywords = 1;
    text_ = ShippedFile();
    // A fatal failure here keeps the test body from running. With an empty text the loops over
    // words and lines would check nothing and pass.
    ASSERT_FALSE(text_.empty());
    LoadKeywordText(text_);
  }
  // The token after expansion and after compression, each from `word`.
  void Rewrite(const std::string& word, std::string& expanded, std::string& compressed) {
    // Each mode starts from its own copy, since the call changes its argument in place;
    // compressing the expanded text could hide a change that undoes itself.
    expanded = word;
    ExpandCompressKeywords(expanded, ExpandMode::Expand);
    compressed = word;
    ExpandCompressKeywords(compressed, ExpandMode::Compress);
  }
  std::string text_;
};

TEST_F(ShippedKeywordsTest, HoldsSeveralHundredWords) {
  // The bound is strict: 501 words pass, 500 fail.
  EXPECT_GT(CapWordCount(), 500);
  EXPECT_GT(ExpandWordCount(), 200);
}

TEST_F(ShippedKeywordsTest, NoExpandableWordHoldsABlank) {
  // /X would put the whole phrase in place of its first word.
  for (int i = 0; i < ExpandWordCount(); ++i) {
    EXPECT_EQ(std::string(ExpandWords()[i]).find_first_of(" \t"), std::string::npos) << ExpandWords()[i];
  }
}

TEST_F(ShippedKeywordsTest, CaseOnlyWordsAreNeverExpandedOrCompressed) {
  std::istringstream lines(text_);
  std::string line;
  while (std::getline(lines, line)) {
    // The empty test must precede line[0]. Only a '!' in the first column counts.
    if (line.empty() || line[0] != '!') continue;
    // The file is read in binary and getline removes only the '\n', so a CR may remain: "!Word \r"
    // becomes "Word".
    std::string word = line.substr(1);
    while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
    std::string expanded, compressed;
    Rewrite(word, expanded, compressed);
    EXPECT_TRUE(SameIgnoringCase(expanded, word)) << word << " expands to " << expanded;
    EXPECT_TRUE(SameIgnoringCase(compressed, word)) << word << " compresses to " << compressed;
  }
}

TEST_F(ShippedKeywordsTest, CommonNamesKeepTheirLetters) {
  const char* names[] = {
      "name", "date", "time", "total", "count", "key", "value", "type", "cust", "custno",
      "client", "addr", "address", "city", "state", "zip", "phone", "fax", "email", "amount",
      "amt", "qty", "quantity", "price", "cost", "rate", "tax", "disc", "discount", "desc",
      "descr", "code", "item", "items", "part", "temp", "tmp", "line", "lines", "page",
      "pages", "row", "col", "column", "len", "length", "width", "height", "size", "top",
      "left", "right", "bottom", "first", "last", "next", "prev", "curr", "current", "cont",
      "stat", "status", "flag", "flags", "found", "done", "error", "msg", "mess", "message",
      "title", "text", "note", "notes", "memo", "comment", "file", "fname", "filename", "path",
      "drive", "disk", "area", "alias", "table", "field", "fields", "rec", "recs", "record",
      "records", "num", "number", "level", "index", "order", "sort", "group", "sum", "average",
      "option", "options", "choice", "answer", "resp", "response", "input", "output", "result",
      "retval", "list", "array", "char", "buffer", "screen", "window", "color", "colors",
      "month", "year", "day", "week", "hour", "minute", "second", "seconds", "start", "stop",
      "begin", "until", "open", "close", "menu", "popup", "prompt", "label", "report", "form",
      "format", "print", "printer", "device", "port", "user", "users", "password", "rank",
      "score", "balance", "debit", "credit", "paid", "due", "invoice", "vendor", "supplier",
      "stock", "store", "branch", "dept", "employee", "salary", "hours", "days", "weeks",
      "trans", "tran", "batch", "post", "posted", "update", "updated", "delete", "deleted",
      "change", "changed", "edit", "mark", "marked", "selected", "counter", "cnt", "pos",
      "position", "offset", "step", "sign", "mult", "factor", "percent", "ratio", "round",
      "proper", "upper", "lower", "center", "space", "blank", "fill", "pict", "picture",
      "mask", "valid", "default", "init", "reset", "retry", "debug", "confirm", "decimals",
      "separator", "insert", "head", "header", "sound", "shadow", "view", "program", "prog",
      "version", "module", "filter", "relation", "target", "lookup", "payment", "floor",
      "wrow", "wcol", "cancel", "request", "begin", "sequence", "break", "scroll", "alert", "word", "descend", "tone",
      "debug", "unique", "summary", "environment", "preview", "timeout", "hidden",
  };
  for (const char* name : names) {
    // The lambda is called on the spot, so each name is tried twice: "date", then "DATE".
    for (const std::string& spelled : {std::string(name), [&] {
           std::string upper = name;
           for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           return upper;
         }()}) {
      // The name stands first, as the target of an assignment, and the comparison covers the whole
      // line, so " = 1" must survive too.
      std::string line = spelled + " = 1";
      std::string expanded, compressed;
      Rewrite(line, expanded, compressed);
      EXPECT_TRUE(SameIgnoringCase(expanded, line)) << line << " expands to " << expanded;
      EXPECT_TRUE(SameIgnoringCase(compressed, line)) << line << " compresses to " << compressed;
    }
  }
}

}  // namespace
