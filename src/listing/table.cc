// The structure listing of one DBF table: type, date, sizes and fields.
#include <cstring>
#include <string>

#include "listing/listing_io.h"
#include "listing/listings.h"
#include "platform/file.h"

using listing::AppendForeign;
using listing::AppendNumber;
using listing::AppendPadded;
using listing::ByteReader;
using listing::ListingWriter;

namespace {

constexpr size_t kHeaderBytes = 29;
constexpr uint64_t kFirstDescriptor = 32;
constexpr size_t kDescriptorBytes = 32;
// A 16-bit header length holds at most this many descriptors; no table has
// more, so the field rows stop there whatever the descriptors say.
constexpr int kMaxFields = (65535 - 32) / 32;
constexpr unsigned char kDescriptorEnd = 0x0D;

struct TableType {
  uint8_t version;
  const char* name;
  const char* memoExtension;  // nullptr: no memo file
  // A Visual FoxPro table: listed only with the setting. Its byte 28 says
  // whether it has a memo file and a compound index, its descriptors carry
  // field flags and its fields have types of their own.
  bool visualFoxPro;
};

constexpr TableType kTableTypes[] = {
    {0x03, "xBase Standard", nullptr, false},
    {0x83, "FoxBASE+/dBASE III Plus, with memo", ".DBT", false},
    {0x8B, "dBASE IV, with memo", ".DBT", false},
    {0xF5, "FoxPro, with memo", ".FPT", false},
    {0x30, "Visual FoxPro", ".FPT", true},
    {0x31, "Visual FoxPro, autoincrement", ".FPT", true},
    {0x32, "Visual FoxPro, varchar", ".FPT", true},
};

// Byte 28 of a Visual FoxPro table.
constexpr unsigned kHasCompoundIndex = 0x01;
constexpr unsigned kHasMemo = 0x02;
// Byte 18 of a Visual FoxPro field descriptor: a field hidden from users,
// such as the null flags, whose bytes still belong to the record.
constexpr unsigned kSystemField = 0x01;

const TableType* FindTableType(uint8_t version, const listing::ListingSettings& settings) {
  for (const TableType& type : kTableTypes)
    if (type.version == version && (!type.visualFoxPro || settings.vfpTables)) return &type;
  return nullptr;
}

struct FieldType {
  unsigned char letter;
  const char* name;
  bool visualFoxPro;  // only in Visual FoxPro tables
};

constexpr FieldType kFieldTypes[] = {
    {'C', "Character", false}, {'N', "Numeric", false},  {'L', "Logical", false},
    {'M', "Memo", false},      {'G', "General", false},  {'D', "Date", false},
    {'F', "Float", false},     {'P', "Picture", false},  {'Y', "Currency", true},
    {'T', "DateTime", true},   {'B', "Double", true},    {'I', "Integer", true},
    {'V', "Varchar", true},    {'Q', "Varbinary", true}, {'W', "Blob", true},
};

const char* FieldTypeName(unsigned char letter, bool visualFoxPro) {
  for (const FieldType& type : kFieldTypes)
    if (type.letter == letter && (!type.visualFoxPro || visualFoxPro)) return type.name;
  return "Unknown";
}

void WriteSeparator(ListingWriter& out) {
  out.Begin().append(68, '*');
  out.End();
}

// The rows of the field descriptors, until the field lengths (plus the
// deletion flag byte) reach the record length. False when the descriptors
// end first: at the end of the file or at their terminator byte. The system
// fields of a Visual FoxPro table get no row and no number.
bool ListFields(ByteReader& table, uint32_t recordLength, const TableType& type,
                ListingWriter& out) {
  uint32_t sum = 1;
  int descriptor = 0;
  int number = 0;
  do {
    unsigned char d[kDescriptorBytes];
    if (descriptor >= kMaxFields) return false;
    if (!table.ReadExact(kFirstDescriptor + kDescriptorBytes * static_cast<uint64_t>(descriptor),
                         d, sizeof d) ||
        d[0] == kDescriptorEnd)
      return false;
    ++descriptor;
    sum += d[16];
    if (type.visualFoxPro && (d[18] & kSystemField)) continue;
    ++number;
    std::string& line = out.Begin();
    line += '\t';
    AppendNumber(line, static_cast<uint64_t>(number), 5);
    line += "   ";
    AppendPadded(line, listing::UpToNul(reinterpret_cast<const char*>(d), 11), 10);
    line += "       ";
    AppendPadded(line, FieldTypeName(d[11], type.visualFoxPro), 12);
    AppendNumber(line, d[16], 4);
    AppendNumber(line, d[17], 7);
    out.End();
  } while (sum < recordLength);
  return true;
}

// The companions of a table on disk.
class DiskCompanions : public TableCompanions {
 public:
  DiskCompanions(const std::string& path, listing::ListingHost* host) : path_(path), host_(host) {}
  uint64_t MemoSize(uint8_t version) override { return MemoFileSize(path_, version, host_); }
  void ListIndex(ListingWriter& out) override {
    ListCompoundIndex(path_, out.target());
  }

