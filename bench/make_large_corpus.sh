#!/usr/bin/env bash
# Makes the validation corpus of real-size videos (about 20-40 MB each): every container and video codec this
# machine's ffmpeg writes, plus the hard cases for a limited read (rotated, anamorphic, two video streams, audio
# before video, a transport stream whose video starts late, two video streams whose first starts late, a picture size that changes mid-stream), an
# audio-only file and a file that is not media. Content is a noisy test pattern at a high bit rate, so sizes are
# realistic while the encoders' fastest presets keep the set-up short. Encodes run one after another.
# Usage: make_large_corpus.sh OUTPUT_FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -threads 2 "$@"; }
# inputs SIZE SECONDS: a noisy test pattern and a tone, as ffmpeg inputs.
inputs() {
    printf '%s\n' -f lavfi -i "testsrc2=size=$1:rate=25,noise=alls=12:allf=t" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2" -t "$2"
}
mapfile -t src720 < <(inputs 1280x720 30)
mapfile -t short720 < <(inputs 1280x720 20)
mapfile -t src576 < <(inputs 720x576 30)

# Elementary encodes, each remuxed below into several containers.
ff "${src720[@]}" -c:v libx264 -preset ultrafast -b:v 8M -c:a aac -b:a 128k "$work/h264.mkv"
ff "${short720[@]}" -c:v libx265 -preset ultrafast -b:v 10M -x265-params log-level=error -c:a aac \
    "$work/hevc.mkv"
ff "${src720[@]}" -c:v mpeg2video -b:v 8M -maxrate 10M -bufsize 4M -c:a mp2 -b:a 192k "$work/mpeg2.mkv"
ff "${src576[@]}" -c:v mpeg2video -flags +ilme+ildct -top 1 -b:v 9M -maxrate 9.8M -bufsize 1835k -aspect 16:9 \
    -c:a mp2 -b:a 192k "$work/mpeg2i.mkv"
ff "${src720[@]}" -c:v mpeg4 -b:v 8M -c:a libmp3lame -b:a 128k "$work/mpeg4.mkv"
ff "${src576[@]}" -c:v libx264 -preset ultrafast -b:v 8M -vf setsar=64/45 -c:a aac "$work/anamorphic.mkv"
ff -f lavfi -i "testsrc2=size=640x360:rate=25,noise=alls=12:allf=t" -t 30 -c:v libx264 -preset ultrafast \
    -b:v 2M "$work/small.mkv"

ff -i "$work/h264.mkv" -c copy h264_index_at_end.mp4
ff -i "$work/h264.mkv" -c copy -movflags +faststart h264_faststart.mp4
ff -i "$work/h264.mkv" -c copy h264.mov
ff -i "$work/h264.mkv" -c copy h264.mkv
ff -i "$work/h264.mkv" -c copy -bsf:v h264_mp4toannexb h264.avi
ff -i "$work/h264.mkv" -c copy h264.ts
ff -i "$work/h264.mkv" -c copy -f mpegts -mpegts_m2ts_mode 1 h264.m2ts
ff -i "$work/h264.mkv" -c copy h264.flv
ff -i "$work/h264.mkv" -c copy h264.3gp
ff -i "$work/hevc.mkv" -c copy -tag:v hvc1 hevc.mp4
ff -i "$work/hevc.mkv" -c copy hevc.mkv
ff -i "$work/hevc.mkv" -c copy hevc.ts
ff -i "$work/mpeg2.mkv" -c copy -f vob mpeg2.mpg
ff -i "$work/mpeg2.mkv" -c copy mpeg2.ts
ff -i "$work/mpeg2.mkv" -c copy -f mpegts -mpegts_m2ts_mode 1 mpeg2.m2ts
ff -i "$work/mpeg2.mkv" -c:v copy -c:a pcm_s16le mpeg2.mxf
ff -i "$work/mpeg2i.mkv" -c copy -f vob mpeg2_interlaced.mpg
ff -i "$work/mpeg2i.mkv" -c copy mpeg2_interlaced.ts
ff -i "$work/mpeg2i.mkv" -c:v copy -c:a pcm_s16le mpeg2_interlaced.mxf
ff -i "$work/mpeg4.mkv" -c copy mpeg4.avi
ff -i "$work/mpeg4.mkv" -c copy mpeg4.mp4
ff -i "$work/mpeg4.mkv" -c copy mpeg4.mkv
ff "${short720[@]}" -c:v libvpx -deadline realtime -cpu-used 8 -b:v 10M -c:a libvorbis vp8.webm
ff "${short720[@]}" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 10M -c:a libopus vp9.webm
ff -i vp9.webm -c copy vp9.mkv
ff "${src720[@]}" -c:v wmv2 -b:v 8M -c:a wmav2 wmv2.wmv
ff "${src720[@]}" -c:v msmpeg4 -b:v 8M -c:a wmav2 -f asf msmpeg4.asf
ff "${src720[@]}" -c:v libtheora -b:v 8M -c:a libvorbis theora.ogv
ff "${src720[@]}" -c:v flv -b:v 8M -c:a libmp3lame -ar 44100 sorenson.flv

