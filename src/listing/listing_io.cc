/*
 * Supplies bounded reads for the listing readers and builds the lines they write. Both ReadAt
 * methods report a bad offset or a failure through the returned count, which is all ReadExact
 * checks. A line starts with Begin, grows through the Append functions and reaches the sink in
 * End; the writer has one line buffer, so each line must be ended before the next begins.
 */
#include "listing/listing_io.h"

#include <cstring>

#include "platform/platform.h"

namespace listing {

size_t MemoryBytes::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset >= data_.size()) return 0;
  // Cannot wrap, as offset is below the size here. Comparing with the remainder also avoids an
  // overflow in offset + size.
  size_t available = data_.size() - static_cast<size_t>(offset);
  size_t n = size < available ? size : available;
  if (n) std::memcpy(buffer, data_.data() + offset, n);
  return n;
}

size_t FileBytes::ReadAt(uint64_t offset, void* buffer, size_t size) {
  // A larger offset would turn negative in the cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  long n = file_.ReadAt(static_cast<int64_t>(offset), static_cast<char*>(buffer), size);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

uint64_t FileBytes::Size() {
  int64_t size = file_.Size();
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool OpenListedFile(const std::string& path, platform::FileReader& file, ListingHost* host) {
  std::string actual;
  if (!platform::FindPathNoCase(path, actual)) return false;
  if (!file.Open(actual)) return false;
  // The file being rewritten is, to a listing, a file that is not there yet
  // (its original is moved to the backup as the new text takes its name).
  if (!file.IsRegular() || (host && !host->MayList(file))) {
    file.Close();
    return false;
  }
  return true;
}

std::string& ListingWriter::Begin() {
  line_.clear();
  line_ += target_.prefix;
  return line_;
}

void ListingWriter::End() { target_.sink.Line(line_); }

void ListingWriter::Line(std::string_view text) {
  Begin() += text;
  End();
}

void AppendNumber(std::string& line, uint64_t value, int width, bool leftAlign, int minDigits) {
  // The largest 64-bit value has 20 digits, so 24 places are enough.
  char digits[24];
  int n = 0;
  // Digits are stored lowest first and written in reverse; zero still gives one digit. Value 5
  // with width 4 and minDigits 2 becomes two blanks and "05".
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < minDigits && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  int pad = width > n ? width - n : 0;
  if (!leftAlign) line.append(static_cast<size_t>(pad), ' ');
  while (n > 0) line += digits[--n];
  if (leftAlign) line.append(static_cast<size_t>(pad), ' ');
}

void AppendPadded(std::string& line, std::string_view text, size_t width) {
  AppendForeign(line, text);
  // Longer text is kept whole, and the test stops the unsigned subtraction from wrapping.
  if (text.size() < width) line.append(width - text.size(), ' ');
}

void AppendForeign(std::string& line, std::string_view text) {
  // Only the appended part is scanned; what the line already held stays untouched.
  size_t start = line.size();
  line += text;
  for (size_t i = start; i < line.size(); ++i)
    if (line[i] == '\n' || line[i] == '\r') line[i] = '?';
}

std::string_view UpToNul(const char* field, size_t size) {
  const void* nul = std::memchr(field, '\0', size);
  return std::string_view(field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field)
                                     : size);
}

bool TerminatedText(const unsigned char* buffer, size_t size, size_t at, std::string_view& text) {
  if (at >= size) return false;
  std::string_view found = UpToNul(reinterpret_cast<const char*>(buffer) + at, size - at);
  // Full length means that no NUL was found; `text` then keeps its old value.
  if (found.size() == size - at) return false;
  text = found;
  return true;
}

}  // namespace listing
