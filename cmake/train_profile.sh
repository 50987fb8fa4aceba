#!/usr/bin/env bash
# Runs an instrumented xbfmt over training text, so that its counts can guide
# the optimised build (see cmake/release_build.sh). The text is the golden
# cases' inputs and the bundled sample, and code of the benchmark generator's
# kind under a seed of its own: never the benchmark's files.
# usage: train_profile.sh XBFMT [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xbfmt=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-$(mktemp -d)}
mkdir -p "$work"

# The training text, made once.
text="$work/text"
if [ ! -d "$text" ]; then
  mkdir -p "$text/golden"
  for input in "$root"/tests/golden/*/input.prg; do
    cp "$input" "$text/golden/$(basename "$(dirname "$input")").prg"
  done
  cp "$root/examples/sample.prg" "$text/golden/sample.prg"
  python3 "$root/bench/generate.py" --out "$text/generated" --seed 2718 --big-mb 2 \
    --files 0 --long-mb 2 --long-line-mb 0.25 >/dev/null
fi

every_rewrite=(/KP /X /U /D /M "/A',([-+~{}*!/\$'" "/B')]\$-+*/~{}'")
switch_sets=(
  ""
  "/G"
  "${every_rewrite[*]}"
  "/KP /X"
  "/D"
  "/F"
  "--dialect=vfp"
  "--dialect=vfp /G"
  "--dialect=harbour /S3F"
)

# The switch sets are split into words, and never taken for file names.
set -f

# Each run formats fresh copies, sequentially and on all cores: one large
# file, one of long lines, and the sixty small files of the golden cases at
# once. (With the generator's small files as well, the many files weigh more
# than the large file in the counts, and the large file's loop comes out a
# little slower.)
run=0
for switches in "${switch_sets[@]}"; do
  for jobs in 1 0; do
    run=$((run + 1))
    dir="$work/run$run"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$text/golden" "$dir/"
    cp "$text/generated/BIG.PRG" "$text/generated/LONG.PRG" "$dir/"
    jobsword=()
    [ "$jobs" -eq 1 ] && jobsword=(--jobs=1)
    # A run that stops on a file (a switch set a file does not take) is
    # training all the same; one that a signal ends is a fault.
    for spec in BIG.PRG LONG.PRG 'golden/*.prg'; do
      where="$dir/$(dirname "$spec")"
      status=0
      # shellcheck disable=SC2086  # the switches are words
      (cd "$where" &&
        "$xbfmt" "$(basename "$spec")" $switches /O=TRAIN.LOG "${jobsword[@]}" >/dev/null 2>&1) ||
        status=$?
      if [ "$status" -ge 128 ]; then
        echo "train_profile.sh: xbfmt $spec $switches ended by signal $((status - 128))" >&2
        exit 1
      fi
      # A run that formats nothing trains nothing: the training is wrong.
      if ! grep -q '^Processing file' "$where/TRAIN.LOG" 2>/dev/null; then
        echo "train_profile.sh: xbfmt $spec $switches formatted no file" >&2
        exit 1
      fi
    done
    rm -rf "$dir"
  done
done
