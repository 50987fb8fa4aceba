#include "format/line_rewrite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "base/fatal.h"
#include "format/classify.h"
#include "format/diagram_glyphs.h"
#include "format/keyword_file.h"
#include "format/structure_keywords.h"

void RewriteByPasses(std::string& text, const rewrite::LineContext& context,
                     const FormatSettings& settings, const SpacingSet& spaceBefore,
                     const SpacingSet& spaceAfter, std::string& before, std::string& scratch,
                     std::vector<const char*>& assigned) {
  const KeywordTables* words = settings.words.get();
  auto keepingStart = [&](rewrite::LeadKept kept, bool squeezes, auto apply) {
    RewriteKeepingLineStart(text, context, kept, squeezes, before, scratch, apply);
  };
  auto keywords = [&](ExpandMode mode) {
    keepingStart(rewrite::LeadKept::Token, false, [&](std::string& t, size_t from) {
      return ExpandCompressKeywords(t, mode, *words, scratch, from);
    });
  };
  if (words && settings.ExpandKeywords) keywords(ExpandMode::Expand);
  if (words && settings.CapKeywords) ConvertKeywordCase(text, settings, *words, &assigned);
  if (words && settings.CompressKeywords) keywords(ExpandMode::Compress);
  // The text of a RUN or ! command goes to the operating system as it is.
  if (context.statementStart && IsRunCommand(text)) return;
  if (settings.SqueezeSpaces) {
    keepingStart(rewrite::LeadKept::KeywordAndBlank, true, [&](std::string& t, size_t from) {
      return SqueezeLine(t, scratch, from, settings.dialect == Dialect::Harbour);
    });
  }
  if (settings.SpaceOperators) {
    for (const bool spaceGoesBefore : {true, false}) {
      const SpacingSet& set = spaceGoesBefore ? spaceBefore : spaceAfter;
      keepingStart(rewrite::LeadKept::KeywordAndBlank, false, [&](std::string& t, size_t from) {
        return SpaceOperatorPass(t, set, spaceGoesBefore, scratch, from);
      });
    }
  }
}

