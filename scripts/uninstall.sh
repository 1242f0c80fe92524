#!/usr/bin/env bash
# uninstall.sh [--prefix DIR]
# Removes what install.sh put in place: the desktop entry, the icons and the
# installed folder (with its settings file and temporary folder). Files of
# the user's own in that folder are left, and so is the folder then.
# Run from an installed folder, that folder is the one removed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix="$HOME/.local/opt/vantrel"
[[ -x "$here/vantrel" && ! -f "$here/../CMakeLists.txt" ]] && prefix=$here
while (($#)); do
  case $1 in
    --prefix) prefix=$2; shift 2 ;;
    *) echo "usage: $0 [--prefix DIR]" >&2; exit 2 ;;
  esac
done

data=${XDG_DATA_HOME:-$HOME/.local/share}
rm -f "$data/applications/vantrel.desktop"
rm -f "$data"/icons/hicolor/*/apps/vantrel.png
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true

if [[ -d $prefix ]]; then
  rm -f "$prefix"/vantrel "$prefix"/vantrel.chm "$prefix"/vantrel.ini "$prefix"/vantrel.desktop "$prefix"/tmp.lock \
        "$prefix"/install.sh "$prefix"/uninstall.sh
  rm -rf "$prefix"/help "$prefix"/icons "$prefix"/tmp
  rmdir "$prefix" 2>/dev/null || echo "Left $prefix: it holds other files"
fi
echo "Vantrel uninstalled"
