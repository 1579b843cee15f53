#!/usr/bin/env bash
# The headless handheld program as a user starts it, without TOVALO_HOME and without a runtime
# folder: it runs once per device root whatever folder it is started from and however the root
# is named; a driver script it cannot play as written, and a device root it cannot write, end it
# with a non-zero exit status and one line on standard error that names the script line or the
# folder. So do a damaged device database, a first sync declined, an empty TOVALO_DEVICE_ROOT
# and the device's lock held by another program; and tovalo_device_db offline-work is refused
# while the program runs. --help and an argument the program does not take make nothing.
# Usage: program-faults.sh <Tovalo program> <scratch folder> <tovalo_device_db program>
set -uo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch="$2"
device_db="$3"
rm -rf "$scratch"
mkdir -p "$scratch/tmp" "$scratch/data" "$scratch/a" "$scratch/b"
chmod 755 "$scratch"
failures=0
failed() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# The program's environment: a temporary and a data folder of this test's own.
user_environment=(-u TOVALO_HOME -u XDG_RUNTIME_DIR -u TOVALO_DRIVER_SCRIPTS
                  TMPDIR="$scratch/tmp" XDG_DATA_HOME="$scratch/data")
as_a_user() {
  env "${user_environment[@]}" "$@" </dev/null
}
from_folder() {
  local folder="$1"
  shift
  env -C "$folder" "${user_environment[@]}" "$@" </dev/null
}
wait_for_file() {
  for _ in $(seq 600); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# One device root, started from two folders and by another name: the first start runs (its
# script keeps it on the sync screen its first start opens), the others find it and end.
device="$scratch/device"
scripts="$scratch/scripts"
mkdir -p "$device" "$scripts"
ln -s device "$scratch/device-link"
printf 'answer No User Settings|yes\ndump %s\nwait 1802 120000 equals never there\n' \
  "$scratch/ready.txt" >"$scripts/Tovalo.1.script"
env -C "$scratch/a" "${user_environment[@]}" TOVALO_DEVICE_ROOT="$device" \
  TOVALO_DRIVER_SCRIPTS="$scripts" "$program" </dev/null 2>"$scratch/first.err" &
first=$!
if ! wait_for_file "$scratch/ready.txt"; then
  failed "the first start did not reach its sync screen"
  cat "$scratch/first.err" >&2
fi
from_folder "$scratch/b" TOVALO_DEVICE_ROOT="$device" "$program"
[ $? -eq 0 ] || failed "the second start from another folder did not end well"
# The running program holds the device's lock: the device's offline work waits for its end.
as_a_user TOVALO_DEVICE_ROOT="$device" "$device_db" offline-work >/dev/null 2>"$scratch/offline.err"
status=$?
if [ "$status" -ne 1 ] || ! grep -qF "tovalo_device_db: Tovalo runs on the device $device" \
     "$scratch/offline.err"; then
  failed "offline work while the program runs: exit status $status: $(cat "$scratch/offline.err")"
fi
from_folder "$scratch/b" TOVALO_DEVICE_ROOT=../device-link "$program"
[ $? -eq 0 ] || failed "the start through a link did not end well"
starts=$(grep -c "Application startup.*Build Date" "$device/Program Files/Tovalo/Tovalo.log")
[ "$starts" -eq 1 ] || failed "the program started $starts times on one device"
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
[ ! -e "$scratch/a/tovalo-data" ] && [ ! -e "$scratch/b/tovalo-data" ] ||
  failed "the program wrote into the folder it was started from"

# Runs the script on a fresh device; expects exit status 2 and one line on standard error that
# names the script and holds the text.
script_fails() {
  local name="$1" expected="$2" text="$3"
  local root="$scratch/device-$name" folder="$scratch/scripts-$name"
  mkdir -p "$root" "$folder"
  printf '%b' "$text" >"$folder/Tovalo.1.script"
  as_a_user TOVALO_DEVICE_ROOT="$root" TOVALO_DRIVER_SCRIPTS="$folder" "$program" \
    2>"$scratch/$name.err" >/dev/null
  local status=$?
  local lines
  lines=$(wc -l <"$scratch/$name.err")
  if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] ||
     ! grep -qF "Tovalo.1.script, $expected" "$scratch/$name.err"; then
    failed "$name: exit status $status, $lines lines on standard error:"
    cat "$scratch/$name.err" >&2
  fi
}
script_fails unknown-verb "line 3 (frobnicate 12)" \
  '# an action no script knows\nanswer No User Settings|yes\nfrobnicate 12\nmenu 1\n'
script_fails bad-answer "line 1 (answer No User Settings|perhaps)" \
  'answer No User Settings|perhaps\n'
script_fails answer-out-of-order "line 1 (answer Something Else|yes)" \
  'answer Something Else|yes\nanswer No User Settings|yes\n'
