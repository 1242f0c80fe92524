#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for the given
# number of seconds (default 30), or, with --runs, for a fixed number of
# inputs from a fixed seed, so that a run is repeatable (CI does this).
# Findings land in build-fuzz/findings; the corpus grows in build-fuzz/corpus
# from one run to the next.
#   scripts/fuzz.sh [seconds | --runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: $0 [seconds | --runs N | --build-only]" >&2; exit 2; }
build_only=false
if [[ ${1:-} == --build-only ]]; then
  build_only=true
elif [[ ${1:-} == --runs ]]; then
  [[ ${2:-} =~ ^[0-9]+$ && $2 -gt 0 ]] || usage
  limit=(-runs="$2" -seed=1)
  what="$2 inputs"
else
  seconds=${1:-30}
  [[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || usage
  limit=(-max_total_time="$seconds")
  what="${seconds}s"
fi
build=$root/build-fuzz

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target settings_fuzz tag_fuzz >/dev/null
$build_only && exit 0

# Seeds: the committed settings files, and tags made here (texts, track and
# genre, then files around 128 bytes with and without an old tag).
mkdir -p "$build/corpus/settings" "$build/corpus/tag" "$build/findings"
python3 - "$build/corpus/tag" <<'PY'
import os, random, sys
out = sys.argv[1]
rng = random.Random(8)
texts = b"Title\\xArtist\\xAlbum\\x2004\\xA comment of thirty characters\\x"
tag = b"TAG" + bytes(rng.randrange(256) for _ in range(125))
bodies = {
    "empty": b"", "short": b"\xff\xfb" * 40, "exact": bytes(128), "old-tag-only": tag,
    "frames-and-tag": b"\xff\xfb\x90\x64" * 64 + tag, "lower-tag": b"x" * 60 + b"tag" + bytes(125),
}
for name, body in bodies.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(texts + body + b"\x07\x11")
PY

export TMPDIR=/dev/shm  # the settings writer syncs every file it replaces
status=0
for target in settings tag; do
  echo "== fuzz $target for $what"
  seeds=()
  [[ -d $root/fuzz/corpus/$target ]] && seeds+=("$root/fuzz/corpus/$target")
  if ! "$build/fuzz/${target}_fuzz" "${limit[@]}" -timeout=10 -rss_limit_mb=1024 \
      -dict="$root/fuzz/$target.dict" -artifact_prefix="$build/findings/$target-" \
      -print_final_stats=1 "$build/corpus/$target" "${seeds[@]}" 2>"$build/$target.log"; then
    status=1
    tail -n 40 "$build/$target.log"
    echo "== $target: a finding is in $build/findings" >&2
  else
    grep -E "^(stat::number_of_executed_units|stat::new_units_added|Done)" "$build/$target.log" || true
  fi
done
exit $status
