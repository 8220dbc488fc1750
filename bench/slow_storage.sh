#!/usr/bin/env bash
# Quadrel against exiftool on slow storage, the page cache dropped before every run. A collection of 188 real-size
# videos (20-500 MB: MP4 with the index at the start and at the end, MOV, MKV, WebM, AVI, TS, M2TS, MPEG-PS, MXF, Ogg,
# FLV, WMV, 14 of each in 14 folders, and six long ones) sits on ext4 in a loop-mounted image, read three ways:
#   loop        the loop device as it is (this machine's disk is virtual and fast)
#   throttled   the same, limited by the block I/O controller to 30 MB/s and 100 read requests/s (a USB hard disk)
#   share       a read-only FUSE view of it that waits 5 ms before answering each read request (a network share)
# Runs: quadrel-cli -n (and --jobs N for each N of QUADREL_SLOW_JOBS when the binary has --jobs), exiftool -fast2
# reading width and height. Each run's time is the best of QUADREL_SLOW_ROUNDS rounds run in alternation; read
# requests per file are the loop device's (the block I/O controller's count) and, on the share, the FUSE view's.
# Usage: bench/slow_storage.sh [LABEL=]CLI...   (e.g. before=old/quadrel-cli after=build/src/cli/quadrel-cli)
# Environment: QUADREL_BENCH_WORK (corpora and the image are made once there; /tmp/quadrel-bench),
# QUADREL_SLOW_ROUNDS (3), QUADREL_SLOW_JOBS ("1 2 4 8 16"), QUADREL_SLOW_KINDS ("loop throttled share"),
# QUADREL_SLOW_BPS (30000000), QUADREL_SLOW_IOPS (100), QUADREL_SLOW_MS (5).
# Needs root (loop devices, mounts, the block I/O controller, dropping the page cache), exiftool, ffmpeg, and for
# the share python3-fusepy and libfuse2 (bench/setup installs them). Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "slow_storage.sh: $*" >&2
    exit 1
}
((EUID == 0)) || fail "needs root (loop devices, mounts, the block I/O controller and dropping the page cache)"
(($# > 0)) || fail "usage: slow_storage.sh [LABEL=]CLI..."
for tool in losetup mkfs.ext4 exiftool ffmpeg; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash bench/setup)"
done
declare -a labels=() clis=()
for arg in "$@"; do
    label=quadrel cli=$arg
    [[ $arg == *=* ]] && label=${arg%%=*} cli=${arg#*=}
    [[ -x $cli ]] || fail "$cli is not an executable"
    labels+=("$label")
    clis+=("$(realpath "$cli")")
done

work=${QUADREL_BENCH_WORK:-/tmp/quadrel-bench}
rounds=${QUADREL_SLOW_ROUNDS:-3}
jobs_list=${QUADREL_SLOW_JOBS:-1 2 4 8 16}
kinds=${QUADREL_SLOW_KINDS:-loop throttled share}
bps=${QUADREL_SLOW_BPS:-30000000}
iops=${QUADREL_SLOW_IOPS:-100}
latency_ms=${QUADREL_SLOW_MS:-5}
if [[ $kinds == *share* ]]; then
    [[ -e /dev/fuse ]] || fail "/dev/fuse is missing: the share cannot be mounted"
    /usr/bin/python3 -c 'import fusepy' 2>/dev/null || fail "python3-fusepy and libfuse2 are missing (bash bench/setup)"
fi

# The block I/O controller: cgroup v1's blkio where it is mounted, else v2's io.
if [[ -f /sys/fs/cgroup/blkio/blkio.throttle.read_iops_device ]]; then
    cgroot=/sys/fs/cgroup/blkio
    cgversion=1
elif [[ -f /sys/fs/cgroup/cgroup.controllers ]] && grep -qw io /sys/fs/cgroup/cgroup.controllers; then
    cgroot=/sys/fs/cgroup
    cgversion=2
else
    fail "no block I/O controller (cgroup v1 blkio or v2 io) to throttle and count reads with"
fi

# The collection, made once: copies of the validation corpus's containers, and a few long files made by repeating
# one encode without re-encoding.
large=$work/large
[[ -f $large/.complete ]] || bash "$here/make_large_corpus.sh" "$large" >/dev/null
image=$work/slow/image.ext4
if [[ ! -f $work/slow/.complete ]]; then
    echo "making the collection and its image under $work/slow (once)" >&2
    rm -rf "$work/slow"
    mkdir -p "$work/slow/files"
    seeds=(h264_index_at_end.mp4 h264_faststart.mp4 h264.mov h264.mkv vp9.webm h264.avi h264.ts h264.m2ts
        mpeg2.mpg mpeg2.mxf theora.ogv h264.flv wmv2.wmv)
    for ((i = 0; i < 14 * ${#seeds[@]}; i++)); do
        seed=${seeds[$((i % ${#seeds[@]}))]}
        mkdir -p "$work/slow/files/folder$((i % 14))"
        cp "$large/$seed" "$work/slow/files/folder$((i % 14))/file$i.${seed#*.}"
    done
    mkdir -p "$work/slow/files/long"
    long() { ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop "$1" -i "$large/h264.mkv" -c copy "${@:2}"; }
    long 15 "$work/slow/files/long/index_at_end.mp4"
    long 9 -movflags +faststart "$work/slow/files/long/faststart.mp4"
    long 7 "$work/slow/files/long/long.mkv"
    long 11 "$work/slow/files/long/long.ts"
    long 5 "$work/slow/files/long/long.mov"
    long 3 -f mpegts -mpegts_m2ts_mode 1 "$work/slow/files/long/long.m2ts"
    megabytes=$(du -sm "$work/slow/files" | cut -f1)
    truncate -s "$((megabytes * 11 / 10 + 256))M" "$image"
    mkfs.ext4 -q -F -d "$work/slow/files" "$image"
    rm -rf "$work/slow/files"
    touch "$work/slow/.complete"
fi

mnt=$work/slow/mnt
share=$work/slow/share
loopdev=""
fusepid=""
cgroups=()
cleanup() {
    set +e
    if [[ -n $fusepid ]]; then
        umount "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
        kill "$fusepid" 2>/dev/null
        wait "$fusepid" 2>/dev/null
    fi
    mountpoint -q "$mnt" && { umount "$mnt" || umount -l "$mnt"; }
    [[ -n $loopdev ]] && losetup -d "$loopdev"
    for cg in "${cgroups[@]}"; do
        # Anything still inside goes back to the root group first.
        while read -r pid; do echo "$pid" >"$cgroot/cgroup.procs"; done <"$cg/cgroup.procs" 2>/dev/null
        rmdir "$cg"
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$mnt" "$share"
# Direct I/O: the loop device's reads reach the image file as they are, not through a second page cache. Mounted
# writable, since a dry run checks that each folder could take its moves; it writes nothing.
loopdev=$(losetup --find --show --direct-io=on "$image")
mount -o noatime "$loopdev" "$mnt"
device=$(lsblk -ndo MAJ:MIN "$loopdev" | tr -d ' ')
files=$(find "$mnt" -type f | wc -l)
megabytes=$(du -sm "$mnt" | cut -f1)

# make_cgroup NAME BPS IOPS: a group whose reads from the loop device are limited (0: not limited, but counted).
make_cgroup() {
    local cg=$cgroot/$1
    mkdir -p "$cg"
    cgroups+=("$cg")
    if ((cgversion == 1)); then
        # A limit that never binds still turns the controller on for the device, which then counts every request.
        echo "$device $(($2 > 0 ? $2 : 1 << 40))" >"$cg/blkio.throttle.read_bps_device"
        echo "$device $(($3 > 0 ? $3 : 1 << 30))" >"$cg/blkio.throttle.read_iops_device"
    else
        grep -qw io "$cgroot/cgroup.subtree_control" || echo +io >"$cgroot/cgroup.subtree_control"
        if (($2 > 0)); then echo "$device rbps=$2 riops=$3" >"$cg/io.max"; fi
    fi
}
# device_reads NAME: the read requests the group has sent to the loop device so far.
device_reads() {
    local cg=$cgroot/$1
    if ((cgversion == 1)); then
        awk -v d="$device" '$1 == d && $2 == "Read" { print $3; found = 1 } END { if (!found) print 0 }' \
            "$cg/blkio.throttle.io_serviced"
    else
        awk -v d="$device" '$1 == d { for (i = 2; i <= NF; i++) if ($i ~ /^rios=/) { sub(/rios=/, "", $i); print $i; found = 1 } }
            END { if (!found) print 0 }' "$cg/io.stat"
    fi
}
make_cgroup quadrel-slow-counted 0 0
make_cgroup quadrel-slow-throttled "$bps" "$iops"

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
share_reads() {
    # A new name each time: the kernel would answer an old one from its cache.
    if [[ -n $fusepid ]]; then cat "$share/.reads.$(date +%s%N)"; else echo 0; fi
}

# timed GROUP COMMAND...: runs the command inside the group on a cold page cache; prints seconds, device reads and
# share reads.
timed() {
    local group=$1 before after share_before share_after start end
    shift
    drop_caches
    before=$(device_reads "$group")
    share_before=$(share_reads)
    start=$(date +%s.%N)
    # Peers exit non-zero when some files are not what they expect; the timing still counts.
    (
        echo "$BASHPID" >"$cgroot/$group/cgroup.procs"
        exec "$@" >/dev/null 2>&1
    ) || true
    end=$(date +%s.%N)
    after=$(device_reads "$group")
    share_after=$(share_reads)
    echo "$(python3 -c "print($end - $start)") $((after - before)) $((share_after - share_before))"
}

# The runs: each build as it comes, with each worker count when it has --jobs, then exiftool.
declare -a run_names=() run_commands=()
for i in "${!clis[@]}"; do
    run_names+=("${labels[$i]} -n")
    run_commands+=("${clis[$i]} -n --suffixes *")
    if "${clis[$i]}" --help 2>&1 | grep -q -- --jobs; then
        for n in $jobs_list; do
            run_names+=("${labels[$i]} -n --jobs $n")
            run_commands+=("${clis[$i]} -n --jobs $n --suffixes *")
        done
    fi
done
# What walking the folders and reading every file's attributes costs alone: the file-system metadata.
run_names+=("du -s (metadata only)")
run_commands+=("du -s")
run_names+=("exiftool -fast2")
run_commands+=("exiftool -q -q -fast2 -r -ext * -ImageWidth -ImageHeight")

echo "# Slow storage: $files files, $megabytes MB; best of $rounds rounds, page cache dropped before each run"
echo "# $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; cgroup v$cgversion"
for kind in $kinds; do
    group=quadrel-slow-counted
    root=$mnt
    case $kind in
    loop) title="loop-mounted ext4, no limit" ;;
    throttled)
        title="the same, limited to $((bps / 1000000)) MB/s and $iops read requests/s"
        group=quadrel-slow-throttled
        ;;
    share)
        title="read-only FUSE view adding $latency_ms ms to each read request"
        # The view's own reads from the loop device are counted in the group too.
        (
            echo "$BASHPID" >"$cgroot/$group/cgroup.procs"
            exec /usr/bin/python3 "$here/latency_fs.py" "$mnt" "$share" "$latency_ms"
        ) 2>"$work/slow/latency_fs.log" &
        fusepid=$!
        for _ in $(seq 50); do
            [[ -f $share/.reads.0 ]] && break
            sleep 0.1
        done
        [[ -f $share/.reads.0 ]] || fail "the FUSE view did not come up on $share"
        root=$share
        ;;
    *) fail "unknown storage kind $kind" ;;
    esac
    declare -A best=() reads=() share_per=()
    for ((round = 0; round < rounds; round++)); do
        for r in "${!run_names[@]}"; do
            read -ra command <<<"${run_commands[$r]}"
            read -r secs requests shared < <(timed "$group" "${command[@]}" "$root")
            if [[ -z ${best[$r]:-} ]] || python3 -c "import sys; sys.exit(0 if $secs < ${best[$r]} else 1)"; then
                best[$r]=$secs
                reads[$r]=$requests
                share_per[$r]=$shared
            fi
        done
    done
    exif=${best[$((${#run_names[@]} - 1))]}
    echo
    echo "## $title"
    echo
    if [[ $kind == share ]]; then
        echo "| run | seconds | files/s | device reads per file | share reads per file | exiftool's time / this |"
        echo "|---|---|---|---|---|---|"
    else
        echo "| run | seconds | files/s | device reads per file | exiftool's time / this |"
        echo "|---|---|---|---|---|"
    fi
    for r in "${!run_names[@]}"; do
        python3 - "${run_names[$r]}" "${best[$r]}" "${reads[$r]}" "${share_per[$r]}" "$exif" "$files" "$kind" <<'EOF'
import sys
name, secs, reads, shared, exif, files, kind = sys.argv[1:]
secs, reads, shared, exif, files = float(secs), int(reads), int(shared), float(exif), int(files)
cells = [name, "%.2f" % secs, "%.0f" % (files / secs), "%.2f" % (reads / files)]
if kind == "share":
    cells.append("%.2f" % (shared / files))
cells.append("%.2f" % (exif / secs))
print("| " + " | ".join(cells) + " |")
EOF
    done
    unset best reads share_per
    if [[ $kind == share ]]; then
        umount "$share"
        wait "$fusepid" || true
        fusepid=""
    fi
done
