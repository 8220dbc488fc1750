#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its files and dependencies, unpacks it into a temporary
# root and runs the unpacked command line; lints it when lintian is installed.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/package/quadrel_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single quadrel_*.deb"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for package in libmediainfo0v5 libc6 libstdc++6 libqt6widgets6 libqt6dbus6 libicu72; do
    grep -qxF "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done

[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-translations-l10n* ]] ||
    fail "Recommends lacks qt6-translations-l10n: $(dpkg-deb -f "$deb" Recommends)"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quadrel ./usr/bin/quadrel-cli ./usr/share/applications/quadrel.desktop \
    ./usr/share/metainfo/org.quadrel.Quadrel.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/quadrel.png \
    ./usr/share/icons/hicolor/scalable/apps/quadrel.svg ./usr/share/man/man1/quadrel-cli.1.gz \
    ./usr/share/man/man1/quadrel.1.gz ./usr/share/bash-completion/completions/quadrel-cli \
    ./usr/share/doc/quadrel/copyright ./usr/share/doc/quadrel/changelog.gz \
    ./usr/share/locale/zh_CN/LC_MESSAGES/quadrel-cli.mo; do
    grep -qxF "$file" <<<"$listing" || fail "the package lacks $file"
done
! grep -q 'portable' <<<"$listing" || fail "the package holds a .portable marker"

dpkg -x "$deb" "$work/root"
version=$(HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
    "$work/root/usr/bin/quadrel-cli" --version)
[[ $version == "quadrel-cli $(dpkg-deb -f "$deb" Version)" ]] || fail "unpacked quadrel-cli --version said: $version"

if command -v lintian >/dev/null; then
    # Only informational tags remain (hardening-no-bindnow, hardening-no-fortify-functions,
    # binary-has-unneeded-section): the package carries the build tree's own compiler flags.
    lintian --fail-on error,warning "$deb" || fail "lintian"
else
    echo "lintian is not installed: the package was not linted"
fi
echo "package test passed"