# Hard cases for a read that stops early.
ff -i "$work/h264.mkv" -c copy -metadata:s:v:0 rotate=90 rotated.mp4
ff -i "$work/h264.mkv" -c copy -metadata:s:v:0 rotate=270 rotated.mov
ff -i "$work/anamorphic.mkv" -c copy anamorphic.mp4
ff -i "$work/anamorphic.mkv" -c copy anamorphic.mkv
ff -i "$work/anamorphic.mkv" -c copy anamorphic.ts
ff -i "$work/mpeg2i.mkv" -c copy -aspect 16:9 anamorphic_mpeg2.mkv
for ext in mp4 mkv ts avi; do
    # AVI keeps H.264 in Annex B form.
    annexb=()
    [[ $ext == avi ]] && annexb=(-bsf:v h264_mp4toannexb)
    ff -i "$work/h264.mkv" -i "$work/small.mkv" -map 0:v -map 1:v -map 0:a -c copy "${annexb[@]}" "two_video.$ext"
    ff -i "$work/small.mkv" -i "$work/h264.mkv" -map 0:v -map 1:v -map 1:a -c copy "${annexb[@]}" \
        "two_video_small_first.$ext"
    ff -i "$work/h264.mkv" -map 0:a -map 0:v -c copy "${annexb[@]}" "audio_first.$ext"
done
# Thirty seconds of loud audio (about 2.4 MB) before the first video packet; the video is listed from the start.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -itsoffset 30 -i "$work/h264.mkv" \
    -map 0:a -map 1:v -c:v copy -c:a ac3 -b:a 640k late_video.ts
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -itsoffset 30 -i "$work/mpeg2.mkv" \
    -map 0:a -map 1:v -c:v copy -c:a mp2 -b:a 384k -f vob late_video.mpg
# Two video streams where the first listed starts twenty seconds in, after the second one's data.
ff -itsoffset 20 -i two_video_small_first.mkv -i two_video_small_first.mkv -map 0:v:1 -map 1:v:0 -map 1:a -c copy \
    late_first_video.ts
ff -itsoffset 20 -i two_video_small_first.mkv -i two_video_small_first.mkv -map 0:v:1 -map 1:v:0 -map 1:a -c copy \
    late_first_video.mkv
# The picture size changes halfway: 720p, then 576i.
ff -i "$work/h264.mkv" -c copy -f mpegts "$work/part1.ts"
ff -i "$work/anamorphic.mkv" -c copy -f mpegts "$work/part2.ts"
cat "$work/part1.ts" "$work/part2.ts" > size_change.ts
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" -c:a libmp3lame -b:a 320k audio_only.mp3
head -c 30000000 /dev/urandom > not_media.mp4
touch .complete
echo "large corpus: $(find . -type f ! -name .complete | wc -l) files, $(du -sh . | cut -f1) under $out"
