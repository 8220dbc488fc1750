#!/usr/bin/env bash
# The free-name search at scale: COUNT videos that all share one name (each in a folder of its own, all of one
# picture size, so every one lands in the same size folder as clip.mp4, clip1.mp4, ...) against COUNT videos with
# names of their own. Prints both sorting times and their ratio; the target is a ratio of at most 2.
# Usage: bench/same_names.sh [COUNT]   (20000 unless given; run after a build; uses build/src/cli/quadrel-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-20000}
cli=$PWD/build/src/cli/quadrel-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=320x240:rate=10" -t 1 -c:v mpeg4 \
    "$work/seed.mp4"
mkdir -p "$work/same" "$work/different"
for ((i = 0; i < count; i++)); do
    mkdir -p "$work/same/$i"
    cp "$work/seed.mp4" "$work/same/$i/clip.mp4"
    cp "$work/seed.mp4" "$work/different/clip$i-x.mp4"
done
seconds() {
    local start end
    start=$(date +%s.%N)
    "$cli" -y "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    python3 -c "print(round($end - $start, 2))"
}
same=$(seconds "$work/same")
different=$(seconds "$work/different")
echo "same name: ${same}s, different names: ${different}s, ratio $(python3 -c "print(round($same / $different, 2))")"
