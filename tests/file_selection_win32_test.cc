// File selection on Windows, through the built xbfmt.exe: drive letters and
// '\' in specifications and list files, names beyond ASCII, and the files
// Windows hides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/selection_test_support.h"
#include "platform/platform.h"
#include "platform/win32_util.h"
#include "xbfmt_run.h"

namespace {

using platform::win32::Utf8;
using platform::win32::Wide;
using selection_test::ScratchDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

const char kSource[] = "if x\r\ny = 1\r\nendif\r\n";
const char kIndented[] = "if x\r\n\ty = 1\r\nendif\r\n";

// The names of the "Processing file" messages, in their order.
Names Processed(const std::string& out) {
  // The name lies between this lead and the next "...": "\nProcessing file A.PRG..." gives A.PRG.
  static const std::string kLead = "\nProcessing file ";
  Names names;
  for (size_t at = out.find(kLead); at != std::string::npos; at = out.find(kLead, at + 1)) {
    const size_t start = at + kLead.size();
    names.push_back(out.substr(start, out.find("...", start) - start));
  }
  return names;
}

// The absolute Windows form of a path, drive letter and '\' separators.
std::string WindowsPath(const std::string& path) {
  wchar_t full[MAX_PATH];
  const DWORD n = ::GetFullPathNameW(Wide(path).c_str(), MAX_PATH, full, nullptr);
  // The call returns 0 on failure and the size it needs when the buffer is too small. Either way
  // the path comes back unchanged, and SetUp then checks for a drive letter.
  return n > 0 && n < MAX_PATH ? Utf8(std::wstring_view(full, n)) : path;
}

// Changes only ASCII letters, so the bytes of UTF-8 letters pass through as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

class WindowsSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.PRG", "Src/main.prg", "Src/Sub/x.prg", "Src/notes.txt"})
      dir_.Write(name, kSource);
    root_ = WindowsPath(dir_.path());
    // Must come before the look at root_[1]. The tests take the first two characters of root_ as
    // the drive, so a path without a colon there stops the test at once.
    ASSERT_GE(root_.size(), 3u);
    ASSERT_EQ(root_[1], ':') << root_;
  }

  ScratchDir dir_;
  std::string root_;  // the scratch directory as Z:\tmp\... (drive, '\')
};

TEST_F(WindowsSelectionTest, DriveLettersAndBackslashesNameTheDirectory) {
  const std::string drive = root_.substr(0, 2);  // the run's current drive
  struct Case {
    std::string spec;
    std::string shown;  // the "Processing file" name
    std::string file;   // rewritten, relative to the scratch directory
  };
  // Directories are expected in upper case, the file name as on the disk and the separators as
  // typed: "src/Sub\\*" is shown as "SRC/SUB\\x.prg".
  const Case cases[] = {
      {"Src\\*.prg", "SRC\\main.prg", "Src/main.prg"},
      {"src\\sub\\X", "SRC\\SUB\\x.prg", "Src/Sub/x.prg"},
      {"src/Sub\\*", "SRC/SUB\\x.prg", "Src/Sub/x.prg"},
      {root_ + "\\Src\\main", Upper(root_) + "\\SRC\\main.prg", "Src/main.prg"},
      {root_ + "\\*.PRG", Upper(root_) + "\\A.PRG", "A.PRG"},
      // The drive's current directory is the run's own.
      {drive + "SRC\\*.PRG", drive + "SRC\\main.prg", "Src/main.prg"},
      {drive + "*.prg", drive + "A.PRG", "A.PRG"},
  };
  for (const Case& c : cases) {
    // Several cases rewrite the same file, Src/main.prg in three of them. Without a fresh copy the
    // later backups would hold text that is already indented.
    dir_.Write(c.file, kSource);
    const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {c.spec});
    EXPECT_EQ(run.status, 0) << c.spec << "\n" << run.out;
    EXPECT_THAT(Processed(run.out), ElementsAre(c.shown)) << c.spec << "\n" << run.out;
    EXPECT_EQ(dir_.Read(c.file), kIndented) << c.spec;
    // Only the extension is replaced: "Src/main.prg" gives "Src/main.BAK".
    const std::string backup = c.file.substr(0, c.file.rfind('.')) + ".BAK";
    EXPECT_EQ(dir_.Read(backup), kSource) << c.spec;
  }
}

TEST_F(WindowsSelectionTest, ADriveOrDirectoryThatIsNotThereMatchesNothing) {
  // The cases are a missing directory on another drive, a missing directory below one that exists,
  // and a drive with no directory given. The test counts on Q: having no .PRG files.
  for (const std::string spec : {"Q:\\NOWHERE\\*.PRG", "Src\\None\\*.PRG", "Q:*.PRG"}) {
    const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {spec});
    EXPECT_EQ(run.status, 0) << spec;
    EXPECT_THAT(run.out, HasSubstr("No files matching")) << spec << "\n" << run.out;
  }
}

TEST_F(WindowsSelectionTest, ListFileWithWindowsPaths) {
  // The three names are a relative path, an absolute one and a drive with a bare name, which is
  // looked up in the run's current directory. An empty line and blanks around the last name are
  // there to be ignored.
  const std::string list = "Src\\main\r\n" + root_ + "\\SRC\\SUB\\X.PRG\r\n\r\n  " +
                           root_.substr(0, 2) + "A.prg   \r\n";
  dir_.Write("FILES.LST", list);
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"@files.lst"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The order is that of the list, and the listed X.PRG is shown as x.prg, its name on the disk.
  EXPECT_THAT(Processed(run.out), ElementsAre("SRC\\main.prg", Upper(root_) + "\\SRC\\SUB\\x.prg",
                                              root_.substr(0, 2) + "A.PRG"))
      << run.out;
  for (const char* file : {"Src/main.prg", "Src/Sub/x.prg", "A.PRG"})
    EXPECT_EQ(dir_.Read(file), kIndented) << file;
}

