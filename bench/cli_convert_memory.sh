#!/usr/bin/env bash
# sonodesk-cli convert of a table to a table at two lengths, LINES and ten times LINES (default
# 1,000,000): wall time and peak resident memory of each. The conversion streams, so the peak
# stays the same while the table grows tenfold. Not part of CI.
#   bench/cli_convert_memory.sh [BUILD_DIR] [LINES]
set -euo pipefail
build=${1:-build}
lines=${2:-1000000}
cli=$build/sonodesk-cli
[ -x "$cli" ] || { echo "build sonodesk-cli first ($cli)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "$lines" $((lines * 10)); do
  csv=$work/t$n.csv
  # The CLI's own CSV: a header, ISO times, a reading a second.
  awk -v n="$n" 'BEGIN {
    print "time,level"
    for (i = 0; i < n; i++) {
      t = i; d = 10 + int(t / 86400); s = t % 86400;
      printf "2026-%02d-%02dT%02d:%02d:%02d,%.1f\n", 1 + int(d / 28) % 12, 1 + d % 28,
             int(s / 3600), int(s % 3600 / 60), s % 60, 45 + (i * 7) % 300 / 10;
    }
  }' > "$csv"
  /usr/bin/time -f "%e %M" -o "$work/time" "$cli" convert "$csv" "$work/out.txt" 2>/dev/null
  read -r seconds kib < "$work/time"
  printf 'convert %9d lines (%5s): %6.2f s, peak %6d MiB\n' "$n" "$(du -h "$csv" | cut -f1)" \
    "$seconds" $((kib / 1024))
done
