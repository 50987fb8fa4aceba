#!/usr/bin/env bash
# Builds xbfmt as a profile-guided Release build in BUILD_DIR (build-release
# by default): a build that counts what it runs, a training run of it over
# text that is not the benchmark's (cmake/train_profile.sh), and the build
# those counts guide. The program does the same as any other build's; it
# runs fewer instructions.
# usage: release_build.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXBFMT_TESTS=OFF \
  -DXBFMT_PROFILE=generate >/dev/null
rm -rf "$build/profile"
cmake --build "$build" --target xbfmt xbfmt_keyword_file >/dev/null
"$root/cmake/train_profile.sh" "$build/xbfmt" "$build/training"
cmake -S "$root" -B "$build" -DXBFMT_PROFILE=use >/dev/null
cmake --build "$build" --target xbfmt xbfmt_keyword_file >/dev/null
echo "built $build/xbfmt (profile-guided)"