script_fails missing-control "line 2 (tap 99999)" \
  'answer No User Settings|yes\ntap 99999\nmenu 1\n'

# Runs the program on a fresh device root with the environment given; expects the exit status
# and one line on standard error that holds the text.
ends_with() {
  local name="$1" expected="$2" text="$3"
  shift 3
  as_a_user "$@" "$program" 2>"$scratch/$name.err" >/dev/null
  local status=$?
  local lines
  lines=$(wc -l <"$scratch/$name.err")
  if [ "$status" -ne "$expected" ] || [ "$lines" -ne 1 ] ||
     ! grep -qF "$text" "$scratch/$name.err"; then
    failed "$name: exit status $status, $lines lines on standard error:"
    cat "$scratch/$name.err" >&2
  fi
}
# A device without user settings whose first sync nobody answers: it ends saying what it needs.
ends_with declined 1 "Tovalo: the device has no user settings: it needs a first sync" \
  TOVALO_DEVICE_ROOT="$scratch/device-declined"
# A damaged device database is not used, and not reported as a normal end.
damaged="$scratch/device-damaged"
mkdir -p "$damaged"
head -c 5000 /dev/urandom >"$damaged/Tovalo.mrx"
ends_with damaged 1 "Tovalo: the device database cannot be prepared: " \
  TOVALO_DEVICE_ROOT="$damaged"
grep -q "Application ends normally." "$damaged/Program Files/Tovalo/Tovalo.log" &&
  failed "the damaged database's run logged a normal end"
# Another program holds the device's lock (as tovalo_device_db offline-work does while it works).
locked="$scratch/device-locked"
mkdir -p "$locked"
flock -n "$locked/TovaloDevice.lock" sleep 30 &
holder=$!
sleep 0.5
ends_with locked 1 "Tovalo: another program works on this device's database" \
  TOVALO_DEVICE_ROOT="$locked"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
# An empty TOVALO_DEVICE_ROOT names no device: refused, and the default root is never made.
ends_with empty-root 1 "TOVALO_DEVICE_ROOT is set but empty" TOVALO_DEVICE_ROOT=
[ ! -e "$scratch/data/tovalo-device" ] || failed "an empty TOVALO_DEVICE_ROOT made the default root"

# --help answers on standard output and any argument but the upgrader's token on standard error
# with status 4; neither makes the device root, its window folder or anything else.
asked="$scratch/device-asked"
as_a_user TOVALO_DEVICE_ROOT="$asked" "$program" --help >"$scratch/help.out" 2>"$scratch/help.err"
status=$?
[ "$status" -eq 0 ] && grep -q "^usage: Tovalo" "$scratch/help.out" && [ ! -s "$scratch/help.err" ] ||
  failed "--help: exit status $status: $(cat "$scratch/help.out" "$scratch/help.err")"
for argument in --version RestartFromTovaloUpgradeX "two words"; do
  as_a_user TOVALO_DEVICE_ROOT="$asked" "$program" "$argument" >"$scratch/arg.out" \
    2>"$scratch/arg.err"
  status=$?
  [ "$status" -eq 4 ] && grep -q "^usage: Tovalo" "$scratch/arg.err" && [ ! -s "$scratch/arg.out" ] ||
    failed "argument '$argument': exit status $status: $(cat "$scratch/arg.out" "$scratch/arg.err")"
done
[ ! -e "$asked" ] || failed "--help or a wrong argument made the device root"

# A device root that cannot be written, and one that cannot be made: the program ends before it
# writes anything. Root writes anyway, so the program then runs as another user.
readonly_root="$scratch/read-only"
mkdir -p "$readonly_root"
chmod 555 "$readonly_root"
user=()
if [ "$(id -u)" -eq 0 ]; then
  user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "${#user[@]}" -gt 0 ] && ! "${user[@]}" test -x "$program" 2>/dev/null; then
  echo "The read-only device root is not tried: user 65534 cannot run $program."
else
  for root in "$readonly_root" "$readonly_root/device"; do
    as_a_user TOVALO_DEVICE_ROOT="$root" "${user[@]}" "$program" 2>"$scratch/read-only.err" \
      >/dev/null
    status=$?
    lines=$(wc -l <"$scratch/read-only.err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] ||
       ! grep -qF "the device root $root cannot be written" "$scratch/read-only.err"; then
      failed "read-only device root $root: exit status $status, $lines lines:"
      cat "$scratch/read-only.err" >&2
    fi
  done
  [ -z "$(ls -A "$readonly_root")" ] || failed "the program wrote into the read-only root"
fi
chmod 755 "$readonly_root"

[ "$failures" -eq 0 ] || exit 1
echo "One start per device; every fault ends with its line; --help and wrong arguments make nothing."
