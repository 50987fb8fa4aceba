// The fixed character classes of the text xbfmt handles: bytes of code page
// 437, never a locale's. Bytes 128 to 255 belong to no class.
#ifndef XBFMT_BASE_CHARS_H_
#define XBFMT_BASE_CHARS_H_

// Space, and the bytes 9 to 13 (tab, line feed, vertical tab, form feed,
// carriage return).
constexpr bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Folds a to z onto A to Z; every other byte stays.
constexpr unsigned char FoldUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

#endif  // XBFMT_BASE_CHARS_H_