TEST_F(WindowsSelectionTest, HiddenAndSystemFilesAreNotSelected) {
  dir_.Write("H.PRG", kSource);
  dir_.Write("S.PRG", kSource);
  // Each file gets a single attribute, so either one must be enough to keep a file from being
  // selected.
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir_ / "H.PRG").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir_ / "S.PRG").c_str(), FILE_ATTRIBUTE_SYSTEM));
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"*.PRG"});
  EXPECT_THAT(Processed(run.out), ElementsAre("A.PRG")) << run.out;
  for (const char* name : {"H.PRG", "S.PRG"}) {
    EXPECT_EQ(dir_.Read(name), kSource) << name;
    // Takes the first character of the name: "H.PRG" gives "H.BAK".
    EXPECT_FALSE(dir_.Exists(std::string(name, 1) + ".BAK")) << name;
  }
}

// Whole files under UTF-8 names: std::string paths would go through the
// system's code page.
void WriteNamed(const std::string& path, const std::string& content) {
  // Binary mode keeps the "\r\n" of the text as it is; text mode would write "\r\r\n".
  std::ofstream out(std::filesystem::path(Wide(path)), std::ios::binary);
  out << content;
  EXPECT_TRUE(out.good()) << path;
}

std::string ReadNamed(const std::string& path) {
  return test_support::ReadFile(std::filesystem::path(Wide(path)));
}

TEST_F(WindowsSelectionTest, NamesBeyondAsciiAreMatchedShownAndBackedUp) {
  // UTF-8 in the program, UTF-16 on the disk.
  const std::string names[] = {"\xC3\x84rger.prg", "\xCE\xB1\xCE\xB2\xCE\xB3.PRG",
                               "\xE6\x97\xA5\xE6\x9C\xAC.prg"};
  // Needed first, because WriteNamed opens a plain file stream, which creates no directories.
  dir_.MakeDir("Uni");
  for (const std::string& name : names) WriteNamed(dir_ / ("Uni/" + name), kSource);
  const xbfmt_run::RunResult all = xbfmt_run::Run(dir_.path(), {"uni\\*"});
  Names shown;
  for (const std::string& name : names) shown.push_back("UNI\\" + name);
  // Both lists are sorted, so the test asks which names were processed and not in what order.
  std::sort(shown.begin(), shown.end());
  Names processed = Processed(all.out);
  std::sort(processed.begin(), processed.end());
  EXPECT_THAT(processed, ElementsAreArray(shown)) << all.out;
  for (const std::string& name : names) {
    EXPECT_EQ(ReadNamed(dir_ / ("Uni/" + name)), kIndented) << name;
    EXPECT_EQ(ReadNamed(dir_ / ("Uni/" + name.substr(0, name.rfind('.')) + ".BAK")), kSource)
        << name;
  }
  // A name given on the command line in letters beyond ASCII.
  WriteNamed(dir_ / ("Uni/" + names[0]), kSource);
  // The names[0] file has just been given its unindented text again. The escape \x84 ends at the
  // r, which is not a hexadecimal digit. The name has no extension, so .PRG is supplied and must
  // match .prg.
  const xbfmt_run::RunResult one = xbfmt_run::Run(dir_.path(), {"Uni\\\xC3\x84rger"});
  EXPECT_THAT(Processed(one.out), ElementsAre("UNI\\" + names[0])) << one.out;
}

TEST_F(WindowsSelectionTest, ShortNamesNeverMatch) {
  dir_.Write("LONGFILENAME.PRG", kSource);
  // Where the volume keeps short names, this is the usual alias of LONGFILENAME.PRG, and a Windows
  // directory search accepts such aliases. The program must therefore compare the long name
  // itself.
  const xbfmt_run::RunResult run = xbfmt_run::Run(dir_.path(), {"LONGFI~1.PRG"});
  EXPECT_THAT(run.out, HasSubstr("No files matching")) << run.out;
  EXPECT_EQ(dir_.Read("LONGFILENAME.PRG"), kSource);
}

TEST(WindowsRootPrefixTest, DrivesAndSharesBelongToTheDirectoryPart) {
  // `length` counts the characters up to where the directory's own names begin. A drive gives 2,
  // or 3 with its separator. A share includes the separator after it: 2 + 6 + 1 + 5 + 1 = 15 for
  // \\server\share\, and 14 without the last one. One or three leading separators, or a digit
  // before the colon, give 0.
  const struct {
    const char* path;
    size_t length;
  } cases[] = {
      {"C:", 2},
      {"c:*.prg", 2},
      {"C:\\SRC\\*.PRG", 3},
      {"C:/src", 3},
      {"\\\\server\\share\\*.PRG", 15},
      {"//server/share/x", 15},
      {"\\\\server\\share", 14},
      {"\\\\server", 8},
      {"\\SRC\\*.PRG", 0},
      {"SRC\\*.PRG", 0},
      {"1:X", 0},
      {"\\\\\\x", 0},
      {"", 0},
  };
  // Calls the platform function directly, so these cases need no files and no run of the program.
  for (const auto& c : cases) EXPECT_EQ(platform::RootPrefixLength(c.path), c.length) << c.path;
}

}  // namespace
