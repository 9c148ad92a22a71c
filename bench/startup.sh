#!/usr/bin/env bash
# Times Corvalume from exec to its window painted with the start folder's rows, for the
# program as built from this tree and as built from an earlier commit, side by side in one
# hyperfine run. A preloaded probe (startup/FirstPaintProbe.cpp) ends each process as soon
# as the file list has painted the folder's rows, so hyperfine's time is that time plus the
# process's exit (the kernel unmapping its libraries and threads, some 30 ms), which no start
# shortens. The probe's own clock, read on starts of the two taken in turn, gives the span
# without the exit.
#   bench/startup.sh [BEFORE_COMMIT] [FILES]
# BEFORE_COMMIT defaults to the last commit before the start was made faster. Runs on the
# X display in DISPLAY, else under xvfb-run, with the session bus in DBUS_SESSION_BUS_ADDRESS,
# else one of its own; automatic update checks are off (no network).
set -euo pipefail
cd "$(dirname "$0")/.."
make -s bench-deps
# Without a display, the whole script runs again under xvfb-run (a function cannot be passed
# through it: its /bin/sh drops exported functions).
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && [ -z "${CORVALUME_UNDER_XVFB:-}" ]; then
    CORVALUME_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x900x24" "$PWD/bench/startup.sh" "$@"
fi
# A desktop session always has a session bus, which Qt's accessibility bridge connects to at
# start. Without one, libdbus tries to start a bus at every launch (a fork, and dbus-launch
# looked for along PATH) and the program waits for that, which no desktop user ever pays;
# so the programs get a bus of their own, as in a session.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$PWD/bench/startup.sh" "$@"
fi
BEFORE=${1:-4907187}
FILES=${2:-500}

ROOT=$PWD
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvalume-startup.XXXXXX")
cleanup() {
    git -C "$ROOT" worktree remove --force "$WORK/before" >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target corvalume corvalume-first-paint-probe corvalume-gen-tree corvalume-stamp-exec >/dev/null
BIN=$ROOT/build/release
echo "Building $(git rev-parse --short "$BEFORE") (before) in $WORK/before ..."
git worktree add --detach -q "$WORK/before" "$BEFORE"
cmake -S "$WORK/before" -B "$WORK/before/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WORK/before/build" --target corvalume >/dev/null

"$BIN/bench/corvalume-gen-tree" flat "$WORK/start" "$FILES"
# A user of their own, whose settings switch automatic update checks off.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME/Corvalume" && mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[General]\nUpdate.NoNotifications=true\n' > "$XDG_CONFIG_HOME/Corvalume/Corvalume.conf"
export CORVALUME_PROBE_ROWS=$((FILES + 1))   # the folder's files and the parent row
PROBE="LD_PRELOAD=$BIN/bench/libcorvalume-first-paint-probe.so"

run() {
    # Stages of one start of each, then the timed runs.
    for which in before after; do
        local program=$BIN/corvalume
        [ "$which" = before ] && program=$WORK/before/build/corvalume
        echo "$which: one start, stage by stage"
        env "$PROBE" "$BIN/bench/corvalume-stamp-exec" "$program" "$WORK/start"
    done
    hyperfine -N --warmup 3 --min-runs 30 --export-csv "$WORK/startup.csv" \
        -n before "env $PROBE $WORK/before/build/corvalume $WORK/start" \
        -n after "env $PROBE $BIN/corvalume $WORK/start"
    awk -F, 'NR > 1 { mean[$1] = $2; median[$1] = $4 }
        END { printf "\nexec to rows painted: after / before = %.2f by the mean (%.1f ms vs %.1f ms), %.2f by the median (%.1f ms vs %.1f ms)\n",
                     mean["after"] / mean["before"], mean["after"] * 1000, mean["before"] * 1000,
                     median["after"] / median["before"], median["after"] * 1000, median["before"] * 1000 }' "$WORK/startup.csv"
    # The span as the probe sees it, before and after taken in turn so both meet the same load.
    local i which program
    for i in $(seq 31); do
        for which in before after; do
            program=$BIN/corvalume
            [ "$which" = before ] && program=$WORK/before/build/corvalume
            env "$PROBE" "$BIN/bench/corvalume-stamp-exec" "$program" "$WORK/start" 2>&1 >/dev/null |
                awk -v w="$which" '/file list painted with the rows/ { print w, $1 }'
        done
    done > "$WORK/stages.txt"
    for which in before after; do
        awk -v w="$which" '$1 == w { print $2 }' "$WORK/stages.txt" | sort -n |
            awk -v w="$which" '{ v[NR] = $1 } END { printf "%s %.1f\n", w, v[int((NR + 1) / 2)] }'
    done | awk '{ m[$1] = $2 } END { printf "exec to rows painted by the probe'"'"'s clock, without the exit: after / before = %.2f by the median (%.1f ms vs %.1f ms)\n", m["after"] / m["before"], m["after"], m["before"] }'
    # The same span in instructions of the main thread, which the window waits on: counted, so
    # it does not depend on what else the machine is doing.
    if command -v valgrind >/dev/null; then
        local before after
        before=$(main_thread_instructions "$WORK/before/build/corvalume")
        after=$(main_thread_instructions "$BIN/corvalume")
        awk -v b="$before" -v a="$after" 'BEGIN { printf "main-thread instructions: after / before = %.2f (%.1f M vs %.1f M)\n", a / b, a / 1e6, b / 1e6 }'
    fi
}

main_thread_instructions() {
    rm -rf "$WORK/callgrind" && mkdir "$WORK/callgrind"
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$WORK/callgrind/out.%p" --trace-children=yes \
        env "$PROBE" "$1" "$WORK/start" >/dev/null 2>&1
    grep -m1 '^summary:' "$WORK"/callgrind/out.*-01 | awk '{ print $2 }'
}

if [ -n "${DISPLAY:-}" ]; then
    run
else
    echo "No display and no xvfb-run: timing on Qt's offscreen platform." >&2
    QT_QPA_PLATFORM=offscreen run
fi
