#!/usr/bin/env bash
# How Quadrel's time and memory grow with the number of files: sorts, previews (-n) and restores trees of tiny
# real videos at 1,000, 10,000 and 100,000 files (or the sizes given, 1,000,000 among them), and prints for each the
# best time of the rounds with the spread (fastest-slowest), the ratio of the best time to the best time at the
# first size, the CPU time, the largest peak memory (RSS), also per file above the peak of an empty run (the
# program alone), and the load average while it ran. The trees are made by bench/make_scale_tree.py (folders of
# varied depth, names of several kinds, one file in ten no video; hard links to a few encodes, so a tree of a
# million files costs little disk), once under the work folder, and put back by the restore after each sort (made
# anew when the restore leaves them otherwise). Each round goes through every size in turn, so that the ratios are
# measured under the same load.
#
# Usage: bench/scale_run.sh [SIZE...]          (default: 1000 10000 100000)
# Environment: QUADREL_SCALE_WORK (work folder, default /tmp/quadrel-scale), QUADREL_CLI (the program, default
# build/src/cli/quadrel-cli), QUADREL_SCALE_REPEAT (rounds, default 3), QUADREL_SCALE_EXIFTOOL=1 (also time
# exiftool, once per size; bench/setup installs it). exiftool's free-name search starts again from the first copy
# number for every file: on trees of many shared names it takes many minutes past 10,000 files.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 100000)
work=${QUADREL_SCALE_WORK:-/tmp/quadrel-scale}
cli=$(realpath "${QUADREL_CLI:-build/src/cli/quadrel-cli}")
repeat=${QUADREL_SCALE_REPEAT:-3}
exiftool=${QUADREL_SCALE_EXIFTOOL:-0}
[[ -x $cli ]] || { echo "no program at $cli: build it (ninja -C build quadrel-cli) or set QUADREL_CLI" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "GNU time is missing: run bench/setup" >&2; exit 1; }
mkdir -p "$work"

# corpus COUNT: makes (or finds whole) the tree of COUNT files; prints its path.
corpus() {
    local count=$1 root=$work/tree-$1
    if [[ -d $root && ! -e $root/merrowin && -s $root.entries ]] &&
        [[ $(find "$root" | wc -l) == $(cat "$root.entries") ]]; then
        echo "$root"
        return
    fi
    python3 bench/make_scale_tree.py "$work/seeds" "$root" "$count" >&2
    find "$root" | wc -l >"$root.entries"
    echo "$root"
}

# timed COMMAND...: runs the command once under GNU time; sets last_secs, last_cpu (user + system seconds),
# last_rss_kib and last_load (the one-minute load average as it ended).
timed() {
    local report user system
    report=$(mktemp)
    /usr/bin/time -f '%e %M %U %S' -o "$report" "$@" >/dev/null 2>&1 || true
    read -r last_secs last_rss_kib user system < <(tail -n 1 "$report")
    last_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    last_load=$(cut -d' ' -f1 /proc/loadavg)
    rm -f "$report"
}

# keep NAME: records the last timing under NAME: the shortest and longest time, the shortest CPU time, the largest
# peak memory and the lowest and highest load seen.
declare -A best_secs worst_secs best_cpu peak_rss low_load high_load
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
keep() {
    local name=$1
    if [[ -z ${best_secs[$name]:-} ]]; then
        best_secs[$name]=$last_secs worst_secs[$name]=$last_secs best_cpu[$name]=$last_cpu
        peak_rss[$name]=$last_rss_kib low_load[$name]=$last_load high_load[$name]=$last_load
        return 0
    fi
    smaller "$last_secs" "${best_secs[$name]}" && best_secs[$name]=$last_secs
    smaller "${worst_secs[$name]}" "$last_secs" && worst_secs[$name]=$last_secs
    smaller "$last_cpu" "${best_cpu[$name]}" && best_cpu[$name]=$last_cpu
    ((last_rss_kib > peak_rss[$name])) && peak_rss[$name]=$last_rss_kib
    smaller "$last_load" "${low_load[$name]}" && low_load[$name]=$last_load
    smaller "${high_load[$name]}" "$last_load" && high_load[$name]=$last_load
    return 0
}

runs=(dry-run sort restore)
((exiftool)) && runs+=(exiftool)
# The program alone: a preview of an empty folder.
mkdir -p "$work/empty"
timed "$cli" -n "$work/empty"
empty_kib=$last_rss_kib
for count in "${sizes[@]}"; do
    root=$(corpus "$count")
    # Warm the page cache and the directory cache, as every round after the first finds them.
    find "$root" -type f -exec cat {} + >/dev/null
done
for ((round = 1; round <= repeat; round++)); do
    for count in "${sizes[@]}"; do
        root=$(corpus "$count")
        timed "$cli" -n "$root"
        keep "dry-run-$count"
        timed "$cli" --yes "$root"
        keep "sort-$count"
        timed "$cli" --restore --yes "$root"
        keep "restore-$count"
        echo "round $round, $count files: best so far: dry run ${best_secs[dry-run-$count]} s," \
            "sort ${best_secs[sort-$count]} s, restore ${best_secs[restore-$count]} s; load $last_load" >&2
    done
done
if ((exiftool)); then
    for count in "${sizes[@]}"; do
        root=$(corpus "$count")
        timed exiftool -q -q -r -ext '*' '-FileName<'"$root"'/${ImageWidth}_${ImageHeight}/%f%c.%e' "$root"
        keep "exiftool-$count"
        rm -rf "$root"
    done
fi

printf '%-8s %9s %8s %13s %8s %8s %8s %8s %7s %9s\n' run files seconds spread 'x first' 'CPU s' 'x first' \
    'RSS MiB' B/file load
for name in "${runs[@]}"; do
    first=
    cpu_first=
    for count in "${sizes[@]}"; do
        secs=${best_secs[$name-$count]}
        cpu=${best_cpu[$name-$count]}
        [[ -z $first ]] && first=$secs cpu_first=$cpu
        awk -v n="$name" -v c="$count" -v s="$secs" -v w="${worst_secs[$name-$count]}" -v f="$first" -v u="$cpu" \
            -v g="$cpu_first" -v k="${peak_rss[$name-$count]}" -v e="$empty_kib" -v l="${low_load[$name-$count]}" \
            -v h="${high_load[$name-$count]}" 'BEGIN {
                printf "%-8s %9d %8.2f %13s %8.1f %8.2f %8.1f %8.1f %7.0f %9s\n", n, c, s, sprintf("%.2f-%.2f", s, w),
                    (f > 0 ? s / f : 0), u, (g > 0 ? u / g : 0), k / 1024, (k - e) * 1024 / c, sprintf("%.1f-%.1f", l, h)
            }'
    done
done
echo "best of $repeat rounds (exiftool: one run); spread: the fastest and the slowest round; x first: the best time"
echo "(and CPU time, user plus system) over the best at the first size; RSS: the largest peak resident memory of the"
echo "rounds; B/file: that peak less the $((empty_kib / 1024)) MiB of a preview of an empty folder, per file; load: the"
echo "one-minute load average as each round's run ended, lowest to highest"
