// The least a line-by-line reformatter must do, as a reference for case 1:
// read the file, split it into lines, drop each line's leading and trailing
// blanks, and write it again with one tab in front. No classification, no
// levels. `lineloop IN OUT`; run by bench/run.py --reference.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  std::string input(1 << 16, '\0');
  std::string output(1 << 16, '\0');
  size_t begin = 0, end = 0, used = 0;
  bool more = true;
  while (more || begin < end) {
    const char* start = input.data() + begin;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', end - begin));
    if (!nl && more) {
      // Keep the partial line, make room (growing for a very long line), read on.
      std::memmove(input.data(), start, end - begin);
      end -= begin;
      begin = 0;
      if (end == input.size()) input.resize(input.size() * 2);
      const ssize_t n = read(in, input.data() + end, input.size() - end);
      if (n < 0) return 1;
      if (n == 0) more = false;
      end += static_cast<size_t>(n);
      continue;
    }
    size_t length = nl ? static_cast<size_t>(nl - start) : end - begin;
    begin += nl ? length + 1 : length;
    size_t first = 0;
    while (first < length && (start[first] == ' ' || start[first] == '\t')) ++first;
    while (length > first && static_cast<unsigned char>(start[length - 1]) <= ' ') --length;
    if (used + (length - first) + 3 > output.size()) {
      if (!WriteAll(out, output.data(), used)) return 1;
      used = 0;
      if ((length - first) + 3 > output.size()) output.resize((length - first) + 3);
    }
    output[used++] = '\t';
    std::memcpy(&output[used], start + first, length - first);
    used += length - first;
    output[used++] = '\r';
    output[used++] = '\n';
  }
  if (!WriteAll(out, output.data(), used)) return 1;
  return close(out) == 0 ? 0 : 1;
}
