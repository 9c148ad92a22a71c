#!/usr/bin/env bash
# Times Corvalume against the standard tools on generated trees and prints every ratio
# (below 1 means Corvalume is faster): the recursive search against fd and find, the flat
# listing and a pane's load against find -printf, a folder copy against cp -r.
#   bench/compare.sh [NESTED_FILES] [FLAT_FILES] [COPY_FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
NESTED_FILES=${1:-500000}
FLAT_FILES=${2:-100000}
COPY_FILES=${3:-50000}

make -s bench-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target corvalume-bench corvalume-bench-gui corvalume-gen-tree >/dev/null
BENCH=$PWD/build/release/bench/corvalume-bench
GEN=$PWD/build/release/bench/corvalume-gen-tree

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvalume-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# Keeps Qt quiet about a missing runtime folder; the bench needs no display.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "Generating $NESTED_FILES files in nested folders and $FLAT_FILES in one folder under $WORK ..."
"$GEN" nested "$WORK/tree" "$NESTED_FILES"
"$GEN" flat "$WORK/flat" "$FLAT_FILES"
"$GEN" nested "$WORK/copy-src" "$COPY_FILES"

# Warm the caches so every tool reads from memory.
find "$WORK/tree" "$WORK/flat" "$WORK/copy-src" >/dev/null
"$BENCH" search "$WORK/tree" qt >/dev/null 2>&1
"$BENCH" list "$WORK/flat" >/dev/null 2>&1

echo "Match counts (must agree): corvalume $("$BENCH" search "$WORK/tree" qt 2>/dev/null | tail -n1)," \
     "fd $(fdfind -u -i -t f -g '*qt*' "$WORK/tree" | wc -l)," \
     "find $(find "$WORK/tree" -type f -iname '*qt*' | wc -l)"
echo "Listing counts: corvalume $("$BENCH" list "$WORK/flat" 2>/dev/null | tail -n1)," \
     "find $(find "$WORK/flat" -maxdepth 1 -type f -printf '%T@ %s\n' | wc -l)"

hyperfine -N --warmup 3 --min-runs 15 --export-csv "$WORK/search.csv" \
    -n corvalume "$BENCH search $WORK/tree qt" \
    -n fd "fdfind -u -i -t f -g '*qt*' $WORK/tree" \
    -n find "find $WORK/tree -type f -iname '*qt*'"
hyperfine -N --warmup 3 --min-runs 15 --export-csv "$WORK/list.csv" \
    -n corvalume "$BENCH list $WORK/flat" \
    -n find "find $WORK/flat -maxdepth 1 -type f -printf '%T@ %s\n'"

# A pane's load is timed inside a real view with its window already open (the start of the
# program is bench/startup.sh's business): the median of five loads, against find's whole run.
"$BENCH" load "$WORK/flat" | tee "$WORK/load.txt"
hyperfine -N --warmup 3 --min-runs 15 --export-csv "$WORK/find-printf.csv" \
    -n find "find $WORK/flat -mindepth 1 -maxdepth 1 -printf '%T@ %s %y %p\n'"
# The copy must be whole before it is timed.
"$BENCH" copy "$WORK/copy-src" "$WORK/copy-dst"
if ! diff -r "$WORK/copy-src" "$WORK/copy-dst" >/dev/null; then echo "the copy differs from its source" >&2; exit 1; fi
hyperfine -N --warmup 1 --min-runs 10 --prepare "rm -rf $WORK/copy-dst" --export-csv "$WORK/copy.csv" \
    -n corvalume "$BENCH copy $WORK/copy-src $WORK/copy-dst" \
    -n cp "cp -r $WORK/copy-src $WORK/copy-dst"

# Mean time of Corvalume divided by each peer's mean.
ratios() {
    awk -F, -v what="$2" 'NR > 1 { mean[$1] = $2 }
        END { for (c in mean) if (c != "corvalume")
                  printf "%s: corvalume / %s = %.2f (%.1f ms vs %.1f ms)\n", what, c, mean["corvalume"] / mean[c],
                         mean["corvalume"] * 1000, mean[c] * 1000 }' "$1"
}
echo
ratios "$WORK/search.csv" "search"
ratios "$WORK/list.csv" "list"
awk -F, -v load="$(sed -n 's/^load: .*median of [0-9]* \([0-9.]*\) ms.*/\1/p' "$WORK/load.txt")" 'NR > 1 {
        printf "pane load: corvalume / find -printf = %.2f (%.1f ms vs %.1f ms)\n", load / ($2 * 1000), load, $2 * 1000 }' "$WORK/find-printf.csv"
ratios "$WORK/copy.csv" "copy"
