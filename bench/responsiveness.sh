#!/usr/bin/env bash
# Big operations, side by side in one run: how long the window's main thread is held while
# work grows with the number of items, and how much memory a crafted picture may take. Each
# measure runs on this tree ("after") and on the commit before its fix ("before"), built in a
# temporary folder with this tree's bench commands (those commands did not exist then); the
# two are taken in turn, RUNS times each, the order reversed every other run, and the median
# run of each is shown.
#   bench/responsiveness.sh [--no-before] [MEASURE ...]
# MEASURE picks rows by name: paste, undo, alert, picture (all when none is given), e.g.
#   RUNS=5 bench/responsiveness.sh undo
# times Ctrl+Z of a 100 000-file Trash five times on this tree and five on 959730b.
# Sizes follow the report that asked for them; smaller ones for a quick look:
#   PASTE_FILES (1000000)  UNDO_FILES (100000)  ALERT_LINES (49000)  RUNS (1)
# JOBS: the build's job count (the Makefile's when not given). BEFORE_DIR: a folder that keeps
# the earlier commits' builds for the next run (by default they go with the run).
# The window is Qt's offscreen platform: no display is needed. Figures vary with the load of
# the machine; run on an otherwise idle one.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PASTE_FILES=${PASTE_FILES:-1000000}
UNDO_FILES=${UNDO_FILES:-100000}
ALERT_LINES=${ALERT_LINES:-49000}
RUNS=${RUNS:-1}
JOBS=${JOBS:-$(sed -n 's/^JOBS ?= *//p' Makefile)}
WITH_BEFORE=1
if [ "${1:-}" = "--no-before" ]; then WITH_BEFORE=0; shift; fi
PICKED=" $* "

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvalume-responsiveness.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The bench commands' settings files and scratch folders go with it.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Identical sources in the trees built here share the compiler cache.
export CCACHE_BASEDIR=/

echo "Building this tree (after) ..."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$JOBS" --target corvalume-bench-gui corvalume-gen-tree >/dev/null
AFTER=$ROOT/build/release/bench/corvalume-bench-gui
GEN=$ROOT/build/release/bench/corvalume-gen-tree

# The bench of an earlier commit: its program with this tree's bench framework and the
# commands the measures need (those commands did not exist then), and nothing else of the
# bench. Empty when it does not build.
declare -A BEFORE_BENCH
FRAMEWORK="GuiMain.cpp BenchCommand.cpp BenchCommand.h MainThreadProbe.h"
build_before() {
    local commit=$1 files=$2 tree="${BEFORE_DIR:-$WORK}/before-$1"
    mkdir -p "$tree"
    # A kept tree is archived again only when it does not hold that commit yet.
    [ -f "$tree/.commit" ] && [ "$(cat "$tree/.commit")" = "$commit" ] || {
        git -C "$ROOT" archive "$commit" | tar -x -C "$tree"
        echo "$commit" >"$tree/.commit"
    }
    rm -rf "$tree/bench"
    mkdir -p "$tree/bench/corvalume-bench"
    local f sources=""
    for f in $FRAMEWORK $files; do
        cp "$ROOT/bench/corvalume-bench/$f" "$tree/bench/corvalume-bench/"
        sources="$sources corvalume-bench/$f"
    done
    cat >"$tree/bench/CMakeLists.txt" <<CMAKE
# Trees before the core and the GUI were two libraries had one library for both.
if(NOT TARGET corvalume_gui)
  add_library(corvalume_gui INTERFACE)
  target_link_libraries(corvalume_gui INTERFACE corvalume_core)
endif()
add_executable(corvalume-bench-gui $sources)
target_link_libraries(corvalume-bench-gui PRIVATE corvalume_gui)
CMAKE
    echo "Building $commit (before) in $tree ..."
    if cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$tree/build.log" 2>&1 &&
       cmake --build "$tree/build" -j "$JOBS" --target corvalume-bench-gui >>"$tree/build.log" 2>&1; then
        BEFORE_BENCH[$commit]=$tree/build/bench/corvalume-bench-gui
    else
        echo "  $commit does not build with these bench commands (see $tree/build.log)"
        BEFORE_BENCH[$commit]=
    fi
}

# ---- the measures: each prints one figure (with its unit) for the bench given ----

# Ctrl+V of a copy of PASTE_FILES files into an empty folder: the worst main-thread stall
# until the paste has ended and the folder shows its rows. The source is made once for both
# runs; each run's copy is removed after it.
paste_stall() {
    local bench=$1 run="$WORK/paste.$RANDOM"
    [ -d "$WORK/paste-source" ] || "$GEN" flat "$WORK/paste-source" "$PASTE_FILES"
    mkdir -p "$run/copy"
    "$bench" paste "$WORK/paste-source" "$run/copy" 2>/dev/null |
        sed -nE 's/^paste: .*, ([0-9.]+) ms until .* lateness ([0-9.]+) ms.*/\2 \1/p' |
        awk '{ printf "%s ms stall (%.1f s until shown)", $1, $2 / 1000 }'
    rm -rf "$run"
}

# Ctrl+Z of a Trash of UNDO_FILES files: the worst main-thread stall until the rows are back.
# Each run gets its own folder and its own home Trash on the same volume.
undo_stall() {
    local bench=$1 run="$WORK/undo.$RANDOM"
    mkdir -p "$run/data"
    "$GEN" flat "$run/folder" "$UNDO_FILES"
    XDG_DATA_HOME="$run/data" "$bench" undostall "$run/folder" 2>/dev/null |
        awk '/^undo:/ { stall = $(NF-1); s = $5 / 1000 } /^undo processor:/ { busy = $(NF-1) }
            END { printf "%s ms stall, %s ms busy (%.1f s until back)", stall, busy == "" ? "?" : busy, s }'
    rm -rf "$run"
}

