#!/usr/bin/env bash
# Builds xbfmt as a Release build in build-bench and runs the benchmark.
# Arguments go to bench/run.py (--quick for a run of under a minute).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The keyword file goes beside the program: case 2 converts keywords.
cmake --build "$root/build-bench" --target xbfmt xbfmt_keyword_file >/dev/null
exec python3 "$root/bench/run.py" --binary "$root/build-bench/xbfmt" "$@"
