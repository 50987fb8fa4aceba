#!/usr/bin/env bash
# CI, Windows part: cross-build xbfmt.exe and the tests with mingw-w64
# (Release, no sanitizer) and run the suite under Wine. Installs the cross
# compiler and Wine when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine64)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
[ -d /usr/src/googletest ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
build=build-win
toolchain=$PWD/cmake/toolchain-mingw64.cmake
start=$SECONDS

# Wine never installs Mono or Gecko (there is no network for it) and stays
# quiet; its own prefix keeps the run apart from any user's.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine}

echo "== GoogleTest for Windows"
if [ ! -e "$build/gtest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$build/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF \
    -DCMAKE_INSTALL_PREFIX="$PWD/$build/gtest" >/dev/null
  cmake --build "$build/gtest-build" -j"$jobs" --target install >/dev/null
fi

echo "== build xbfmt.exe and the tests"
# The README's command for xbfmt.exe, with the tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$PWD/$build/gtest"
cmake --build "$build" -j"$jobs"

echo "== test under Wine"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" wineboot -i >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure

# The bundled sample, CR LF line ends and all, comes out of xbfmt.exe byte
# for byte as out of the Linux build (when .ci/run has made it).
if [ -x build/xbfmt ]; then
  echo "== sample: xbfmt.exe against the Linux build"
  for side in linux windows; do
    rm -rf "$build/sample-$side" && mkdir -p "$build/sample-$side"
    sed 's/$/\r/' examples/sample.prg >"$build/sample-$side/sample.prg"
  done
  (cd "$build/sample-linux" && ../../build/xbfmt sample.prg /S3FC >/dev/null)
  (cd "$build/sample-windows" && "$wine" ../xbfmt.exe sample.prg /S3FC >/dev/null)
  cmp "$build/sample-linux/sample.prg" "$build/sample-windows/sample.prg"
  grep -q $'\r$' "$build/sample-windows/sample.prg"
fi
"$(dirname "$wine")"/wineserver -k 2>/dev/null || true

echo "Windows part passed in $((SECONDS - start)) s"
