#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/listings.h"
#include "cli/selection_test_support.h"
#include "listing/test_fixtures.h"

namespace {

using fixtures::ListingLines;

using fixtures::Field;
using fixtures::MemoryCompanions;
using fixtures::Table;

const std::string kSeparator(68, '*');

class TableListing : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::ResetListingOptions();
  }

  std::string List(const Table& table) { return List(fixtures::DbfBytes(table)); }
  std::string List(const std::string& bytes) {
    return fixtures::ListTableFrom(bytes, "CUSTOMER.DBF", companions_);
  }

  MemoryCompanions companions_;
};

Table Customer(uint8_t version) {
  Table t;
  t.version = version;
  t.recordCount = 3;
  t.fields = {{"NAME", 'C', 30, 0}, {"BALANCE", 'N', 12, 2}, {"NOTES", 'M', 10, 0}};
  return t;
}

TEST_F(TableListing, FullListingOfAFoxBaseTableWithMemo) {
  companions_.memoSize = 1536;
  EXPECT_EQ(List(Customer(0x83)),
            ListingLines({kSeparator,
                   "\tDatabase Name : CUSTOMER.DBF",
                   "\tDatabase Type : FoxBASE+/dBASE III Plus, with memo",
                   "\tLast Updated  : 92/03/05",
                   "\tRecord Size   : 53\t\t\t\tRecord Count : 3",
                   "\tFile Size     : 289             Memo File Size : 1536",
                   "",
                   "\tField   Field Name       Type        Width  Decimals",
                   "",
                   "\t    1   NAME             Character     30      0",
                   "\t    2   BALANCE          Numeric       12      2",
                   "\t    3   NOTES            Memo          10      0",
                   "",
                   kSeparator}));
}

TEST_F(TableListing, EachVersionByteNamesItsTypeAndMemoFile) {
  struct Case {
    uint8_t version;
    const char* typeLine;
    const char* sizeLine;
  };
  const Case cases[] = {
      {0x03, "\tDatabase Type : xBase Standard", "\tFile Size     : 289             "},
      {0x83, "\tDatabase Type : FoxBASE+/dBASE III Plus, with memo",
       "\tFile Size     : 289             Memo File Size : 77"},
      {0x8B, "\tDatabase Type : dBASE IV, with memo",
       "\tFile Size     : 289             Memo File Size : 77"},
      {0xF5, "\tDatabase Type : FoxPro, with memo",
       "\tFile Size     : 289             Memo File Size : 77"},
  };
  companions_.memoSize = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    std::string text = List(Customer(c.version));
    EXPECT_NE(text.find(ListingLines({c.typeLine, "\tLast Updated  : 92/03/05",
                               "\tRecord Size   : 53\t\t\t\tRecord Count : 3", c.sizeLine})),
              std::string::npos)
        << text;
  }
}

TEST_F(TableListing, UnknownVersionEndsAfterTheTypeLine) {
  for (uint8_t version : {0x00, 0x02, 0x30, 0x8E, 0xFB}) {
    EXPECT_EQ(List(Customer(version)), ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                              "\tDatabase Type : Unknown File Type!"}));
  }
}

