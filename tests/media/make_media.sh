#!/usr/bin/env bash
# Makes tiny real media files for the tests: several containers and picture sizes, an audio-only file, a picture
# and files that are not media at all, and the cases a partial read could get wrong (rotated, anamorphic, two
# video streams, audio before video, video that starts late, numbered pictures). Usage: make_media.sh OUTPUT_FOLDER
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
# A phone clip turned by 90 degrees: the rotation tag becomes the track's display matrix only when the stream is
# copied, not when it is encoded.
video 320x240 unrotated.mp4 -c:v libx264 -preset ultrafast
ff -i unrotated.mp4 -c copy -metadata:s:v:0 rotate=90 tricky_rotated.mp4
rm unrotated.mp4
video 352x288 tricky_anamorphic.mkv -c:v libx264 -preset ultrafast -vf setsar=16/11
video 352x288 tricky_anamorphic.mpg -c:v mpeg2video -aspect 16:9
ff -f lavfi -i "testsrc=size=160x120:rate=5" -f lavfi -i "testsrc=size=320x240:rate=5" -t 2 -map 0:v -map 1:v \
    -c:v libx264 -preset ultrafast tricky_two_video.mkv
ff -f lavfi -i "testsrc=size=160x120:rate=5" -f lavfi -i "testsrc=size=320x240:rate=5" -t 2 -map 0:v -map 1:v \
    -c:v libx264 -preset ultrafast tricky_two_video.ts
ff -f lavfi -i "sine=frequency=440:duration=2" -f lavfi -i "testsrc=size=192x108:rate=5" -t 2 -map 0:a -map 1:v \
    -c:v libx264 -preset ultrafast -c:a aac tricky_audio_first.mp4
# Loud audio for five seconds (about 400 KB) before the first video packet.
ff -f lavfi -i "sine=frequency=440:duration=7" -f lavfi -i "testsrc=size=208x120:rate=5" -map 0:a -map 1:v \
    -filter:v "tpad=start_duration=5:color=black,trim=start=5" -t 7 -c:v libx264 -preset ultrafast -c:a ac3 -b:a 640k \
    -output_ts_offset 0 tricky_late_video.ts
# Two video streams where the first listed starts five seconds in, after the second one's data.
ff -itsoffset 5 -f lavfi -i "testsrc=size=224x128:rate=5:duration=2" -f lavfi -i "testsrc=size=96x64:rate=25:duration=7" \
    -f lavfi -i "sine=frequency=440:duration=7" -map 0:v -map 1:v -map 2:a -c:v libx264 -preset ultrafast \
    -c:a ac3 -b:a 640k tricky_late_first_video.ts
# One plain frame each, for the size classes of folder names: full HD, portrait full HD and 4K.
for size in 1920x1080 1080x1920 3840x2160; do
    ff -f lavfi -i "color=c=gray:size=$size:rate=1" -frames:v 1 -c:v libx264 -preset ultrafast "class_$size.mp4"
done
# A 160x90 preview track stored before the 1280x720 main picture, both enabled; and an MKV whose default track is
# its second. ffmpeg's MP4 muxer (5.1 as well) enables the tracks whose disposition is default, or else the first
# track of each kind only, and leaves the others disabled.
ff -f lavfi -i "color=c=red:size=160x90:rate=5" -f lavfi -i "color=c=blue:size=1280x720:rate=5" -t 1 -map 0:v \
    -map 1:v -c:v libx264 -preset ultrafast -disposition:v:0 default -disposition:v:1 default tricky_preview_first.mp4
# MP4 tracks that are disabled: a larger track after an enabled one; a 1920x1920 still before the enabled video;
# and every track disabled. The muxer always enables one track of a kind, so the last file is the first with the
# enabled bit (the lowest bit of the flags, the fourth byte after the name) of each track header cleared.
ff -f lavfi -i "color=c=red:size=160x90:rate=5" -f lavfi -i "color=c=blue:size=1280x720:rate=5" -t 1 -map 0:v \
    -map 1:v -c:v libx264 -preset ultrafast -disposition:v:0 default -disposition:v:1 0 tricky_disabled_larger.mp4
ff -f lavfi -i "color=c=red:size=1920x1920:rate=1" -f lavfi -i "color=c=blue:size=1280x720:rate=5" -t 1 -map 0:v \
    -map 1:v -c:v libx264 -preset ultrafast -disposition:v:0 0 -disposition:v:1 default tricky_disabled_still_first.mp4
cp tricky_disabled_larger.mp4 tricky_all_disabled.mp4
for at in $(grep -obUa tkhd tricky_all_disabled.mp4 | cut -d: -f1); do
    flags=$(od -An -tu1 -j $((at + 7)) -N1 tricky_all_disabled.mp4)
    printf "\\$(printf %o $((flags & ~1)))" | dd of=tricky_all_disabled.mp4 bs=1 seek=$((at + 7)) conv=notrunc status=none
done
# Rotated by 270 degrees (MediaInfo reports 90, the same turn of the sides), and pixel aspect ratios whose three
# decimals (1.333, 1.091, 0.667) put the width one pixel off: 1920x1080 shown 2560 wide, 720x576 shown 785 wide (the
# MKV stores the display aspect ratio 15:11), 2742x400 shown 1828 wide.
video 640x360 unrotated.mp4 -c:v libx264 -preset ultrafast
ff -i unrotated.mp4 -c copy -metadata:s:v:0 rotate=270 tricky_rotated_270.mp4
rm unrotated.mp4
# A rotation stored the Matroska way, as its projection's pose roll (90 degrees), which ffmpeg 5.1 does not write:
# the colour element it writes with these options has the same length as a projection element with its type, the
# roll and a void element, so the one is written over the other and no size or position in the file changes.
video 320x240 tricky_rotated_pose_roll.mkv -c:v libx264 -preset ultrafast -color_range tv -colorspace bt709 \
    -color_trc bt709 -color_primaries bt709 -write_crc32 0
colour=$(LC_ALL=C grep -obUaP '\x55\xb0\x90\x55\xba\x81\x01\x55\xb1\x81\x01\x55\xbb\x81\x01\x55\xb9\x81\x01' \
    tricky_rotated_pose_roll.mkv | cut -d: -f1)
[[ $colour =~ ^[0-9]+$ ]] || { echo "make_media.sh: no colour element to replace" >&2; exit 1; }
printf '\x76\x70\x90\x76\x71\x81\x00\x76\x75\x84\x42\xb4\x00\x00\xec\x83\x00\x00\x00' |
    dd of=tricky_rotated_pose_roll.mkv bs=1 seek="$colour" conv=notrunc status=none
for anamorphic in 1920x1080:4/3:mp4 720x576:12/11:mp4 720x576:12/11:mkv 2742x400:2/3:mp4; do
    IFS=: read -r size ratio container <<<"$anamorphic"
    ff -f lavfi -i "color=c=gray:size=$size:rate=1" -frames:v 1 -c:v libx264 -preset ultrafast -vf "setsar=$ratio" \
        "anamorphic_${size}_${ratio/\//-}.$container"
done
ff -f lavfi -i "color=c=red:size=640x480:rate=5" -f lavfi -i "color=c=blue:size=320x180:rate=5" -t 1 -map 0:v \
    -map 1:v -c:v libx264 -preset ultrafast -disposition:v:0 0 -disposition:v:1 default tricky_default_second.mkv
ff -f lavfi -i "testsrc=size=64x48" -frames:v 1 picture_0001.png
cp picture_0001.png picture_0002.png
printf 'not a video at all\n' > not_media.txt
cp not_media.txt not_media.mp4
: > empty.mp4
touch .complete
