#!/usr/bin/env bash
# Wine under the Windows scripts never sees the user's home: a new prefix links its user's
# Documents to $HOME's, and the installer test deletes a folder there. Wine stands in as a
# script that records its HOME and links the prefix as Wine does; the user has a file in
# Documents/NX410, which must survive what the tests do to the prefix's documents.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

mkdir -p "$work/bin" "$work/user/Documents/NX410"
echo keep > "$work/user/Documents/NX410/survey.rec"
cat > "$work/bin/wine" <<STUB
#!/usr/bin/env bash
echo "HOME=\$HOME WINEPREFIX=\$WINEPREFIX" >> "$work/calls"
users=\$WINEPREFIX/drive_c/users/\$USER
if [ ! -e "\$users" ]; then
  mkdir -p "\$users"
  if [ -d "\$HOME/Documents" ]; then ln -s "\$HOME/Documents" "\$users/Documents"
  else ln -s "\$HOME" "\$users/Documents"; fi
fi
STUB
cp "$work/bin/wine" "$work/bin/wineserver"
chmod +x "$work/bin"/*
export USER=${USER:-tester}

# The runner the Windows build writes, used as the test scripts use it.
(
  export HOME=$work/user PATH="$work/bin:$PATH"
  unset SONODESK_WINE_SANDBOX
  cd "$root"
  . scripts/wine-sandbox.sh
  wine_sandbox_write_runner "$work/wine-run.sh" "$work/build-sandbox" 'Z:\sdk' "$work/plugins"
  wine_sandbox_open
  "$work/wine-run.sh" cmd.exe /c exit
  wine_sandbox_check || exit 1
  rm -rf "$wine_prefix/drive_c/users/$USER/Documents/NX410"
  sandbox=$SONODESK_WINE_SANDBOX
  wine_sandbox_close
  [ ! -e "$sandbox" ] || echo "the sandbox $sandbox is left behind"
) || problem "the sandboxed run failed"
[ -f "$work/user/Documents/NX410/survey.rec" ] || problem "the user's Documents/NX410 was deleted"
grep -q "HOME=$work/user " "$work/calls" && problem "Wine ran with the user's HOME: $(cat "$work/calls")"
[ -s "$work/calls" ] || problem "the runner did not run Wine"

# A prefix that leads to the user's documents is refused before anything is deleted.
(
  export HOME=$work/user
  . "$root/scripts/wine-sandbox.sh"
  SONODESK_WINE_SANDBOX=$work/shared
  wine_sandbox_open
  mkdir -p "$wine_prefix/drive_c/users/$USER"
  ln -s "$work/user/Documents" "$wine_prefix/drive_c/users/$USER/Documents"
  ! wine_sandbox_check 2>/dev/null
) || problem "a prefix linked to the user's Documents passed the check"

# Every Wine program of the scripts starts through the runner, which sets HOME: none is called
# directly (the package list of the setup step aside).
direct=$(grep -nE '(^|[;&|({]|env)[[:space:]]*([A-Z_]+=[^[:space:]]*[[:space:]]+)*wine(server|path)?([[:space:]]|$)' \
  "$root"/scripts/*.sh "$root"/bench/*.sh 2>/dev/null | grep -v '/wine-sandbox.sh:' | grep -v 'setup.sh ')
[ -z "$direct" ] || problem "Wine called without the runner: $direct"
exit $fail