TEST_F(TableListing, EncryptedWithCompoundIndexListsTheIndexBeforeTheSeparator) {
  Table t = Customer(0x03);
  t.encrypted = true;
  t.compoundIndex = true;
  companions_.index = fixtures::CdxBytes({{"NAME", "UPPER(NAME)"}});
  std::string text = List(t);
  EXPECT_NE(text.find(ListingLines({"\tDatabase Type : xBase Standard, Encrypted, with compound index"})),
            std::string::npos);
  const std::string tail = ListingLines({"\t    3   NOTES            Memo          10      0", "",
                                  "\tCompound Index Information", "",
                                  "\t\tTag : NAME        Key : UPPER(NAME)", "", kSeparator});
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(TableListing, IndexFlagOfZeroListsNoIndex) {
  companions_.index = fixtures::CdxBytes({{"NAME", "NAME"}});
  std::string text = List(Customer(0x03));
  EXPECT_EQ(text.find("with compound index"), std::string::npos);
  EXPECT_EQ(text.find("Compound Index"), std::string::npos);
}

TEST_F(TableListing, DateBytesPrintWithAtLeastTwoDigits) {
  Table t = Customer(0x03);
  t.year = 105;
  t.month = 1;
  t.day = 9;
  EXPECT_NE(List(t).find(ListingLines({"\tLast Updated  : 105/01/09"})), std::string::npos);
}

TEST_F(TableListing, FileSizeIsComputedFromTheHeader) {
  Table t;
  t.fields = {{"A", 'C', 49}};
  t.recordCount = 10;
  t.headerLength = 290;
  t.writeRecords = false;  // the real length does not matter
  EXPECT_NE(List(t).find(ListingLines({"\tRecord Size   : 50\t\t\t\tRecord Count : 10",
                                "\tFile Size     : 791             "})),
            std::string::npos);
}

TEST_F(TableListing, SizesUseUnsigned32BitArithmetic) {
  Table t;
  t.fields = {{"A", 'C', 255}};
  t.recordLength = 40000;
  t.recordCount = 0xFFFFFFFFu;  // 40000 * count wraps around 2^32
  t.writeRecords = false;
  std::string bytes = fixtures::DbfBytes(t);
  // The rows stop at the terminator after the only field: see the corrupt
  // cases; here only the header lines matter.
  std::string text = List(bytes);
  const uint32_t expected = 40000u * 0xFFFFFFFFu + 65u + 1u;
  EXPECT_NE(text.find("\tRecord Size   : 40000\t\t\t\tRecord Count : 4294967295"),
            std::string::npos);
  EXPECT_NE(text.find("\tFile Size     : " + std::to_string(expected)), std::string::npos);
}

TEST_F(TableListing, RecordLengthOf40000ListsEveryField) {
  Table t;
  for (int i = 0; i < 156; ++i) {
    std::string name = "F";
    name += std::to_string(i + 1);  // appended: GCC 12 -O3 warns falsely on "F" + ...
    t.fields.push_back({name, 'C', 255});
  }
  t.fields.push_back({"LAST", 'C', 219});
  ASSERT_EQ(fixtures::ComputedRecordLength(t), 40000);
  std::string text = List(t);
  EXPECT_NE(text.find("\tRecord Size   : 40000\t"), std::string::npos);
  EXPECT_NE(text.find(ListingLines({"\t  157   LAST             Character    219      0", "", kSeparator})),
            std::string::npos);
}

TEST_F(TableListing, FieldTypeLettersAndColumns) {
  Table t;
  t.fields = {{"C1", 'C', 1},         {"N1", 'N', 5, 2}, {"L1", 'L', 1},
              {"M1", 'M', 10},        {"G1", 'G', 10},   {"D1", 'D', 8},
              {"F1", 'F', 20, 10},    {"P1", 'P', 10},   {"LOWER", 'c', 3},
              {"ODD", 'I', 4},        {"ELEVENCHARS", 'C', 255, 255}};
  std::string text = List(t);
  EXPECT_NE(text.find(ListingLines({
                "\t    1   C1               Character      1      0",
                "\t    2   N1               Numeric        5      2",
                "\t    3   L1               Logical        1      0",
                "\t    4   M1               Memo          10      0",
                "\t    5   G1               General       10      0",
                "\t    6   D1               Date           8      0",
                "\t    7   F1               Float         20     10",
                "\t    8   P1               Picture       10      0",
                "\t    9   LOWER            Unknown        3      0",
                "\t   10   ODD              Unknown        4      0",
                "\t   11   ELEVENCHARS       Character    255    255",
            })),
            std::string::npos)
      << text;
}

TEST_F(TableListing, NameLineShowsThePathAsGiven) {
  std::string text =
      fixtures::ListTableFrom(fixtures::DbfBytes(Customer(0x03)), "DATA/customer.dbf", companions_);
  EXPECT_NE(text.find(ListingLines({"\tDatabase Name : DATA/customer.dbf"})), std::string::npos);
}

TEST_F(TableListing, PrefixFollowsTheOption) {
  fixtures::ListingPrefix[1] = '+';
  std::string text = List(Customer(0x03));
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++lines)
    EXPECT_EQ(text.compare(at, 2, "*+"), 0) << text.substr(at, 40);
  EXPECT_EQ(lines, 14u);
}

// ------------------------------------------------------ damaged tables ----

TEST_F(TableListing, TruncatedHeaderEndsWithAnErrorLine) {
  const std::string full = fixtures::DbfBytes(Customer(0x03));
  for (size_t length : {size_t{1}, size_t{10}, size_t{28}}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(List(full.substr(0, length)),
              ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF", "\tError reading table file!",
                     kSeparator}));
  }
}

TEST_F(TableListing, EmptyFileEndsWithAnErrorLine) {
  EXPECT_EQ(List(std::string()), ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                        "\tError reading table file!", kSeparator}));
}

TEST_F(TableListing, ShortFileOfUnknownTypeIsUnknown) {
  EXPECT_EQ(List(std::string("hello")), ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                               "\tDatabase Type : Unknown File Type!"}));
}

std::string Tail(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() ? text.substr(text.size() - tail.size()) : text;
}

