#!/usr/bin/env bash
# The code map of docs/ARCHITECTURE.md against the tree: every folder of src/ is named and every
# named folder exists, each folder includes only what its row allows, the engine includes only
# the standard library, logic folders include no widget header, and each menu command's handler
# is defined in the file its row names.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
doc="$root/docs/ARCHITECTURE.md"
fail=0
problem() { echo "$*"; fail=1; }

map=$(sed -n '/^## Code map/,/^## /p' "$doc" | grep -E '^\| `[a-z0-9]+` \|')
[ -n "$map" ] || { echo "no code map in $doc"; exit 1; }
named=$(echo "$map" | sed -E 's/^\| `([a-z0-9]+)`.*/\1/' | sort)
present=$(find "$root/src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
for d in $(comm -23 <(echo "$present") <(echo "$named")); do problem "src/$d is not in the code map"; done
for d in $(comm -13 <(echo "$present") <(echo "$named")); do problem "the code map names src/$d, which is not there"; done

while IFS= read -r row; do
    folder=$(echo "$row" | sed -E 's/^\| `([a-z0-9]+)`.*/\1/')
    allowed=$(echo "$row" | awk -F'|' '{print $(NF-1)}')
    [ -d "$root/src/$folder" ] || continue
    echo "$allowed" | grep -q everything && continue
    for used in $(grep -ho '#include "[a-z0-9]*/' "$root/src/$folder"/*.{h,cpp} 2>/dev/null |
                  sed 's/#include "//; s/\///' | sort -u); do
        [ "$used" = "$folder" ] && continue
        echo "$allowed" | grep -q "\`$used\`" ||
            problem "src/$folder includes src/$used, which its row does not allow"
    done
done <<< "$map"

if grep -n '#include' "$root"/src/analysis/*.{h,cpp} | grep -v '#include <[a-z_]*>' |
   grep -v '#include "analysis/'; then
    problem "src/analysis includes more than the standard library"
fi

widgets=$(ls /usr/include/x86_64-linux-gnu/qt6/QtWidgets 2>/dev/null | grep -E '^Q[A-Za-z]+$' | paste -sd'|')
if [ -n "$widgets" ]; then
    for folder in core sim link analysis graph report; do
        grep -nE "#include <(QtWidgets/)?($widgets)>" "$root/src/$folder"/*.{h,cpp} 2>/dev/null &&
            problem "src/$folder is logic and includes a widget header"
    done
fi

menus=$(sed -n '/^## Menu commands/,/^## /p' "$doc" | grep -E '^\| [A-Z].*\| `[A-Za-z0-9]+` \|')
[ -n "$menus" ] || problem "no menu table in $doc"
while IFS= read -r row; do
    [ -n "$row" ] || continue
    handler=$(echo "$row" | awk -F'|' '{print $3}' | tr -d ' `')
    file=$(echo "$row" | awk -F'|' '{print $4}' | tr -d ' `')
    grep -qE "^[A-Za-z].*::$handler\(" "$root/src/$file" 2>/dev/null ||
        problem "the menu table says $handler is in src/$file, which does not define it"
done <<< "$menus"

[ $fail -eq 0 ] && echo "code map, includes and menu table agree with the tree"
exit $fail
