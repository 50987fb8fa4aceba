#include "base/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

using test_support::ScratchDir;
using Names = std::vector<std::string>;

// A directory with files of every kind that the search has to tell apart.
class ListMatchingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"B.PRG", "A_B.PRG", "Ab.Prg", "a1.prg", "A.PRG", "multi.dot.prg", "FILE",
                             "FILE.TXT", "noext", "TEST.PRX", ".hidden.prg", "Src/main.PRG",
                             "Src/Sub/x.prg", "Src/notes.txt"})
      dir_.Write(name, "x\n");
    dir_.MakeDir("folder.prg");
    dir_.Symlink("A.PRG", "link.prg");
    dir_.Symlink("missing.prg", "dangling.prg");
    dir_.Symlink("Src", "linkdir");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.prg").c_str(), 0600), 0);
  }

  // The search, which the same search through the fixture's kept folder
  // listings must answer alike.
  Names List(const std::string& pattern, std::string* realDirectory = nullptr) {
    int count = 0;
    Names names = ListMatchingFiles(count, dir_.path() + "/" + pattern, 0, realDirectory);
    EXPECT_EQ(count, static_cast<int>(names.size())) << pattern;
    int keptCount = 0;
    std::string keptDirectory;
    EXPECT_EQ(ListMatchingFiles(keptCount, dir_.path() + "/" + pattern, 0, &keptDirectory, -1,
                                &listings_),
              names)
        << pattern;
    EXPECT_EQ(keptCount, count) << pattern;
    if (realDirectory && !names.empty()) {
      EXPECT_EQ(keptDirectory, *realDirectory) << pattern;
    }
    return names;
  }

  ScratchDir dir_;
  FolderListings listings_;
};

TEST_F(ListMatchingFilesTest, WildCardsMatchNameAndExtensionSeparatelyWithoutCase) {
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      // Sorted by upper-case bytes: '.' before digits before letters before '_'.
      {"*.PRG", {"A.PRG", "a1.prg", "Ab.Prg", "A_B.PRG", "B.PRG", "multi.dot.prg"}},
      {"*.prg", {"A.PRG", "a1.prg", "Ab.Prg", "A_B.PRG", "B.PRG", "multi.dot.prg"}},
      {"?.PRG", {"A.PRG", "B.PRG"}},
      {"A?.PRG", {"a1.prg", "Ab.Prg"}},
      {"*B.PRG", {"Ab.Prg", "A_B.PRG", "B.PRG"}},
      {"A*B.PR?", {"Ab.Prg", "A_B.PRG"}},
      {"MULTI.DOT.PRG", {"multi.dot.prg"}},
      {"a.prg", {"A.PRG"}},
      // No extension in the pattern: names without one.
      {"*", {"FILE", "noext"}},
      {"*.", {"FILE", "noext"}},
      {"FILE.", {"FILE"}},
      {"FILE", {"FILE"}},
      {"*.*", {"A.PRG", "a1.prg", "Ab.Prg", "A_B.PRG", "B.PRG", "FILE", "FILE.TXT", "multi.dot.prg",
               "noext", "TEST.PRX"}},
      {"*.PR", {}},
      {"*.PRGX", {}},
      {"TEST.PRG", {}},
      // Hidden names, directories, FIFOs and symbolic links are never selected.
      {".hidden.prg", {}},
      {".*", {}},
      {"folder.prg", {}},
      {"pipe.prg", {}},
      {"link.prg", {}},
      {"dangling.prg", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.expected) << c.pattern;
}

TEST_F(ListMatchingFilesTest, DirectoryPartsAreFoundWithoutCaseAndReportedAsOnDisk) {
  struct Case {
    const char* pattern;
    Names expected;
    const char* directory;  // relative to the scratch directory
  } cases[] = {
      {"src\\*.prg", {"main.PRG"}, "Src/"},
      {"SRC/*.PRG", {"main.PRG"}, "Src/"},
      {"src\\SUB\\*.PRG", {"x.prg"}, "Src/Sub/"},
      {"SRC//./sub/X.PRG", {"x.prg"}, "Src/Sub/"},
      {"src/sub/../*.prg", {"main.PRG"}, "Src/Sub/../"},
      // A link to a directory in the directory part is followed.
      {"LINKDIR\\*.PRG", {"main.PRG"}, "linkdir/"},
  };
  for (const Case& c : cases) {
    std::string directory;
    EXPECT_EQ(List(c.pattern, &directory), c.expected) << c.pattern;
    EXPECT_EQ(directory, dir_.path() + "/" + c.directory) << c.pattern;
  }
  for (const char* pattern : {"NOSUCH\\*.PRG", "A.PRG\\*.PRG", "folder.prg/*.*"})
    EXPECT_EQ(List(pattern), Names{}) << pattern;
}

TEST_F(ListMatchingFilesTest, AnExactSpellingWinsAmongDirectoriesThatDifferOnlyInCase) {
  dir_.Write("LIB/upper.prg", "");
  dir_.Write("lib/lower.prg", "");
  dir_.Write("Lib/mixed.prg", "");
  EXPECT_EQ(List("lib/*.prg"), Names{"lower.prg"});
  EXPECT_EQ(List("Lib/*.prg"), Names{"mixed.prg"});
  // No exact spelling: the first in byte order.
  EXPECT_EQ(List("liB/*.prg"), Names{"upper.prg"});
}