# A failure alert listing ALERT_LINES items: the time until it is shown and painted.
alert_open() {
    "$1" alertstall "$ALERT_LINES" 2>/dev/null | awk '/^alert:/ { printf "%s ms to open (%s ms stall)", $6, $(NF-1) }'
}

# Quick Look showing a JPEG of a few hundred bytes that claims 65 000 x 65 000 pixels: the
# peak resident growth above idle and the size shown, with Qt's own reader asked for the
# same shown size beside it.
picture_memory() {
    "$1" giantpicture 2>/dev/null | awk '
        /^corvalume quick look/ { ours = $(NF-3); shown = ($4 == "0x0" ? "nothing shown" : $4) }
        /^qt reader/ { qt = $(NF-3) }
        END { if (ours == "") printf "(no figure)"; else printf "%s MB above idle, %s (Qt reader: %s MB)", ours, shown, qt }'
}

# The figures of several runs of one measure, one line each and all of one shape: that shape
# with each number the median of the runs' numbers in its place (the lines as they are when
# their shapes differ).
median_figure() {
    awk '{ shape = $0; gsub(/[0-9]+(\.[0-9]+)?/, "#", shape); shapes[shape] = 1; line[NR] = $0 }
        END {
            if (length(shapes) != 1) { for (i = 1; i <= NR; ++i) printf "%s%s", (i > 1 ? "; " : ""), line[i]; exit }
            for (i = 1; i <= NR; ++i) {
                rest = line[i]; k = 0
                while (match(rest, /[0-9]+(\.[0-9]+)?/)) { v[++k, i] = substr(rest, RSTART, RLENGTH) + 0; rest = substr(rest, RSTART + RLENGTH) }
                n = k
            }
            out = line[1]; result = ""
            for (k = 1; k <= n; ++k) {
                m = 0
                for (i = 1; i <= NR; ++i) {
                    for (j = ++m; j > 1 && sorted[j - 1] > v[k, i]; --j) sorted[j] = sorted[j - 1]
                    sorted[j] = v[k, i]
                }
                med = (m % 2) ? sorted[(m + 1) / 2] : (sorted[m / 2] + sorted[m / 2 + 1]) / 2
                delete sorted
                match(out, /[0-9]+(\.[0-9]+)?/)
                token = substr(out, RSTART, RLENGTH)
                decimals = index(token, ".") ? RLENGTH - index(token, ".") : 0
                result = result substr(out, 1, RSTART - 1) sprintf("%." decimals "f", med)
                out = substr(out, RSTART + RLENGTH)
            }
            printf "%s%s", result, out
        }'
}

# ---- the table: label|goal|commit before the fix|its bench command files|measure ----

ROWS=(
    "paste|Ctrl+V of a $PASTE_FILES-file paste|stall <= 100 ms|2d0fa4855594|PasteBench.cpp TwoPanes.h|paste_stall"
    "undo|Ctrl+Z of a $UNDO_FILES-file Trash|stall <= 100 ms, no slower|959730b|UndoStall.cpp|undo_stall"
    "alert|$ALERT_LINES-item failure alert opens|< 100 ms|184416809266|AlertStall.cpp|alert_open"
    "picture|Quick Look of a 65000x65000 JPEG|< 64 MB above idle|e262d58e2bf2|PictureBench.cpp|picture_memory"
)
picked() { [ "$PICKED" = "  " ] || [[ "$PICKED" == *" $1 "* ]]; }

if [ "$WITH_BEFORE" = 1 ]; then
    declare -A FILES_FOR
    for row in "${ROWS[@]}"; do
        IFS='|' read -r name _ _ before files _ <<<"$row"
        picked "$name" || continue
        FILES_FOR[$before]="${FILES_FOR[$before]:-} $files"
    done
    for commit in "${!FILES_FOR[@]}"; do build_before "$commit" "${FILES_FOR[$commit]}"; done
fi

results=()
for row in "${ROWS[@]}"; do
    IFS='|' read -r name label goal before _ measure <<<"$row"
    picked "$name" || continue
    echo "Measuring: $label ..."
    : >"$WORK/after.txt"
    : >"$WORK/before.txt"
    # The order is reversed every other run, so a change in the machine's load meets both alike.
    for run in $(seq "$RUNS"); do
        sides="after before"
        [ $((run % 2)) = 0 ] && sides="before after"
        for side in $sides; do
            if [ "$side" = after ]; then
                $measure "$AFTER" >>"$WORK/after.txt"
                echo >>"$WORK/after.txt"
                echo "  after, run $run: $(tail -n1 "$WORK/after.txt")"
            elif [ "$WITH_BEFORE" = 1 ] && [ -n "${BEFORE_BENCH[$before]}" ]; then
                $measure "${BEFORE_BENCH[$before]}" >>"$WORK/before.txt"
                echo >>"$WORK/before.txt"
                echo "  before ($before), run $run: $(tail -n1 "$WORK/before.txt")"
            fi
        done
    done
    after=$(median_figure <"$WORK/after.txt")
    was="(not run)"
    if [ "$WITH_BEFORE" = 1 ]; then
        if [ -n "${BEFORE_BENCH[$before]}" ]; then was=$(median_figure <"$WORK/before.txt"); else was="(does not build)"; fi
    fi
    results+=("$label|$goal|$was|$after")
done

echo
[ "$RUNS" = 1 ] || echo "Each figure is the median of $RUNS runs, before and after taken in turn."
printf '%-38s  %-26s  %-52s  %s\n' "measure" "goal" "before" "after"
for r in "${results[@]}"; do
    IFS='|' read -r label goal was after <<<"$r"
    printf '%-38s  %-26s  %-52s  %s\n' "$label" "$goal" "$was" "$after"
done
