#!/usr/bin/env bash
# The sorting time of two builds of quadrel-cli on one tree of COUNT tiny videos (in 50 folders, a quarter of them
# sharing names), best of ROUNDS rounds run in alternation; the tree is restored after every sort, so each round
# sorts the same files. Prints one table row per build and the ratio of the second to the first.
# Usage: bench/compare_binaries.sh OLD_CLI NEW_CLI [COUNT] [ROUNDS]   (3000 and 5 unless given)
set -euo pipefail
old=$1
new=$2
count=${3:-3000}
rounds=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=320x240:rate=10" -t 1 -c:v mpeg4 \
    "$work/seed.mp4"
for ((i = 0; i < count; i++)); do
    folder=$work/tree/f$((i % 50))
    mkdir -p "$folder"
    if ((i % 4 == 0)); then
        mkdir -p "$folder/s$i"
        cp "$work/seed.mp4" "$folder/s$i/clip.mp4"
    else
        cp "$work/seed.mp4" "$folder/v$i.mp4"
    fi
done
seconds() {
    local start end
    start=$(date +%s.%N)
    "$1" -y "$work/tree" >/dev/null 2>&1
    end=$(date +%s.%N)
    "$1" --restore "$work/tree" >/dev/null 2>&1
    python3 -c "print($end - $start)"
}
best_old=999999
best_new=999999
for ((round = 0; round < rounds; round++)); do
    best_old=$(python3 -c "print(min($best_old, $(seconds "$old")))")
    best_new=$(python3 -c "print(min($best_new, $(seconds "$new")))")
done
printf '| %-6s | %6d | %7.2f | %8.0f |\n' before "$count" "$best_old" "$(python3 -c "print($count / $best_old)")"
printf '| %-6s | %6d | %7.2f | %8.0f |\n' after "$count" "$best_new" "$(python3 -c "print($count / $best_new)")"
echo "after / before: $(python3 -c "print(round($best_new / $best_old, 3))")"