namespace {

using rewrite::At;
using rewrite::IsTokenChar;
using rewrite::IsWhiteSpace;

// Bytes of each text the line-start guard is checked on: the reading of a
// start never looks further unless the leading word and its blanks are this
// long, and such a line takes the passes.
constexpr size_t kHead = 40;
// The cache of the starts read: slots.
constexpr unsigned kStartBits = 6;
// The table of short lines seen: slots, and the longest line it holds.
constexpr unsigned kLineBits = 11;
constexpr size_t kShortLine = 24;
// The table of longer lines seen: slots, the bytes of its records (the
// oldest written over first), the longest line it holds, and the room a
// line is rewritten in there.
constexpr unsigned kKeptBits = 11;
constexpr size_t kKeptArena = size_t{64} << 10;
constexpr size_t kKeptLine = 256;
constexpr size_t kKeptRoom = size_t{4} << 10;
// The cache of the leads read (see LeadGuard): slots.
constexpr unsigned kReadingBits = 7;
// The table of short gaps seen: slots, and the bytes their texts take.
constexpr unsigned kGapBits = 10;
constexpr size_t kGapArena = size_t{64} << 10;
// In a gap slot's key: its texts depend on whether the line mentions KEY,
// and they were made for a line that does.
constexpr uint32_t kKeyDependent = 1u << 27;
constexpr uint32_t kMentionsKey = 1u << 28;
constexpr uint32_t kMentionBits = kKeyDependent | kMentionsKey;
// Longer lines take the passes (their tokens could fill the table at once).
constexpr size_t kLongLine = 4096;
// The table of tokens seen: slots, and the entries that fill at most a
// quarter of them before the table starts again. The tables are kept small:
// every thread that formats a part of a large file has its own.
constexpr unsigned kSlotBits = 13;
constexpr size_t kMaxEntries = (size_t{1} << kSlotBits) / 4;
constexpr size_t kMaxArena = size_t{512} << 10;
// Every text the single pass copies from has this many readable bytes past
// its end, so that short pieces are copied in whole words.
constexpr size_t kPad = 16;

// Bytes that can begin a leader in one letter case or the other: white
// space, the diagram's arrow heads and glyphs, every byte from 128 on. A
// line that begins with one takes the passes.
constexpr bool CanBeginLeader(unsigned char c) {
  if (c >= 0x80 || IsWhiteSpace(c)) return true;
  auto same = [c](char glyph) {
    const auto g = static_cast<unsigned char>(glyph);
    return g != ' ' && g != 0 && FoldUpper(g) == FoldUpper(c);
  };
  for (const StructureKeyword& entry : kBuiltInStructureKeywords)
    if (same(entry.glyphs[0]) || same(entry.vertical)) return true;
  for (const StructureKeyword& entry : kDialectEntries)
    if (same(entry.glyphs[0]) || same(entry.vertical)) return true;
  return same(diagram::kContinuationGlyph);
}
constexpr rewrite::ByteSet kLeaderStarts = rewrite::ByteSet::Of(CanBeginLeader);

// The pairs of first letters that begin a structure keyword's name: a line
// that begins otherwise is read as no keyword however its text changes.
struct KeywordPairs {
  bool has[26][26] = {};
};
constexpr KeywordPairs MakeKeywordPairs() {
  KeywordPairs pairs;
  for (const StructureKeyword& entry : kBuiltInStructureKeywords)
    pairs.has[entry.name[0] - 'A'][entry.name[1] - 'A'] = true;
  return pairs;
}
constexpr KeywordPairs kKeywordPairs = MakeKeywordPairs();

// SqueezeKeepsBlank as a table of bits, by prev + 1 and next + 1.
struct KeepsBlankTable {
  static constexpr int kSide = 257;
  uint64_t bits[(kSide * kSide + 63) / 64] = {};
  constexpr explicit KeepsBlankTable(bool slashComments) {
    for (int prev = -1; prev < 256; ++prev)
      for (int next = -1; next < 256; ++next)
        if (SqueezeKeepsBlank(prev, next, slashComments)) {
          const int at = (prev + 1) * kSide + next + 1;
          bits[at / 64] |= uint64_t{1} << (at % 64);
        }
  }
  constexpr bool operator()(int prev, int next) const {
    const int at = (prev + 1) * kSide + next + 1;
    return (bits[at / 64] >> (at % 64)) & 1;
  }
};
// Not constexpr: a compiler whose limit of steps in a constant evaluation is
// lower than the table needs makes it when the program starts.
const KeepsBlankTable kKeepsBlank{false};
const KeepsBlankTable kKeepsBlankSlashComments{true};

// A character beside a gap as the gap's rewrites see it, by the character
// + 1 (0: none): a letter or digit stands for every other. In place in a
// gap's key: the one before it from bit 4, the one after it from bit 13.
struct NeighbourCodes {
  uint32_t before[257] = {};
  uint32_t after[257] = {};
  constexpr NeighbourCodes() {
    for (int c = -1; c < 256; ++c) {
      const uint32_t code =
          c < 0 ? 0
                : static_cast<uint32_t>(rewrite::IsAlnum(static_cast<unsigned char>(c)) ? 'a' : c) + 1;
      before[c + 1] = code << 4;
      after[c + 1] = code << 13;
    }
  }
};
constexpr NeighbourCodes kNeighbours{};

// Letters and digits, by the byte + 1 (0: none).
struct WordBytes {
  bool has[257] = {};
  constexpr WordBytes() {
    for (int c = 0; c < 256; ++c) has[c + 1] = rewrite::IsAlnum(static_cast<unsigned char>(c));
  }
  constexpr bool operator[](int i) const { return has[i]; }
};
constexpr WordBytes kWordByte{};

// The characters of a leading word: letters, '.' and '_'.
constexpr rewrite::ByteSet kWordChars = rewrite::ByteSet::Of(
    [](unsigned char c) { return rewrite::IsLetter(c) || c == '.' || c == '_'; });

// Where a run of characters between tokens, numbers and strings must be
// looked at.
constexpr rewrite::ByteSet kGapStops = rewrite::ByteSet::Of([](unsigned char c) {
  return IsTokenChar(c) || rewrite::IsDigit(c) || rewrite::IsQuote(c) || c == '&' || c == '{';
});

// Whether the '{' at `brace` is followed by blanks and a '^', which squeezing
// joins into the start of a date-time literal ("{^").
bool SqueezeMakesDateTime(std::string_view t, size_t brace) {
  size_t at = brace + 1;
  while (at < t.size() && IsWhiteSpace(At(t, at))) ++at;
  return at > brace + 1 && at < t.size() && t[at] == '^';
}

// 0xFF under each of the first n bytes of a word.
constexpr uint64_t kLowBytes[9] = {0,
                                   0xFF,
                                   0xFFFF,
                                   0xFFFFFF,
                                   0xFFFFFFFF,
                                   0xFFFFFFFFFF,
                                   0xFFFFFFFFFFFF,
                                   0xFFFFFFFFFFFFFF,
                                   ~uint64_t{0}};

// Up to the first 8 bytes of p[0, n) as a number (little-endian order, the
// rest zero); p has kPad readable bytes past n.
inline uint64_t LoadHead(const char* p, size_t n) {
  uint64_t v;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
    v &= kLowBytes[n < 8 ? n : 8];
  } else {
    v = 0;
    for (size_t i = 0; i < n && i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return v;
}

// The 8 bytes at p as a number.
inline uint64_t Word(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Copies n bytes; both sides have kPad bytes of room past n.
inline void CopyPiece(char* dst, const char* src, size_t n) {
  if (n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
  } else {
    std::memcpy(dst, src, n);
  }
}

// A buffer that only grows, with kPad bytes of room past what is asked.
class Buffer {
 public:
  char* Reserve(size_t size) {
    if (size + kPad > capacity_) [[unlikely]]
      Grow(size);
    return data_.get();
  }

 private:
  [[gnu::noinline]] void Grow(size_t size) {
    try {
      data_.reset(new char[size + kPad + size / 2]);
    } catch (const std::bad_alloc&) {
      Fail(FatalSite::BufferStart);
    }
    capacity_ = size + kPad + size / 2;
  }

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
};

// Bytes added one after another (the texts of the table of tokens). It
// moves when it grows; capacity() tells when it did.
class Arena {
 public:
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  // Room for n more bytes at the end, not yet written.
  char* Extend(size_t n) {
    if (size_ + n > capacity_) [[unlikely]]
      Grow(size_ + n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void Append(std::string_view s) { std::memcpy(Extend(s.size()), s.data(), s.size()); }
  void AppendZeros(size_t n) { std::memset(Extend(n), 0, n); }
  // Keeps the first n bytes (n at most size()).
  void Truncate(size_t n) { size_ = n; }
  char* Writable(size_t at) { return data_.get() + at; }

 private:
  [[gnu::noinline]] void Grow(size_t need) {
    const size_t capacity = std::max(need, std::max(capacity_ * 2, size_t{64} << 10));
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The beginnings of the keyword entries, folded: each entry's first four
// bytes, or as many as it has before its first that is no token's. A
// keyword search matches a token only to an entry whose beginning the
// token's begins with.
class EntryPrefixes {
 public:
  void Add(const char* word) {
    size_t k = 0;
    while (k < 4 && word[k] != '\0' && IsTokenChar(static_cast<unsigned char>(word[k]))) ++k;
    if (k == 0) return;  // it matches no token
    lengths_ |= 1u << (k - 1);
    const uint64_t key = KeyOf(word, k);
    if (count_ + 1 > slots_.size() / 2) Grow();
    Place(key);
  }
  bool Begins(std::string_view token) const {
    if (slots_.empty()) return false;
    const size_t most = token.size() < 4 ? token.size() : 4;
    uint64_t bytes = 0;
    for (size_t k = 1; k <= most; ++k) {
      bytes |= uint64_t{rewrite::kFold.upper[static_cast<unsigned char>(token[k - 1])]}
               << (8 * (k - 1));
      if ((lengths_ >> (k - 1)) & 1 && Has(bytes | uint64_t{k} << 32)) return true;
    }
    return false;
  }

 private:
  static uint64_t KeyOf(const char* p, size_t k) {
    uint64_t key = uint64_t{k} << 32;
    for (size_t i = 0; i < k; ++i)
      key |= uint64_t{rewrite::kFold.upper[static_cast<unsigned char>(p[i])]} << (8 * i);
    return key;
  }
  size_t SlotOf(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
  }
  bool Has(uint64_t key) const {
    for (size_t slot = SlotOf(key);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == key) return true;
      if (slots_[slot] == 0) return false;
    }
  }
  void Place(uint64_t key) {
    size_t slot = SlotOf(key);
    while (slots_[slot] != 0 && slots_[slot] != key) slot = (slot + 1) & (slots_.size() - 1);
    if (slots_[slot] == 0) ++count_;
    slots_[slot] = key;
  }
  void Grow() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    count_ = 0;
    for (const uint64_t key : old)
      if (key != 0) Place(key);
  }

  std::vector<uint64_t> slots_;  // 0: empty
  size_t count_ = 0;
  unsigned lengths_ = 0;  // bit k - 1: some beginning is k bytes
};

// A number is a run of digits: no rewrite changes one, and a gap's are told
// apart from no other (so that it is not a gap's, whose table it would fill).
enum class Piece : uint8_t { Token, String, Gap, Comment, Number };

// One piece of the line; for a token, its text after each keyword rewrite,
// for a gap after each blank and spacing rewrite.
struct Segment {
  Piece kind;
  uint32_t pos;
  uint32_t length;
  int32_t entry;  // a token's entry in the table; -1: no keyword rewrite is on
  const char* text[4];  // token: as read, /X, /K, /U; gap: as read, /D, /B, /A
  uint32_t size[4];
};

// The pieces of a line, in storage that only grows: room for as many as the
// line has bytes is made before it is split.
class SegmentList {
 public:
  void Reset(size_t atMost) {
    if (atMost > capacity_) {
      try {
        data_.reset(new Segment[atMost + atMost / 2]);
        gaps_.reset(new uint32_t[atMost + atMost / 2]);
      } catch (const std::bad_alloc&) {
        Fail(FatalSite::BufferStart);
      }
      capacity_ = atMost + atMost / 2;
    }
    count_ = 0;
    gapCount_ = 0;
  }
  // Where the line's pieces and the places of its gaps are written, from
  // the first on; Done(pieces, gaps) takes how many were.
  Segment* Pieces() { return data_.get(); }
  uint32_t* GapPlaces() { return gaps_.get(); }
  void Done(const Segment* pieces, const uint32_t* gaps) {
    count_ = static_cast<size_t>(pieces - data_.get());
    gapCount_ = static_cast<size_t>(gaps - gaps_.get());
  }
  size_t size() const { return count_; }
  size_t gapCount() const { return gapCount_; }
  // The gaps' places, in order.
  std::span<const uint32_t> gaps() const { return {gaps_.get(), gapCount_}; }
  Segment& operator[](size_t i) { return data_[i]; }
  const Segment& operator[](size_t i) const { return data_[i]; }
  Segment* begin() { return data_.get(); }
  Segment* end() { return data_.get() + count_; }
  const Segment* begin() const { return data_.get(); }
  const Segment* end() const { return data_.get() + count_; }

 private:
  std::unique_ptr<Segment[]> data_;
  std::unique_ptr<uint32_t[]> gaps_;
  size_t capacity_ = 0;
  size_t count_ = 0;
  size_t gapCount_ = 0;
};

// The stages of the line, in the order the passes make them.
enum Stage : int { kRead, kExpanded, kCased, kCompressed, kSqueezed, kSpacedBefore, kSpaced };

}  // namespace

struct OnePassRewriter::Impl {
  Impl(const FormatSettings& s, const SpacingSet& before, const SpacingSet& after)
      : settings(s), spaceBefore(before), spaceAfter(after), words(s.words.get()) {
    expand = words && s.ExpandKeywords;
    cases = words && s.CapKeywords;
    compress = words && s.CompressKeywords;
    squeeze = s.SqueezeSpaces;
    spaceB = s.SpaceOperators && before.any;
    spaceA = s.SpaceOperators && after.any;
    keywordStages = expand || cases || compress;
    if (s.dialect == Dialect::Harbour) keepsBlank = &kKeepsBlankSlashComments;
    constexpr auto kBlank = static_cast<unsigned char>(' ');
    blankStays = !(spaceB && before.inSet[kBlank]) && !(spaceA && after.inSet[kBlank]);
    for (int c = 0; c < 256; ++c) signatures[c] = SignatureOf(static_cast<unsigned char>(c), cases);
    if (cases) {
      for (uint16_t i = 0; i < words->CapWordCount; ++i) {
        const std::string_view word = words->CapWords[i];
        size_t digit = 0;
        while (digit < word.size() && !rewrite::IsDigit(At(word, digit))) ++digit;
        if (digit == 0 || digit == word.size()) continue;
        std::string prefix(word.substr(0, digit));
        for (char& c : prefix) c = static_cast<char>(rewrite::kFold.upper[static_cast<unsigned char>(c)]);
        digitPrefixes.push_back(prefix);
      }
      std::sort(digitPrefixes.begin(), digitPrefixes.end());
    }
    if (words) {
      for (uint16_t i = 0; i < words->CapWordCount; ++i) entryPrefixes.Add(words->CapWords[i]);
      for (uint16_t i = 0; i < words->ExpandWordCount; ++i)
        entryPrefixes.Add(words->ExpandWords[i]);
    }
  }

  // The table of tokens seen: the text each keyword rewrite gives a token
  // that stands before a character of the same kind (see Signature).
  struct TokenEntry {
    uint64_t head;
    uint32_t hash;
    uint32_t meta;  // the length, and the signature in the top byte
    uint32_t length;
    uint32_t keyAt;  // the token itself, in `arena`
    int32_t growth;  // bytes the last text has more than the token
    bool expandChanged, caseChanged, compressChanged, mentionsKey;
    // Each of its texts is a lead by itself (see LeadOf).
    bool leads;
    // /X (1) and /U (2) change it otherwise than in its letters' case: the
    // changes a reading of the line's start may see.
    uint8_t leadChanges;
    uint16_t readingsAt;  // its readings as a lead in `leadReadings`, 1 up; 0: none yet
    // The single pass cannot follow this token: an expansion that is no
    // token, or a case entry that may reach into the digits after it.
    bool declined;
    bool notable;      // declined, or gives a warning: the split looks closer
    bool mayBeginRow;  // a text of it may begin a row of the dialect (MayBeginRow)
    bool hit;          // found again since it was made or kept
    uint32_t at[3];    // the /X, /K and /U texts in `arena`
    uint32_t size[3];
    uint32_t warnAt, warnCount;  // in `warnings`
  };

  // Starts the table again, keeping the tokens found again since they were
  // made (keywords, mostly, and the names a file uses throughout) while
  // they fill at most a quarter of it, and leave room for `room` more: a
  // name seen once goes.
  void Clear(size_t room) {
    std::fill(std::begin(slots), std::end(slots), 0);
    // The kept entries' texts and warnings move to the front, in place (each
    // entry's lie after the one's before it); their readings as a lead, made
    // in another order, to a table of their own.
    spareReadings.clear();
    size_t kept = 0, arenaSize = 0, warningCount = 0;
    for (size_t i = 0; i < entryCount; ++i) {
      if (!entries[i].hit) continue;
      TokenEntry e = entries[i];
      e.hit = false;
      const size_t from = e.keyAt;
      const size_t size = (i + 1 < entryCount ? entries[i + 1].keyAt : arena.size()) - from;
      if (kept + 1 > kMaxEntries / 4 || kept + 1 + room > kMaxEntries ||
          arenaSize + size > kMaxArena / 4)
        break;
      const auto moved = static_cast<uint32_t>(arenaSize) - e.keyAt;
      std::memmove(arena.Writable(arenaSize), arena.data() + from, size);
      arenaSize += size;
      e.keyAt += moved;
      for (uint32_t& at : e.at) at += moved;
      std::copy_n(warnings.begin() + e.warnAt, e.warnCount, warnings.begin() + warningCount);
      e.warnAt = static_cast<uint32_t>(warningCount);
      warningCount += e.warnCount;
      if (e.readingsAt != 0) {
        spareReadings.push_back(leadReadings[e.readingsAt - 1u]);
        e.readingsAt = static_cast<uint16_t>(spareReadings.size());
      }
      entries[kept++] = e;
      size_t slot = e.hash >> (32 - kSlotBits);
      while (slots[slot] != 0) slot = (slot + 1) & ((size_t{1} << kSlotBits) - 1);
      slots[slot] = static_cast<uint32_t>(kept);
    }
    entryCount = kept;
    arena.Truncate(arenaSize);
    warnings.resize(warningCount);
    leadReadings.swap(spareReadings);
  }

  // What the keyword rewrites of a token depend on besides its text: how
  // the character after it (none at the end) sorts among the characters
  // keyword entries are made of, whether it ends a keyword, and whether an
  // '=' follows after blanks (the case search's warning).
  // The order and the delimiter by the character after the token, from
  // `signatures`; the end of the line sorts first and ends a keyword.
  static constexpr uint8_t kEndSignature = 2;
  static uint8_t SignatureOf(unsigned char c, bool cases) {
    const int order =
        !cases ? 0 : c < '#' ? 0 : c < '.' ? 1 : rewrite::IsDigit(c) ? 5 : c < 'A' ? 2 : c < '_' ? 3 : 4;
    const char one[1] = {static_cast<char>(c)};
    return static_cast<uint8_t>(order * 4 + (IsWordDelimiter(std::string_view(one, 1), 0) ? 2 : 0));
  }
  uint8_t Signature(std::string_view t, size_t end) const {
    if (end >= t.size()) return kEndSignature;
    const unsigned char c = At(t, end);
    uint8_t signature = signatures[c];
    if (cases) {
      // The zero bytes past the line's end are no white space and no '='.
      const char* q = t.data() + end;
      while (IsWhiteSpace(static_cast<unsigned char>(*q))) ++q;
      if (*q == '=') signature |= 1;
    }
    return signature;
  }

  uint32_t Store(std::string_view s) {
    const auto at = static_cast<uint32_t>(arena.size());
    arena.Append(s);
    return at;
  }

  // The entry of the token t[p, end), made on first sight by the rewrites
  // themselves on the token and what follows it; zero bytes follow t.
  int32_t TokenIndex(std::string_view t, size_t p, size_t end) {
    const size_t n = end - p;
    const char* s = t.data() + p;
    const uint8_t signature = Signature(t, end);
    const uint64_t head = LoadHead(s, n);
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t h = (head ^ (uint64_t{n} << 48) ^ signature) * kMix;
    for (size_t i = 8; i < n; i += 8) h = (h ^ LoadHead(s + i, n - i)) * kMix;
    const auto hash = static_cast<uint32_t>(h >> 32);
    const uint32_t meta = static_cast<uint32_t>(n) | uint32_t{signature} << 24;
    constexpr size_t mask = (size_t{1} << kSlotBits) - 1;
    size_t slot = static_cast<size_t>(h >> (64 - kSlotBits));
    for (;;) {
      const uint32_t v = slots[slot];
      if (v == 0) break;
      const TokenEntry& e = entries[v - 1];
      if (e.head == head && e.meta == meta &&
          (n <= 8 ||
           (e.hash == hash && std::memcmp(arena.data() + e.keyAt + 8, s + 8, n - 8) == 0))) {
        entries[v - 1].hit = true;
        return static_cast<int32_t>(v - 1);
      }
      slot = (slot + 1) & mask;
    }
    TokenEntry e{};
    e.head = head;
    e.hash = hash;
    e.length = static_cast<uint32_t>(n);
    e.meta = meta;
    Compute(t, p, end, e);
    e.notable = e.declined || e.warnCount != 0;
    if (e.growth > maxGrowth) maxGrowth = e.growth;
    entries[entryCount++] = e;
    slots[slot] = static_cast<uint32_t>(entryCount);
    return static_cast<int32_t>(entryCount - 1);
  }

  // Runs the keyword rewrites on the token followed by the characters after
  // it that they look at: the one after it, or the blanks after it and the
  // character after those (a token's character standing for any other).
  [[gnu::noinline]] void Compute(std::string_view t, size_t p, size_t end, TokenEntry& e) {
    const std::string_view token = t.substr(p, end - p);
    // A token that begins as no keyword entry does (most names) is no
    // keyword and gives no warning; before a digit, the case search may
    // reach past it.
    if (!entryPrefixes.Begins(token) &&
        !(cases && end < t.size() && rewrite::IsDigit(At(t, end)))) {
      ComputeName(token, e);
      return;
    }
    suffix.clear();
    if (end < t.size()) {
      if (IsWhiteSpace(At(t, end))) {
        size_t q = end;
        while (q < t.size() && IsWhiteSpace(At(t, q))) ++q;
        suffix.append(t.substr(end, q - end));
        if (q < t.size()) suffix.push_back(IsTokenChar(At(t, q)) ? '0' : t[q]);
      } else {
        suffix.push_back(t[end]);
      }
    }
    e.keyAt = Store(token);
    const char* text = nullptr;
    size_t count = 0;
    // The stages' texts point into the token, the keyword tables and
    // `probe` until they are stored.
    std::string_view expanded = token;
    // No entry for the token: none either for its text in another case,
    // which is what the compression searches.
    bool noEntry = false;
    if (expand) {
      probe.assign(token).append(suffix);
      if (RewriteKeywordToken(*words, probe, 0, KeywordRunLength(probe, 0), ExpandMode::Expand,
                              text, count)) {
        expanded = std::string_view(text, count);
      } else {
        noEntry = true;
      }
    }
    e.expandChanged = expanded != token;
    for (const char c : expanded) e.declined |= !IsTokenChar(static_cast<unsigned char>(c));
    if (cases && end < t.size() && rewrite::IsDigit(At(t, end))) {
      std::string folded(expanded);
      for (char& c : folded) c = static_cast<char>(rewrite::kFold.upper[static_cast<unsigned char>(c)]);
      e.declined |= std::binary_search(digitPrefixes.begin(), digitPrefixes.end(), folded);
    }
    probe.assign(expanded).append(suffix);
    e.warnAt = static_cast<uint32_t>(warnings.size());
    if (cases) ConvertTokenCase(probe, 0, settings, *words, &warnings);
    e.warnCount = static_cast<uint32_t>(warnings.size() - e.warnAt);
    const std::string_view cased(probe.data(), expanded.size());
    e.caseChanged = cased != expanded;
    std::string_view compressed = cased;
    if (compress && !noEntry &&
        RewriteKeywordToken(*words, probe, 0, KeywordRunLength(probe, 0), ExpandMode::Compress,
                            text, count))
      compressed = std::string_view(text, count);
    e.compressChanged = compressed != cased;
    e.mentionsKey = IsKeyLine(compressed);
    e.growth = static_cast<int32_t>(compressed.size()) - static_cast<int32_t>(token.size());
    e.declined |= expanded.empty() || cased.empty() || compressed.empty();
    e.leads = IsLongLead(token);
    e.leadChanges = static_cast<uint8_t>((SameButCase(expanded, token) ? 0 : 1) |
                                         (SameButCase(compressed, cased) ? 0 : 2));
    const std::string_view stages[3] = {expanded, cased, compressed};
    for (int i = 0; i < 3; ++i) {
      e.at[i] = Store(stages[i]);
      e.size[i] = static_cast<uint32_t>(stages[i].size());
      e.leads &= IsLongLead(stages[i]);
      e.mayBeginRow |= MayBeginRow(stages[i]);
    }
    e.mayBeginRow |= MayBeginRow(token);
    arena.AppendZeros(kPad);
  }

  // Compute for a token no keyword entry matches: only the conversion of
  // other tokens' case can change it. Its texts: the token, then its case
  // conversion when that differs, then kPad zeros.
  void ComputeName(std::string_view token, TokenEntry& e) {
    const size_t n = token.size();
    e.keyAt = static_cast<uint32_t>(arena.size());
    char* key = arena.Extend(2 * n + kPad);
    std::memcpy(key, token.data(), n);
    char* cased = key + n;
    bool changed = false;
    if (cases && (settings.TokensUpper || settings.TokensLower)) {
      const bool upper = settings.TokensUpper;
      for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        const unsigned char folded = upper ? rewrite::FoldUpper(c) : rewrite::FoldLower(c);
        cased[i] = static_cast<char>(folded);
        changed |= folded != c;
      }
    }
    if (!changed) {
      arena.Truncate(e.keyAt + n + kPad);
      cased = key;
    }
    std::memset(cased + n, 0, kPad);
    e.caseChanged = changed;
    e.warnAt = static_cast<uint32_t>(warnings.size());
    e.mentionsKey = IsKeyLine(std::string_view(cased, n));
    // Every text but the token's own is the case conversion's.
    e.at[0] = e.keyAt;
    e.at[1] = e.at[2] = e.keyAt + static_cast<uint32_t>(cased - key);
    e.size[0] = e.size[1] = e.size[2] = static_cast<uint32_t>(n);
    // The case conversion changes no byte a lead's tail is told by.
    e.leads = IsLongLead(token) && !kLeaderStarts[static_cast<unsigned char>(cased[0])];
    e.mayBeginRow = MayBeginRow(token) || MayBeginRow(std::string_view(cased, n));
  }

  // Whether a line whose leading token is `text` may begin with a row of
  // the dialect. Digits after the token make its word longer, which begins
  // no more rows.
  bool MayBeginRow(std::string_view text) const {
    return settings.dialect != Dialect::Classic && MayBeginDialectRow(text, settings.dialect);
  }

  // The text of segment `seg` in `stage`.
  // A token changes in the keyword stages, a gap in the others; strings and
  // the comment never (all their texts are the one read).
  // A token's texts after /X and /K are its entry's; the piece holds the
  // others.
  static constexpr uint8_t kTextIndex[5][kSpaced + 1] = {{0, 1, 2, 3, 3, 3, 3},
                                                         {0, 0, 0, 0, 0, 0, 0},
                                                         {0, 0, 0, 0, 1, 2, 3},
                                                         {0, 0, 0, 0, 0, 0, 0},
                                                         {0, 0, 0, 0, 0, 0, 0}};
  [[gnu::always_inline]] std::string_view TextAt(const Segment& seg, int stage) const {
    const int i = kTextIndex[static_cast<int>(seg.kind)][stage];
    if (seg.kind == Piece::Token && (i == 1 || i == 2)) {
      if (seg.entry < 0) return {seg.text[0], seg.size[0]};
      const TokenEntry& e = entries[static_cast<size_t>(seg.entry)];
      return {arena.data() + e.at[i - 1], e.size[i - 1]};
    }
    return {seg.text[i], seg.size[i]};
  }
  // The last text of every kind of piece is its fourth.
  static std::string_view FinalText(const Segment& seg) { return {seg.text[3], seg.size[3]}; }

  // The start of the line in some stage, for the guard: its first bytes, as
  // many as the reading of the start looks at (see QuickStartCheck), or the
  // whole text when it is shorter. Two texts with the same key read alike.
  // The key lies in the first `segments` pieces: a stage that changes none
  // of them has the same key.
  struct Head {
    bool usable = false;
    bool whole = false;  // the key is the whole text, shorter than the reading's reach
    uint8_t size = 0;    // bytes of the key
    uint32_t segments = 0;
    bool read = false;  // `start` holds the key's reading
    rewrite::LineStart start{};
    const char* data = nullptr;  // kPad readable bytes past the key
    uint64_t words[kHead / 8];   // Seal
    uint64_t hash;
    char bytes[kHead + kPad];
  };

  // The key of `view` (the text's first bytes; `all`: the whole text) when
  // it holds the reading's reach; false when more bytes are needed, `limit`
  // then set to how many.
  static bool KeyOf(std::string_view view, bool all, Head& head, size_t& limit) {
    const size_t n = view.size();
    // The reach: the leading word, its blanks and the characters after
    // them that an assignment is told by.
    // LeadingWordLength(view, 4): below 4 every character counts.
    size_t word = 4;
    while (word < n && kWordChars[At(view, word)]) ++word;
    while (word < n && IsWhiteSpace(At(view, word))) ++word;
    const size_t needed = word + 3 > 10 ? word + 3 : 10;
    if (n >= needed && needed <= kHead) {
      head.size = static_cast<uint8_t>(needed);
      head.whole = false;
    } else if (all && n <= kHead) {
      head.size = static_cast<uint8_t>(n);
      head.whole = true;
    } else {
      limit = needed > word + 1 ? needed : word + 1;
      return false;
    }
    // A leader is read further than the key: such a start takes the passes.
    head.usable = !kLeaderStarts[At(view, 0)];
    return true;
  }

  // The key of the line as read.
  void ReadHead(std::string_view t, Head& head) {
    head.read = false;
    size_t limit = 0;
    const std::string_view view = t.substr(0, kHead);
    if (!KeyOf(view, view.size() == t.size(), head, limit)) {
      head.usable = false;
      head.segments = UINT32_MAX;
      return;
    }
    head.data = t.data();
    uint32_t i = 0;
    if (head.whole) {
      i = static_cast<uint32_t>(segments.size());
    } else {
      while (i < segments.size() && segments[i].pos < head.size) ++i;
    }
    head.segments = i;
    Seal(head);
  }

  // The key of the line in `stage`.
  void HeadOf(int stage, Head& head) {
    head.read = false;
    head.usable = false;
    head.segments = UINT32_MAX;
    head.data = head.bytes;
    size_t n = 0;
    size_t i = 0;
    const size_t count = segments.size();
    size_t limit = 16;
    for (;;) {
      bool truncated = false;
      for (; i < count && n < limit; ++i) {
        const std::string_view piece = TextAt(segments[i], stage);
        const size_t take = piece.size() < kHead - n ? piece.size() : kHead - n;
        CopyPiece(head.bytes + n, piece.data(), take);
        n += take;
        if (take < piece.size()) {
          truncated = true;
          ++i;
          break;
        }
      }
      if (KeyOf(std::string_view(head.bytes, n), i == count && !truncated, head, limit)) break;
      if (n == kHead) return;  // reaches too far: the line takes the passes
      if (limit > kHead) limit = kHead;
    }
    // The pieces copied hold every piece that begins inside the key (and
    // perhaps one or two more, which only makes the key stand for fewer
    // stages).
    head.segments = head.whole ? static_cast<uint32_t>(count) : static_cast<uint32_t>(i);
    Seal(head);
  }

  // The reading of a key, from a cache of the keys read before.
  struct StartSlot {
    uint64_t words[kHead / 8];
    uint8_t size = 0;  // 0: empty
    uint8_t tag = 0;   // whole, and the context's bits
    rewrite::LineStart start{};
  };

  const rewrite::LineStart& StartOf(Head& head, const rewrite::LineContext& context) {
    if (!head.read) {
      head.start = CachedStart(head, context);
      head.read = true;
    }
    return head.start;
  }

  // The key as words (zero past its end) and their hash, for the cache and
  // the comparisons.
  static void Seal(Head& head) {
    const size_t used = (head.size + 7u) / 8u;
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t h = (uint64_t{head.size} << 1 | (head.whole ? 1 : 0)) * kMix;
    // A fixed count of words, so that the loop unrolls and the words past
    // the key are zeroed in registers.
    for (size_t w = 0; w < kHead / 8; ++w) {
      head.words[w] = w < used ? LoadHead(head.data + 8 * w, head.size - 8 * w) : 0;
      if (w < used) h = (h ^ head.words[w]) * kMix;
    }
    head.hash = h;
  }

  rewrite::LineStart CachedStart(const Head& head, const rewrite::LineContext& context) {
    const uint8_t tag = static_cast<uint8_t>((head.whole ? 1 : 0) | (context.keywordsRead ? 2 : 0) |
                                             (context.statementStart ? 4 : 0) |
                                             (context.continued ? 8 : 0) |
                                             (context.actionDiagram ? 16 : 0));
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    const uint64_t h = (head.hash ^ tag) * kMix;
    StartSlot& slot = startSlots[static_cast<size_t>(h >> (64 - kStartBits))];
    if (slot.size == head.size && slot.tag == tag && SameWords(slot.words, head.words))
      return slot.start;
    slot.start = rewrite::ReadLineStart(std::string_view(head.data, head.size), context);
    std::memcpy(slot.words, head.words, sizeof slot.words);
    slot.size = head.size;
    slot.tag = tag;
    return slot.start;
  }

  static bool SameWords(const uint64_t (&a)[kHead / 8], const uint64_t (&b)[kHead / 8]) {
    uint64_t differ = 0;
    for (size_t w = 0; w < kHead / 8; ++w) differ |= a[w] ^ b[w];
    return differ == 0;
  }

  static bool SameKey(const Head& a, const Head& b) {
    return a.hash == b.hash && a.size == b.size && a.whole == b.whole && SameWords(a.words, b.words);
  }

  // The first piece each pass changes (SIZE_MAX: none), by the stage it
  // starts from.
  void FirstChanges(size_t (&firstChange)[kSpaced]) const {
    std::fill(std::begin(firstChange), std::end(firstChange), SIZE_MAX);
    auto changes = [&firstChange](int stage, bool changed, size_t piece) {
      if (changed && firstChange[stage] == SIZE_MAX) firstChange[stage] = piece;
    };
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& seg = segments[i];
      if (seg.kind == Piece::Token && seg.entry >= 0) {
        const TokenEntry& e = entries[static_cast<size_t>(seg.entry)];
        changes(kRead, e.expandChanged, i);
        changes(kExpanded, e.caseChanged, i);
        changes(kCased, e.compressChanged, i);
      } else if (seg.kind == Piece::Gap) {
        changes(kCompressed, seg.size[1] != seg.size[0], i);
        changes(kSqueezed, seg.size[2] != seg.size[1], i);
        changes(kSpacedBefore, seg.size[3] != seg.size[2], i);
      }
    }
  }

  // The guards, pass by pass in the order of the stages: whether each pass
  // that changes the line leaves its start read as before. `firstChange[s]`
  // is the first piece that differs between stage s and s + 1 (SIZE_MAX:
  // none). A key stands for every stage that keeps its pieces; only a pass
  // that changes one of them makes the next stage's key.
  bool GuardsPass(std::string_view t, const size_t (&firstChange)[kSpaced],
                  const rewrite::LineContext& context) {
    // Only the case conversion (no guard) may have changed the line.
    bool guarded = false;
    for (int s = kRead; s < kSpaced; ++s) guarded |= s != kExpanded && firstChange[s] != SIZE_MAX;
    if (!guarded) return true;
    Head* current = &heads[0];
    ReadHead(t, *current);
    size_t stale = SIZE_MAX;  // the first piece changed since `current` was made
    for (int s = kRead; s < kSpaced; ++s) {
      if (firstChange[s] == SIZE_MAX) continue;
      // The case conversion keeps the start's reading; it changes the key.
      if (s == kExpanded) {
        stale = std::min(stale, firstChange[s]);
        continue;
      }
      if (stale < current->segments) {
        Head* fresh = current == &heads[0] ? &heads[1] : &heads[0];
        HeadOf(s, *fresh);
        current = fresh;
        stale = SIZE_MAX;
      }
      if (!current->usable) return false;
      if (firstChange[s] >= current->segments) continue;
      Head* next = current == &heads[0] ? &heads[1] : &heads[0];
      HeadOf(s + 1, *next);
      if (!next->usable) return false;
      if (!SameKey(*current, *next) && !(StartOf(*current, context) == StartOf(*next, context)))
        return false;
      current = next;
      stale = SIZE_MAX;
    }
    return true;
  }

  // The text of the line in `stage`, whole, in `into`.
  std::string_view StageText(int stage, std::string& into) const {
    into.clear();
    for (const Segment& seg : segments) into.append(TextAt(seg, stage));
    return into;
  }

  // GuardsPass for a line that may begin with a row of the dialect, which
  // may read any part of it: each stage a pass with a guard starts from and
  // each it makes is read whole.
  bool GuardsPassWhole(const size_t (&firstChange)[kSpaced], const rewrite::LineContext& context) {
    rewrite::LineStart current{};
    int read = -1;  // the stage `current` is the reading of
    for (int s = kRead; s < kSpaced; ++s) {
      // The case conversion has no guard.
      if (s == kExpanded || firstChange[s] == SIZE_MAX) continue;
      // The stage the pass starts from is the one read last unless a pass
      // between changed it.
      bool same = read >= 0;
      for (int k = read; same && k < s; ++k) same = firstChange[k] == SIZE_MAX;
      if (!same) current = rewrite::ReadLineStart(StageText(s, stageText), context);
      const rewrite::LineStart next = rewrite::ReadLineStart(StageText(s + 1, stageText), context);
      if (!(current == next)) return false;
      current = next;
      read = s + 1;
    }
    return true;
  }

  // The quick guard. A start is read from its lead and what follows it. The
  // lead: the first token when it is 4 bytes long at least; otherwise the
  // first token, the gap and the token after it, when those put 4 bytes at
  // most before the second token. From its fifth byte on a lead is made of
  // letters, '.' and '_' (the leading word, whose end the reading seeks
  // from there), and the character after it is no such letter: the reading
  // then looks past the lead only at that character, at the blanks after it
  // and at whether an assignment follows (see FollowedByAssignment), which
  // the class of the text after the lead tells (Follow). Two stages with
  // the same lead and class read alike; others are read on a lead and a
  // text of their class. The reading does not tell a letter's case apart
  // (the lead's first byte begins no leader).
  enum Follow : uint8_t {
    kNothing,       // the lead ends the line
    kBlankAssigns,  // a blank or tab, then an assignment
    kBlank,         // a blank or tab, no assignment after it
    kOtherSpace,    // white space other than those
    kOpener,        // '!' or '('
    kDigit,
    kOther,
    kFollowCount
  };

  static bool SameButCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (rewrite::kFold.upper[At(a, i)] != rewrite::kFold.upper[At(b, i)]) return false;
    return true;
  }

  // Whether the token's text `t` is a lead by itself.
  static bool IsLongLead(std::string_view t) {
    if (t.size() < 4 || kLeaderStarts[At(t, 0)]) return false;
    for (size_t i = 4; i < t.size(); ++i)
      if (!kWordChars[At(t, i)]) return false;
    return true;
  }

  // The class of a gap's text `g` after a lead: of its first character,
  // and of the assignment after its blanks (whatever follows the gap begins
  // none: a token, a string or the comment).
  static uint8_t FollowOf(std::string_view g) {
    const unsigned char c = At(g, 0);
    if (c == ' ' || c == '\t') return FollowedByAssignment(g, 0) ? kBlankAssigns : kBlank;
    if (IsWhiteSpace(c)) return kOtherSpace;
    if (c == '!' || c == '(') return kOpener;
    if (rewrite::IsDigit(c)) return kDigit;
    return kOther;
  }
  // The class of what follows the lead in `stage` when the piece `next`
  // follows it; false when a gap there has no text (what comes after it
  // would then follow).
  bool FollowAt(size_t next, int stage, uint8_t& follow) const {
    if (next == segments.size()) {
      follow = kNothing;
    } else if (segments[next].kind == Piece::Number) {
      follow = kDigit;
    } else if (segments[next].kind != Piece::Gap) {
      follow = kOther;  // a string or the comment
    } else {
      const std::string_view g = TextAt(segments[next], stage);
      if (g.empty()) return false;
      follow = FollowOf(g);
    }
    return true;
  }

  // The reading of a line's start out of context: its structure keyword,
  // comment, RUN command and leader, packed (bit 0 set).
  static uint16_t RawReading(std::string_view text) {
    const int keyword = FindStructureKeyword(text);
    return static_cast<uint16_t>(1 | (keyword + 1) << 1 | (IsCommentLine(text) ? 1 << 7 : 0) |
                                 (IsRunCommand(text) ? 1 << 8 : 0) |
                                 (SkipLeader(text) != 0 ? 1 << 9 : 0));
  }
  // A text of the class of each Follow.
  static constexpr std::string_view kFollowers[kFollowCount] = {"", " =", " ", "\v", "(", "0", ","};
  // The reading in the line's context (whose keywords are read), as
  // ReadLineStart gives it.
  static uint16_t InContext(uint16_t reading, const rewrite::LineContext& context) {
    constexpr uint16_t kKeywordBits = 63 << 1;
    if (((reading & kKeywordBits) >> 1) == kKeywordSelect + 1 &&
        (!context.continued || context.actionDiagram))
      reading &= static_cast<uint16_t>(~kKeywordBits);
    if (!context.statementStart) reading &= static_cast<uint16_t>(~(1 << 8));
    return reading;
  }

  enum class Verdict { Kept, Changed, Unknown };

  // The readings of entry `e`'s texts as leads, made room for on its first
  // lead.
  const std::array<uint16_t, 4 * kFollowCount>& LeadReadings(const TokenEntry& e) {
    if (e.readingsAt == 0) {
      leadReadings.emplace_back();
      leadReadings.back().fill(0);
      entries[static_cast<size_t>(&e - entries)].readingsAt =
          static_cast<uint16_t>(leadReadings.size());
    }
    return leadReadings[e.readingsAt - 1u];
  }
  // Reads entry `e`'s text `k` (as read, /X, /K, /U) before a text of the
  // class `f`, for its LeadReadings.
  [[gnu::noinline]] uint16_t ReadLead(const TokenEntry& e, int k, uint8_t f) {
    const std::string_view text = k == 0 ? std::string_view(arena.data() + e.keyAt, e.length)
                                         : std::string_view(arena.data() + e.at[k - 1], e.size[k - 1]);
    probe.assign(text).append(kFollowers[f]);
    const uint16_t reading = RawReading(probe);
    leadReadings[e.readingsAt - 1u][static_cast<size_t>(k * kFollowCount + f)] = reading;
    return reading;
  }

  // LeadGuard for a line whose first token is a lead in every stage: the
  // token's readings come from its entry.
  Verdict LongLeadGuard(const TokenEntry& e, const rewrite::LineContext& context) {
    // What follows the lead as read (and after /X, /K, /U), after /D, /B, /A.
    const bool gapChanges = segments.size() > 1 && segments[1].kind == Piece::Gap &&
                            (segments[1].size[0] != segments[1].size[1] ||
                             segments[1].size[1] != segments[1].size[2] ||
                             segments[1].size[2] != segments[1].size[3]);
    if (e.leadChanges == 0 && !gapChanges) return Verdict::Kept;
    uint8_t follow[4];
    if (!FollowAt(1, kRead, follow[0])) return Verdict::Unknown;
    for (int k = 1; k < 4; ++k) {
      follow[k] = follow[0];
      if (gapChanges && !FollowAt(1, kCompressed + k, follow[k])) return Verdict::Unknown;
    }
    const std::array<uint16_t, 4 * kFollowCount>& readings = LeadReadings(e);
    // The readings of the token's texts `j` and `k` (as read, /X, /K, /U)
    // before the classes `f` and `g` differ in the line's context.
    auto differ = [&](int j, uint8_t f, int k, uint8_t g) {
      uint16_t a = readings[static_cast<size_t>(j * kFollowCount + f)];
      uint16_t b = readings[static_cast<size_t>(k * kFollowCount + g)];
      if (a == 0) a = ReadLead(e, j, f);
      if (b == 0) b = ReadLead(e, k, g);
      return a != b && InContext(a, context) != InContext(b, context);
    };
    if ((e.leadChanges & 1) && differ(0, follow[0], 1, follow[0])) return Verdict::Changed;
    if ((e.leadChanges & 2) && differ(2, follow[0], 3, follow[0])) return Verdict::Changed;
    for (int k = 1; k < 4; ++k)
      if (follow[k] != follow[k - 1] && differ(3, follow[k - 1], 3, follow[k]))
        return Verdict::Changed;
    return Verdict::Kept;
  }

  // A lead that is not a token's text alone, with what follows it.
  static constexpr size_t kLeadMax = 24;
  struct Lead {
    uint64_t words[kLeadMax / 8];  // the lead, letters in upper case, zero past its end
    uint8_t size;
    uint8_t follow;
    bool operator==(const Lead&) const = default;
  };

  // The lead of the line in `stage` and the class of what follows it;
  // false when the line does not begin so.
  // `next`: the piece after the lead.
  bool LeadOf(int stage, Lead& lead, size_t& next) const {
    const size_t count = segments.size();
    char bytes[kLeadMax + kPad];
    size_t n = 0;
    auto take = [&](std::string_view piece) {
      if (n + piece.size() > kLeadMax) return false;
      CopyPiece(bytes + n, piece.data(), piece.size());
      n += piece.size();
      return true;
    };
    next = 1;
    if (!take(TextAt(segments[0], stage))) return false;
    if (n < 4) {
      if (count < 3 || segments[1].kind != Piece::Gap || segments[2].kind != Piece::Token)
        return false;
      if (!take(TextAt(segments[1], stage)) || n > 4 || !take(TextAt(segments[2], stage)))
        return false;
      next = 3;
    }
    if (n < 4 || kLeaderStarts[static_cast<unsigned char>(bytes[0])]) return false;
    for (size_t i = 4; i < n; ++i)
      if (!kWordChars[static_cast<unsigned char>(bytes[i])]) return false;
    if (!FollowAt(next, stage, lead.follow)) return false;
    lead.size = static_cast<uint8_t>(n);
    for (size_t w = 0; w < kLeadMax / 8; ++w) {
      uint64_t v = 0;
      if (8 * w < n) {
        std::memcpy(&v, bytes + 8 * w, 8);
        v &= kLowBytes[n - 8 * w < 8 ? n - 8 * w : 8];
      }
      lead.words[w] = UpperCaseLetters(v);
    }
    return true;
  }

  // The bytes of `v` with the letters a-z in upper case.
  static uint64_t UpperCaseLetters(uint64_t v) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = v & ~kHigh;
    // The high bit of each byte: at 'a' or above, above 'z'.
    const uint64_t fromA = low + (0x80 - 'a') * kOnes;
    const uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = fromA & ~pastZ & ~v & kHigh;
    return v ^ (lower >> 2);
  }

