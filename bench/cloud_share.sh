#!/usr/bin/env bash
# Quadrel's dry run against exiftool on a cloud share: a read-only FUSE view (bench/latency_fs.py) that waits
# QUADREL_CLOUD_MS (50) ms before answering each read request, as rclone, sshfs over a WAN or a NAS over a VPN do.
# Two collections are served in turn, each from a read-only loop mount:
#   mix    the 188 real-size videos of bench/slow_storage.sh (20-500 MB, thirteen containers and six long files)
#   tiny   QUADREL_CLOUD_TINY (200) small files of bench/make_corpus.sh, one in eight no video (an MP3, random bytes)
# Runs, in alternation for QUADREL_CLOUD_ROUNDS (3) rounds, the page cache dropped before each: quadrel-cli -n with
# its own choice of workers, with --jobs N for each N of QUADREL_CLOUD_JOBS ("4 8 16 32"), and exiftool -fast2
# reading width and height. Prints per run the best and the median time, the spread (slowest / fastest), the read
# requests the share answered per file, the processor time (user + system) of the best round, and exiftool's time
# over the run's (best over best); the load average before and after; and what the default chose (-v).
# Usage: bench/cloud_share.sh CLI   (root; e.g. build/src/cli/quadrel-cli)
# Environment: QUADREL_BENCH_WORK (/tmp/quadrel-bench; the mix's image is bench/slow_storage.sh's, made there once),
# QUADREL_CLOUD_MS, QUADREL_CLOUD_ROUNDS, QUADREL_CLOUD_JOBS, QUADREL_CLOUD_TINY, QUADREL_CLOUD_SETS ("mix tiny").
# Needs root (loop devices, mounts, dropping the page cache), exiftool, GNU time, python3-fusepy and libfuse2
# (bash bench/setup). Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "cloud_share.sh: $*" >&2
    exit 1
}
((EUID == 0)) || fail "needs root (loop devices, mounts and dropping the page cache)"
(($# == 1)) || fail "usage: cloud_share.sh CLI"
cli=$(realpath "$1")
[[ -x $cli ]] || fail "$1 is not an executable"
for tool in losetup mkfs.ext4 exiftool /usr/bin/time; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash bench/setup)"
done
[[ -e /dev/fuse ]] || fail "/dev/fuse is missing: the share cannot be mounted"
/usr/bin/python3 -c 'import fusepy' 2>/dev/null || fail "python3-fusepy and libfuse2 are missing (bash bench/setup)"

work=${QUADREL_BENCH_WORK:-/tmp/quadrel-bench}
latency_ms=${QUADREL_CLOUD_MS:-50}
rounds=${QUADREL_CLOUD_ROUNDS:-3}
jobs_list=${QUADREL_CLOUD_JOBS-4 8 16 32}
tiny_count=${QUADREL_CLOUD_TINY:-200}
sets=${QUADREL_CLOUD_SETS:-mix tiny}

# The collections, made once: the mix is slow_storage.sh's image; the tiny files get an image of their own.
if [[ $sets == *mix* && ! -f $work/slow/.complete ]]; then
    echo "making the collection of real-size videos once (bench/slow_storage.sh, loop only)" >&2
    QUADREL_BENCH_WORK=$work QUADREL_SLOW_KINDS=loop QUADREL_SLOW_ROUNDS=1 QUADREL_SLOW_JOBS=1 \
        bash "$here/slow_storage.sh" "$cli" >/dev/null
fi
tiny_image=$work/cloud/tiny-$tiny_count.ext4
if [[ $sets == *tiny* && ! -f $tiny_image ]]; then
    mkdir -p "$work/cloud"
    rm -rf "$work/cloud/tiny"
    bash "$here/make_corpus.sh" "$work/cloud/tiny" "$tiny_count" >/dev/null
    truncate -s 256M "$tiny_image.part"
    mkfs.ext4 -q -F -d "$work/cloud/tiny" "$tiny_image.part"
    mv "$tiny_image.part" "$tiny_image"
    rm -rf "$work/cloud/tiny"
fi

mnt=$work/cloud/mnt
share=$work/cloud/share
mkdir -p "$mnt" "$share"
loopdev=""
fusepid=""
unmount_all() {
    set +e
    if [[ -n $fusepid ]]; then
        umount "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
        kill "$fusepid" 2>/dev/null
        wait "$fusepid" 2>/dev/null
        fusepid=""
    fi
    mountpoint -q "$mnt" && { umount "$mnt" || umount -l "$mnt"; }
    [[ -n $loopdev ]] && losetup -d "$loopdev"
    loopdev=""
    set -e
}
trap unmount_all EXIT
trap 'exit 130' INT TERM

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
# A new name each time: the kernel would answer an old one from its cache.
share_reads() { cat "$share/.reads.$(date +%s%N)"; }

# timed COMMAND...: on a cold page cache; prints seconds, processor seconds (user + system) and the share's reads.
timed() {
    local before after start end cpu
    drop_caches
    before=$(share_reads)
    start=$(date +%s.%N)
    # exiftool exits non-zero for files it knows nothing of; the timing still counts.
    /usr/bin/time -o "$work/cloud/time" -f "%U %S" "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    after=$(share_reads)
    cpu=$(tail -1 "$work/cloud/time")
    python3 -c "import sys; u, s = sys.argv[3].split()[-2:]; print(float(sys.argv[2]) - float(sys.argv[1]), float(u) + float(s))" \
        "$start" "$end" "$cpu" | tr '\n' ' '
    echo "$((after - before))"
}

declare -a names=() commands=()
names+=("quadrel -n (its own choice)")
commands+=("$cli -n --suffixes *")
for n in $jobs_list; do
    names+=("quadrel -n --jobs $n")
    commands+=("$cli -n --jobs $n --suffixes *")
done
names+=("exiftool -fast2")
commands+=("exiftool -q -q -fast2 -r -ext * -ImageWidth -ImageHeight")

echo "# Cloud share: a read-only FUSE view answering each read request after $latency_ms ms"
echo "# $rounds rounds in alternation, page cache dropped before each run; $(nproc) processors"
for set in $sets; do
    case $set in
    mix) image=$work/slow/image.ext4 title="188 real-size videos (20-500 MB)" ;;
    tiny) image=$tiny_image title="$tiny_count small files, one in eight no video" ;;
    *) fail "unknown collection $set" ;;
    esac
    loopdev=$(losetup --find --show --read-only --direct-io=on "$image")
    mount -o ro,noatime "$loopdev" "$mnt"
    /usr/bin/python3 "$here/latency_fs.py" "$mnt" "$share" "$latency_ms" ro 2>"$work/cloud/latency_fs.log" &
    fusepid=$!
    for _ in $(seq 50); do
        [[ -f $share/.reads.0 ]] && break
        sleep 0.1
    done
    [[ -f $share/.reads.0 ]] || fail "the FUSE view did not come up on $share"
    files=$(find "$share" -type f | wc -l)

    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    declare -A times=() cpus=() reads=()
    for ((round = 0; round < rounds; round++)); do
        for r in "${!names[@]}"; do
            read -ra command <<<"${commands[$r]}"
            read -r secs cpu requests < <(timed "${command[@]}" "$share")
            times[$r]+="$secs "
            cpus[$r]+="$cpu "
            reads[$r]+="$requests "
        done
    done
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    drop_caches
    chosen=$("$cli" -n -v --suffixes '*' "$share" 2>/dev/null | grep "files measured at a time" || true)

    echo
    echo "## $title: $files files"
    echo
    echo "Load average $load_before before, $load_after after. The default: ${chosen:-(not shown)}"
    echo
    echo "| run | best s | median s | slowest / fastest | share reads per file | CPU s (best round) | exiftool's time / this |"
    echo "|---|---|---|---|---|---|---|"
    exif=$((${#names[@]} - 1))
    for r in "${!names[@]}"; do
        python3 - "${names[$r]}" "${times[$r]}" "${cpus[$r]}" "${reads[$r]}" "${times[$exif]}" "$files" <<'EOF'
import statistics, sys
name, times, cpus, reads, exif, files = sys.argv[1:]
times = [float(t) for t in times.split()]
cpus = [float(c) for c in cpus.split()]
reads = [int(n) for n in reads.split()]
best = min(range(len(times)), key=times.__getitem__)
exif_best = min(float(t) for t in exif.split())
print("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
    name, times[best], statistics.median(times), max(times) / times[best], reads[best] / int(files), cpus[best],
    exif_best / times[best]))
EOF
    done
    python3 - "${times[0]}" "$(for r in "${!names[@]}"; do ((r == 0 || r == exif)) || echo -n "${times[$r]}|"; done)" <<'EOF'
import sys
default = min(float(t) for t in sys.argv[1].split())
others = [min(float(t) for t in group.split()) for group in sys.argv[2].split("|") if group.strip()]
if others:
    print("\nThe default's best time / the best --jobs: %.2f" % (default / min(others)))
EOF
    unset times cpus reads
    unmount_all
done
