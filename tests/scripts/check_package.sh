#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian package, unpacks it into a scratch root as dpkg would install it, and runs the
# installed program from there with a home of its own: its version, a conversion of the shipped
# example, and a failing conversion whose message must come in French from the table in
# usr/share/ostrelo (German is the texts' source language, so only another language shows the table
# was found). Where they are installed, lintian must find no error and no warning in the package, and
# appstreamcli and desktop-file-validate must accept its software-centre entry and menu entry.
#
# Usage: check_package.sh BUILD_FOLDER SOURCE_FOLDER WITH_WINDOW(ON|OFF)
set -eu
build=$1
source=$2
window=$3

fail() {
    echo "check_package: $*" >&2
    exit 1
}

command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev); run tools/install-deps"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
set -- "$scratch"/package/ostrelo_*.deb
[ -f "$1" ] || fail "cpack made no ostrelo_*.deb"
deb=$1

# The control fields, and dependencies found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Package)" = ostrelo ] || fail "package name is not ostrelo"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Ostrelo maintainers <info@ostrelo.example.org>" ] || fail "wrong maintainer"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libstdc++6*) ;; *) fail "no library dependencies: '$depends'" ;; esac
if [ "$window" = ON ]; then
    case "$depends" in *libqt6widgets6*) ;; *) fail "no Qt dependency: '$depends'" ;; esac
    # The picture of what a conversion changed needs Qt's SVG renderer.
    case "$depends" in *libqt6svg6*) ;; *) fail "no Qt SVG dependency: '$depends'" ;; esac
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
expected="usr/bin/ostrelo usr/share/ostrelo/translate.dat usr/share/man/man1/ostrelo.1.gz
    usr/share/doc/ostrelo/copyright usr/share/doc/ostrelo/changelog.gz"
if [ "$window" = ON ]; then
    expected="$expected usr/bin/ostrelo-gui usr/share/man/man1/ostrelo-gui.1.gz
        usr/share/applications/ostrelo.desktop usr/share/icons/hicolor/scalable/apps/ostrelo.svg
        usr/share/metainfo/org.example.ostrelo.metainfo.xml"
fi
for file in $expected; do
    [ -f "$root/$file" ] || fail "the package lacks $file"
done
gzip -t "$root/usr/share/man/man1/ostrelo.1.gz" "$root/usr/share/doc/ostrelo/changelog.gz" ||
    fail "a compressed page of the package is damaged"
grep -q "^License: Apache-2.0" "$root/usr/share/doc/ostrelo/copyright" || fail "the copyright file names no licence"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
        { cat "$scratch/lintian.txt" >&2; fail "lintian found errors or warnings"; }
else
    echo "check_package: lintian is not installed; its check is skipped"
fi
if [ "$window" = ON ]; then
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.ostrelo.metainfo.xml" \
            >"$scratch/appstream.txt" 2>&1 || { cat "$scratch/appstream.txt" >&2; fail "appstreamcli refused the metainfo"; }
    else
        echo "check_package: appstreamcli is not installed; its check is skipped"
    fi
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$root/usr/share/applications/ostrelo.desktop" || fail "the desktop entry is not valid"
    else
        echo "check_package: desktop-file-validate is not installed; its check is skipped"
    fi
fi
shipped=$root/usr/share/ostrelo/translate.dat
cp "$shipped" "$scratch/shipped-before.dat"

# A user of its own, and no display: the command line must not need one.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
program=$root/usr/bin/ostrelo

[ "$("$program" --version)" = "ostrelo $version" ] || fail "--version does not say ostrelo $version"

"$program" convert1 "$source/examples/inkscape-test_r12.dxf" "$scratch/arcs.dxf" ||
    fail "convert1 of the example exited with $?"
[ -s "$scratch/arcs.dxf" ] || fail "convert1 wrote no output"

# French (2) stored as the language; the expected text is the table source's French for message 6.
mkdir -p "$XDG_CONFIG_HOME/Halvern/Ostrelo"
printf '\002\000\000\000' >"$XDG_CONFIG_HOME/Halvern/Ostrelo/options.dat"
french=$(awk -F '\t' '$1 == "Folgende DXF Datei konnte nicht geöffnet werden:" { print $3 }' \
    "$source/translations/ostrelo.tsv")
[ -n "$french" ] || fail "no French text for message 6 in translations/ostrelo.tsv"
status=0
"$program" convert1 "$scratch/missing.dxf" "$scratch/none.dxf" 2>"$scratch/error.txt" || status=$?
[ "$status" -eq 1 ] || fail "a missing input exited with $status, not 1"
grep -qF "$french $scratch/missing.dxf" "$scratch/error.txt" ||
    fail "no French message from usr/share/ostrelo/translate.dat: $(cat "$scratch/error.txt")"
[ ! -e "$scratch/none.dxf" ] || fail "a failed conversion left an output"

# Every message has its row in the shipped table, so nothing was added or saved, and the shipped
# table is never written.
cmp -s "$shipped" "$scratch/shipped-before.dat" || fail "the shipped translate.dat was changed"
[ ! -e "$XDG_CONFIG_HOME/Halvern/Ostrelo/translate.dat" ] ||
    fail "the program saved a copy of the table: a message is missing from translations/ostrelo.tsv"
echo "check_package: $deb installs and runs from a scratch root"
