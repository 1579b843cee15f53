#!/usr/bin/env bash
# Two runs of scripts/demo started together on one build folder that is built: both end well,
# each with its own work folder and details file, and neither rebuilds anything (the build
# folder's lock makes the second wait while the first builds and runs).
# Usage: two-runs.sh <source folder> <build folder> <scratch folder>
set -uo pipefail
source="$1"
build="$2"
scratch="$3"
rm -rf "$scratch"
mkdir -p "$scratch"
for run in first second; do
  TMPDIR="$scratch" TOVALO_DEMO_BUILD_DIR="$build" CMAKE_BUILD_PARALLEL_LEVEL=2 \
    "$source/scripts/demo" >"$scratch/$run.txt" 2>&1 &
  eval "${run}_pid=$!"
done
wait "$first_pid"; first=$?
wait "$second_pid"; second=$?
failures=0
for run in first second; do
  output="$scratch/$run.txt"
  if ! grep -q "The demo ended well" "$output"; then
    echo "The $run run did not end well:" >&2
    failures=$((failures + 1))
  elif ! grep -q "nothing to rebuild" "$output"; then
    echo "The $run run rebuilt programs:" >&2
    failures=$((failures + 1))
  else
    continue
  fi
  cat "$output" >&2
done
if [ "$first" -ne 0 ] || [ "$second" -ne 0 ]; then
  echo "Exit statuses $first and $second" >&2
  failures=$((failures + 1))
fi
details_first="$(sed -n 's/^Details: \([^ ]*\) .*/\1/p' "$scratch/first.txt")"
details_second="$(sed -n 's/^Details: \([^ ]*\) .*/\1/p' "$scratch/second.txt")"
if [ -z "$details_first" ] || [ "$details_first" = "$details_second" ] ||
   [ ! -s "$details_first" ] || [ ! -s "$details_second" ]; then
  echo "The runs do not have details files of their own: '$details_first', '$details_second'" >&2
  failures=$((failures + 1))
fi
rm -f "$details_first" "$details_second"
rm -rf "${details_first%.txt}-prints" "${details_second%.txt}-prints"
[ "$failures" -eq 0 ] || exit 1
echo "Both runs ended well, each with its own details, and neither rebuilt anything."