 private:
  const std::string& path_;
  listing::ListingHost* host_;
};

}  // namespace

void ListTableBytes(ByteReader& table, std::string_view name, TableCompanions& companions,
                    ListingWriter& out, const listing::ListingSettings& settings) {
  unsigned char h[kHeaderBytes];
  std::memset(h, 0, sizeof h);
  size_t got = table.ReadAt(0, h, sizeof h);

  WriteSeparator(out);
  std::string& nameLine = out.Begin();
  nameLine += "\tDatabase Name : ";
  AppendForeign(nameLine, name);
  out.End();

  if (got == 0) {
    out.Line(kTableReadError);
    WriteSeparator(out);
    return;
  }
  const TableType* type = FindTableType(h[0], settings);
  if (!type) {
    out.Line("\tDatabase Type : Unknown File Type!");
    return;
  }
  if (got < kHeaderBytes) {
    // A known version byte but no whole header: nothing else can be trusted.
    out.Line(kTableReadError);
    WriteSeparator(out);
    return;
  }

  const uint32_t recordCount = listing::Le32(h + 4);
  const uint32_t headerLength = listing::Le16(h + 8);
  const uint32_t recordLength = listing::Le16(h + 10);
  const bool encrypted = h[15] != 0;
  // The older tables have a memo file by their version byte and read any
  // byte 28 but 0 as a compound index; Visual FoxPro tables say both in it.
  const bool compoundIndex = type->visualFoxPro ? (h[28] & kHasCompoundIndex) != 0 : h[28] != 0;
  const bool hasMemo =
      type->memoExtension != nullptr && (!type->visualFoxPro || (h[28] & kHasMemo) != 0);

  std::string& typeLine = out.Begin();
  typeLine += "\tDatabase Type : ";
  typeLine += type->name;
  if (encrypted) typeLine += ", Encrypted";
  if (type->visualFoxPro && hasMemo) typeLine += ", with memo";
  if (compoundIndex) typeLine += ", with compound index";
  out.End();

  std::string& dateLine = out.Begin();
  dateLine += "\tLast Updated  : ";
  AppendNumber(dateLine, h[1], 0, false, 2);
  dateLine += '/';
  AppendNumber(dateLine, h[2], 0, false, 2);
  dateLine += '/';
  AppendNumber(dateLine, h[3], 0, false, 2);
  out.End();

  std::string& sizeLine = out.Begin();
  sizeLine += "\tRecord Size   : ";
  AppendNumber(sizeLine, recordLength);
  sizeLine += "\t\t\t\tRecord Count : ";
  AppendNumber(sizeLine, recordCount);
  out.End();

  // The size the table should have, in the 32-bit arithmetic of its format.
  const uint32_t fileSize = recordLength * recordCount + headerLength + 1;
  const uint64_t memoSize = hasMemo ? companions.MemoSize(h[0]) : 0;
  std::string& fileLine = out.Begin();
  fileLine += "\tFile Size     : ";
  AppendNumber(fileLine, fileSize, 16, true);
  if (hasMemo) {
    fileLine += "Memo File Size : ";
    AppendNumber(fileLine, memoSize);
  }
  out.End();

  out.Line("");
  out.Line("\tField   Field Name       Type        Width  Decimals");
  out.Line("");
  if (!ListFields(table, recordLength, *type, out)) {
    out.Line(kTableReadError);
    WriteSeparator(out);
    return;
  }
  out.Line("");
  if (compoundIndex) companions.ListIndex(out);
  WriteSeparator(out);
}

uint64_t MemoFileSize(const std::string& path, uint8_t version, listing::ListingHost* host) {
  // The listing asks only for a table it accepted, so every type counts here.
  const TableType* type = FindTableType(version, listing::ListingSettings{.vfpTables = true});
  if (!type || !type->memoExtension) return 0;
  platform::FileReader memo;
  if (!listing::OpenListedFile(listing::ReplaceExtension(path, type->memoExtension), memo, host))
    return 0;
  int64_t size = memo.Size();
  memo.Close();
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void ListTable(const std::string& path, const listing::ListingTarget& target,
               const std::string* diskPath) {
  const std::string& onDisk = diskPath ? *diskPath : path;
  ListingWriter out(target);
  platform::FileReader file;
  if (!listing::OpenListedFile(onDisk, file, target.host)) {
    std::string& line = out.Begin();
    line += "Unable to open file ";
    AppendForeign(line, path);
    out.End();
    return;
  }
  listing::FileBytes bytes(file);
  DiskCompanions companions(onDisk, target.host);
  ListTableBytes(bytes, path, companions, out, target.settings);
  file.Close();
}
