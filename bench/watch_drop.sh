#!/usr/bin/env bash
# Files dropped into a watched folder at once against the same files sorted by a run: COUNT tiny real videos in the
# tree of bench/make_scale_tree.py (10,000 unless given) are hard-linked into a folder that `quadrel-cli --watch`
# watches, all in one go (cp -al), and the time from the end of the drop until the watch has reported every file is
# taken, less the settle time the last file must stay unchanged; beside it, a run (`--yes`) over a fresh copy of the tree. Then
# the watch is left idle and the CPU time it uses meanwhile is read from /proc. Prints one line per round and the
# best of the rounds.
#
# Usage: bench/watch_drop.sh [COUNT]
# Environment: QUADREL_SCALE_WORK (work folder, default /tmp/quadrel-scale), QUADREL_CLI (the program, default
# build/src/cli/quadrel-cli), QUADREL_WATCH_SETTLE (seconds, default 1), QUADREL_WATCH_REPEAT (rounds, default 3),
# QUADREL_WATCH_IDLE (seconds the idle watch is measured, default 5), QUADREL_WATCH_SPREAD (seconds: the tree's
# top folders are dropped one after the other over this long, as a slow copy brings them; default 0, all at once).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
work=${QUADREL_SCALE_WORK:-/tmp/quadrel-scale}
cli=$(realpath "${QUADREL_CLI:-build/src/cli/quadrel-cli}")
settle=${QUADREL_WATCH_SETTLE:-1}
repeat=${QUADREL_WATCH_REPEAT:-3}
idle=${QUADREL_WATCH_IDLE:-5}
spread=${QUADREL_WATCH_SPREAD:-0}
[[ -x $cli ]] || { echo "no program at $cli: build it (ninja -C build quadrel-cli) or set QUADREL_CLI" >&2; exit 1; }
mkdir -p "$work"
stage=$work/watch-stage-$count
python3 bench/make_scale_tree.py "$work/seeds" "$stage" "$count" >/dev/null
find "$stage" -type f -exec cat {} + >/dev/null

python3 - "$cli" "$work" "$stage" "$count" "$settle" "$repeat" "$idle" "$spread" <<'PY'
import json, os, shutil, subprocess, sys, time

cli, work, stage, count, settle, repeat, idle, spread = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), \
    float(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7]), float(sys.argv[8])
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


def fresh(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    return path


def load():
    return os.getloadavg()[0]


best = {}
for round in range(repeat):
    # The run: the same tree, sorted in one go.
    tree = fresh("watch-run")
    subprocess.run(["cp", "-al", stage, tree], check=True)
    started = time.monotonic()
    subprocess.run([cli, "--yes", "--quiet", tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run = time.monotonic() - started
    shutil.rmtree(tree)

    # The watch: an empty folder, watched, then the tree dropped into it.
    folder = fresh("watch-folder")
    os.makedirs(folder)
    watch = subprocess.Popen([cli, "--watch", "--yes", "--json", "--settle", str(settle), folder],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    while "watching" not in watch.stderr.readline():
        pass
    load_before = load()
    dropped = time.monotonic()
    if spread > 0:
        target = os.path.join(folder, "dropped")
        os.makedirs(target)
        tops = sorted(os.listdir(stage))
        for top in tops:
            subprocess.run(["cp", "-al", os.path.join(stage, top), target], check=True)
            time.sleep(spread / len(tops))
    else:
        subprocess.run(["cp", "-al", stage, os.path.join(folder, "dropped")], check=True)
    drop = time.monotonic() - dropped
    seen = 0
    batches = 0
    while seen < count:
        line = watch.stdout.readline()
        if not line:
            break
        seen += len(json.loads(line).get("files", []))
        batches += 1
    done = time.monotonic() - dropped
    busy = cpu_seconds(watch.pid)
    time.sleep(idle)
    idle_cpu = cpu_seconds(watch.pid) - busy
    watch.terminate()
    watch.wait()
    shutil.rmtree(folder)
    sorting = done - drop - settle
    print(f"round {round + 1}: run {run:.2f} s; watch {done:.2f} s after the drop ({drop:.2f} s to drop), "
          f"{sorting:.2f} s after the last file settled, {seen} files in {batches} batches, "
          f"{sorting / run:.2f} x the run; idle {idle_cpu:.2f} CPU s in {idle:.0f} s; load {load_before:.1f}",
          flush=True)
    for name, value in (("run", run), ("watch", sorting)):
        best[name] = min(best.get(name, value), value)
print(f"best of {repeat}: run {best['run']:.2f} s, watch {best['watch']:.2f} s after the last file settled ({settle} s): "
      f"{best['watch'] / best['run']:.2f} x the run")
PY