TEST_F(TableListing, DescriptorsThatRunOutEndWithAnErrorLine) {
  Table t = Customer(0x03);
  std::string bytes = fixtures::DbfBytes(t);
  // Keep the first descriptor and half of the second.
  bytes.resize(32 + 32 + 16);
  const std::string tail = ListingLines({"", "\t    1   NAME             Character     30      0",
                                  "\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(List(bytes), tail), tail);
}

TEST_F(TableListing, ZeroLengthFieldsStopAtTheTerminator) {
  Table t;
  t.fields = {{"A", 'C', 0}, {"B", 'C', 0}};
  t.recordLength = 20;
  const std::string tail = ListingLines({"\t    1   A                Character      0      0",
                                  "\t    2   B                Character      0      0",
                                  "\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(List(t), tail), tail);
}

TEST_F(TableListing, ZeroLengthFieldsWithoutTerminatorStopAtTheLargestHeader) {
  std::string bytes = fixtures::DbfBytes(Customer(0x03));
  bytes.resize(32);
  bytes.resize(200000, '\0');  // descriptors of length 0 with empty names
  std::string text = List(bytes);
  EXPECT_NE(text.find("\t 2046   "), std::string::npos);
  EXPECT_EQ(text.find("\t 2047   "), std::string::npos);
  const std::string tail = ListingLines({"\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(text, tail), tail);
}

TEST_F(TableListing, LineBreaksInNamesCannotSplitTheListingLine) {
  Table t;
  t.fields = {{"A\nB\rC", 'C', 10}};
  EXPECT_NE(List(t).find(ListingLines({"\t    1   A?B?C            Character     10      0"})),
            std::string::npos);
}

TEST_F(TableListing, NameWithoutNulStopsAtElevenBytes) {
  Table t;
  t.fields = {{"ABCDEFGHIJK", 'N', 10}};
  EXPECT_NE(List(t).find("\t    1   ABCDEFGHIJK       Numeric  "), std::string::npos);
}

// ---------------------------------------------------------- on disk ----

class TableOnDisk : public TableListing {
 protected:
  std::string ListPath(const std::string& path) {
    fixtures::CollectedLines lines;
    ListTable(path, fixtures::TargetFor(lines));
    return lines.text;
  }
  selection_test::ScratchDir dir_;
};

TEST_F(TableOnDisk, MemoAndIndexAreFoundWithoutRegardToCase) {
  Table t = Customer(0xF5);
  t.compoundIndex = true;
  dir_.Write("customer.dbf", fixtures::DbfBytes(t));
  const std::string memo = fixtures::FptBytes({"first memo", std::string(300, 'x')});
  dir_.Write("CUSTOMER.FPT", memo);
  dir_.Write("Customer.Cdx", fixtures::CdxBytes({{"NAME", "UPPER(NAME)"}}));
  std::string text = ListPath(dir_ / "customer.dbf");
  EXPECT_NE(text.find("Memo File Size : " + std::to_string(memo.size()) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(ListingLines({"\t\tTag : NAME        Key : UPPER(NAME)"})), std::string::npos)
      << text;
}

TEST_F(TableOnDisk, MemoSizeByVersion) {
  dir_.Write("T.DBT", std::string(1000, 'd'));
  dir_.Write("T.FPT", std::string(700, 'f'));
  const std::string table = (dir_ / "T.DBF");
  EXPECT_EQ(MemoFileSize(table, 0x83), 1000u);
  EXPECT_EQ(MemoFileSize(table, 0x8B), 1000u);
  EXPECT_EQ(MemoFileSize(table, 0xF5), 700u);
  EXPECT_EQ(MemoFileSize(table, 0x03), 0u);
  EXPECT_EQ(MemoFileSize((dir_ / "OTHER.DBF"), 0xF5), 0u);
}

TEST_F(TableOnDisk, StandardTableShowsNoMemoSizeWhateverLiesBesideIt) {
  dir_.Write("T.DBF", fixtures::DbfBytes(Customer(0x03)));
  dir_.Write("T.DBT", std::string(1000, 'd'));
  EXPECT_EQ(ListPath(dir_ / "T.DBF").find("Memo File Size"), std::string::npos);
}

TEST_F(TableOnDisk, MissingMemoFileShowsZero) {
  dir_.Write("T.DBF", fixtures::DbfBytes(Customer(0xF5)));
  EXPECT_NE(ListPath(dir_ / "T.DBF").find("Memo File Size : 0\n"), std::string::npos);
}

TEST_F(TableOnDisk, MissingTableIsOneLineWithoutTab) {
  const std::string path = (dir_ / "NONE.DBF");
  EXPECT_EQ(ListPath(path), "*|Unable to open file " + path + "\n");
}

TEST_F(TableOnDisk, DirectoryIsNoTable) {
  dir_.MakeDir("SUB.DBF");
  const std::string path = (dir_ / "SUB.DBF");
  EXPECT_EQ(ListPath(path), "*|Unable to open file " + path + "\n");
}

TEST_F(TableOnDisk, MissingIndexIsReportedInsideTheListing) {
  Table t = Customer(0x03);
  t.compoundIndex = true;
  dir_.Write("T.DBF", fixtures::DbfBytes(t));
  const std::string tail = ListingLines({"", "\tError Opening index file!", kSeparator});
  EXPECT_EQ(Tail(ListPath(dir_ / "T.DBF"), tail), tail);
}

}  // namespace
