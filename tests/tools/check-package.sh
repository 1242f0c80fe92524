#!/usr/bin/env bash
# check-package.sh BUILD: makes the Debian package from BUILD and checks it as
# the archive's tools would: lintian (no error, no warning), the desktop entry,
# the AppStream metadata and the manual page; and that it holds what the
# program looks for at run time.
set -euo pipefail
build=$(cd "$1" && pwd)
out=${VANTREL_TEST_DIR:?run through tests/tools/isolate.sh}/deb
fail() { echo "FAIL (package): $*" >&2; exit 1; }

(cd "$build" && timeout 600 cpack -G DEB -B "$out" >/dev/null) || fail "cpack -G DEB"
deb=$(ls "$out"/vantrel_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[[ $(basename "$deb") == "vantrel_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package file name $(basename "$deb")"
tree=$out/tree
dpkg-deb -x "$deb" "$tree"

echo "== lintian"
lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "lintian"

echo "== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/vantrel.desktop" || fail "desktop entry"
grep -qx 'Exec=vantrel w' "$tree/usr/share/applications/vantrel.desktop" ||
  fail "no Level Optimizer action"

echo "== appstreamcli validate"
metainfo=$(ls "$tree"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata"
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version in $metainfo"

echo "== manual page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/vantrel.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man page: $warnings"
title=$(zcat "$tree/usr/share/man/man1/vantrel.1.gz" | sed -n 1p)
[[ $title == ".TH VANTREL 1 "*" \"Vantrel $version\" "* ]] ||
  fail "the manual page does not name version $version: $title"

echo "== contents"
for f in usr/bin/vantrel usr/share/vantrel/help/index.html usr/share/vantrel/help/about.html \
         usr/share/vantrel/help/support.html usr/share/doc/vantrel/copyright; do
  [[ -f $tree/$f ]] || fail "$f missing"
done
for page in about support; do
  grep -qF "Vantrel 2004 v$version" "$tree/usr/share/vantrel/help/$page.html" ||
    fail "help/$page.html does not name version $version"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$tree/usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png
  [[ $(identify -format '%wx%h' "$png") == "${size}x${size}" ]] || fail "icon $png"
done
if [[ -f $build/vantrel.chm ]]; then
  [[ $(head -c 4 "$tree/usr/share/vantrel/vantrel.chm") == ITSF ]] || fail "vantrel.chm missing"
fi
# Nothing of the folder install.
[[ ! -e $tree/usr/bin/install.sh && ! -e $tree/usr/help ]] || fail "folder-install files in /usr"
echo "package: ok ($(basename "$deb"))"
