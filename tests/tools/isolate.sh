#!/usr/bin/env bash
# Runs one test command in a private world: its own HOME, XDG folders and
# application folder, removed afterwards.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-test.XXXXXX")
mkdir -p "$dir/home" "$dir/config" "$dir/runtime" "$dir/app"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime"
export VANTREL_APP_DIR="$dir/app/"
export QT_QPA_PLATFORM="${VANTREL_TEST_QPA:-offscreen}"
export VANTREL_TEST_DIR="$dir"
"$@"
rc=$?
rm -rf "$dir"
exit $rc
