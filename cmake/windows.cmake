# What the Windows build adds: the entry that hands the program its
# arguments in UTF-8, and how the tests run (under Wine on a Linux host).

# wmain receives the command line in UTF-16 (src/platform/entry_win32.cc).
target_link_options(xbfmt PRIVATE -municode)

if(XBFMT_TESTS)
  # One run of the whole suite: starting Wine once per test would take far
  # longer than the tests. The tests that need POSIX-only faults are
  # skipped by name (tests/windows_skipped.txt).
  file(STRINGS ${PROJECT_SOURCE_DIR}/tests/windows_skipped.txt XBFMT_SKIPPED REGEX "^[A-Za-z]")
  list(TRANSFORM XBFMT_SKIPPED REPLACE "[ \t].*" "")
  list(JOIN XBFMT_SKIPPED ":" XBFMT_SKIP_FILTER)
  add_test(NAME xbfmt_tests COMMAND xbfmt_tests --gtest_filter=-${XBFMT_SKIP_FILTER})
  set_tests_properties(xbfmt_tests PROPERTIES TIMEOUT 600)
endif()

if(XBFMT_TESTS)
  # The tests built on POSIX faults (mount, fork, signals, the LD_PRELOAD
  # fault shim) have Windows counterparts in tests/*_win32_test.cc.
  get_target_property(XBFMT_WINDOWS_TEST_SOURCES xbfmt_tests SOURCES)
  list(FILTER XBFMT_WINDOWS_TEST_SOURCES EXCLUDE REGEX "/tests/(fault_injection|file_safety|editor_ci|rewrite_safety)_test\\.cc$")
  set_property(TARGET xbfmt_tests PROPERTY SOURCES ${XBFMT_WINDOWS_TEST_SOURCES})
  target_include_directories(xbfmt_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows/include)
  target_compile_options(xbfmt_tests PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/compat.h)
endif()

if(XBFMT_TESTS)
  # GCC 12's link-time optimiser reports string copies in the tests' own
  # code as reading past 16 bytes (a false positive of -Wstringop-overread on
  # inlined std::string copies, seen only in the optimised Windows link).
  target_link_options(xbfmt_tests PRIVATE -Wno-stringop-overread)
endif()
