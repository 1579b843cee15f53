#!/usr/bin/env bash
# What scripts/demo does before and while it builds, without a build: a TOVALO_DEMO_HOME that
# names a file is refused as a file (the file left alone, nothing built), and the build's
# progress reader prints each tenth of the way as soon as its line arrives, not when its input
# ends (Debian's mawk buffers its input unless told otherwise).
# Usage: demo-script-checks.sh <source folder> <scratch folder>
set -uo pipefail
source="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
failed() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

printf 'notes\n' >"$scratch/a-file"
TOVALO_DEMO_HOME="$scratch/a-file" TOVALO_DEMO_BUILD_DIR="$scratch/build" \
  "$source/scripts/demo" >"$scratch/file.out" 2>&1
status=$?
[ "$status" -eq 1 ] || failed "TOVALO_DEMO_HOME naming a file ended with $status, not 1"
grep -q "which is a file, not a folder" "$scratch/file.out" ||
  failed "the refusal does not say the work folder is a file: $(cat "$scratch/file.out")"
! grep -q "earlier run" "$scratch/file.out" ||
  failed "a file is called the files of an earlier run: $(cat "$scratch/file.out")"
[ "$(cat "$scratch/a-file")" = "notes" ] || failed "the file was changed"
[ ! -e "$scratch/build" ] || failed "the refused run made its build folder"

# Two steps' lines three seconds apart: the first tenth's line is out long before the second
# step's line comes.
{
  printf '[1/10] Building one\n'
  sleep 3
  printf '[10/10] Linking all\n'
} | "$source/tools/demo/build-progress.sh" "$(date +%s)" >"$scratch/progress.out" &
reader=$!
sleep 1.5
grep -q "10%  1 of 10" "$scratch/progress.out" ||
  failed "the first tenth was not shown while the build went on: '$(cat "$scratch/progress.out")'"
wait "$reader"
grep -q "100%  10 of 10" "$scratch/progress.out" ||
  failed "the end of the build was not shown: '$(cat "$scratch/progress.out")'"
printf 'ninja: no work to do.\n' | "$source/tools/demo/build-progress.sh" "$(date +%s)" |
  grep -q "nothing to rebuild" || failed "a build with nothing to do does not say so"

[ "$failures" -eq 0 ] || exit 1
echo "A file as the work folder is refused as a file; the progress lines come as the build goes."
