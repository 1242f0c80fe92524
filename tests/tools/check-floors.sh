#!/bin/bash
# check-floors.sh SRC: every file under SRC includes only from its own folder
# and the folders below it, so that the program reads from the bottom up and
# nothing low depends on a window. Prints each import that runs back up.
set -u
src=${1:?usage: check-floors.sh SRC}
# Bottom first. Product.h (the name, version and setting ranges) is read by
# all; main.cpp puts the top floors together.
floors=(Product.h files tag encoder audio recording settings present app ui audio/pulse main.cpp)

floor_of() {  # floor_of PATH: the index of the floor PATH (relative to src) is on
  local p=$1 i
  for i in "${!floors[@]}"; do
    case $p in
      "${floors[i]}") echo "$i"; return ;;
    esac
  done
  # The deepest folder listed wins: audio/pulse/X before audio/X.
  local best=-1 len=0
  for i in "${!floors[@]}"; do
    if [[ $p == "${floors[i]}/"* && ${#floors[i]} -gt $len ]]; then
      best=$i
      len=${#floors[i]}
    fi
  done
  echo "$best"
}

status=0
cd "$src" || exit 2
while IFS= read -r file; do
  from=$(floor_of "$file")
  if ((from < 0)); then
    echo "$file: in no floor; add its folder to tests/tools/check-floors.sh"
    status=1
    continue
  fi
  while IFS= read -r inc; do
    to=$(floor_of "$inc")
    if ((to < 0)); then
      continue  # not ours (a generated or outside header)
    elif ((to > from)); then
      echo "$file includes $inc: ${floors[from]} is below ${floors[to]}"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
((status == 0)) && echo "no import runs back up"
exit $status
