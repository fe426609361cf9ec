#!/usr/bin/env bash
# Runs two builds of sonodesk-cli over the same inputs and compares, command by command, their
# standard output, standard error, exit status and written files byte for byte. For a change
# that must not alter what the program says (a restructuring): both must agree everywhere.
#   compare-cli.sh OLD_CLI NEW_CLI
# The inputs are made once by OLD_CLI (a collection downloaded from the simulated meter, its
# sets as tables and a graph file) plus a few tables written here: a change of the clocks in
# both directions, a decimal comma, damaged lines. Exit status: 0 equal, 1 differences.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_CLI NEW_CLI" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in="$work/in"
mkdir -p "$in"
export TZ=Europe/Berlin LC_ALL=C.UTF-8

# Inputs.
(cd "$in" && "$old" download --demo --out demo.rec >/dev/null 2>&1) || { echo "no demo download" >&2; exit 2; }
"$old" export "$in/demo.rec" --set 1 --out "$in/set1.csv" 2>/dev/null
"$old" export "$in/demo.rec" --set 2 --format txt --out "$in/set2.txt" 2>/dev/null
"$old" convert "$in/demo.rec" "$in/set1.ghf" --set 1 2>/dev/null
# Two hours a second apart over each change of the clocks, with a gap, a damaged line and an
# out-of-range level.
for day in 2026-03-29 2026-10-25; do
  {
    echo "time,level"
    base=$(date -d "${day}T00:30:00Z" +%s)
    for i in $(seq 0 7199); do
      [ "$i" -ge 3000 ] && [ "$i" -lt 3300 ] && continue
      t=$((base + i))
      printf '%s,%d.%d\n' "$(date -d "@$t" +%Y-%m-%dT%H:%M:%S%:z)" $((55 + (i * 7) % 40)) $((i % 10))
    done
    echo "not a reading"
    echo "$(date -d "@$((base + 7200))" +%Y-%m-%dT%H:%M:%S%:z),250.0"
  } > "$in/dst-$day.csv"
done
# A decimal comma table without offsets, read in a named zone.
{
  printf 'Date\tTime\tLevel\n'
  for i in $(seq 0 599); do
    printf '13/04/2026\t10:%02d:%02d\t%d,%d\n' $((i / 60)) $((i % 60)) $((60 + i % 25)) $((i % 10))
  done
} > "$in/comma.txt"

commands=(
  "help"
  "--man"
  "ports"
  "sets @/demo.rec"
  "sets @/demo.rec --json"
  "export @/demo.rec --set 1"
  "export @/demo.rec --set 2 --format txt"
  "export @/demo.rec --set 1 --format influx --meter m1 --site s"
  "export @/dst-2026-10-25.csv --format influx"
  "stats @/set1.csv"
  "stats @/set2.txt --json"
  "stats @/dst-2026-03-29.csv"
  "stats @/dst-2026-10-25.csv"
  "stats @/comma.txt --date-format dd/MM/yyyy --zone Europe/Berlin"
  "stats @/set1.ghf"
  "analyze @/set1.csv"
  "analyze @/dst-2026-03-29.csv --intervals 1h"
  "analyze @/dst-2026-10-25.csv --intervals 15m --json"
  "analyze @/dst-2026-10-25.csv --periods"
  "analyze @/dst-2026-10-25.csv --events 80:2"
  "analyze @/dst-2026-10-25.csv --distribution"
  "analyze @/dst-2026-10-25.csv --exposure iso9612,osha-pel,osha-hc,niosh"
  "analyze @/dst-2026-10-25.csv --exposure iso9612 --from 2026-10-25T02:10:00+01:00 --to 2026-10-25T02:50:00+01:00"
  "analyze @/demo.rec --set 2 --exposure iso9612"
  "analyze @/set1.ghf --exclude 2026-12-13T09:01:00..2026-12-13T09:02:00"
  "analyze @/comma.txt --date-format dd/MM/yyyy --zone Europe/Berlin --summary --json"
  "convert @/set1.csv - --format txt"
  "convert @/set2.txt - --format csv"
  "convert @/dst-2026-10-25.csv - --format txt"
  "convert @/demo.rec - --set 2 --format csv"
  "report @/dst-2026-10-25.csv --tables OUT/tables --intervals 1h --periods --events 80 --exposure iso9612 --distribution"
  "analyze @/missing.csv"
  "analyze @/demo.rec"
  "export @/demo.rec --set 9"
  "stats"
  "frobnicate"
  "info --demo"
  "recall --demo"
  "download --demo --out -"
)
declare -A helped
for c in "${commands[@]}"; do
  first=${c%% *}
  [[ "$first" == -* || "$first" == help || -n "${helped[$first]:-}" ]] && continue
  helped[$first]=1
  commands+=("help $first")
done

fail=0
n=0
for c in "${commands[@]}"; do
  n=$((n + 1))
  for side in old new; do
    exe=$old
    [ "$side" = new ] && exe=$new
    d="$work/$side/$n"
    mkdir -p "$d/OUT"
    # shellcheck disable=SC2086
    (cd "$d" && "$exe" ${c//@/$in} >stdout 2>stderr; echo $? >status)
    # The meter's clock is the computer's at the moment asked.
    [[ "$c" == info* ]] && sed -i 's/T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/T--:--:--/g' "$d/stdout"
  done
  [ -n "${SHOW:-}" ] && { echo "== $c"; head -c 600 "$work/new/$n/stdout"; head -c 400 "$work/new/$n/stderr"; }
  if ! diff -r "$work/old/$n" "$work/new/$n" >"$work/diff" 2>&1; then
    echo "DIFFERENT: sonodesk-cli $c"
    head -20 "$work/diff" | sed 's/^/    /'
    fail=1
  fi
done
echo "$n commands compared: $([ $fail -eq 0 ] && echo all equal || echo differences above)"
exit $fail
