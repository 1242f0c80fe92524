#!/usr/bin/env bash
# check-spawn.sh EXECUTABLE...: fails when one of them can start a child
# process in a way ThreadSanitizer cannot follow. Qt's QProcess and libc's
# vfork, system and popen start the child in a clone that shares the parent's
# memory; ThreadSanitizer loses its bookkeeping of the calling thread there
# and reports races that are not there. fork and posix_spawn are fine. (clone
# itself is in every test: GoogleTest's death tests, which none uses.)
set -euo pipefail
status=0
for exe in "$@"; do
  found=$(nm -D --undefined-only "$exe" | awk '{ sub(/@.*/, "", $NF); print $NF }' | c++filt |
    grep -E '^(QProcess::|vfork$|system$|popen$)' || true)
  if [[ -n $found ]]; then
    echo "$exe starts children in a way ThreadSanitizer cannot follow:" >&2
    sed 's/^/  /' <<<"$found" >&2
    status=1
  fi
done
exit $status
