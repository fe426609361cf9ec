#!/usr/bin/env bash
# The code map of docs/ARCHITECTURE.md against the tree: every folder of src/ is named and every
# named folder exists, each folder includes only what its row allows, each rule of the document
# that a script can judge holds, and each menu command's handler is defined in the file its row
# names, calling logic that exists.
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

qt=/usr/include/x86_64-linux-gnu/qt6
# Which folders may name a Qt module in their CMake lists or include its headers.
only_folders_use() {
    local module=$1 headers=$2
    shift 2
    local names
    names=$(ls "$qt/$headers" 2>/dev/null | grep -E '^Q[A-Za-z]+$' | paste -sd'|')
    for dir in "$root"/src/*/; do
        local folder
        folder=$(basename "$dir")
        case " $* " in *" $folder "*) continue ;; esac
        grep -qs "Qt6::$module\b" "$dir/CMakeLists.txt" &&
            problem "src/$folder links Qt$module, which only $* may"
        if [ -n "$names" ] &&
           grep -lE "#include <($headers/)?($names)>" "$dir"*.h "$dir"*.cpp 2>/dev/null |
           sed "s|^$root/||" | grep .; then
            problem "src/$folder includes Qt$module, which only $* may"
        fi
    done
}
only_folders_use SerialPort QtSerialPort link nx410
only_folders_use Network QtNetwork app cli
gui=$(ls "$qt/QtGui" 2>/dev/null | grep -E '^Q[A-Za-z]+$' | paste -sd'|')
for folder in core sim link nx410 analysis graph; do
    [ -d "$root/src/$folder" ] || continue
    grep -qs 'Qt6::Gui\b' "$root/src/$folder/CMakeLists.txt" &&
        problem "src/$folder is logic and links QtGui"
    if [ -n "$gui" ] && grep -nE "#include <(QtGui/)?($gui)>" "$root/src/$folder"/*.{h,cpp} 2>/dev/null; then
        problem "src/$folder is logic and includes a QtGui header"
    fi
done

# The sources of each library as folder/file, W for a window's (its library links QtWidgets), L
# for the logic's.
libraries=$(for list in "$root"/src/*/CMakeLists.txt; do
    folder=$(basename "$(dirname "$list")")
    awk -v folder="$folder" '
        /add_library\(/ { line = $0; sub(/.*add_library\(/, "", line); split(line, w, /[ )]/)
                          lib = w[1]; inlib = 1 }
        inlib { line = $0; n = split(line, w, /[ \t()]+/)
                for (i = 1; i <= n; i++) if (w[i] ~ /\.(cpp|h)$/) files[lib] = files[lib] " " w[i]
                if ($0 ~ /\)/) inlib = 0 }
        /target_link_libraries\(/ { line = $0; sub(/.*target_link_libraries\(/, "", line)
                                    split(line, w, / /); target = w[1]; inlink = 1 }
        inlink { if ($0 ~ /Qt6::Widgets/) widgets[target] = 1; if ($0 ~ /\)/) inlink = 0 }
        END { for (l in files) { n = split(files[l], f, " ")
                                 for (i = 1; i <= n; i++) print (l in widgets ? "W " : "L ") folder "/" f[i] } }' "$list"
done)
logic=$(echo "$libraries" | sed -n 's/^L //p')
windows=$(echo "$libraries" | sed -n 's/^W //p')
[ -n "$windows" ] || problem "no window library found in the CMake lists"
# The logic libraries, in every folder, include no widget header.
if [ -n "$widgets" ]; then
    for file in $logic; do
        grep -nE "#include <(QtWidgets/)?($widgets)>" "$root/src/$file" 2>/dev/null | sed "s|^|src/$file:|" |
            grep . && problem "src/$file is in a logic library and includes a widget header"
    done
fi
# Every elapsed time from Clock; the simulator's pty server stands for the meter on real time.
for file in $(cd "$root/src" && grep -rlE '\bQ(Elapsed)?Timer\b' --include='*.h' --include='*.cpp' .); do
    file=${file#./}
    case $file in core/Clock.h | core/Clock.cpp | sim/PtyServer.cpp) continue ;; esac
    echo "$windows" | grep -qxF "$file" && continue
    if sed -E 's://.*$::' "$root/src/$file" | grep -vE '^\s*#include' |
       grep -E '\bQ(Elapsed)?Timer\b' | grep -qvE 'QTimer::singleShot\(0,'; then
        problem "src/$file measures time with a QTimer or QElapsedTimer instead of Clock"
    fi
done

# An EAbort is caught only through guardedCall.
caught=$(cd "$root/src" && grep -rnE 'catch *\( *const +EAbort' --include='*.h' --include='*.cpp' . |
         grep -v '^\./core/Guard\.h:')
if [ -n "$caught" ]; then
    echo "$caught"
    problem "an EAbort is caught outside guardedCall (core/Guard.h)"
fi

# No letter of a meter command outside src/nx410: in the folders that talk to the meter, no
# character literal of a letter but a number's format ('f', 'g'), a weighting or a QLatin1Char.
(cd "$root/src" && for file in link/* sim/* logger/* panel/* app/* cli/CliMeter*; do
    case $file in *.h | *.cpp) ;; *) continue ;; esac
    sed -E 's://.*$::' "$file" | grep -nE "'[A-Za-z]'" |
        grep -vE "QLatin1Char|, '[fg]'[,)]|[Ww]eighting" | sed "s|^|src/$file:|"
done) > /tmp/code_map_letters.$$
if [ -s /tmp/code_map_letters.$$ ]; then
    cat /tmp/code_map_letters.$$
    problem "a meter command's letter stands outside src/nx410"
fi
rm -f /tmp/code_map_letters.$$

# No source file longer than 800 lines.
while read -r lines file; do
    [ "$file" = total ] && continue
    [ "$lines" -gt 800 ] && problem "${file#"$root"/} has $lines lines, more than 800"
done < <(find "$root/src" -name '*.h' -o -name '*.cpp' | xargs wc -l)

menus=$(sed -n '/^## Menu commands/,/^## /p' "$doc" | grep -E '^\| [A-Z].*\| `[A-Za-z0-9]+` \|')
[ -n "$menus" ] || problem "no menu table in $doc"
while IFS= read -r row; do
    [ -n "$row" ] || continue
    handler=$(echo "$row" | awk -F'|' '{print $3}' | tr -d ' `')
    file=$(echo "$row" | awk -F'|' '{print $4}' | tr -d ' `')
    grep -qE "^[A-Za-z].*::$handler\(" "$root/src/$file" 2>/dev/null ||
        problem "the menu table says $handler is in src/$file, which does not define it"
    # The logic it names (the last part of a qualified name) is in the tree.
    for name in $(echo "$row" | awk -F'|' '{print $5}' | grep -oE '`[A-Za-z_:]+`' | tr -d '`' |
                  sed -E 's/.*:://'); do
        grep -rqw -- "$name" "$root/src" ||
            problem "the menu table's $handler row names $name, which is not in src/"
    done
done <<< "$menus"

[ $fail -eq 0 ] && echo "code map, includes and menu table agree with the tree"
exit $fail
