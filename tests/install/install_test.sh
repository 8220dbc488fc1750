#!/usr/bin/env bash
# Installs the build tree into a temporary root and runs the installed programs there: installed, every file they
# write goes to the user's XDG folders; with a .portable file beside them, beside the programs.
# Usage: install_test.sh BUILD_DIR TEST_MEDIA_DIR
set -euo pipefail
build=$1
media=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root=$work/root/usr
bin=$root/bin

for file in bin/quadrel bin/quadrel-cli share/applications/quadrel.desktop \
    share/metainfo/org.quadrel.Quadrel.metainfo.xml share/icons/hicolor/scalable/apps/quadrel.svg \
    share/man/man1/quadrel.1.gz share/man/man1/quadrel-cli.1.gz share/bash-completion/completions/quadrel-cli \
    share/doc/quadrel/copyright share/doc/quadrel/changelog.gz share/doc/quadrel/json.md share/locale/zh_CN/LC_MESSAGES/quadrel-cli.mo; do
    [[ -f $root/$file ]] || fail "not installed: $file"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/quadrel.png
    # The width and height of a PNG are the big-endian words at bytes 16 and 20.
    read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
    ((header[2] * 256 + header[3] == size && header[6] * 256 + header[7] == size)) ||
        fail "$png is not $size x $size pixels"
done
[[ -z $(find "$work/root" -name .portable) ]] || fail "a .portable marker was installed"

# The watch unit names the installed program; it passes systemd's own check, its instance being a folder.
unit=$root/lib/systemd/user/quadrel-watch@.service
[[ -f $unit ]] || fail "not installed: lib/systemd/user/quadrel-watch@.service"
grep -qx 'ExecStart=/usr/bin/quadrel-cli --watch --yes %f' "$unit" || fail "the unit's ExecStart: $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
    units=$(mktemp -d)
    sed "s#/usr/bin/quadrel-cli#$bin/quadrel-cli#" "$unit" >"$units/quadrel-watch@home-user-Downloads.service"
    MANPATH=$root/share/man systemd-analyze verify "$units/quadrel-watch@home-user-Downloads.service" ||
        fail "systemd-analyze verify"
    rm -rf "$units"
fi

desktop-file-validate "$root/share/applications/quadrel.desktop" || fail "desktop-file-validate"
# A program that moves files must never become the one that opens folders.
! grep -q '^MimeType=' "$root/share/applications/quadrel.desktop" || fail "the menu entry claims a file type"
for action in share/kio/servicemenus/quadrel.desktop share/nemo/actions/quadrel.nemo_action \
    share/file-manager/actions/quadrel.desktop; do
    grep -q '^Exec=quadrel %F$' "$root/$action" || fail "not installed, or not starting quadrel: $action"
done
appstreamcli validate --no-net "$root/share/metainfo/org.quadrel.Quadrel.metainfo.xml" ||
    fail "appstreamcli validate"
for page in quadrel quadrel-cli; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "manual page $page: $warnings"
done

if [[ -f /usr/share/bash-completion/bash_completion ]]; then
    completions=$(bash -c 'source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_WORDS=(quadrel-cli --re) COMP_CWORD=1 COMP_LINE="quadrel-cli --re" COMP_POINT=16
        _quadrel_cli quadrel-cli --re quadrel-cli
        echo "${COMPREPLY[*]}"' _ "$root/share/bash-completion/completions/quadrel-cli")
    [[ $completions == --restore ]] || fail "bash completion of --re gave '$completions'"
fi

# Every file the programs write, relative to the temporary folder, except the videos and the caches that the
# toolkit's font library may fill.
written() {
    (cd "$work" && find . \( -path ./root/usr/share -o -path ./root/usr/lib -o -path ./videos -o -path ./cache \) \
        -prune -o -type f -print |
        sort)
}
make_videos() {
    rm -rf "$work/videos"
    mkdir -p "$work/videos/sub"
    cp "$media/video_640x360.mp4" "$work/videos/a.mp4"
    cp "$media/video_320x240.mkv" "$work/videos/sub/b.mkv"
}
start_dialog() {
    # The dialog saves a picture of itself once shown and then ends.
    QT_QPA_PLATFORM=offscreen QUADREL_SCREENSHOT="$work/shot.png" timeout 60 "$bin/quadrel" >/dev/null 2>&1 ||
        fail "the dialog did not start and end"
    rm -f "$work/shot.png"
}
sort_and_restore() {
    "$bin/quadrel-cli" -y "$work/videos" </dev/null >/dev/null || fail "the sort failed"
    [[ -f $work/videos/640_360/a.mp4 ]] || fail "a.mp4 was not sorted"
    "$bin/quadrel-cli" --restore "$work/videos" </dev/null >/dev/null || fail "the restore failed"
    [[ -f $work/videos/a.mp4 && -f $work/videos/sub/b.mkv ]] || fail "the restore did not put the files back"
}
expect_written() {
    local expected actual
    expected=$(printf '%s\n' "$@" | sort)
    actual=$(written)
    [[ $actual == "$expected" ]] || fail "files written: expected
$expected
got
$actual"
}

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
today=$(date +%Y年%m月%d日).log
default_settings=$'\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = true\r\nINI_PATH_DIRS = \r\nINI_PATH_FILES = \r\nINI_FILE_SUFFIXS = *\r'

# Installed: the dialog writes its first settings file under the config folder, the command line reads it and
# writes its history under the state folder.
make_videos
start_dialog
expect_written ./root/usr/bin/quadrel ./root/usr/bin/quadrel-cli ./config/quadrel/quadrel.ini
[[ $(cat "$work/config/quadrel/quadrel.ini") == "$default_settings" ]] || fail "the dialog's first settings file"
sed -i 's/^INI_FILE_SUFFIXS = \*/INI_FILE_SUFFIXS = mkv/' "$work/config/quadrel/quadrel.ini"
"$bin/quadrel-cli" -y "$work/videos" </dev/null >/dev/null || fail "the sort failed"
[[ -f $work/videos/320_240/b.mkv && -f $work/videos/a.mp4 ]] ||
    fail "the command line did not take its suffixes from the dialog's settings file"
"$bin/quadrel-cli" --restore "$work/videos" </dev/null >/dev/null || fail "the restore failed"
rm "$work/config/quadrel/quadrel.ini"
sort_and_restore
expect_written ./root/usr/bin/quadrel ./root/usr/bin/quadrel-cli "./state/quadrel/$today"
[[ $(grep -c $'\r$' "$work/state/quadrel/$today") == 4 ]] || fail "four history lines expected"

# Portable: everything beside the programs, nothing in the user's folders.
rm -rf "$work/config" "$work/state"
touch "$bin/.portable"
make_videos
start_dialog
sort_and_restore
expect_written ./root/usr/bin/quadrel ./root/usr/bin/quadrel-cli ./root/usr/bin/.portable ./root/usr/bin/quadrel.ini \
    "./root/usr/bin/$today"
[[ $(cat "$bin/quadrel.ini") == "$default_settings" ]] || fail "the portable dialog's first settings file"
echo "install test passed"
