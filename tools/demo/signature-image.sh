#!/usr/bin/env bash
# The signature image command on a signature text of two strokes, as the company stores it and
# "qbsim dataext" prints it: the bitmap file equals the golden one and the counts are printed;
# a text that does not decode prints "no signature" and ends with status 1.
#
# Usage: signature-image.sh <tovalo-demo> <fixture folder> <work folder>
set -euo pipefail
demo="$1"
fixtures="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"

out="$("$demo" signature "$fixtures/two-strokes.txt" "$work/two-strokes.bmp")"
grep -q "^signature: 10 points in 2 strokes," <<<"$out" || { echo "counts: $out" >&2; exit 1; }
cmp "$work/two-strokes.bmp" "$fixtures/two-strokes.bmp" || { echo "the bitmap differs" >&2; exit 1; }

for text in '' 'not a signature' '~v1____1:@,3(Q:R+!(P'; do
  printf '%s\n' "$text" >"$work/bad.txt"
  status=0
  out="$("$demo" signature "$work/bad.txt" "$work/bad.bmp")" || status=$?
  [ "$status" = 1 ] && [ "$out" = "no signature" ] && [ ! -e "$work/bad.bmp" ] ||
    { echo "\"$text\": status $status, \"$out\"" >&2; exit 1; }
done
echo "signature image ok"