  struct ReadingSlot {
    Lead lead{};
    uint16_t reading = 0;  // 0: empty
  };
  uint16_t ReadingOf(const Lead& lead) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t h = (uint64_t{lead.size} << 8 | lead.follow) * kMix;
    for (const uint64_t w : lead.words) h = (h ^ w) * kMix;
    ReadingSlot& slot = readingSlots[static_cast<size_t>(h >> (64 - kReadingBits))];
    if (slot.reading != 0 && slot.lead == lead) return slot.reading;
    char text[kLeadMax + 2];
    std::memcpy(text, lead.words, lead.size);
    const std::string_view follower = kFollowers[lead.follow];
    std::memcpy(text + lead.size, follower.data(), follower.size());
    slot.lead = lead;
    slot.reading = RawReading(std::string_view(text, lead.size + follower.size()));
    return slot.reading;
  }

  // Whether every pass with a guard keeps the start's reading; Unknown where
  // a stage's start is not read from a lead.
  Verdict LeadGuard(const rewrite::LineContext& context) {
    const Segment& first = segments[0];
    if (first.entry >= 0 && entries[static_cast<size_t>(first.entry)].leads)
      return LongLeadGuard(entries[static_cast<size_t>(first.entry)], context);
    // The passes with a guard that change the first four pieces (the most a
    // lead and what follows it span), by the stage each starts from.
    unsigned changed = 0;
    const size_t window = segments.size() < 4 ? segments.size() : 4;
    for (size_t i = 0; i < window; ++i) {
      const Segment& seg = segments[i];
      if (seg.kind == Piece::Token && seg.entry >= 0) {
        const TokenEntry& e = entries[static_cast<size_t>(seg.entry)];
        changed |= ((e.leadChanges & 1) ? 1u << kRead : 0) | ((e.leadChanges & 2) ? 1u << kCased : 0);
      } else if (seg.kind == Piece::Gap) {
        changed |= (seg.size[0] != seg.size[1] ? 1u << kCompressed : 0) |
                   (seg.size[1] != seg.size[2] ? 1u << kSqueezed : 0) |
                   (seg.size[2] != seg.size[3] ? 1u << kSpacedBefore : 0);
      }
    }
    if (changed == 0) return Verdict::Kept;
    // `from` is the lead of the stage each pass starts from: made once, then
    // the last pass's. The stages between two passes that change the first
    // four pieces change none of them but in a letter's case, which the
    // lead does not tell apart.
    Lead from{}, to{};
    size_t next = 0;
    bool made = false;
    for (const int s : {kRead, kCased, kCompressed, kSqueezed, kSpacedBefore}) {
      if ((changed & (1u << s)) == 0) continue;
      if (!made && !LeadOf(s, from, next)) return Verdict::Unknown;
      made = true;
      if (LeadKept(s, next)) {
        // The same lead; only what follows it may read otherwise.
        to = from;
        if (!FollowAt(next, s + 1, to.follow)) return Verdict::Unknown;
      } else if (!LeadOf(s + 1, to, next)) {
        return Verdict::Unknown;
      }
      if (!(from == to) &&
          InContext(ReadingOf(from), context) != InContext(ReadingOf(to), context))
        return Verdict::Changed;
      from = to;
    }
    return Verdict::Kept;
  }

  // Whether the pass from `stage` changes none of the pieces before `next`
  // but in a letter's case.
  bool LeadKept(int stage, size_t next) const {
    for (size_t i = 0; i < next; ++i) {
      const Segment& seg = segments[i];
      if (seg.kind == Piece::Token) {
        if (seg.entry < 0) continue;
        const uint8_t changes = entries[static_cast<size_t>(seg.entry)].leadChanges;
        if ((stage == kRead && (changes & 1)) || (stage == kCased && (changes & 2))) return false;
      } else if (seg.kind == Piece::Gap && stage >= kCompressed) {
        const int k = stage - kCompressed;
        if (seg.size[k] != seg.size[k + 1]) return false;
      }
    }
    return true;
  }

  bool KeyLine() {
    if (keyLine < 0) {
      bool key = false;
      for (const Segment& seg : segments) {
        if (seg.kind == Piece::Gap || seg.kind == Piece::Number) continue;
        if (seg.kind == Piece::Token && seg.entry >= 0) {
          key = entries[static_cast<size_t>(seg.entry)].mentionsKey;
        } else {
          key = IsKeyLine(FinalText(seg));
        }
        if (key) break;
      }
      keyLine = key ? 1 : 0;
    }
    return keyLine == 1;
  }

  // One spacing pass over the gap in[0, n), written to `out`: its length.
  // `prevU` and `nextU` are the characters beside the gap (-1: none).
  // `keyDependent` is set when the outcome depends on whether the line
  // mentions KEY.
  template <class KeyLineOf>
  size_t SpaceGap(const char* in, size_t n, char* out, bool before, int prevU, int nextU,
                  bool atStart, bool& keyDependent, KeyLineOf& keyLine) {
    const SpacingSet& set = before ? spaceBefore : spaceAfter;
    // Before the line's first character /B sees a blank, /A nothing.
    const int start = before ? ' ' : -1;
    size_t w = 0;
    for (size_t j = 0; j < n; ++j) {
      const auto c = static_cast<unsigned char>(in[j]);
      if (!before) out[w++] = static_cast<char>(c);
      if (set.inSet[c]) {
        const int prev = j > 0 ? static_cast<unsigned char>(in[j - 1]) : atStart ? start : prevU;
        const int next = j + 1 < n ? static_cast<unsigned char>(in[j + 1]) : nextU;
        const SpaceVerdict verdict =
            before ? SpaceBeforeVerdict(c, prev, next) : SpaceAfterVerdict(c, prev, next);
        keyDependent |= verdict == SpaceVerdict::UnlessKeyLine;
        if (verdict == SpaceVerdict::Yes ||
            (verdict == SpaceVerdict::UnlessKeyLine && !keyLine())) {
          out[w++] = ' ';
        }
      }
      if (before) out[w++] = static_cast<char>(c);
    }
    return w;
  }

  // The passes that rewrite the gaps of a line, and their bits in a gap
  // slot's key.
  struct GapPasses {
    bool squeezing, spacingB, spacingA;
    uint32_t meta;
  };
  static GapPasses PassesOf(bool squeezing, bool spacingB, bool spacingA) {
    const uint32_t passes = (squeezing ? 1u : 0) | (spacingB ? 2u : 0) | (spacingA ? 4u : 0);
    return {squeezing, spacingB, spacingA, passes << 23 | 1u << 26};
  }

  // Gives the gap `seg` its texts after /D, /B and /A, made in `room` (moved
  // past them) unless they come from the table of gaps seen. `prevU` and
  // `nextU` are the characters beside it as those passes see them (-1:
  // none); `keyLine()` tells whether the line mentions KEY.
  template <class KeyLineOf>
  [[gnu::always_inline]] void ResolveGap(Segment& seg, int prevU, int nextU,
                                         const GapPasses& passes, char*& room, KeyLineOf& keyLine) {
    // Gives the gap its texts after /D, /B and /A.
    auto setGap = [&](std::string_view d, std::string_view b, std::string_view a)
        __attribute__((always_inline)) {
      seg.text[1] = d.data();
      seg.size[1] = static_cast<uint32_t>(d.size());
      seg.text[2] = b.data();
      seg.size[2] = static_cast<uint32_t>(b.size());
      seg.text[3] = a.data();
      seg.size[3] = static_cast<uint32_t>(a.size());
    };
    const bool atStart = seg.pos == 0;
    const char* g = seg.text[0];
    const size_t n = seg.length;
    // The usual gap, a blank between words or numbers, stays as it is:
    // the squeeze keeps it (and the spacing, unless a set holds a blank).
    if (n == 1 && g[0] == ' ' && blankStays && kWordByte[prevU + 1] && kWordByte[nextU + 1]) return;
    // Short gaps come from the table of gaps seen, by their bytes, the
    // characters beside them (a letter or digit standing for any other:
    // no rewrite of a gap tells them apart) and the passes that run.
    GapSlot* slot = nullptr;
    uint64_t key = 0;
    uint32_t meta = 0;
    if (n <= 8) {
      key = LoadHead(g, n);
      meta = static_cast<uint32_t>(n) | kNeighbours.before[prevU + 1] |
             kNeighbours.after[nextU + 1] | (atStart ? 1u << 22 : 0) | passes.meta;
      constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
      const uint64_t h = (key ^ (uint64_t{meta} << 40 | meta)) * kMix;
      // Two slots for each hash; the newer gap in the first.
      slot = &gapSlots[static_cast<size_t>(h >> (64 - kGapBits)) & ~size_t{1}];
      // A gap whose texts depend on whether the line mentions KEY is kept
      // with the answer they were made for.
      auto holds = [&](const GapSlot& s) __attribute__((always_inline)) {
        return s.bytes == key && (s.meta & ~kMentionBits) == meta &&
               ((s.meta & kMentionBits) == 0 || ((s.meta & kMentionsKey) != 0) == keyLine());
      };
      const GapSlot* found = holds(slot[0]) ? &slot[0] : holds(slot[1]) ? &slot[1] : nullptr;
      if (found) {
        const char* d = gapArena.get() + found->at;
        const size_t m = found->size[0], q = found->size[1];
        setGap({d, m}, {d + m, q}, {d + m + q, found->size[2]});
        return;
      }
    }
    bool keyDependent = false;
    // /D.
    const char* d = g;
    size_t m = n;
    if (passes.squeezing) {
      char* out = room;
      m = 0;
      int prev = prevU;
      for (size_t j = 0; j < n; ++j) {
        const auto c = static_cast<unsigned char>(g[j]);
        if (IsWhiteSpace(c)) {
          const int next = j + 1 < n ? static_cast<unsigned char>(g[j + 1]) : nextU;
          if ((next < 0 || !IsWhiteSpace(static_cast<unsigned char>(next))) &&
              (*keepsBlank)(prev, next)) {
            out[m++] = static_cast<char>(c);
            prev = c;
          }
        } else {
          out[m++] = static_cast<char>(c);
          prev = c;
        }
      }
      d = out;
      room += m;
    }
    // /B, a space before; then /A, a space after.
    const char* spaced[2] = {d, d};
    size_t spacedSize[2] = {m, m};
    for (int pass = 0; pass < 2; ++pass) {
      const char* from = pass == 0 ? d : spaced[0];
      const size_t fromSize = pass == 0 ? m : spacedSize[0];
      spaced[pass] = from;
      spacedSize[pass] = fromSize;
      if (!(pass == 0 ? passes.spacingB : passes.spacingA)) continue;
      spacedSize[pass] =
          SpaceGap(from, fromSize, room, pass == 0, prevU, nextU, atStart, keyDependent, keyLine);
      spaced[pass] = room;
      room += spacedSize[pass];
    }
    const char* b = spaced[0];
    const size_t q = spacedSize[0];
    const char* a = spaced[1];
    const size_t w = spacedSize[1];
    if (slot && gapUsed + m + q + w <= kGapArena) {
      // In whole words, each text over the room after the one before.
      char* to = gapArena.get() + gapUsed;
      CopyPiece(to, d, m);
      CopyPiece(to + m, b, q);
      CopyPiece(to + m + q, a, w);
      slot[1] = slot[0];
      slot->bytes = key;
      slot->meta = meta | (keyDependent ? kKeyDependent | (keyLine() ? kMentionsKey : 0) : 0);
      slot->at = static_cast<uint32_t>(gapUsed);
      slot->size[0] = static_cast<uint8_t>(m);
      slot->size[1] = static_cast<uint8_t>(q);
      slot->size[2] = static_cast<uint8_t>(w);
      gapUsed += m + q + w;
    }
    setGap({d, m}, {b, q}, {a, w});
  }

  bool Rewrite(std::string_view line, std::string_view& result, const rewrite::LineContext& context,
               std::vector<const char*>& assigned);

  const FormatSettings& settings;
  // Copies: a rewriter may be kept longer than the formatter that made it.
  const SpacingSet spaceBefore;
  const SpacingSet spaceAfter;
  const KeywordTables* words;
  // The case entries' beginnings, in upper case, that a digit follows
  // ("LOG" of Log10), sorted: a token of such a text before a digit may
  // be part of the entry.
  std::vector<std::string> digitPrefixes;
  bool expand, cases, compress, squeeze, spaceB, spaceA, keywordStages;
  bool blankStays;  // no spacing set that runs holds a blank
  const KeepsBlankTable* keepsBlank = &kKeepsBlank;
  uint8_t signatures[256];

  // In the rewriter itself, not behind pointers of their own: each token's
  // look-up then loads no address first. No line brings more than the
  // entries it checks room for first.
  uint32_t slots[size_t{1} << kSlotBits] = {};  // entry index + 1; 0 for an empty slot
  TokenEntry entries[kMaxEntries];
  size_t entryCount = 0;
  int32_t maxGrowth = 0;  // the most bytes any entry made had in its last text more than its token
  Arena arena;
  std::vector<const char*> warnings;
  std::string suffix, probe;
  std::string stageText;  // a stage of a line, for GuardsPassWhole
  EntryPrefixes entryPrefixes;

  SegmentList segments;
  // The table of short gaps seen: their texts after /D, /B and /A, one after
  // another in `gapArena` (which never moves; full, the table starts again
  // with the next line).
  struct GapSlot {
    uint64_t bytes = 0;
    uint32_t meta = 0;  // 0: empty
    uint32_t at = 0;
    uint8_t size[3] = {};
  };
  std::vector<GapSlot> gapSlots = std::vector<GapSlot>(size_t{1} << kGapBits);
  std::unique_ptr<char[]> gapArena{new char[kGapArena + kPad]()};
  size_t gapUsed = 0;
  Buffer input, gaps, output;
  Head heads[2];
  std::vector<StartSlot> startSlots = std::vector<StartSlot>(size_t{1} << kStartBits);
  std::vector<ReadingSlot> readingSlots = std::vector<ReadingSlot>(size_t{1} << kReadingBits);
  // The table of short lines seen: each one's new text and warnings, by its
  // bytes and context.
  struct LineSlot {
    uint64_t words[kShortLine / 8] = {};
    uint32_t tag = 0;  // the length and the context; 0: empty
    uint8_t size = 0;
    uint8_t warningCount = 0;
    char text[32];
    const char* warnings[2];
  };
  std::vector<LineSlot> lineSlots = std::vector<LineSlot>(size_t{1} << kLineBits);
  // The table of longer lines seen. A line is copied into `keptArena`, at
  // the place after the last record, and rewritten there; kept, it is the
  // next record: its context and new text's size (KeptRecord), its bytes
  // and kPad zeros (to a whole word), its new text (to a whole word), its
  // warnings. Places count all that was ever written; a record is whole
  // while nothing was written a whole arena after its start.
  struct KeptRecord {
    uint32_t tag;  // the length and the context
    uint16_t textSize;
    uint16_t warningCount;
  };
  struct KeptSlot {
    uint64_t hash = 0;
    uint64_t at = 0;  // the record's place + 1; 0: empty
  };
  std::vector<KeptSlot> keptSlots = std::vector<KeptSlot>(size_t{1} << kKeptBits);
  std::unique_ptr<char[]> keptArena{new char[kKeptArena]};
  uint64_t keptEnd = 0;    // the place after the last record
  uint64_t keptReach = 0;  // the place after the last byte written
  // The readings out of context of the tokens that have led a line, by
  // stage (as read, /X, /K, /U) and the class of what follows.
  std::vector<std::array<uint16_t, 4 * kFollowCount>> leadReadings, spareReadings;
  int keyLine = -1;
};

