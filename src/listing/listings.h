// The listings that directive comments insert: text files, table structures
// and the tags of compound indexes. The *Bytes functions and the index readers
// work on a listing::ByteReader alone, so they can be fed from memory.
#ifndef XBFMT_LISTING_LISTINGS_H_
#define XBFMT_LISTING_LISTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "listing/listing_io.h"

// Listing lines that end a listing of a damaged file.
inline constexpr std::string_view kTableReadError = "\tError reading table file!";
inline constexpr std::string_view kIndexReadError = "\tError reading index file!";
inline constexpr std::string_view kTreeError = "\tError traversing tree!";


// --- Directives -----------------------------------------------------------

// "List File": the lines of the named text file as listing lines.
void ListTextFile(std::string_view argument, const listing::ListingTarget& target);
// "List Structure": every table matching the argument (".DBF" by default).
void ListStructure(std::string_view argument, const listing::ListingTarget& target);

// --- Tables ---------------------------------------------------------------

// The files that lie beside a table: its memo file and its compound index.
class TableCompanions {
 public:
  virtual ~TableCompanions() = default;
  // Length of the memo file for the table's version byte, 0 when it cannot
  // be opened.
  virtual uint64_t MemoSize(uint8_t version) = 0;
  // Lists the compound index (heading included).
  virtual void ListIndex(listing::ListingWriter& out) = 0;
};

// Lists one table. `path` is the name shown; `diskPath`, when given, is the
// file's name on disk (the shown path has an upper-cased directory part).
void ListTable(const std::string& path, const listing::ListingTarget& target,
               const std::string* diskPath = nullptr);
// Lists a table held in `table`, shown as `name`.
void ListTableBytes(listing::ByteReader& table, std::string_view name,
                    TableCompanions& companions, listing::ListingWriter& out,
                    const listing::ListingSettings& settings = {});
// Length of the memo file beside the table at `path` (".DBT" for version
// bytes 0x83 and 0x8B, ".FPT" for 0xF5 and the Visual FoxPro bytes 0x30 to
// 0x32); 0 when there is none.
uint64_t MemoFileSize(const std::string& path, uint8_t version,
                      listing::ListingHost* host = nullptr);

// --- Compound indexes -----------------------------------------------------

// Finds the CDX (else the MDX) file beside the table and lists its tags.
void ListCompoundIndex(const std::string& tablePath, const listing::ListingTarget& target);
// The heading and the tags of an index held in `index`.
void ListIndexBytes(listing::ByteReader& index, bool isMdx, listing::ListingWriter& out);

// CDX: the tag directory starting at its root node (file header at 0).
// False when the listing ended on a damaged part of the file.
bool ListCdxIndex(listing::ByteReader& file, listing::ListingWriter& out);
// Lists the node at `nodeOffset`, then its left siblings from the nearest
// outward (when followLeft), then its right siblings (when followRight).
bool ListCdxNodes(uint32_t nodeOffset, listing::ByteReader& file, bool followRight,
                  bool followLeft, listing::ListingWriter& out);
// Writes the tag lines of one 512-byte tag directory node.
bool ListCdxLeaf(const unsigned char* node, listing::ByteReader& file,
                 listing::ListingWriter& out);

// MDX: the version check and the walk of the tag tree.
void ListMdxTags(listing::ByteReader& file, listing::ListingWriter& out);

#endif  // XBFMT_LISTING_LISTINGS_H_
