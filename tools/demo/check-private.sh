#!/bin/sh
# Fails when the work folder the demo left holds a file that other users may read or a folder
# they may enter: everything the programs create there holds the user's data.
# Usage: check-private.sh <folder>
folder="$1"
if [ -z "$(find "$folder" -type f -name '*.mrx')" ]; then
  echo "No databases in $folder: the demo did not run there." >&2
  exit 1
fi
open=$(find "$folder" \( -type f -o -type d \) -perm /077 -print)
if [ -n "$open" ]; then
  echo "Open to other users:" >&2
  ls -ld $open >&2
  exit 1
fi
echo "Every file is 0600 and every folder 0700 in $folder"