bool OnePassRewriter::Impl::Rewrite(std::string_view line, std::string_view& result,
                                    const rewrite::LineContext& context,
                                    std::vector<const char*>& assigned) {
  if (!keywordStages && !squeeze && !spaceB && !spaceA) {
    result = line;
    return true;
  }
  const size_t size = line.size();
  if (size > kLongLine) return false;
  const auto c0 = static_cast<unsigned char>(line[0]);
  // The glyphs that are letters (an arrow's head, "v") begin a leader only
  // before a glyph that is none; every rewrite keeps a token's letters
  // letters. A line that begins with two letters begins no leader.
  if (kLeaderStarts[c0] && !(size >= 2 && rewrite::IsLetter(c0) && rewrite::IsLetter(At(line, 1))))
    return false;
  if (c0 == '&') return false;
  // A line whose leading word may begin a row of the dialect, in a text it
  // takes, is left to the passes (see below).
  const bool dialectStart =
      settings.dialect != Dialect::Classic && context.keywordsRead && rewrite::IsLetter(c0);
  // A short line seen before in the same context gives the same text and
  // warnings again. Its key: its bytes, zero past its end. (A NOTE or RUN
  // line is never kept, so the check for those can wait.)
  LineSlot* lineSlot = nullptr;
  uint64_t lineWords[kShortLine / 8] = {};
  uint32_t lineTag = 0;
  if (size <= kShortLine) {
    std::memcpy(lineWords, line.data(), size);
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    lineTag = static_cast<uint32_t>(size) | (context.keywordsRead ? 1u << 8 : 0) |
              (context.statementStart ? 1u << 9 : 0) | (context.continued ? 1u << 10 : 0) |
              (context.actionDiagram ? 1u << 11 : 0) | 1u << 12;
    uint64_t h = uint64_t{lineTag} * kMix;
    for (const uint64_t w : lineWords) h = (h ^ w) * kMix;
    lineSlot = &lineSlots[static_cast<size_t>(h >> (64 - kLineBits))];
    if (lineSlot->tag == lineTag && std::equal(std::begin(lineWords), std::end(lineWords),
                                               std::begin(lineSlot->words))) {
      result = std::string_view(lineSlot->text, lineSlot->size);
      assigned.insert(assigned.end(), lineSlot->warnings, lineSlot->warnings + lineSlot->warningCount);
      return true;
    }
  }

  // The line, with room to copy whole words past its end (a short one
  // from its key).
  char* in;
  // A longer line is rewritten in the table of longer lines, at `keptAt`
  // (its new text there too, if it leaves room for that).
  const size_t inRoom = (size + kPad + 7) & ~size_t{7};
  uint64_t keptAt = 0;
  char* kept = nullptr;
  if (!lineSlot && size <= kKeptLine) {
    keptAt = keptEnd;
    if (keptAt % kKeptArena + kKeptRoom > kKeptArena) keptAt += kKeptArena - keptAt % kKeptArena;
    if (keptAt + kKeptRoom > keptReach) keptReach = keptAt + kKeptRoom;
    kept = keptArena.get() + keptAt % kKeptArena;
    in = kept + sizeof(KeptRecord);
    // The line may be the text of one kept before, in the same arena.
    std::memmove(in, line.data(), size);
    std::memset(in + size, 0, kPad + 8);  // past the line, to a whole word
  } else if (lineSlot) {
    in = input.Reserve(sizeof lineWords + kPad);
    std::memcpy(in, lineWords, sizeof lineWords);
    std::memset(in + sizeof lineWords, 0, kPad);
  } else {
    in = input.Reserve(size);
    std::memcpy(in, line.data(), size);
    std::memset(in + size, 0, kPad);
  }
  const std::string_view t(in, size);
  // A longer line seen before in the same context likewise: found by a
  // hash of its context and bytes, and told by the record's own.
  KeptSlot* keptSlot = nullptr;
  uint64_t keptHash = 0;
  if (kept) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    lineTag = static_cast<uint32_t>(size) | (context.keywordsRead ? 1u << 16 : 0) |
              (context.statementStart ? 1u << 17 : 0) | (context.continued ? 1u << 18 : 0) |
              (context.actionDiagram ? 1u << 19 : 0);
    uint64_t h = uint64_t{lineTag} * kMix;
    for (size_t i = 0; i < size; i += 8) h = (h ^ Word(in + i)) * kMix;
    keptHash = h;
    keptSlot = &keptSlots[static_cast<size_t>(h >> (64 - kKeptBits))];
    if (keptSlot->hash == h && keptSlot->at != 0 && keptReach - (keptSlot->at - 1) <= kKeptArena) {
      const char* r = keptArena.get() + (keptSlot->at - 1) % kKeptArena;
      KeptRecord record;
      std::memcpy(&record, r, sizeof record);
      const char* bytes = r + sizeof record;
      bool same = record.tag == lineTag;
      for (size_t i = 0; same && i < size; i += 8) same = Word(bytes + i) == Word(in + i);
      if (same) {
        result = std::string_view(bytes + inRoom, record.textSize);
        if (record.warningCount != 0) [[unlikely]] {
          const char* found = bytes + inRoom + ((record.textSize + size_t{7}) & ~size_t{7});
          const size_t at = assigned.size();
          assigned.resize(at + record.warningCount);
          std::memcpy(assigned.data() + at, found, record.warningCount * sizeof(const char*));
        }
        return true;
      }
    }
  }

  // A leading NOTE (a comment) or RUN (a command) may come or go with a
  // keyword rewrite. Its first four bytes (zero past the end) in upper
  // case: a byte whose bit 5 cleared is an upper-case letter is that letter
  // in one case or the other.
  constexpr auto word = [](const char (&w)[5]) {
    uint64_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(w[i]);
    return v;
  };
  const uint64_t lead = LoadHead(in, size < 4 ? size : 4) & 0xDFDFDFDF;
  if (lead == word("NOTE") || (lead & 0xFFFFFF) == word("RUN\0")) return false;

  // The most tokens a line holds (no token stands beside another); each may
  // make an entry.
  const size_t mostTokens = size / 2 + 2;
  if (entryCount + mostTokens > kMaxEntries || arena.size() > kMaxArena) Clear(mostTokens);
  if (gapUsed + 64 > kGapArena) {
    std::fill(gapSlots.begin(), gapSlots.end(), GapSlot{});
    gapUsed = 0;
  }

  bool warned = false;

  // Splits the line as the keyword rewrites do; each token's last text is
  // looked up. It points into the arena: should that move while the line is
  // split, the tokens are pointed to it again after.
  // The pieces and the gaps' places are written through pointers of their
  // own, which the stores into the pieces do not make the loop read again.
  segments.Reset(size);
  Segment* const firstPiece = segments.Pieces();
  Segment* nextPiece = firstPiece;
  uint32_t* nextGap = segments.GapPlaces();
  const size_t arenaCapacity = arena.capacity();
  size_t p = 0;
  while (p < size) {
    const unsigned char c = At(t, p);
    Segment& seg = *nextPiece++;
    seg.pos = static_cast<uint32_t>(p);
    seg.entry = -1;
    seg.text[0] = in + p;
    size_t end;
    if (IsTokenChar(c)) {
      end = p + 1;
      while (IsTokenChar(At(t, end))) ++end;  // the zero bytes past the end are none
      seg.kind = Piece::Token;
      seg.length = static_cast<uint32_t>(end - p);
      seg.size[0] = seg.length;
      if (keywordStages) {
        seg.entry = TokenIndex(t, p, end);
        const TokenEntry& e = entries[static_cast<size_t>(seg.entry)];
        if (e.notable) [[unlikely]] {
          if (e.declined) return false;
          warned = true;
        }
        seg.text[3] = arena.data() + e.at[2];
        seg.size[3] = e.size[2];
        p = end;
        continue;
      }
    } else if (rewrite::IsQuote(c)) {
      end = rewrite::SkipString(t, p);
      seg.kind = Piece::String;
    } else if (rewrite::StartsComment(t, p)) {
      end = size;
      seg.kind = Piece::Comment;
    } else if (rewrite::IsDigit(c)) {
      end = p + 1;
      while (rewrite::IsDigit(At(t, end))) ++end;  // the zero bytes past the end are none
      seg.kind = Piece::Number;
    } else {
      end = p;
      for (;;) {
        // A date literal keeps its blanks and is not spaced; an array or a
        // code block is rewritten as any other text between tokens.
        // Squeezed, "{ ^" would begin a date-time literal: such a line takes
        // the passes, which see it so.
        if (t[end] == '{' &&
            (rewrite::DateLiteralEnd(t, end) != 0 || (squeeze && SqueezeMakesDateTime(t, end))))
          return false;
        ++end;
        while (end < size && !kGapStops[At(t, end)]) ++end;
        if (end < size && (t[end] == '{' || (t[end] == '&' && !rewrite::StartsComment(t, end))))
          continue;
        break;
      }
      seg.kind = Piece::Gap;
      *nextGap++ = static_cast<uint32_t>(&seg - firstPiece);
    }
    seg.length = static_cast<uint32_t>(end - p);
    for (int i = 0; i < 4; ++i) {
      seg.text[i] = in + p;
      seg.size[i] = seg.length;
    }
    p = end;
  }
  segments.Done(nextPiece, nextGap);
  if (arena.capacity() != arenaCapacity) {
    for (Segment& seg : segments) {
      if (seg.entry < 0) continue;
      seg.text[3] = arena.data() + entries[static_cast<size_t>(seg.entry)].at[2];
    }
  }

  // A row may read a second word or the whole line, past the leads and keys
  // the quick guards read: a line whose first token, in any of its texts,
  // may begin one is read whole in each stage.
  const bool rowStart =
      dialectStart &&
      (segments[0].entry >= 0
           ? entries[static_cast<size_t>(segments[0].entry)].mayBeginRow
           : MayBeginRow(std::string_view(segments[0].text[0], segments[0].size[0])));

  // The text of a RUN or ! command goes to the operating system as it is.
  const bool command = context.statementStart && c0 == '!';
  const bool squeezing = squeeze && !command;
  const bool spacingB = spaceB && !command;
  const bool spacingA = spaceA && !command;
  keyLine = -1;
  if ((squeezing || spacingB || spacingA) && segments.gapCount() > 0) {
    char* room = gaps.Reserve(7 * size);  // the gaps take at most the line
    const GapPasses passes = PassesOf(squeezing, spacingB, spacingA);
    const size_t count = segments.size();
    auto keyLineOf = [this] { return KeyLine(); };
    for (const uint32_t i : segments.gaps()) {
      // The characters beside the gap as the squeezing and spacing passes
      // see them: the last and first of the neighbours' final texts (a gap
      // stands between tokens, strings and the comment, never beside a gap,
      // and none of those has an empty text).
      const int prevU = i > 0 ? At(FinalText(segments[i - 1]), segments[i - 1].size[3] - 1) : -1;
      const int nextU = i + 1 < count ? At(FinalText(segments[i + 1]), 0) : -1;
      ResolveGap(segments[i], prevU, nextU, passes, room, keyLineOf);
    }
  }

  // The guards. A line whose first two characters begin no structure
  // keyword (or whose keywords are not read) reads alike in every stage:
  // its leader, comment and command marks stand in its first character and
  // the words checked above. Others are read stage by stage.
  const bool keywordStart = context.keywordsRead && size >= 2 && rewrite::IsLetter(At(t, 0)) &&
                            rewrite::IsLetter(At(t, 1)) &&
                            kKeywordPairs.has[rewrite::kFold.upper[At(t, 0)] - 'A']
                                             [rewrite::kFold.upper[At(t, 1)] - 'A'];
  if (rowStart) {
    size_t firstChange[kSpaced];
    FirstChanges(firstChange);
    if (!GuardsPassWhole(firstChange, context)) return false;
  } else if (keywordStart) {
    const Verdict verdict = LeadGuard(context);
    if (verdict == Verdict::Changed) return false;
    if (verdict == Verdict::Unknown) {
      size_t firstChange[kSpaced];
      FirstChanges(firstChange);
      if (!GuardsPass(t, firstChange, context)) return false;
    }
  }

  // The new text, from the pieces (which point into the copy of the line and
  // the tables), into a buffer of its own with room to copy whole words.
  // (No token grows by more than any made so far; spaced before and after
  // each of its bytes, a gap is at most four times as long as it was.)
  const size_t outRoom = 4 * size + mostTokens * static_cast<size_t>(maxGrowth);
  if (kept && sizeof(KeptRecord) + inRoom + outRoom + kPad > kKeptRoom) kept = nullptr;
  char* out = kept ? in + inRoom : output.Reserve(outRoom);
  size_t n = 0;
  for (const Segment& seg : segments) {
    const std::string_view piece = FinalText(seg);
    CopyPiece(out + n, piece.data(), piece.size());
    n += piece.size();
  }
  result = std::string_view(out, n);
  const size_t warnedBefore = assigned.size();
  if (warned) {
    for (const Segment& seg : segments) {
      if (seg.kind != Piece::Token) continue;
      const TokenEntry& e = entries[static_cast<size_t>(seg.entry)];
      assigned.insert(assigned.end(), warnings.begin() + e.warnAt,
                      warnings.begin() + e.warnAt + e.warnCount);
    }
  }
  const size_t warningCount = assigned.size() - warnedBefore;
  if (lineSlot && n <= sizeof lineSlot->text && warningCount <= std::size(lineSlot->warnings)) {
    std::copy(std::begin(lineWords), std::end(lineWords), std::begin(lineSlot->words));
    lineSlot->tag = lineTag;
    std::memcpy(lineSlot->text, out, n);
    lineSlot->size = static_cast<uint8_t>(n);
    std::copy(assigned.begin() + static_cast<ptrdiff_t>(warnedBefore), assigned.end(),
              lineSlot->warnings);
    lineSlot->warningCount = static_cast<uint8_t>(warningCount);
  } else if (kept) {
    const size_t textRoom = (n + 7) & ~size_t{7};
    const size_t length =
        sizeof(KeptRecord) + inRoom + textRoom + warningCount * sizeof(const char*);
    if (length <= kKeptRoom && warningCount <= UINT16_MAX) {
      const KeptRecord record{lineTag, static_cast<uint16_t>(n),
                              static_cast<uint16_t>(warningCount)};
      std::memcpy(kept, &record, sizeof record);
      if (warningCount != 0) [[unlikely]]
        std::memcpy(in + inRoom + textRoom, assigned.data() + warnedBefore,
                    warningCount * sizeof(const char*));
      *keptSlot = KeptSlot{keptHash, keptAt + 1};
      keptEnd = keptAt + length;
    }
  }
  return true;
}

