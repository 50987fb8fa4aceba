// Test helpers for file selection: a scratch directory tree to search.
#ifndef XBFMT_CLI_SELECTION_TEST_SUPPORT_H_
#define XBFMT_CLI_SELECTION_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_files.h"

namespace selection_test {

using test_support::InDirectory;
using test_support::ScratchDir;

}  // namespace selection_test

#endif  // XBFMT_CLI_SELECTION_TEST_SUPPORT_H_
