# Sourced by the comparison scripts (from the top of the tree).
#
#   setup_bench NAME TARGET...
# Builds the targets in build/release (JOBS jobs, the Makefile's count when not given), sets
# BENCH and GEN to the bench programs, and WORK to a scratch folder removed on exit, which
# also holds the settings files and runtime folder of the commands that build a view.
#
# And times programs one run at a time, taken in turn:
#
#   turns LABEL RUNS PREPARE NAME CMD [NAME CMD ...]
# Runs a round of every CMD, untimed (warm caches), then RUNS timed rounds; the order is
# reversed every other round, so a change in the machine's load, and whatever one program
# leaves in the caches for the next, meets each of them alike. PREPARE (or "") runs before
# every run, untimed. A CMD is timed by hyperfine (wall, user and system time of that one
# run); a CMD "@fn ARGS" is a shell function that runs the program itself and prints its own
# figure as "WALL_SECONDS CPU_SECONDS" (for a window that times an operation inside it);
# TURN_ROUND tells it the round (0: the untimed one).
# Each timed run adds "LABEL,NAME,WALL,CPU" to $WORK/runs.csv.
#
#   median LABEL NAME     the median wall time, in seconds
#   cores LABEL NAME      processor time over wall time, summed over the runs: how many cores
#                         the program kept busy on average
#   ratio TITLE LABEL OURS PEER
#                         one line: OURS / PEER by the median, both medians, and the cores of each
#
# Needs WORK (a scratch folder) and hyperfine.

setup_bench() {
    local name=$1
    shift
    JOBS=${JOBS:-$(sed -n 's/^JOBS ?= *//p' Makefile)}
    make -s bench-deps
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release -j "$JOBS" --target "$@" >/dev/null
    BENCH=$PWD/build/release/bench/corvalume-bench
    GEN=$PWD/build/release/bench/corvalume-gen-tree
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvalume-$name.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
    # Keeps Qt quiet about a missing runtime folder; no display is needed.
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

turns() {
    local label=$1 runs=$2 prepare=$3
    shift 3
    local -a names=() cmds=()
    while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
    local round k i n=${#names[@]} line
    for round in $(seq 0 "$runs"); do
        for k in $(seq 0 $((n - 1))); do
            i=$k
            [ $((round % 2)) = 1 ] && i=$((n - 1 - k))
            TURN_ROUND=$round
            line=$(one_run "$prepare" "${names[$i]}" "${cmds[$i]}")
            [ "$round" = 0 ] || echo "$label,${names[$i]},$line" >>"$WORK/runs.csv"
        done
    done
}

# "WALL,CPU" of one run.
one_run() {
    local prepare=$1 name=$2 cmd=$3
    if [ "${cmd:0:1}" = "@" ]; then
        [ -z "$prepare" ] || bash -c "$prepare"
        local figure
        figure=$(eval "${cmd:1}")
        [ -n "$figure" ] || { echo "$name gave no figure" >&2; exit 1; }
        set -- $figure
        echo "$1,$2"
        return
    fi
    local -a prep=()
    [ -z "$prepare" ] || prep=(--prepare "$prepare")
    hyperfine -N --runs 1 "${prep[@]}" --export-csv "$WORK/one.csv" -n "$name" "$cmd" >/dev/null 2>&1 ||
        { echo "$name failed: $cmd" >&2; exit 1; }
    # command,mean,stddev,median,user,system,min,max
    awk -F, 'NR == 2 { printf "%s,%s\n", $2, $5 + $6 }' "$WORK/one.csv"
}

median() {
    awk -F, -v l="$1" -v n="$2" '$1 == l && $2 == n { print $3 }' "$WORK/runs.csv" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cores() {
    awk -F, -v l="$1" -v n="$2" '$1 == l && $2 == n { wall += $3; cpu += $4 } END { printf "%.1f", (wall > 0 ? cpu / wall : 0) }' "$WORK/runs.csv"
}

ratio() {
    local title=$1 label=$2 ours=$3 peer=$4
    awk -v t="$title" -v o="$ours" -v p="$peer" -v a="$(median "$label" "$ours")" -v b="$(median "$label" "$peer")" \
        -v ca="$(cores "$label" "$ours")" -v cb="$(cores "$label" "$peer")" \
        'BEGIN { printf "%s: %s / %s = %.2f by the median (%.1f ms vs %.1f ms); cores used %s vs %s\n", t, o, p, a / b, a * 1000, b * 1000, ca, cb }'
}
