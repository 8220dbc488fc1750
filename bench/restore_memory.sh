#!/usr/bin/env bash
# Peak memory of a restore from a large move log: LINES lines (2 million unless given, about 200 MB) naming files
# that are not there, so every line is read, judged and written back. Prints the log's size and the peak RSS.
# Usage: bench/restore_memory.sh [LINES]  (run after a build; uses build/src/cli/quadrel-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/v/merrowin"
python3 - "$work/v" "$lines" <<'PY'
import sys
root, count = sys.argv[1], int(sys.argv[2])
with open(root + "/merrowin/log.log", "w") as log:
    for i in range(count):
        log.write(f"{root}/in/folder/clip_{i:09d}.mp4->{root}/1920_1080/clip_{i:09d}_x.mp4\r\n")
PY
echo "log: $(stat -c %s "$work/v/merrowin/log.log") bytes, $lines lines"
/usr/bin/time -f "peak RSS: %M KiB, %e s" build/src/cli/quadrel-cli --restore "$work/v" >/dev/null || true
