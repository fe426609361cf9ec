#!/usr/bin/env bash
# The first run builds only the programs it starts; the test script builds everything. Both
# scripts run in a copy of the tree with cmake, ctest, the installer and the program stood in
# for, so nothing is installed or built: each stand-in writes down how it was called.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$root/scripts/run.sh" "$root/scripts/test.sh" "$root/scripts/build.sh" "$work/tree/scripts/"
printf '#!/usr/bin/env bash\n' > "$work/tree/scripts/setup.sh"
touch "$work/tree/build/build.ninja"
for tool in cmake ctest; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/bin/$tool"
done
printf '#!/usr/bin/env bash\necho "sonodesk $*" >> "%s/calls"\n' "$work" > "$work/tree/build/sonodesk"
chmod +x "$work"/bin/* "$work"/tree/scripts/*.sh "$work/tree/build/sonodesk"

PATH="$work/bin:$PATH" bash "$work/tree/scripts/run.sh" >/dev/null 2>&1 || problem "run.sh failed"
build=$(grep '^cmake --build' "$work/calls")
for target in sonodesk sonodesk-cli sonodesk-meter-sim; do
  grep -q -- "--target $target\( \|$\)" <<<"$build" || problem "run.sh does not build $target: $build"
done
[ "$(grep -o -- '--target' <<<"$build" | wc -l)" -eq 3 ] || problem "run.sh builds more: $build"
grep -q '^sonodesk' "$work/calls" || problem "run.sh did not start sonodesk"

: > "$work/calls"
PATH="$work/bin:$PATH" bash "$work/tree/scripts/test.sh" >/dev/null 2>&1 || problem "test.sh failed"
build=$(grep '^cmake --build' "$work/calls")
[ -n "$build" ] || problem "test.sh builds nothing"
grep -q -- '--target' <<<"$build" && problem "test.sh builds only some targets: $build"
grep -q '^ctest' "$work/calls" || problem "test.sh ran no tests"
exit $fail
