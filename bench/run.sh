#!/usr/bin/env bash
# Builds xbfmt as a release build in build-bench and runs the benchmark.
# Arguments go to bench/run.py (--quick for a run of under a minute).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The program measured is the release build: profile-guided, trained on
# text that is not the benchmark's (cmake/release_build.sh).
"$root/cmake/release_build.sh" "$root/build-bench" >/dev/null
exec python3 "$root/bench/run.py" --binary "$root/build-bench/xbfmt" "$@"
