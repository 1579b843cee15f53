#!/bin/sh
# Starts two demos at the same moment in one fresh work folder: one makes the installation,
# the other is refused (the lock is taken, or the installation is there), and the folder holds
# one installation with one company.
# Usage: two-demos.sh <demo program> <folder>
demo="$1"
folder="$2"
rm -rf "$folder"
mkdir -p "$folder"
TOVALO_HOME="$folder" "$demo" >"$folder.first" 2>&1 &
first=$!
TOVALO_HOME="$folder" "$demo" >"$folder.second" 2>&1 &
second=$!
wait $first; a=$?
wait $second; b=$?
if [ $((a + b)) -ne 1 ]; then
  echo "Expected one demo to succeed and one to be refused; exit codes $a and $b" >&2
  cat "$folder.first" "$folder.second" >&2
  exit 1
fi
if ! grep -qE "The database lock is held by|already holds an installation" \
     "$folder.first" "$folder.second"; then
  echo "The refused demo did not say why:" >&2
  cat "$folder.first" "$folder.second" >&2
  exit 1
fi
companies=$(grep -c "^Checking Database File '.*DemoCompany.mrx'" "$folder/TovaloDbCheckReport.txt")
if [ "$companies" -ne 1 ]; then
  echo "The installation has $companies company databases checked, not one" >&2
  exit 1
fi
echo "One demo made the installation; the other was refused."
