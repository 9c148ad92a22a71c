#!/usr/bin/env bash
# Times Corvalume's recursive search and flat listing against fd and find on generated
# trees, in one hyperfine run each, and prints the ratios (below 1 means Corvalume is faster).
#   bench/compare.sh [NESTED_FILES] [FLAT_FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
NESTED_FILES=${1:-500000}
FLAT_FILES=${2:-100000}

make -s bench-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target corvalume-bench corvalume-gen-tree >/dev/null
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

# Warm the caches so every tool reads from memory.
find "$WORK/tree" "$WORK/flat" >/dev/null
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
