#!/usr/bin/env bash
# install.sh [--prefix DIR] [--build-dir DIR]
# Installs Vantrel for the current user: one self-contained folder (default
# ~/.local/opt/vantrel), plus a desktop entry and icons under the user's data
# folder so that it shows in the applications menu.
# From a source tree it builds first (into build/, or uses --build-dir as it
# is); run from an unpacked release folder it only registers that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix="$HOME/.local/opt/vantrel"
build=""
while (($#)); do
  case $1 in
    --prefix) prefix=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--prefix DIR] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

if [[ -f "$here/../CMakeLists.txt" ]]; then
  root=$(cd "$here/.." && pwd)
  if [[ -z $build ]]; then
    build="$root/build"
    "$root/scripts/build.sh" "$build"
  fi
  cmake --install "$build" --prefix "$prefix" >/dev/null
elif [[ -x "$here/vantrel" ]]; then
  prefix=$here
else
  echo "$0: run from a Vantrel source tree or an unpacked release folder" >&2
  exit 1
fi
prefix=$(cd "$prefix" && pwd)

data=${XDG_DATA_HOME:-$HOME/.local/share}
for png in "$prefix"/icons/vantrel-*.png; do
  size=${png##*-}; size=${size%.png}
  mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
  cp "$png" "$data/icons/hicolor/${size}x${size}/apps/vantrel.png"
done

# The packaged desktop entry with Exec naming this folder's executable.
# Exec quoting of the desktop entry format: the path in double quotes with
# " ` $ \ escaped, then every backslash doubled for the string value.
exec_path=$(printf '%s' "$prefix/vantrel" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
mkdir -p "$data/applications"
while IFS= read -r line; do
  case $line in
    Exec=vantrel*) printf 'Exec="%s"%s\n' "$exec_path" "${line#Exec=vantrel}" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$prefix/vantrel.desktop" >"$data/applications/vantrel.desktop"

# Refresh the menus where the tools are there; nothing depends on it.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "Vantrel installed in $prefix"