OnePassRewriter::OnePassRewriter(const FormatSettings& settings, const SpacingSet& spaceBefore,
                                 const SpacingSet& spaceAfter) {
  // Keyword entries of token characters and digits match whole tokens and
  // give tokens again, but where a token stands before digits (declined
  // there); spacing sets without token characters, quotes, '&' or
  // '{' space only what lies between tokens and strings.
  bool usable = true;
  if (const KeywordTables* words = settings.words.get()) {
    for (uint16_t i = 0; i < words->CapWordCount && usable; ++i) {
      const char* word = words->CapWords[i];
      usable = word[0] != '\0';
      for (const char* c = word; *c != '\0' && usable; ++c)
        usable = IsTokenChar(static_cast<unsigned char>(*c)) || rewrite::IsDigit(static_cast<unsigned char>(*c));
    }
  }
  for (const SpacingSet* set : {&spaceBefore, &spaceAfter}) {
    for (int c = 0; c < 256 && usable; ++c) {
      if (!set->inSet[c]) continue;
      const auto byte = static_cast<unsigned char>(c);
      usable = !IsTokenChar(byte) && !rewrite::IsQuote(byte) && byte != '&' && byte != '{';
    }
  }
  usable_ = usable;
  if (usable_) impl_ = std::make_unique<Impl>(settings, spaceBefore, spaceAfter);
}

