#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each one for a bounded time over its committed seeds.
# Fails when any target finds a crash, a leak, a time-out or a broken
# invariant; the input that did it is kept under <build>/artifacts/. Ends
# with status 3 when the targets do not build.
#
#   tests/fuzz/run_fuzzers.sh                 # every target, 45 s each at most
#   XBFMT_FUZZ_SECONDS=3600 tests/fuzz/run_fuzzers.sh rewrite_fuzz
#
# Environment: XBFMT_FUZZ_SECONDS (time per target; by default 45 s, less on
# a machine with fewer cores than targets), XBFMT_FUZZ_BUILD (build
# directory, default build-fuzz), XBFMT_FUZZ_JOBS (targets run at once).
# Arguments: the targets to run (default: all).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

seconds=${XBFMT_FUZZ_SECONDS:-}
build=${XBFMT_FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cores=$(nproc)
jobs=${XBFMT_FUZZ_JOBS:-$cores}

# clang with its libFuzzer runtime; a fresh Debian or Ubuntu machine gets it.
if ! command -v clang++ >/dev/null && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang
  version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  apt-get install -y -qq "libclang-rt-$version-dev" >/dev/null 2>&1 || true
fi
command -v clang >/dev/null && command -v clang++ >/dev/null || {
  echo "run_fuzzers: clang is needed" >&2
  exit 1
}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DXBFMT_FUZZ=ON -DXBFMT_TESTS=OFF >/dev/null
# A target that does not build is a fault of the code, not a find: status 3.
cmake --build "$build" -j"$cores" || {
  echo "run_fuzzers: the fuzz targets do not build" >&2
  exit 3
}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in tests/fuzz/*_fuzz.cc; do
    targets+=("$(basename "$src" .cc)")
  done
fi

# 45 s per target, or less when there are fewer cores than targets, so the
# whole step stays within about four minutes.
if [ -z "$seconds" ]; then
  rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
  seconds=$(( 240 / rounds ))
  [ "$seconds" -gt 45 ] && seconds=45
  [ "$seconds" -lt 20 ] && seconds=20
fi

# The committed seeds stay untouched: each run grows a scratch corpus in the
# build directory, seeded from them (and from earlier runs' finds).
mkdir -p "$build/artifacts" "$build/logs" "$build/scratch"
export XBFMT_FUZZ_SCRATCH="$build/scratch"
trap 'rm -rf "$build/scratch"' EXIT
run_target() {
  local name=$1
  local seeds="$root/tests/fuzz/${name%_fuzz}"
  local corpus="$build/corpus/$name"
  local extra=()
  mkdir -p "$corpus"
  [ -f "$root/tests/fuzz/${name%_fuzz}.dict" ] && extra+=("-dict=$root/tests/fuzz/${name%_fuzz}.dict")
  [ -d "$seeds" ] || seeds=""
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "${extra[@]}" \
      "$corpus" $seeds >"$build/logs/$name.log" 2>&1
}

failed=()
pids=()
names=()
for name in "${targets[@]}"; do
  [ -x "$build/$name" ] || { echo "run_fuzzers: no target $name" >&2; exit 1; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "fuzz $name for ${seconds}s"
  run_target "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/${names[$i]}.log" | grep -o '[0-9]*$' || true)
    echo "fuzz ${names[$i]}: ok (${runs:-?} inputs)"
  else
    failed+=("${names[$i]}")
    echo "fuzz ${names[$i]}: FAILED; log follows" >&2
    tail -n 60 "$build/logs/${names[$i]}.log" >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}; inputs in $build/artifacts/" >&2
  exit 1
fi
echo "fuzz: all targets passed"
