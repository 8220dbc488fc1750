#!/usr/bin/env bash
# Times Quadrel against the tools people use instead, side by side on fresh copies of the same corpus:
# quadrel-cli sorting, quadrel-cli restoring, exiftool, a mediainfo + mv shell loop, and the MediaInfo library floor
# (as the library comes, and configured as Quadrel configures it).
# Prints files per second, each peer's ratio to Quadrel's sorting and peak memory (RSS), at each corpus size.
# Then real-size videos (bench/large_files.sh): bytes read per file per container, a cold-cache run of 120 files of
# 20-50 MB, and the size check of the validation corpus.
#
# Usage: bench/run_comparison.sh [SIZE...]        (default: 2000 20000)
# Environment: QUADREL_BENCH_WORK (scratch folder, default /tmp/quadrel-bench), QUADREL_BENCH_SHELL_MAX (largest
# corpus the slow shell loop runs on, default 20000), QUADREL_BENCH_REPEAT (rounds of Quadrel and the library floor,
# best time kept, default 3; the peers run once), QUADREL_BENCH_LARGE (0: leave out the real-size videos).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=("$@")
((${#sizes[@]})) || sizes=(2000 20000)
work=${QUADREL_BENCH_WORK:-/tmp/quadrel-bench}
shell_max=${QUADREL_BENCH_SHELL_MAX:-20000}
repeat=${QUADREL_BENCH_REPEAT:-3}
build=$root/build-bench

bash bench/setup
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUADREL_BUILD_BENCH=ON -DQUADREL_BUILD_TESTS=OFF \
    -DQUADREL_BUILD_APP=OFF -DQUADREL_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quadrel-cli library_floor size_check | grep -E 'error|warning' || true
cli=$build/src/cli/quadrel-cli
floor=$build/bench/library_floor
mkdir -p "$work"

# timed COMMAND...: runs the command once under GNU time; sets last_secs and last_rss_kib.
timed() {
    local report
    report=$(mktemp)
    # Peers such as exiftool exit non-zero when some files are not media; the timing still counts.
    /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null 2>&1 || true
    read -r last_secs last_rss_kib < <(tail -n 1 "$report")
    rm -f "$report"
}

# keep NAME: records the last timing under NAME: the shortest time and the largest peak memory seen.
declare -A best_secs peak_rss
keep() {
    local name=$1
    if [[ -z ${best_secs[$name]:-} ]] || awk -v a="$last_secs" -v b="${best_secs[$name]}" 'BEGIN { exit !(a < b) }'; then
        best_secs[$name]=$last_secs
    fi
    if [[ -z ${peak_rss[$name]:-} ]] || ((last_rss_kib > peak_rss[$name])); then
        peak_rss[$name]=$last_rss_kib
    fi
}

# row NAME FILES: prints the result row of NAME.
row() {
    local name=$1 files=$2 secs=${best_secs[$1]}
    local rate ratio="-"
    rate=$(awk -v f="$files" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? f / s : 0) }')
    # How many times faster Quadrel's sorting is than this peer (below 1: the peer is faster).
    if [[ $name != quadrel-* ]]; then
        ratio=$(awk -v q="${best_secs[quadrel-sort]}" -v p="$secs" 'BEGIN { printf "%.2f", (q > 0 ? p / q : 0) }')
    fi
    printf '| %-22s | %7s | %8.2f | %9s | %12s | %8.1f |\n' "$name" "$files" "$secs" "$rate" "$ratio" \
        "$(awk -v k="${peak_rss[$name]}" 'BEGIN { print k / 1024 }')"
}

# A fresh copy whose pages are on disk, so that no run pays for writing back the copy of the one before.
fresh_copy() { rm -rf "$2" && cp -a "$1" "$2" && sync; }

shell_loop() {
    local dir=$1 list
    list=$(mktemp)
    find "$dir" -type f >"$list"
    while IFS= read -r file; do
        size=$(mediainfo --Inform='Video;%Width%_%Height%' "$file" 2>/dev/null | head -n 1)
        [[ -n $size ]] || continue
        mkdir -p "$dir/$size" && mv -n "$file" "$dir/$size/"
    done <"$list"
    rm -f "$list"
}
export -f shell_loop

for size in "${sizes[@]}"; do
    corpus=$work/corpus-$size
    [[ -f $corpus.complete ]] || { bash bench/make_corpus.sh "$corpus" "$size" >/dev/null && touch "$corpus.complete"; }
    subject=$work/subject
    echo
    echo "## $size files ($(nproc) cores)"
    echo
    echo "| run                    |   files |  seconds | files/s   | Quadrel is x | RSS MiB  |"
    echo "|------------------------|---------|----------|-----------|--------------|----------|"
    best_secs=()
    peak_rss=()
    # Quadrel and the library floor run in alternation, best of $repeat each, so that both see the same machine.
    for ((round = 0; round < repeat; round++)); do
        fresh_copy "$corpus" "$subject"
        timed "$cli" --yes --suffixes '*' "$subject" && keep quadrel-sort
        # A restore moves back only what the log records (the videos), so its rate counts those.
        logged=$(wc -l <"$subject/merrowin/log.log")
        timed "$cli" --restore "$subject" && keep quadrel-restore
        fresh_copy "$corpus" "$subject"
        timed "$floor" "$subject" 4 && keep library-floor
        timed "$floor" "$subject" 4 tuned && keep library-floor-tuned
    done
    fresh_copy "$corpus" "$subject"
    timed exiftool -q -q -r -ext '*' "-FileName<$subject/\${ImageWidth}_\${ImageHeight}/%f%c.%e" "$subject" && keep exiftool
    row quadrel-sort "$size"
    row quadrel-restore "$logged"
    row library-floor "$size"
    row library-floor-tuned "$size"
    row exiftool "$size"
    if ((size <= shell_max)); then
        fresh_copy "$corpus" "$subject"
        timed bash -c 'shell_loop "$1"' _ "$subject" && keep mediainfo-shell-loop
        row mediainfo-shell-loop "$size"
    fi
    echo "${best_secs[quadrel-sort]}" >"$work/quadrel-sort-$size.seconds"
    rm -rf "$subject"
done

if [[ -f $work/quadrel-sort-2000.seconds && -f $work/quadrel-sort-20000.seconds ]]; then
    awk -v a="$(cat "$work/quadrel-sort-2000.seconds")" -v b="$(cat "$work/quadrel-sort-20000.seconds")" \
        'BEGIN { printf "\nQuadrel sorting time, 20,000 files / 2,000 files: %.2f\n", (a > 0 ? b / a : 0) }'
fi

if [[ ${QUADREL_BENCH_LARGE:-1} != 0 ]]; then
    bash bench/large_files.sh "$cli" "$floor" "$build/bench/size_check"
fi
