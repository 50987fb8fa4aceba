#!/usr/bin/env bash
# Builds xbfmt as a Release build in build-bench and runs the benchmark.
# Arguments go to bench/run.py (--quick for a run of under a minute).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" --target xbfmt >/dev/null
exec python3 "$root/bench/run.py" --binary "$root/build-bench/xbfmt" "$@"
