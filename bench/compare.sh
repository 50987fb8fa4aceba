#!/usr/bin/env bash
# Compares two builds of xbfmt: both rewrite their own copies of the same
# files with each switch set, and the rewritten files, the /O= message file
# and the exit status must agree byte for byte.
#
#   bench/compare.sh OLD_XBFMT NEW_XBFMT [FILE_OR_DIR...]
#
# The old build runs with --jobs=1; the new one with --jobs=$JOBS (default
# 1), so that JOBS=16 also checks that threads change nothing.
#
# Without files: the corpus under ../shared/corpus/prg, the benchmark's
# BIG.PRG (when built) and the golden inputs. Each binary needs its
# xbfmt.WRD beside it. Sources are never touched: only copies are rewritten.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_XBFMT NEW_XBFMT [FILE_OR_DIR...]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$root/../shared/corpus/prg" "$root/tests/golden"
  for big in "$root/bench/data/quick/BIG.PRG" "$root/../main/bench/data/quick/BIG.PRG"; do
    if [ -f "$big" ]; then set -- "$@" "$big"; break; fi
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs, flattened into one folder under names of their own.
mkdir "$work/inputs"
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  ext=${file##*.}
  cp "$file" "$work/inputs/F$n.$ext"
done < <(for arg in "$@"; do
           if [ -d "$arg" ]; then
             find "$arg" -type f \( -iname '*.prg' \) -print0
           else
             printf '%s\0' "$arg"
           fi
         done | sort -z)
echo "$n files"

switch_sets=(
  "" "/G" "/S3FC" "/S3F/G" "/I5" "/IT1" "/R" "--dialect=vfp" "--dialect=harbour"
  "--dialect=vfp /G" "--dialect=harbour /G /S3FC"
  "/KL" "/KU" "/KP" "/KPVU" "/KPVL" "/KUVL" "/X" "/U" "/D" "/M"
  "/A',([-+~{}*!/\$'" "/B')]\$-+*/~{}'" "/X /U" "/KP /X" "/D /M"
  "/KP /X /U /D /M /A',([-+~{}*!/\$' /B')]\$-+*/~{}'"
  "/KP /X /U /D /M /G /A',([-+~{}*!/\$' /B')]\$-+*/~{}'"
  "/KP /X /U /D /M /A',([-+~{}*!/\$' /B')]\$-+*/~{}' --dialect=vfp"
  "/KP /X /U /D /M /A',([-+~{}*!/\$' /B')]\$-+*/~{}' --dialect=harbour"
  "/KUVL /X /U /D /A'=+-' /B'=+-'"
  "/KL /D /A'.,;:#' /B'\"&_x'"
)

run() {  # run BINARY DIR JOBS SWITCHES...
  local binary=$1 dir=$2 jobs=$3
  shift 3
  (cd "$dir" && ls > ../list.$$ && mv ../list.$$ LIST.TXT && grep -v '^LIST.TXT$' LIST.TXT > ../l.$$ &&
     mv ../l.$$ LIST.TXT &&
     "$binary" @LIST.TXT "$@" /O=MESSAGES.TXT --jobs="$jobs" > STDOUT.TXT 2>&1; echo $? > STATUS.TXT)
}

failed=0
for set_text in "${switch_sets[@]}"; do
  # The switches as words; the spacing sets keep their quotes.
  read -r -a switches <<< "$set_text"
  for side in old new; do
    rm -rf "$work/$side"
    cp -r "$work/inputs" "$work/$side"
  done
  run "$old" "$work/old" 1 "${switches[@]}"
  run "$new" "$work/new" "${JOBS:-1}" "${switches[@]}"
  if diff -r -q "$work/old" "$work/new" > "$work/diff.txt"; then
    echo "same: $set_text"
  else
    echo "DIFFERENT: $set_text"
    head -20 "$work/diff.txt"
    failed=1
  fi
done
exit $failed
