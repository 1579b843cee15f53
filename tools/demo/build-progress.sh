#!/usr/bin/env bash
# The build's progress as scripts/demo shows it: reads the build's output (Ninja's
# "[done/total]" lines) on standard input and prints a line every tenth of the way, each as soon
# as its step's line arrives; a build with nothing to do says so.
# Usage: build-progress.sh <start time, seconds since the epoch>
# Debian's default awk, mawk, reads its input in large blocks, so that a line could come
# minutes after its step, unless it is told to read the input as it comes (-W interactive).
set -euo pipefail
reader=(awk)
if awk -W version 2>/dev/null | head -n 1 | grep -q '^mawk'; then
  reader=(awk -W interactive)
fi
exec "${reader[@]}" -v start="$1" '
  /^ninja: no work to do/ { print "  nothing to rebuild"; fflush() }
  match($0, /^\[[0-9]+\/[0-9]+\]/) {
    split(substr($0, 2, RLENGTH - 2), n, "/")
    if (n[1] == 0) next
    pct = int(100 * n[1] / n[2])
    if (pct >= next_pct) {
      "date +%s" | getline now
      close("date +%s")
      printf "  %3d%%  %d of %d  %4ds\n", pct, n[1], n[2], now - start
      fflush()
      while (next_pct <= pct) next_pct += 10
    }
  }'
