#!/usr/bin/env bash
# Makes a benchmark corpus: COUNT real files copied from a few small ffmpeg encodes of different containers and
# picture sizes, about one in eight not a video, spread over 40 folders.
# Usage: make_corpus.sh OUTPUT_FOLDER [COUNT]   (COUNT defaults to 2000)
set -euo pipefail
out=$1
count=${2:-2000}
folders=40
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
ff -f lavfi -i "testsrc=size=1280x720:rate=10" -t 2 -c:v mpeg4 -pix_fmt yuv420p "$seeds/a.mp4"
ff -f lavfi -i "testsrc=size=640x360:rate=10" -t 2 -c:v mpeg4 -pix_fmt yuv420p "$seeds/b.mkv"
ff -f lavfi -i "testsrc=size=320x240:rate=10" -t 2 -c:v mpeg4 -pix_fmt yuv420p "$seeds/c.avi"
ff -f lavfi -i "testsrc=size=854x480:rate=10" -t 2 -c:v mpeg4 -pix_fmt yuv420p "$seeds/d.mov"
ff -f lavfi -i "testsrc=size=426x240:rate=10" -t 2 -c:v libvpx -b:v 200k "$seeds/e.webm"
ff -f lavfi -i "testsrc=size=720x576:rate=10" -t 2 -c:v mpeg2video -pix_fmt yuv420p "$seeds/f.mpg"
ff -f lavfi -i "sine=frequency=440:duration=2" -c:a libmp3lame "$seeds/g.mp3"
head -c 20000 /dev/urandom > "$seeds/h.dat"
videos=(a.mp4 b.mkv c.avi d.mov e.webm f.mpg)
others=(g.mp3 h.dat)

rm -rf "$out"
for ((f = 0; f < folders; f++)); do mkdir -p "$out/folder$f"; done
for ((i = 0; i < count; i++)); do
    if ((i % 8 == 7)); then seed=${others[$(((i / 8) % 2))]}; else seed=${videos[$((i % 6))]}; fi
    cp "$seeds/$seed" "$out/folder$((i % folders))/file$i.${seed#*.}"
done
echo "corpus: $count files in $folders folders under $out"
