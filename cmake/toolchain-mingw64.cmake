# Cross-build for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix): a static xbfmt.exe that needs no DLLs beyond
# the system's. Where Wine is installed the tests run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(XBFMT_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${XBFMT_MINGW_TRIPLET}-g++-posix ${XBFMT_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${XBFMT_MINGW_TRIPLET}-gcc-posix ${XBFMT_MINGW_TRIPLET}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${XBFMT_MINGW_TRIPLET}-windres)

# Libraries built for Windows elsewhere (GoogleTest) are further roots given
# with -DCMAKE_FIND_ROOT_PATH=...
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XBFMT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the threads library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(XBFMT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(XBFMT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XBFMT_WINE})
  # Wine shows the build machine's root as drive Z:, so the paths compiled
  # into the tests name Z: first.
  set(XBFMT_TEST_PATH_PREFIX "Z:")
endif()