OnePassRewriter::~OnePassRewriter() = default;

OnePassRewriter& RewriterKeep::For(const FormatSettings& settings, const SpacingSet& spaceBefore,
                                   const SpacingSet& spaceAfter) {
  if (!rewriter_ || settings_ != &settings || words_ != settings.words.get()) {
    rewriter_.reset();  // its memory goes before the new one's comes
    rewriter_ = std::make_unique<OnePassRewriter>(settings, spaceBefore, spaceAfter);
    settings_ = &settings;
    words_ = settings.words.get();
  }
  return *rewriter_;
}

bool OnePassRewriter::Rewrite(std::string& text, const rewrite::LineContext& context,
                              std::vector<const char*>& assigned) {
  return Rewrite(std::string_view(text), text, context, assigned);
}

bool OnePassRewriter::Rewrite(std::string_view line, std::string& result,
                              const rewrite::LineContext& context,
                              std::vector<const char*>& assigned) {
  std::string_view text;
  if (!Rewrite(line, text, context, assigned)) return false;
  // The text views `line` itself or the rewriter's own storage.
  if (text.data() != result.data() || text.size() != result.size()) result.assign(text);
  return true;
}

bool OnePassRewriter::Rewrite(std::string_view line, std::string_view& result,
                              const rewrite::LineContext& context,
                              std::vector<const char*>& assigned) {
  return usable_ && impl_->Rewrite(line, result, context, assigned);
}
