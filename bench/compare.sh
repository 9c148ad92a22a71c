#!/usr/bin/env bash
# Times Corvalume against the standard tools on generated trees and prints every ratio
# (below 1 means Corvalume is faster) by the median, with how many cores each side kept busy:
# the recursive search against fd and find, the flat listing against find and `ls -f` (which
# reads the folder without the status of its entries: the floor of any listing), a pane's
# load against find -printf, and a folder copy against cp -r. The programs are taken in turn,
# one run each per round (bench/common.sh). Each side must count the same entries, files and
# links to files as a pane lists them (the trees hold links beside some files); a run whose
# counts disagree fails.
#   bench/compare.sh [NESTED_FILES] [FLAT_FILES] [COPY_FILES]
# RUNS (15) timed rounds per measure, LOAD_RUNS (5) for the pane's load; JOBS for the build
# (the Makefile's count when not given).
set -euo pipefail
cd "$(dirname "$0")/.."
NESTED_FILES=${1:-500000}
FLAT_FILES=${2:-100000}
COPY_FILES=${3:-50000}
RUNS=${RUNS:-15}
LOAD_RUNS=${LOAD_RUNS:-5}
# Not a multiple of ten, so the links get every one of the generated names.
LINK_EVERY=49

source bench/common.sh
setup_bench bench corvalume-bench corvalume-bench-gui corvalume-gen-tree

echo "Generating $NESTED_FILES files in nested folders and $FLAT_FILES in one folder under $WORK ..."
"$GEN" nested "$WORK/tree" "$NESTED_FILES" "$LINK_EVERY"
"$GEN" flat "$WORK/flat" "$FLAT_FILES" "$LINK_EVERY"
"$GEN" nested "$WORK/copy-src" "$COPY_FILES"

# The commands compared. Links are followed (-L) so each tool reads the status a link's
# target has, as the pane does; the trees hold no link to a folder.
SEARCH_FD="fdfind -u -i -L -t f -g '*qt*' $WORK/tree"
SEARCH_FIND="find -L $WORK/tree -type f -iname '*qt*'"
LIST_FIND="find -L $WORK/flat -mindepth 1 -maxdepth 1 -type f -printf '%T@ %s\n'"
LIST_LS="ls -f $WORK/flat"
LOAD_FIND="find -L $WORK/flat -mindepth 1 -maxdepth 1 -printf '%T@ %s %y %p\n'"

# Every side counts the same entries, or the run fails.
same_counts() {
    local what=$1
    shift
    echo "$what counts: $*"
    local first=${2} i
    for ((i = 2; i <= $#; i += 2)); do
        if [ "${!i}" != "$first" ]; then
            echo "$what: the counts disagree ($*)" >&2
            exit 1
        fi
    done
}
count() { eval "$1" 2>/dev/null | wc -l; }
same_counts "search" corvalume "$("$BENCH" search "$WORK/tree" qt 2>/dev/null | tail -n1)" fd "$(count "$SEARCH_FD")" \
    find "$(count "$SEARCH_FIND")"
# ls -f also lists "." and "..".
same_counts "listing" corvalume "$("$BENCH" list "$WORK/flat" 2>/dev/null | tail -n1)" find "$(count "$LIST_FIND")" \
    "ls-f" "$(($(count "$LIST_LS") - 2))"

echo "Timing the search ..."
turns search "$RUNS" "" corvalume "$BENCH search $WORK/tree qt" fd "$SEARCH_FD" find "$SEARCH_FIND"
echo "Timing the listing ..."
turns list "$RUNS" "" corvalume "$BENCH list $WORK/flat" find "$LIST_FIND" ls-f "$LIST_LS"

# A pane's load is timed inside a real view with its window already open (the start of the
# program is bench/startup.sh's business): each run of the command gives the median of its
# five loads and the cores its process kept busy meanwhile, against find's whole run.
pane_load() {
    "$BENCH" load "$WORK/flat" 2>/dev/null >"$WORK/load.txt"
    local rows
    rows=$(sed -n 's/^rows: //p' "$WORK/load.txt")
    # The view lists the folder's entries and the ".." row.
    if [ "$rows" != "$((FLAT_FILES + FLAT_FILES / LINK_EVERY + 1))" ]; then
        echo "the pane showed $rows rows" >&2
        return 1
    fi
    sed -n 's/^load: .*median of [0-9]* \([0-9.]*\) ms.*, \([0-9.]*\) cores.*/\1 \2/p' "$WORK/load.txt" | awk '{ print $1 / 1000, $1 / 1000 * $2 }'
}
echo "Timing a pane's load ..."
turns load "$LOAD_RUNS" "" corvalume "@pane_load" find "$LOAD_FIND"

# The copy must be whole before it is timed, from either side.
for tool in "$BENCH copy" "cp -r"; do
    rm -rf "$WORK/copy-dst"
    $tool "$WORK/copy-src" "$WORK/copy-dst" 2>/dev/null
    if ! diff -r "$WORK/copy-src" "$WORK/copy-dst" >/dev/null; then echo "$tool: the copy differs from its source" >&2; exit 1; fi
done
echo "Timing the copy ..."
turns copy "$RUNS" "rm -rf $WORK/copy-dst" corvalume "$BENCH copy $WORK/copy-src $WORK/copy-dst" cp "cp -r $WORK/copy-src $WORK/copy-dst"

echo
ratio "search" search corvalume fd
ratio "search" search corvalume find
ratio "list" list corvalume find
ratio "list" list corvalume ls-f
ratio "pane load" load corvalume find
ratio "copy" copy corvalume cp
