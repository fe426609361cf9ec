# Sourced by the Windows build and test scripts. A new Wine prefix links its user's Documents,
# Desktop and the like to the folders of $HOME: run with the user's own HOME, a program under
# Wine writes into (and a test's cleanup deletes from) the user's real files. Every Wine run of
# these scripts therefore goes through the runner written here, which gives Wine a HOME and a
# prefix inside one sandbox folder: the caller's (SONODESK_WINE_SANDBOX, so that the steps of
# one test run share a prefix) or, when unset, the build folder's own.

# Writes the runner FILE: wine (or SONODESK_WINE_PROGRAM, e.g. wineserver) in the sandbox, quiet,
# with WINEPATH and QT_PLUGIN_PATH set to the SDK's folders unless SONODESK_WINE_BARE is set (an
# installed program must find everything in its own folder).
#   wine_sandbox_write_runner FILE DEFAULT_SANDBOX WINEPATH PLUGIN_PATH
wine_sandbox_write_runner() {
  local file=$1 default=$2 winepath=$3 plugins=$4
  cat > "$file" <<EOF
#!/usr/bin/env bash
# Wine with a HOME and a prefix of the sandbox's own, never the user's (scripts/wine-sandbox.sh).
sandbox=\${SONODESK_WINE_SANDBOX:-$default}
mkdir -p "\$sandbox/home"
export HOME="\$sandbox/home" WINEPREFIX="\$sandbox/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "\${SONODESK_WINE_BARE:-}" ]; then
  unset WINEPATH QT_PLUGIN_PATH
else
  export WINEPATH='$winepath' QT_PLUGIN_PATH="$plugins"
fi
exec "\${SONODESK_WINE_PROGRAM:-wine}" "\$@"
EOF
  chmod +x "$file"
}

# A sandbox of this run's own unless the caller gave one; wine_sandbox_close removes what this
# run made (and ends the Wine server of its prefix) and leaves a caller's alone.
wine_sandbox_open() {
  if [ -z "${SONODESK_WINE_SANDBOX:-}" ]; then
    SONODESK_WINE_SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/sonodesk-wine.XXXXXX")
    wine_sandbox_mine=1
  fi
  export SONODESK_WINE_SANDBOX
  wine_prefix=$SONODESK_WINE_SANDBOX/prefix
  mkdir -p "$SONODESK_WINE_SANDBOX/home"
}
wine_sandbox_close() {
  [ -n "${wine_sandbox_mine:-}" ] || return 0
  HOME=$SONODESK_WINE_SANDBOX/home WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  rm -rf "$SONODESK_WINE_SANDBOX"
}

# Fails, saying which, when a folder of the prefix's users leads out of the sandbox.
wine_sandbox_check() {
  local link target bad=0
  while IFS= read -r -d '' link; do
    target=$(readlink -f "$link" || true)
    case "$target" in
      "$SONODESK_WINE_SANDBOX"/*) ;;
      *)
        echo "Wine's $link leads out of the test's sandbox, to $target" >&2
        bad=1
        ;;
    esac
  done < <(find "$wine_prefix/drive_c/users" -type l -print0 2>/dev/null)
  return $bad
}
