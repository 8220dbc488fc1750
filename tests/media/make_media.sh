#!/usr/bin/env bash
# Makes tiny real media files for the tests: several containers and picture sizes, an audio-only file, a picture
# and files that are not media at all. Usage: make_media.sh OUTPUT_FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
video() { ff -f lavfi -i "testsrc=size=$1:rate=5" -t 1 "${@:3}" "$2"; }

video 640x360 video_640x360.mp4 -c:v mpeg4 -pix_fmt yuv420p
video 320x240 video_320x240.mkv -c:v mpeg4 -pix_fmt yuv420p
video 176x144 video_176x144.avi -c:v mpeg4 -pix_fmt yuv420p
video 352x288 video_352x288.mov -c:v mpeg4 -pix_fmt yuv420p
video 160x120 video_160x120.webm -c:v libvpx -b:v 100k
video 128x96 video_128x96.mpg -c:v mpeg2video -pix_fmt yuv420p
ff -f lavfi -i "sine=frequency=440:duration=1" -c:a libmp3lame audio_only.mp3
ff -f lavfi -i "sine=frequency=440:duration=1" -c:a aac audio_only.m4a
ff -f lavfi -i "testsrc=size=64x48" -frames:v 1 picture.png
printf 'not a video at all\n' > not_media.txt
cp not_media.txt not_media.mp4
: > empty.mp4
touch .complete