TEST_F(ListMatchingFilesTest, NamesEqualButForCaseComeInByteOrder) {
  dir_.Write("Src/MAIN.prg", "");
  dir_.Write("Src/Main.prg", "");
  EXPECT_EQ(List("SRC/MAIN.PRG"), (Names{"MAIN.prg", "Main.prg", "main.PRG"}));
}

// The exact name is found without a listing only where the listing would
// give that file by that spelling; everywhere else it answers nothing.
TEST_F(ListMatchingFilesTest, AnExactNameIsFoundAloneOnlyWhereTheListingAgrees) {
  dir_.Write("Src/MAIN.prg", "");  // another file of the same name but for case
  dir_.Write("123.456", "");
  // Case-blind lookups, as a file system that ignores case gives them: the
  // other spelling is a further name of the same file.
  dir_.Write("Twin.prg", "");
  std::filesystem::create_hard_link(dir_ / "Twin.prg", dir_ / "tWIN.PRG");
  struct Case {
    const char* path;
    const char* directory;  // relative to the scratch directory; null: not found
  } cases[] = {
      {"A.PRG", ""},
      {"Ab.Prg", ""},
      {"src/main.PRG", "Src/"},
      {"SRC/MAIN.prg", "Src/"},
      {"src/sub/../main.PRG", "Src/Sub/../"},
      {"a.prg", nullptr},  // on disk as A.PRG: only the listing finds it
      {"Twin.prg", nullptr},
      {"123.456", nullptr},  // no other spelling to try
      {"*.PRG", nullptr},
      {"A?.PRG", nullptr},
      {".hidden.prg", nullptr},
      {"folder.prg", nullptr},
      {"pipe.prg", nullptr},
      {"link.prg", nullptr},
      {"dangling.prg", nullptr},
      {"missing.prg", nullptr},
      {"NOSUCH/A.PRG", nullptr},
  };
  for (const Case& c : cases) {
    std::string directory = "unchanged", name = "unchanged";
    const bool found = FindExactFile(dir_.path() + "/" + c.path, directory, name);
    ASSERT_EQ(found, c.directory != nullptr) << c.path;
    if (!found) continue;
    const std::string typed = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    EXPECT_EQ(name, typed) << c.path;
    EXPECT_EQ(directory, dir_.path() + "/" + c.directory) << c.path;
    // The listing holds the same file by the same spelling, in the same place.
    std::string listed;
    const Names names = List(c.path, &listed);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << c.path;
    EXPECT_EQ(listed, directory) << c.path;
  }
}

// Kept listings are read once: a file made after the first search in its
// folder is not seen through them.
TEST_F(ListMatchingFilesTest, KeptListingsReadEachFolderOnce) {
  int count = 0;
  FolderListings listings;
  EXPECT_EQ(ListMatchingFiles(count, dir_.path() + "/Src/*.PRG", 0, nullptr, -1, &listings),
            Names{"main.PRG"});
  dir_.Write("Src/later.prg", "");
  EXPECT_EQ(ListMatchingFiles(count, dir_.path() + "/SRC/*.PRG", 0, nullptr, -1, &listings),
            Names{"main.PRG"});
  EXPECT_EQ(ListMatchingFiles(count, dir_.path() + "/Src/*.PRG", 0),
            (Names{"later.prg", "main.PRG"}));
}

TEST(ListMatchingFilesPlainTest, NoMatchLeavesTheCountAlone) {
  ScratchDir dir;
  for (const std::string& pattern : {dir.path() + "/*.PRG", std::string("C:*.PRG"), std::string("c:\\X.PRG"),
                                     dir.path() + "/missing/*.PRG"}) {
    int count = 7;
    std::string directory = "unchanged";
    EXPECT_TRUE(ListMatchingFiles(count, pattern, 0, &directory).empty()) << pattern;
    EXPECT_EQ(count, 7) << pattern;
  }
}

TEST(ListMatchingFilesPlainTest, ADrivePrefixMatchesNothingEvenWhenSuchANameExists) {
  ScratchDir dir;
  dir.Write("C:X.PRG", "");
  test_support::InDirectory here(dir.path());
  int count = 0;
  EXPECT_TRUE(ListMatchingFiles(count, "C:X.PRG", 0).empty());
}

TEST(ListMatchingFilesPlainTest, FindsFilesInTheCurrentDirectoryWithEmptyDirectory) {
  ScratchDir dir;
  dir.Write("one.prg", "");
  test_support::InDirectory here(dir.path());
  int count = 0;
  std::string directory = "unchanged";
  Names names = ListMatchingFiles(count, "ONE.PRG", 0, &directory);
  EXPECT_EQ(names, Names{"one.prg"});
  EXPECT_EQ(count, 1);
  EXPECT_EQ(directory, "");
}

TEST(ListMatchingFilesLimitTest, ANameThatCannotBeHeldIsTheOutOfMemoryFailure) {
  ScratchDir dir;
  for (const char* name : {"A.PRG", "B.PRG", "C.PRG"}) dir.Write(name, "");
  std::string pattern = dir.path() + "/*.PRG";
  int count = 0;
  EXPECT_THROW(ListMatchingFiles(count, pattern, 0, nullptr, 2), FileListOutOfMemory);
  EXPECT_EQ(ListMatchingFiles(count, pattern, 0, nullptr, 3).size(), 3u);
}

}  // namespace
