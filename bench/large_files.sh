#!/usr/bin/env bash
# Real-size videos: what each tool reads per file, and whole runs on a cold page cache.
#  1. Bytes read from the file per container (strace of every read on it): quadrel-cli -n, exiftool reading width
#     and height, and the MediaInfo library in its default configuration (library_floor, ReadByHuman=0 only).
#  2. A corpus of 120 files of 20-50 MB in mixed containers over 20 folders, the page cache dropped before each
#     run: quadrel-cli -n, a real sort (undone by a restore afterwards, untimed), exiftool reading width and height,
#     and cat of every byte.
#  3. The size check of the whole validation corpus against the library's default configuration.
# Usage: large_files.sh CLI FLOOR SIZE_CHECK   (run by run_comparison.sh; QUADREL_BENCH_WORK as there)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$1
floor=$2
size_check=$3
work=${QUADREL_BENCH_WORK:-/tmp/quadrel-bench}
large=$work/large
cold=$work/cold
mkdir -p "$work"
[[ -f $large/.complete ]] || bash bench/make_large_corpus.sh "$large" >/dev/null

# bytes_read FILE COMMAND...: megabytes the command reads from FILE, by every read system call on it.
bytes_read() {
    local file=$1 log
    shift
    log=$(mktemp)
    strace -f -qq -y -s 0 -e trace=read,pread64,readv,preadv,preadv2 -o "$log" "$@" >/dev/null 2>&1 || true
    awk -v f="<$file>" 'index($0, f) { n = $NF; if (n ~ /^[0-9]+$/) sum += n } END { printf "%.2f", sum / 1e6 }' "$log"
    rm -f "$log"
}

echo
echo "## Bytes read per file (MB, $(nproc) cores)"
echo
echo "| container | file MB | Quadrel | exiftool | library default |"
echo "|---|---|---|---|---|"
single=$work/single
for name in h264_index_at_end.mp4 h264_faststart.mp4 h264.mov h264.3gp h264.mkv vp9.webm h264.avi mpeg2.mpg \
    h264.ts h264.m2ts h264.flv wmv2.wmv theora.ogv mpeg2.mxf; do
    rm -rf "$single" && mkdir -p "$single" && cp "$large/$name" "$single/"
    file=$single/$name
    q=$(bytes_read "$file" "$cli" -n --suffixes '*' "$file")
    e=$(bytes_read "$file" exiftool -q -q -ImageWidth -ImageHeight "$file")
    l=$(bytes_read "$file" "$floor" "$single" 1 tuned)
    printf '| %s | %.1f | %s | %s | %s |\n' "$name" "$(stat -c %s "$file" | awk '{ print $1 / 1e6 }')" \
        "$q" "$e" "$l"
done
rm -rf "$single"

# The cold corpus: real copies (no shared pages) of twelve containers, 120 files in 20 folders.
seeds=(h264_index_at_end.mp4 h264_faststart.mp4 h264.mov h264.mkv vp9.webm h264.avi mpeg2.mpg h264.ts h264.m2ts
    wmv2.wmv hevc.mp4 mpeg4.avi)
if [[ ! -f $cold.complete ]]; then
    rm -rf "$cold"
    for ((i = 0; i < 120; i++)); do
        seed=${seeds[$((i % ${#seeds[@]}))]}
        mkdir -p "$cold/folder$((i % 20))"
        cp "$large/$seed" "$cold/folder$((i % 20))/file$i.${seed#*.}"
    done
    sync
    touch "$cold.complete"
fi

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches 2>/dev/null
}
cold_note="page cache dropped before each run"
drop_caches || cold_note="the page cache could NOT be dropped here (not root): these runs are warm"

# cold_run NAME COMMAND...: one timed run on a cold page cache; prints its row.
cold_run() {
    local name=$1 report secs
    shift
    drop_caches || true
    report=$(mktemp)
    /usr/bin/time -f '%e' -o "$report" "$@" >/dev/null 2>&1 || true
    secs=$(tail -n 1 "$report")
    rm -f "$report"
    cold_secs[$name]=$secs
}
declare -A cold_secs
files=$(find "$cold" -type f | wc -l)
megabytes=$(du -sm "$cold" | cut -f1)
cold_run quadrel-dry-run "$cli" -n --suffixes '*' "$cold"
cold_run quadrel-sort "$cli" --yes --suffixes '*' "$cold"
"$cli" --restore "$cold" >/dev/null 2>&1
rm -rf "$cold/merrowin"
find "$cold" -mindepth 2 -type d -empty -delete
cold_run exiftool exiftool -q -q -r -ext '*' -ImageWidth -ImageHeight "$cold"
cold_run cat bash -c 'find "$1" -type f -exec cat {} + >/dev/null' _ "$cold"

echo
echo "## Cold cache: $files files, $megabytes MB in 20 folders ($cold_note; load average $(cut -d' ' -f1-3 /proc/loadavg))"
echo
echo "| run | seconds | files/s | exiftool's time / this |"
echo "|---|---|---|---|"
for name in quadrel-dry-run quadrel-sort exiftool cat; do
    awk -v n="$name" -v s="${cold_secs[$name]}" -v e="${cold_secs[exiftool]}" -v f="$files" \
        'BEGIN { printf "| %s | %.2f | %.0f | %.2f |\n", n, s, (s > 0 ? f / s : 0), (s > 0 ? e / s : 0) }'
done

echo
echo "## Validation corpus: Quadrel's sizes against the library's default configuration"
echo
"$size_check" "$large"
