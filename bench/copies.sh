#!/usr/bin/env bash
# Copies made in the window against the copy engine's copy of the same folder and `cp -r` of
# it, the three taken in turn (bench/common.sh), on small generated files:
#   Ctrl+V  corvalume-bench paste: Ctrl+A and Ctrl+C in a pane showing the folder, Ctrl+V in
#           the other pane showing an empty folder, until it shows every row
#   drop    corvalume-bench drop: Ctrl+A in the folder's pane, then its rows dragged onto the
#           other pane with Ctrl held (a copy), until that pane shows every row
#   Ctrl+D  corvalume-bench duplicate: Ctrl+A and Ctrl+D in a pane showing a copy of the
#           folder, until it shows every entry twice
#   engine  corvalume-bench copy: the engine copies the folder itself to a new path
#   cp      cp -r of the folder to a new path
#   bench/copies.sh [PASTE_FILES] [DROP_FILES] [DUPLICATE_FILES]
# (100000, 30000 and 30000; 0 leaves one out)
# RUNS (5) timed rounds; JOBS for the build (the Makefile's count when not given). Prints, by
# the median, each window copy against the engine and cp -r with the cores each side kept
# busy, and the worst main-thread stall of each window copy. The files live in TMPDIR (/tmp):
# point it at the volume to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
PASTE_FILES=${1:-100000}
DROP_FILES=${2:-30000}
DUPLICATE_FILES=${3:-30000}
RUNS=${RUNS:-5}

source bench/common.sh
setup_bench copies corvalume-bench corvalume-bench-gui corvalume-gen-tree

# One copy in the window: COMMAND (paste or drop) of SRC into a new empty folder, or a
# duplicate of every entry in a copy of SRC (made untimed). Prints the seconds until the pane
# showed every row and the processor seconds of all its threads; the worst main-thread stall
# goes to stalls.txt.
window_copy() {
    local command=$1 src=$2 dst="$WORK/dst-window" expected
    expected=$(find "$src" -mindepth 1 -maxdepth 1 | wc -l)
    if [ "$command" = duplicate ]; then
        cp -r "$src" "$dst"
        expected=$((2 * expected))
        "$BENCH" duplicate "$dst" 2>/dev/null >"$WORK/window.txt" || { cat "$WORK/window.txt" >&2; return 1; }
    else
        mkdir "$dst"
        "$BENCH" "$command" "$src" "$dst" 2>/dev/null >"$WORK/window.txt" || { cat "$WORK/window.txt" >&2; return 1; }
    fi
    local shown
    shown=$(find "$dst" -mindepth 1 -maxdepth 1 | wc -l)
    if [ "$shown" != "$expected" ]; then
        echo "$command left $shown entries where $expected belong" >&2
        return 1
    fi
    [ "$TURN_ROUND" = 0 ] ||
        sed -nE "s/^$command: .*, ([0-9.]+) ms until .* lateness ([0-9.]+) ms.*/\\2/p" "$WORK/window.txt" | sed "s/^/$command /" >>"$WORK/stalls.txt"
    [ "$TURN_ROUND" = 0 ] || grep "^$command rescans:" "$WORK/window.txt" >>"$WORK/rescans.txt" || true
    local ms cpu
    ms=$(sed -nE "s/^$command: .*, ([0-9.]+) ms until .*/\\1/p" "$WORK/window.txt")
    cpu=$(sed -nE "s/^$command processor: .*, all threads ([0-9.]+) ms .*/\\1/p" "$WORK/window.txt")
    awk -v ms="$ms" -v cpu="$cpu" 'BEGIN { print ms / 1000, cpu / 1000 }'
}

measure() {
    local command=$1 files=$2
    [ "$files" -gt 0 ] || return 0
    local src="$WORK/src-$command"
    "$GEN" flat "$src" "$files"
    echo "Timing $command of $files files against the engine and cp -r ($RUNS rounds) ..."
    turns "$command" "$RUNS" "rm -rf $WORK/dst-window $WORK/dst-engine $WORK/dst-cp" \
        "$command" "@window_copy $command $src" engine "$BENCH copy $src $WORK/dst-engine" cp "cp -r $src $WORK/dst-cp"
    rm -rf "$src" "$WORK"/dst-*
}

measure paste "$PASTE_FILES"
measure drop "$DROP_FILES"
measure duplicate "$DUPLICATE_FILES"

echo
for command in paste drop duplicate; do
    grep -q "^$command," "$WORK/runs.csv" 2>/dev/null || continue
    ratio "$command" "$command" "$command" engine
    ratio "$command" "$command" "$command" cp
    ratio "$command" "$command" engine cp
    awk -v c="$command" '$1 == c { print $2 }' "$WORK/stalls.txt" | sort -g |
        awk -v c="$command" '{ v[NR] = $1 } END { printf "%s: worst main-thread stall %.1f ms by the median, %.1f ms at most\n", c, v[int((NR + 1) / 2)], v[NR] }'
    grep "^$command rescans:" "$WORK/rescans.txt" 2>/dev/null || true
done
