// The Windows entry of the program: the arguments arrive in UTF-16 and go
// on to main in UTF-8, so names with letters beyond ASCII work.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32_util.h"

// The program matches names itself: the C runtime must not expand wild
// cards in the arguments first.
int _dowildcard = 0;

int main(int argc, char** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int k = 0; k < argc; ++k) words.push_back(platform::win32::Utf8(argv[k]));
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return main(argc, pointers.data());
}
