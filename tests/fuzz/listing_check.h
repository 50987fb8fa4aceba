// Fuzz checks of the table, CDX and MDX readers on arbitrary bytes. A reader
// must never read outside its buffers or the file, never run without end, and
// only ever write whole listing lines: each begins with DirectivePrefix (so
// the next run drops it) and none carries a line break of its own. The same
// bytes must give the same listing twice.
#ifndef XBFMT_TESTS_FUZZ_LISTING_CHECK_H_
#define XBFMT_TESTS_FUZZ_LISTING_CHECK_H_

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "listing/listing_io.h"
#include "listing/listings.h"
#include "listing/test_fixtures.h"
#include "platform/file.h"

namespace fuzz {

// Companions of a fuzzed table: a memo size taken from the input, and an
// index listing that stands for Parts the other targets cover.
class FuzzCompanions : public TableCompanions {
 public:
  explicit FuzzCompanions(uint64_t memoSize) : memoSize_(memoSize) {}
  uint64_t MemoSize(uint8_t) override { return memoSize_; }
  void ListIndex(listing::ListingWriter& out) override { out.Line("\t(index)"); }

 private:
  uint64_t memoSize_;
};

enum class ListingKind { Table, Cdx, Mdx };

inline constexpr char kPrefix[] = "*|";


inline std::string RunListing(ListingKind kind, std::string_view bytes, uint64_t memoSize) {
  fixtures::CollectedLines lines;
  const listing::ListingTarget target{lines, std::string_view(kPrefix, 2), nullptr};
  listing::ListingWriter out(target);
  listing::MemoryBytes source(bytes);
  switch (kind) {
    case ListingKind::Table: {
      // Once as the older tables are read, once with Visual FoxPro tables.
      FuzzCompanions companions(memoSize);
      ListTableBytes(source, "FUZZ.DBF", companions, out);
      ListTableBytes(source, "FUZZ.DBF", companions, out, listing::ListingSettings{.vfpTables = true});
      break;
    }
    case ListingKind::Cdx:
      ListIndexBytes(source, false, out);
      break;
    case ListingKind::Mdx:
      ListIndexBytes(source, true, out);
      break;
  }
  return lines.text;
}

// Every line is a listing line: the prefix, no CR, ended by the line end.
inline std::string CheckListingLines(std::string_view text) {
  const std::string_view prefix(kPrefix, 2);
  size_t start = 0;
  size_t number = 0;
  while (start < text.size()) {
    ++number;
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return "the listing's last line has no line end";
    const std::string_view line = text.substr(start, end - start);
    if (line.substr(0, 2) != prefix)
      return "listing line " + std::to_string(number) + " lacks the prefix: " + Show(line);
    if (line.find('\r') != std::string_view::npos)
      return "listing line " + std::to_string(number) + " holds a carriage return: " + Show(line);
    start = end + 1;
  }
  return "";
}

inline std::string CheckListingBytes(ListingKind kind, const uint8_t* data, size_t size) {
  QuietMessages();
  ResetRunState();
  std::string_view bytes = AsText(data, size);
  uint64_t memoSize = 0;
  if (kind == ListingKind::Table && !bytes.empty()) {
    // The first byte picks the memo file's size: none, small, or huge.
    const unsigned char pick = static_cast<unsigned char>(bytes[0]);
    memoSize = pick < 64 ? 0 : pick < 192 ? pick * 517u : UINT64_MAX - pick;
    bytes.remove_prefix(1);
  }
  const std::string first = RunListing(kind, bytes, memoSize);
  std::string failure = CheckListingLines(first);
  if (failure.empty() && RunListing(kind, bytes, memoSize) != first)
    failure = "the same bytes gave another listing";
  if (failure.empty() && kind == ListingKind::Mdx) {
    // 47 tag slots, each listed at most once before the walk's bound stops it.
    const std::string tagLine = "\n" + std::string(kPrefix, 2) + "\t\tTag :";
    size_t tags = 0;
    for (size_t at = ("\n" + first).find(tagLine); at != std::string::npos;
         at = ("\n" + first).find(tagLine, at + 1))
      ++tags;
    if (tags > 48) failure = "the MDX walk listed " + std::to_string(tags) + " tags";
  }
  return failure;
}

inline std::string CheckTableBytes(const uint8_t* data, size_t size) {
  return CheckListingBytes(ListingKind::Table, data, size);
}
inline std::string CheckCdxBytes(const uint8_t* data, size_t size) {
  return CheckListingBytes(ListingKind::Cdx, data, size);
}
inline std::string CheckMdxBytes(const uint8_t* data, size_t size) {
  return CheckListingBytes(ListingKind::Mdx, data, size);
}

}  // namespace fuzz

#endif  // XBFMT_TESTS_FUZZ_LISTING_CHECK_H_
