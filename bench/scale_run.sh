#!/usr/bin/env bash
# How Quadrel's time and memory grow with the number of files: sorts, previews (-n) and restores corpora of tiny
# real videos at 1,000, 10,000 and 100,000 files (or the sizes given), and prints for each the best time of the
# rounds and the largest peak memory (RSS), per file as well, and the ratio of each time to the time at the size
# before. The videos are hard links to four ffmpeg encodes of four picture sizes, 100 per folder, so a corpus of
# 100,000 files costs little disk; it is made once under the work folder and put back by the restore after each
# sort (made anew when the restore leaves it otherwise).
#
# Usage: bench/scale_run.sh [SIZE...]          (default: 1000 10000 100000)
# Environment: QUADREL_SCALE_WORK (work folder, default /tmp/quadrel-scale), QUADREL_CLI (the program, default
# build/src/cli/quadrel-cli), QUADREL_SCALE_REPEAT (rounds, best time kept, default 3), QUADREL_SCALE_EXIFTOOL=1
# (also time exiftool, once per size; bench/setup installs it). exiftool's free-name search starts again from the
# first copy number for every file, and every name here is shared by a thousand files: past 10,000 files it takes
# many minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 100000)
work=${QUADREL_SCALE_WORK:-/tmp/quadrel-scale}
cli=$(realpath "${QUADREL_CLI:-build/src/cli/quadrel-cli}")
repeat=${QUADREL_SCALE_REPEAT:-3}
exiftool=${QUADREL_SCALE_EXIFTOOL:-0}
per_folder=100
[[ -x $cli ]] || { echo "no program at $cli: build it (ninja -C build quadrel-cli) or set QUADREL_CLI" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "GNU time is missing: run bench/setup" >&2; exit 1; }
mkdir -p "$work"

# The four seeds, made once: tiny MPEG-4 encodes of four picture sizes, as bench/make_corpus.sh makes its own.
seeds=$work/seeds
if [[ ! -s $seeds/d.mp4 ]]; then
    mkdir -p "$seeds"
    ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
    ff -f lavfi -i "testsrc=size=1280x720:rate=10" -t 1 -c:v mpeg4 -pix_fmt yuv420p "$seeds/a.mp4"
    ff -f lavfi -i "testsrc=size=640x360:rate=10" -t 1 -c:v mpeg4 -pix_fmt yuv420p "$seeds/b.mp4"
    ff -f lavfi -i "testsrc=size=320x240:rate=10" -t 1 -c:v mpeg4 -pix_fmt yuv420p "$seeds/c.mp4"
    ff -f lavfi -i "testsrc=size=854x480:rate=10" -t 1 -c:v mpeg4 -pix_fmt yuv420p "$seeds/d.mp4"
fi

# corpus COUNT: makes (or finds whole) the corpus of COUNT files, COUNT/100 folders of 100 links each; prints its path.
corpus() {
    local count=$1 root=$work/corpus-$1
    local folders=$(((count + per_folder - 1) / per_folder))
    if [[ -d $root && ! -e $root/merrowin ]] && (($(find "$root" -type f | wc -l) == count)) &&
        (($(find "$root" -mindepth 1 -maxdepth 1 -type d | wc -l) == folders)); then
        echo "$root"
        return
    fi
    rm -rf "$root"
    # One folder of 100 links, then hard-linked copies of it: a few processes instead of one per file.
    local first=$root/folder0 names=(a b c d)
    mkdir -p "$first"
    for ((i = 0; i < per_folder && i < count; i++)); do
        ln "$seeds/${names[$((i % 4))]}.mp4" "$first/clip$i.mp4"
    done
    for ((f = 1; f < folders; f++)); do
        cp -al "$first" "$root/folder$f"
    done
    # The last folder holds what is left when COUNT is no multiple of 100.
    local extra=$((folders * per_folder - count))
    if ((extra > 0 && folders > 1)); then
        for ((i = per_folder - extra; i < per_folder; i++)); do rm "$root/folder$((folders - 1))/clip$i.mp4"; done
    fi
    echo "$root"
}

# timed COMMAND...: runs the command once under GNU time; sets last_secs, last_cpu (user + system seconds) and
# last_rss_kib.
timed() {
    local report user system
    report=$(mktemp)
    /usr/bin/time -f '%e %M %U %S' -o "$report" "$@" >/dev/null 2>&1 || true
    read -r last_secs last_rss_kib user system < <(tail -n 1 "$report")
    last_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    rm -f "$report"
}

# keep NAME: records the last timing under NAME: the shortest time and CPU time and the largest peak memory seen.
declare -A best_secs best_cpu peak_rss
keep() {
    local name=$1
    if [[ -z ${best_secs[$name]:-} ]] ||
        awk -v a="$last_secs" -v b="${best_secs[$name]}" 'BEGIN { exit !(a < b) }'; then
        best_secs[$name]=$last_secs
    fi
    if [[ -z ${best_cpu[$name]:-} ]] || awk -v a="$last_cpu" -v b="${best_cpu[$name]}" 'BEGIN { exit !(a < b) }'; then
        best_cpu[$name]=$last_cpu
    fi
    if [[ -z ${peak_rss[$name]:-} ]] || ((last_rss_kib > peak_rss[$name])); then
        peak_rss[$name]=$last_rss_kib
    fi
}

runs=(sort dry-run restore)
((exiftool)) && runs+=(exiftool)
for count in "${sizes[@]}"; do
    root=$(corpus "$count")
    # Warm the page cache and the directory cache, as every round after the first finds them.
    find "$root" -type f -exec cat {} + >/dev/null
    for ((round = 0; round < repeat; round++)); do
        timed "$cli" -n "$root"
        keep "dry-run-$count"
        timed "$cli" --yes "$root"
        keep "sort-$count"
        timed "$cli" --restore --yes "$root"
        keep "restore-$count"
        root=$(corpus "$count")
    done
    if ((exiftool)); then
        timed exiftool -q -q -r -ext '*' '-FileName<'"$root"'/${ImageWidth}_${ImageHeight}/%f%c.%e' "$root"
        keep "exiftool-$count"
        rm -rf "$root"
    fi
done

printf '%-9s %8s %9s %9s %9s %9s %10s %11s\n' run files seconds 'x before' 'CPU s' 'x before' 'RSS MiB' 'RSS B/file'
for name in "${runs[@]}"; do
    before=
    cpu_before=
    for count in "${sizes[@]}"; do
        secs=${best_secs[$name-$count]}
        cpu=${best_cpu[$name-$count]}
        growth=-
        cpu_growth=-
        [[ -n $before ]] && growth=$(awk -v a="$secs" -v b="$before" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
        [[ -n $cpu_before ]] &&
            cpu_growth=$(awk -v a="$cpu" -v b="$cpu_before" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
        before=$secs
        cpu_before=$cpu
        awk -v n="$name" -v c="$count" -v s="$secs" -v g="$growth" -v u="$cpu" -v h="$cpu_growth" \
            -v k="${peak_rss[$name-$count]}" \
            'BEGIN { printf "%-9s %8d %9.2f %9s %9.2f %9s %10.1f %11.0f\n", n, c, s, g, u, h, k / 1024, k * 1024 / c }'
    done
done
echo "best of $repeat rounds (exiftool: one run); x before: this time over the time at the size before; CPU s: user"
echo "plus system seconds, best of the rounds; RSS: the largest peak resident memory of the rounds"
