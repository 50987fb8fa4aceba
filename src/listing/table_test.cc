/*
 * Checks the structure listing of DBF tables at two levels. TableListing passes tables built in
 * memory through ListTableBytes, with the memo size and the index supplied by MemoryCompanions,
 * while TableOnDisk writes real files and goes through ListTable or MemoFileSize to cover how the
 * companion files are found. Expected values are written out as literal lines where the layout
 * matters; other tests look for a few lines or compare just the end of the text. Visual FoxPro
 * tables need the kVfp setting, and without it they must be listed as an unknown type.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/listings.h"
#include "support/test_files.h"
#include "listing/test_fixtures.h"

namespace {

using fixtures::ListingLines;

using fixtures::Field;
using fixtures::MemoryCompanions;
using fixtures::Table;

// Same width as the row of asterisks that WriteSeparator puts out; the listing opens with it and,
// except for an unknown type, closes with it.
const std::string kSeparator(68, '*');
const listing::ListingSettings kVfp{.vfpTables = true};

// A test sets companions_ before it calls List, which hands them to the listing in place of files
// on disk.
class TableListing : public ::testing::Test {
 protected:
  // The listing prefix is shared state that PrefixFollowsTheOption changes, so it is put back
  // before each test; otherwise the results would depend on the order of the tests.
  void SetUp() override {
    fixtures::ResetListingOptions();
  }

  // Builds the bytes and passes them to the overload below. Tests that cut or patch a table call
  // that overload directly.
  std::string List(const Table& table, const listing::ListingSettings& settings = {}) {
    return List(fixtures::DbfBytes(table), settings);
  }
  std::string List(const std::string& bytes, const listing::ListingSettings& settings = {}) {
    return fixtures::ListTableFrom(bytes, "CUSTOMER.DBF", companions_, settings);
  }

  MemoryCompanions companions_;
};

// A text shorter than the expected tail is returned whole instead of making substr throw, so the
// comparison fails and shows what was listed.
std::string Tail(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() ? text.substr(text.size() - tail.size()) : text;
}

// The record is 1 + 30 + 12 + 10 = 53 bytes and the header 32 + 3 * 32 + 1 = 129, so three records
// give a file size of 53 * 3 + 129 + 1 = 289. The date is left to the defaults of Table and prints
// as 92/03/05. The memo field is there for every version, as the version byte and not the fields
// decides whether an older table has a memo file.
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

// The companions offer 77 bytes of memo to each version, so the 0x03 case shows that the listing
// does not ask for them. Its size line still ends in spaces, because the number is padded to 16
// columns whether or not a memo size follows.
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
    // Cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(c.version));
    std::string text = List(Customer(c.version));
    EXPECT_NE(text.find(ListingLines({c.typeLine, "\tLast Updated  : 92/03/05",
                               "\tRecord Size   : 53\t\t\t\tRecord Count : 3", c.sizeLine})),
              std::string::npos)
        << text;
  }
}

// 0x30 counts as unknown here since the default settings leave Visual FoxPro tables out. The
// listing stops at the type line, without the closing row of asterisks.
TEST_F(TableListing, UnknownVersionEndsAfterTheTypeLine) {
  for (uint8_t version : {0x00, 0x02, 0x30, 0x8E, 0xFB}) {
    EXPECT_EQ(List(Customer(version)), ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                              "\tDatabase Type : Unknown File Type!"}));
  }
}

// The index brings its own heading and its own closing empty line; the empty line before the
// heading is the one that ends the field rows.
TEST_F(TableListing, EncryptedWithCompoundIndexListsTheIndexBeforeTheSeparator) {
  Table t = Customer(0x03);
  t.encrypted = true;
  t.compoundIndex = true;
  companions_.index = fixtures::CdxBytes({{"NAME", "UPPER(NAME)"}});
  std::string text = List(t);
  EXPECT_NE(text.find(ListingLines({"\tDatabase Type : xBase Standard, Encrypted, with compound index"})),
            std::string::npos);
  // CDX lines carry a space after the colon of the tag, which MDX lines lack.
  const std::string tail = ListingLines({"\t    3   NOTES            Memo          10      0", "",
                                  "\tCompound Index Information", "",
                                  "\t\tTag : NAME        Key : UPPER(NAME)", "", kSeparator});
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// An index is at hand, but byte 28 is 0, so it must not be asked for. The two searches differ in
// case on purpose: the first covers the type line, the second the heading of the index.
TEST_F(TableListing, IndexFlagOfZeroListsNoIndex) {
  companions_.index = fixtures::CdxBytes({{"NAME", "NAME"}});
  std::string text = List(Customer(0x03));
  EXPECT_EQ(text.find("with compound index"), std::string::npos);
  EXPECT_EQ(text.find("Compound Index"), std::string::npos);
}

// The year byte is printed as it is, not reduced to two digits: 105 stays 105, while 1 and 9 are
// filled up to 01 and 09.
TEST_F(TableListing, DateBytesPrintWithAtLeastTwoDigits) {
  Table t = Customer(0x03);
  t.year = 105;
  t.month = 1;
  t.day = 9;
  EXPECT_NE(List(t).find(ListingLines({"\tLast Updated  : 105/01/09"})), std::string::npos);
}

// The result is 50 * 10 + 290 + 1 = 791. The header length of 290 is set by hand and is larger
// than the 65 bytes that one field needs, which shows that the stored value is used and not one
// worked out from the fields.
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

// The product wraps to 2^32 - 40000 = 4294927296, and adding 65 for the header (32 + 32 + 1) and 1
// for the end gives 4294927362. A 64-bit computation would print a much larger number.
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

// A length of 40000 does not fit a signed 16-bit number, so reading it as one would end the rows
// after the first field. The widths add up to 156 * 255 + 219 = 39999, plus 1 for the deletion
// flag, so the record is full exactly at row 157 and no error line follows.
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

// The name goes into the line with its directory and its case unchanged.
TEST_F(TableListing, NameLineShowsThePathAsGiven) {
  std::string text =
      fixtures::ListTableFrom(fixtures::DbfBytes(Customer(0x03)), "DATA/customer.dbf", companions_);
  EXPECT_NE(text.find(ListingLines({"\tDatabase Name : DATA/customer.dbf"})), std::string::npos);
}

// Changes the second character of the prefix, which is otherwise a bar, and checks that it reaches
// each line, the empty ones included.
TEST_F(TableListing, PrefixFollowsTheOption) {
  fixtures::ListingPrefix[1] = '+';
  std::string text = List(Customer(0x03));
  size_t lines = 0;
  // The step to the next line relies on the text ending in a newline: the last find then gives the
  // final position, and adding 1 makes it equal to text.size(), which ends the loop.
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++lines)
    EXPECT_EQ(text.compare(at, 2, "*+"), 0) << text.substr(at, 40);
  // Six lines up to the file size, three for the column heading with its empty lines, three
  // fields, an empty line and the closing separator.
  EXPECT_EQ(lines, 14u);
}

// ------------------------------------------------ Visual FoxPro tables ----

using fixtures::kAutoincrementField;
using fixtures::kBinaryField;
using fixtures::kHasCdx;
using fixtures::kHasFpt;
using fixtures::kInDatabase;
using fixtures::kNullableField;
using fixtures::kSystemField;

// The null flags as Visual FoxPro stores them: a hidden binary field.
Field NullFlags(uint8_t length = 1) {
  // The system bit is what keeps the field out of the rows; its type letter is not in the table of
  // field types and would otherwise print as Unknown.
  return {"_NullFlags", '0', length, 0, kSystemField | kBinaryField};
}

// What a Visual FoxPro table must give without the setting, however complete it is: no sizes, no
// fields and no closing separator.
const std::vector<std::string> kUnknownListing = {kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                                  "\tDatabase Type : Unknown File Type!"};

// The size line follows from 78 * 3 + 584 + 1 = 819. The header of 584 bytes is made of 32, nine
// descriptors of 32, the terminator and 263 bytes of back-link. Eight rows come from nine
// descriptors, as the null flags have none.
TEST_F(TableListing, FullListingOfAVisualFoxProTableWithEveryNewFieldType) {
  Table t;
  t.version = 0x32;
  t.flags = kHasCdx | kHasFpt;
  t.recordCount = 3;
  t.fields = {{"ID", 'I', 4, 0, kAutoincrementField},
              {"PRICE", 'Y', 8, 4},
              {"STAMP", 'T', 8},
              {"RATIO", 'B', 8, 2, kNullableField},
              {"NAME", 'V', 30, 0, kNullableField},
              {"CODE", 'Q', 10, 0, kBinaryField},
              {"PHOTO", 'W', 4},
              {"NOTES", 'M', 4, 0, kBinaryField},
              NullFlags()};
  companions_.memoSize = 1536;
  companions_.index = fixtures::CdxBytes({{"ID", "ID", "", true}, {"NAME", "UPPER(NAME)"}});
  const std::string bytes = fixtures::DbfBytes(t);
  // Record: the deletion flag, 76 bytes of fields and 1 of null flags; the
  // header: 9 descriptors, the terminator and the back-link.
  EXPECT_EQ(List(bytes, kVfp),
            ListingLines({kSeparator,
                          "\tDatabase Name : CUSTOMER.DBF",
                          "\tDatabase Type : Visual FoxPro, varchar, with memo, with compound index",
                          "\tLast Updated  : 92/03/05",
                          "\tRecord Size   : 78\t\t\t\tRecord Count : 3",
                          "\tFile Size     : 819             Memo File Size : 1536",
                          "",
                          "\tField   Field Name       Type        Width  Decimals",
                          "",
                          "\t    1   ID               Integer        4      0",
                          "\t    2   PRICE            Currency       8      4",
                          "\t    3   STAMP            DateTime       8      0",
                          "\t    4   RATIO            Double         8      2",
                          "\t    5   NAME             Varchar       30      0",
                          "\t    6   CODE             Varbinary     10      0",
                          "\t    7   PHOTO            Blob           4      0",
                          "\t    8   NOTES            Memo           4      0",
                          "",
                          "\tCompound Index Information",
                          "",
                          "\t\tTag : ID          Key : ID UNIQUE",
                          "\t\tTag : NAME        Key : UPPER(NAME)",
                          "",
                          kSeparator}));
  EXPECT_EQ(List(bytes), ListingLines(kUnknownListing));
}

// Byte 28 alone says whether the memo file and the compound index are there.
TEST_F(TableListing, VisualFoxProFlagsNameTheMemoFileAndTheCompoundIndex) {
  struct Case {
    uint8_t version;
    uint8_t flags;
    bool encrypted;
    const char* typeLine;
  };
  // The last two cases separate the bits that count from the others: 0xF8 has neither 0x01 nor
  // 0x02 and so names nothing, while 0xFF has both and names the memo and the index.
  const Case cases[] = {
      {0x30, 0, false, "Visual FoxPro"},
      {0x30, kHasFpt, false, "Visual FoxPro, with memo"},
      {0x31, kHasCdx, false, "Visual FoxPro, autoincrement, with compound index"},
      {0x32, kHasCdx | kHasFpt, true,
       "Visual FoxPro, varchar, Encrypted, with memo, with compound index"},
      {0x30, kInDatabase, false, "Visual FoxPro"},
      {0x31, kInDatabase | kHasFpt, true, "Visual FoxPro, autoincrement, Encrypted, with memo"},
      {0x32, 0xF8, false, "Visual FoxPro, varchar"},
      {0x30, 0xFF, false, "Visual FoxPro, with memo, with compound index"},
  };
  companions_.memoSize = 77;
  companions_.index = fixtures::CdxBytes({{"ID", "ID"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.version) << "/" << int(c.flags));
    Table t;
    t.version = c.version;
    t.flags = c.flags;
    t.encrypted = c.encrypted;
    t.recordCount = 2;
    t.fields = {{"ID", 'I', 4, 0, kAutoincrementField}, {"NAME", 'C', 20, 0, kNullableField},
                NullFlags()};
    const bool memo = (c.flags & kHasFpt) != 0;
    // The record is 1 + 4 + 20 + 1 = 26 bytes and the header 32 + 3 * 32 + 1 + 263 = 392, so two
    // records give 26 * 2 + 392 + 1 = 445. Without the memo bit the size line keeps its padding
    // and ends there, although the companions still offer 77 bytes.
    std::vector<std::string> expected = {
        kSeparator,
        "\tDatabase Name : CUSTOMER.DBF",
        std::string("\tDatabase Type : ") + c.typeLine,
        "\tLast Updated  : 92/03/05",
        "\tRecord Size   : 26\t\t\t\tRecord Count : 2",
        std::string("\tFile Size     : 445             ") + (memo ? "Memo File Size : 77" : ""),
        "",
        "\tField   Field Name       Type        Width  Decimals",
        "",
        "\t    1   ID               Integer        4      0",
        "\t    2   NAME             Character     20      0",
        ""};
    if (c.flags & kHasCdx) {
      for (const char* line :
           {"\tCompound Index Information", "", "\t\tTag : ID          Key : ID", ""})
        expected.push_back(line);
    }
    expected.push_back(kSeparator);
    const std::string bytes = fixtures::DbfBytes(t);
    EXPECT_EQ(List(bytes, kVfp), ListingLines(expected));
    EXPECT_EQ(List(bytes), ListingLines(kUnknownListing));
  }
}

// A system field has no row and no number, but its bytes are in the record.
TEST_F(TableListing, SystemFieldsAreSkippedButCountTowardTheRecord) {
  Table t;
  t.version = 0x30;
  t.fields = {{"A", 'C', 10, 0, kNullableField}, NullFlags(2), {"B", 'N', 5, 0, kNullableField},
              {"C", 'L', 1, 0, kSystemField}};
  const std::string tail = ListingLines({"\t    1   A                Character     10      0",
                                         "\t    2   B                Numeric        5      0", "",
                                         kSeparator});
  EXPECT_EQ(Tail(List(t, kVfp), tail), tail);
}

// The setting adds Visual FoxPro tables; the older ones keep their reading of
// byte 28, of the descriptors' byte 18 and of the type letters.
TEST_F(TableListing, OlderTablesAreListedAsBeforeWithTheSetting) {
  Table t;
  t.version = 0xF5;
  t.flags = kHasFpt;
  t.fields = {{"ID", 'I', 4, 0, kSystemField}, {"AMOUNT", 'Y', 8}, {"WHEN", 'T', 8}};
  companions_.index = fixtures::CdxBytes({{"ID", "ID"}});
  const std::string text = List(t, kVfp);
  EXPECT_EQ(text, List(t));
  EXPECT_NE(text.find(ListingLines({"\tDatabase Type : FoxPro, with memo, with compound index"})),
            std::string::npos);
  EXPECT_NE(text.find(ListingLines({"\t    1   ID               Unknown        4      0",
                                    "\t    2   AMOUNT           Unknown        8      0",
                                    "\t    3   WHEN             Unknown        8      0"})),
            std::string::npos)
      << text;
}

// In the first part the fields reach 1 + 4 + 1 = 6 of the 20 bytes claimed, so the next descriptor
// read is the terminator. In the second, 20 bytes are enough to know the version but fewer than
// the 29 that the header fields need, so no type line is written.
TEST_F(TableListing, DamagedVisualFoxProTablesEndAsTheOlderOnesDo) {
  Table t;
  t.version = 0x31;
  t.fields = {{"ID", 'I', 4, 0, kAutoincrementField}, NullFlags()};
  // A record longer than the fields: the rows stop at the terminator.
  t.recordLength = 20;
  const std::string tail = ListingLines({"\t    1   ID               Integer        4      0",
                                         "\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(List(t, kVfp), tail), tail);
  // A header cut short.
  EXPECT_EQ(List(fixtures::DbfBytes(t).substr(0, 20), kVfp),
            ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                          "\tError reading table file!", kSeparator}));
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

// The version byte is judged before the length, so five bytes that start with an unknown version
// give the type line and not a read error.
TEST_F(TableListing, ShortFileOfUnknownTypeIsUnknown) {
  EXPECT_EQ(List(std::string("hello")), ListingLines({kSeparator, "\tDatabase Name : CUSTOMER.DBF",
                                               "\tDatabase Type : Unknown File Type!"}));
}

// After the first field the length is 31 of 53, so a second descriptor is needed. It starts at
// byte 64 and just 16 of its 32 bytes are there; such a part is not shown as a row.
TEST_F(TableListing, DescriptorsThatRunOutEndWithAnErrorLine) {
  Table t = Customer(0x03);
  std::string bytes = fixtures::DbfBytes(t);
  // Keep the first descriptor and half of the second.
  bytes.resize(32 + 32 + 16);
  const std::string tail = ListingLines({"", "\t    1   NAME             Character     30      0",
                                  "\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(List(bytes), tail), tail);
}

// Fields of width 0 leave the running length at 1, so the record length of 20 is never reached and
// the terminator has to end the rows.
TEST_F(TableListing, ZeroLengthFieldsStopAtTheTerminator) {
  Table t;
  t.fields = {{"A", 'C', 0}, {"B", 'C', 0}};
  t.recordLength = 20;
  const std::string tail = ListingLines({"\t    1   A                Character      0      0",
                                  "\t    2   B                Character      0      0",
                                  "\tError reading table file!", kSeparator});
  EXPECT_EQ(Tail(List(t), tail), tail);
}

// With neither a growing length nor a terminator, the limit on descriptors ends the loop: (65535 -
// 32) / 32 = 2046. The file holds 6249 zeroed descriptors after the header, so the end of the file
// cannot be what stops it.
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

// Each line break becomes one question mark, so the name keeps its length and the columns stay in
// place.
TEST_F(TableListing, LineBreaksInNamesCannotSplitTheListingLine) {
  Table t;
  t.fields = {{"A\nB\rC", 'C', 10}};
  EXPECT_NE(List(t).find(ListingLines({"\t    1   A?B?C            Character     10      0"})),
            std::string::npos);
}

// The type letter follows the name directly in the descriptor, so reading past 11 bytes would add
// the N to the name.
TEST_F(TableListing, NameWithoutNulStopsAtElevenBytes) {
  Table t;
  t.fields = {{"ABCDEFGHIJK", 'N', 10}};
  EXPECT_NE(List(t).find("\t    1   ABCDEFGHIJK       Numeric  "), std::string::npos);
}

// ---------------------------------------------------------- on disk ----

class TableOnDisk : public TableListing {
 protected:
  std::string ListPath(const std::string& path, const listing::ListingSettings& settings = {}) {
    fixtures::CollectedLines lines;
    ListTable(path, fixtures::TargetFor(lines, nullptr, settings));
    return lines.text;
  }
  test_support::ScratchDir dir_;
};

// The three files differ in the case of their base names, and the index in its extension as well,
// so the names derived from the table's path match neither companion exactly.
TEST_F(TableOnDisk, MemoAndIndexAreFoundWithoutRegardToCase) {
  Table t = Customer(0xF5);
  t.compoundIndex = true;
  dir_.Write("customer.dbf", fixtures::DbfBytes(t));
  const std::string memo = fixtures::FptBytes({"first memo", std::string(300, 'x')});
  dir_.Write("CUSTOMER.FPT", memo);
  dir_.Write("Customer.Cdx", fixtures::CdxBytes({{"NAME", "UPPER(NAME)"}}));
  std::string text = ListPath(dir_ / "customer.dbf");
  // The newline after the number keeps a longer number that merely begins with the same digits
  // from passing.
  EXPECT_NE(text.find("Memo File Size : " + std::to_string(memo.size()) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(ListingLines({"\t\tTag : NAME        Key : UPPER(NAME)"})), std::string::npos)
      << text;
}

TEST_F(TableOnDisk, VisualFoxProTableFindsItsFptAndCdx) {
  Table t;
  t.version = 0x30;
  t.flags = kHasCdx | kHasFpt;
  t.fields = {{"NAME", 'C', 20, 0, kNullableField}, {"NOTES", 'M', 4}, NullFlags()};
  dir_.Write("orders.dbf", fixtures::DbfBytes(t));
  const std::string memo = fixtures::FptBytes({"a memo"});
  dir_.Write("ORDERS.FPT", memo);
  dir_.Write("Orders.cdx", fixtures::CdxBytes({{"NAME", "UPPER(NAME)"}}));
  const std::string text = ListPath(dir_ / "orders.dbf", kVfp);
  EXPECT_NE(text.find(ListingLines({"	Database Type : Visual FoxPro, with memo, with compound index"})),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Memo File Size : " + std::to_string(memo.size()) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(ListingLines({"		Tag : NAME        Key : UPPER(NAME)"})), std::string::npos)
      << text;
  // The same file without the setting is unknown, even with its memo file and index beside it.
  EXPECT_NE(ListPath(dir_ / "orders.dbf").find("Unknown File Type!"), std::string::npos);
}

// Both memo files lie beside the table with different lengths, so the result tells which extension
// was tried. T.DBF itself is not written: the size is found from its path alone. The Visual FoxPro
// versions work without any setting, since MemoFileSize accepts them by itself.
TEST_F(TableOnDisk, MemoSizeByVersion) {
  dir_.Write("T.DBT", std::string(1000, 'd'));
  dir_.Write("T.FPT", std::string(700, 'f'));
  const std::string table = (dir_ / "T.DBF");
  EXPECT_EQ(MemoFileSize(table, 0x83), 1000u);
  EXPECT_EQ(MemoFileSize(table, 0x8B), 1000u);
  EXPECT_EQ(MemoFileSize(table, 0xF5), 700u);
  for (uint8_t version : {0x30, 0x31, 0x32}) EXPECT_EQ(MemoFileSize(table, version), 700u);
  EXPECT_EQ(MemoFileSize(table, 0x03), 0u);
  EXPECT_EQ(MemoFileSize((dir_ / "OTHER.DBF"), 0xF5), 0u);
}

TEST_F(TableOnDisk, StandardTableShowsNoMemoSizeWhateverLiesBesideIt) {
  dir_.Write("T.DBF", fixtures::DbfBytes(Customer(0x03)));
  dir_.Write("T.DBT", std::string(1000, 'd'));
  EXPECT_EQ(ListPath(dir_ / "T.DBF").find("Memo File Size"), std::string::npos);
}

// A version that implies a memo file keeps the memo size on the line when the file is missing, as
// 0, and the listing is not ended by it.
TEST_F(TableOnDisk, MissingMemoFileShowsZero) {
  dir_.Write("T.DBF", fixtures::DbfBytes(Customer(0xF5)));
  EXPECT_NE(ListPath(dir_ / "T.DBF").find("Memo File Size : 0\n"), std::string::npos);
}

// The file is opened before anything is listed, so a failure gives this one line alone, without
// separators and without the tab that starts the other messages.
TEST_F(TableOnDisk, MissingTableIsOneLineWithoutTab) {
  const std::string path = (dir_ / "NONE.DBF");
  EXPECT_EQ(ListPath(path), "*|Unable to open file " + path + "\n");
}

TEST_F(TableOnDisk, DirectoryIsNoTable) {
  dir_.MakeDir("SUB.DBF");
  const std::string path = (dir_ / "SUB.DBF");
  EXPECT_EQ(ListPath(path), "*|Unable to open file " + path + "\n");
}

// A missing index puts one error line where the tags would be, and the table's listing still gets
// its closing separator.
TEST_F(TableOnDisk, MissingIndexIsReportedInsideTheListing) {
  Table t = Customer(0x03);
  t.compoundIndex = true;
  dir_.Write("T.DBF", fixtures::DbfBytes(t));
  const std::string tail = ListingLines({"", "\tError Opening index file!", kSeparator});
  EXPECT_EQ(Tail(ListPath(dir_ / "T.DBF"), tail), tail);
}

}  // namespace
