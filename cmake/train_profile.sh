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
    --files 200 --file-kb 5 --long-mb 2 --long-line-mb 0.25 >/dev/null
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

# Each run formats fresh copies: one large file alone, one sequentially and
# on all cores, and many small files at once.
run=0
for switches in "${switch_sets[@]}"; do
  for jobs in 1 0; do
    run=$((run + 1))
    dir="$work/run$run"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$text/golden" "$text/generated/tree" "$text/generated/TREE.LST" "$dir/"
    cp "$text/generated/BIG.PRG" "$text/generated/LONG.PRG" "$dir/"
    cp "$root/xbfmt.WRD" "$dir/"
    jobsword=()
    [ "$jobs" -eq 1 ] && jobsword=(--jobs=1)
    # A run that stops on a file (a switch set a file does not take) is
    # training all the same.
    for spec in BIG.PRG LONG.PRG 'golden/*.prg' @TREE.LST; do
      # shellcheck disable=SC2086  # the switches are words
      (cd "$dir" && "$xbfmt" "$spec" $switches /O=TRAIN.LOG "${jobsword[@]}" >/dev/null 2>&1) ||
        true
    done
    rm -rf "$dir"
  done
done
