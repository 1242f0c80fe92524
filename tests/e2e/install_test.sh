#!/usr/bin/env bash
# install_test.sh VANTREL: install.sh puts one self-contained folder, a valid
# desktop entry and the icons in place; the release archive holds the same
# folder and registers itself; uninstall.sh takes all of it away again.
set -euo pipefail
exe=$1
build=$(cd "$(dirname "$exe")" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
data="$HOME/.local/share"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The project's version, which the installed help pages carry.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"

check_registered() {  # folder
  local entry="$data/applications/vantrel.desktop"
  [[ -f $entry ]] || fail "no desktop entry"
  desktop-file-validate "$entry" || fail "desktop entry not valid"
  grep -qxF "Exec=\"$1/vantrel\"" "$entry" || fail "Exec does not name $1/vantrel: $(grep ^Exec= "$entry")"
  grep -qxF "Exec=\"$1/vantrel\" w" "$entry" || fail "the Level Optimizer action does not run $1/vantrel w"
  for size in 16 22 24 32 48 64 128 256; do
    local png="$data/icons/hicolor/${size}x${size}/apps/vantrel.png"
    [[ $(identify -format '%wx%h' "$png") == "${size}x${size}" ]] || fail "icon $png"
  done
}

check_folder() {  # folder
  [[ -x $1/vantrel ]] || fail "no executable in $1"
  for f in help/index.html help/about.html help/support.html help/style.css \
           install.sh uninstall.sh icons/vantrel-48.png vantrel.desktop; do
    [[ -f $1/$f ]] || fail "$f missing in $1"
  done
  grep -qF "Vantrel 2004 v$version" "$1/help/about.html" || fail "help/about.html in $1 does not name $version"
  if [[ -f $build/vantrel.chm ]]; then
    [[ $(head -c 4 "$1/vantrel.chm") == ITSF ]] || fail "vantrel.chm missing in $1"
  fi
}

check_gone() {
  [[ ! -e $data/applications/vantrel.desktop ]] || fail "desktop entry left"
  ! compgen -G "$data/icons/hicolor/*/apps/vantrel.png" >/dev/null || fail "icons left"
}

# From the source tree, into a folder whose name needs quoting.
prefix="$HOME/my apps/Vantrel"
"$root/scripts/install.sh" --prefix "$prefix" --build-dir "$build"
check_folder "$prefix"
check_registered "$prefix"
# What the program makes at run time goes too; the user's own file stays.
mkdir -p "$prefix/tmp" && touch "$prefix/tmp/tmpfile1.mp3" "$prefix/tmp.lock" "$prefix/vantrel.ini" "$prefix/mine.txt"
"$root/scripts/uninstall.sh" --prefix "$prefix"
check_gone
[[ $(ls -A "$prefix") == mine.txt ]] || fail "uninstall left: $(ls -A "$prefix")"
rm "$prefix/mine.txt"
"$root/scripts/install.sh" --prefix "$prefix" --build-dir "$build" >/dev/null
"$root/scripts/uninstall.sh" --prefix "$prefix" >/dev/null
[[ ! -e $prefix ]] || fail "installed folder left"

# The release archive: one top folder that registers and removes itself.
pack="$VANTREL_TEST_DIR/pack"
(cd "$build" && cpack -G TGZ -B "$pack" >/dev/null)
archive=$(ls "$pack"/vantrel-*.tar.gz)
mkdir -p "$HOME/unpacked" && tar -xzf "$archive" -C "$HOME/unpacked"
top=$(ls "$HOME/unpacked")
[[ $(wc -w <<<"$top") == 1 ]] || fail "archive has more than one top folder: $top"
check_folder "$HOME/unpacked/$top"
"$HOME/unpacked/$top/install.sh" >/dev/null
check_registered "$HOME/unpacked/$top"
"$HOME/unpacked/$top/uninstall.sh" >/dev/null
check_gone
[[ ! -e $HOME/unpacked/$top ]] || fail "unpacked folder left"
echo "install: ok"
