// Replays every committed fuzz seed and every saved fuzz finding through the
// fuzz targets' checks, so the normal suite holds each invariant on them and
// each crash the fuzzers ever found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keyword_check.h"
#include "listing_check.h"
#include "options_check.h"
#include "rewrite_check.h"

namespace {

namespace fs = std::filesystem;

// The inputs of one target: tests/fuzz/<name>/ (seeds) and
// tests/fuzz/regressions/<name>/ (inputs that once broke something).
std::vector<fs::path> InputsOf(const std::string& name) {
  std::vector<fs::path> inputs;
  const fs::path root = fs::path(XBFMT_SOURCE_DIR) / "tests" / "fuzz";
  for (const fs::path& dir : {root / name, root / "regressions" / name}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

void Replay(const std::string& name, std::string (*check)(const uint8_t*, size_t)) {
  const std::vector<fs::path> inputs = InputsOf(name);
  ASSERT_FALSE(inputs.empty()) << "no seeds for " << name;
  const fs::path home = fs::current_path();
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string failure = check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(failure, "") << path;
  }
  fs::current_path(home);
  fuzz::ResetRunState();
  SetMessageStream(stdout);
}

TEST(FuzzCorpus, OptionWords) { Replay("options", fuzz::CheckOptionWords); }
TEST(FuzzCorpus, Rewrite) { Replay("rewrite", fuzz::CheckRewriteInput); }
TEST(FuzzCorpus, KeywordFile) { Replay("keyword", fuzz::CheckKeywordText); }
TEST(FuzzCorpus, Table) { Replay("table", fuzz::CheckTableBytes); }
TEST(FuzzCorpus, Cdx) { Replay("cdx", fuzz::CheckCdxBytes); }
TEST(FuzzCorpus, Mdx) { Replay("mdx", fuzz::CheckMdxBytes); }

}  // namespace
