#!/usr/bin/env bash
# Cross-builds SonoDesk for 64-bit Windows in build-windows/ with MinGW-w64 and the Qt SDK of
# ../shared/windows (installs what is missing first), and puts beside the programs the DLLs and
# plugins they load, found from their imports.
#   build-windows.sh                  sonodesk.exe and sonodesk-cli.exe
#   build-windows.sh --tests          also the logic test suite (run by scripts/test-windows.sh)
#   build-windows.sh [--tests] TARGET...   only those targets and what they need
#   build-windows.sh --installer      also SonoDesk-<version>-setup.exe and the same folder as a
#                                     zip (SonoDesk-<version>-windows-x64.zip), from the programs
# SONODESK_WINDOWS_SDK names another SDK archive; every build step takes the shared build lock
# (SONODESK_BUILD_LOCK, /tmp/sonodesk-build.lock) so that one build runs at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-windows
sdk_archive=${SONODESK_WINDOWS_SDK:-$root/../shared/windows/mingw64-sdk.tar.xz}
lock=${SONODESK_BUILD_LOCK:-/tmp/sonodesk-build.lock}
mingw=x86_64-w64-mingw32

tests=OFF
installer=OFF
targets=()
for a in "$@"; do
  case "$a" in
    --tests) tests=ON ;;
    --installer) installer=ON ;;
    -*) echo "build-windows.sh: unknown option $a" >&2; exit 2 ;;
    *) targets+=("$a") ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(sonodesk sonodesk-cli)
if [ $installer = ON ]; then
  for t in sonodesk sonodesk-cli; do
    case " ${targets[*]} " in *" $t "*) ;; *) targets+=("$t") ;; esac
  done
fi

# One heavy step at a time on a shared machine.
locked() {
  if command -v flock >/dev/null; then flock "$lock" "$@"; else "$@"; fi
}

# The Linux packages (Qt's host tools come from the Linux Qt), then the cross tools and Wine.
scripts/setup.sh g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis googletest ccache \
  python3

# The SDK, unpacked again when the archive changes.
mkdir -p "$dir"
stamp=$(stat -c '%s %Y' "$sdk_archive")
if [ ! -f "$dir/sdk/.archive" ] || [ "$(cat "$dir/sdk/.archive")" != "$stamp" ]; then
  rm -rf "$dir/sdk"
  tar -C "$dir" -xJf "$sdk_archive"
  echo "$stamp" > "$dir/sdk/.archive"
fi

# The folders a program's DLLs come from, for the copies below and for Wine's search path.
gccdir=$(dirname "$("$mingw-g++-posix" -print-libgcc-file-name)")
dll_dirs=("$dir/sdk/bin" "$gccdir" "/usr/$mingw/lib")

# CTest runs the Windows tests through this: Wine in a sandbox of the run's own (the build
# folder's when no test made one), quiet, the DLL folders on Wine's path.
winepath=""
for d in "${dll_dirs[@]}"; do winepath+="Z:${d//\//\\};"; done
. scripts/wine-sandbox.sh
wine_sandbox_write_runner "$dir/wine-run.sh" "$dir/wine-sandbox" "${winepath%;}" "$dir/sdk/plugins"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configured=$(sed -n 's/^SONODESK_BUILD_TESTS:BOOL=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$dir/build.ninja" ] || [ "$configured" != "$tests" ]; then
  locked cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$dir/sdk/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_PREFIX_PATH="$dir/sdk" -DCMAKE_CROSSCOMPILING_EMULATOR="$dir/wine-run.sh" \
    -DSONODESK_BUILD_TESTS="$tests" -DSONODESK_BUILD_BENCH=OFF -DSONODESK_INSTALL_TESTS=OFF \
    "${launcher[@]}"
fi
build=()
for t in "${targets[@]}"; do build+=(--target "$t"); done
locked cmake --build "$dir" --parallel 2 "${build[@]}"

# The DLLs each program imports, and theirs in turn, copied beside it; a DLL none of our
# folders has is the system's. Qt loads its plugins by name, not by import: the platform,
# style and image plugins go into their folders when Qt's GUI library is among the imports.
imports() { "$mingw-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
find_dll() {
  for d in "${dll_dirs[@]}"; do
    if [ -f "$d/$1" ]; then echo "$d/$1"; return; fi
  done
}
# deploy copies into $to (the build folder unless set).
deploy() {
  local to=${to:-$dir} queue=("$@") seen=" " f name src
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}
    queue=("${queue[@]:1}")
    for name in $(imports "$f"); do
      case "$seen" in *" $name "*) continue ;; esac
      seen+="$name "
      src=$(find_dll "$name")
      [ -n "$src" ] || continue
      cp -u "$src" "$to/"
      queue+=("$src")
    done
  done
  case "$seen" in
    *" Qt6Gui.dll "*)
      for kind in platforms styles imageformats; do
        mkdir -p "$to/$kind"
        cp -u "$dir/sdk/plugins/$kind"/*.dll "$to/$kind/"
      done
      # The plugins' own imports beside the programs too.
      [ "${deployed_plugins:-}" ] || { deployed_plugins=1; deploy "$to"/{platforms,styles,imageformats}/*.dll; }
      ;;
  esac
  # https:// (InfluxDB) goes through Windows' own TLS, a plugin of Qt's network library.
  case "$seen" in
    *" Qt6Network.dll "*)
      mkdir -p "$to/tls"
      cp -u "$dir/sdk/plugins/tls"/*.dll "$to/tls/"
      ;;
  esac
}
programs=()
for t in "${targets[@]}"; do
  [ -f "$dir/$t.exe" ] && programs+=("$dir/$t.exe")
done
[ ${#programs[@]} -eq 0 ] || deploy "${programs[@]}"

# The installer and the zip: the programs (without their debugging information), what they load,
# the help page and the licence in one folder, packed twice.
make_installer() {
  local version stage setup zip f
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  stage=$dir/dist/SonoDesk-$version
  setup=$dir/SonoDesk-$version-setup.exe
  zip=$dir/SonoDesk-$version-windows-x64.zip
  # Packing takes half a minute: only when something that goes into it changed.
  if [ -f "$setup" ] && [ -f "$zip" ] && [ -z "$(find "$dir/sonodesk.exe" "$dir/sonodesk-cli.exe" \
       "$dir/sdk/.archive" resources/windows resources/help resources/NX410Help.htm LICENSE \
       scripts/build-windows.sh -newer "$setup" 2>/dev/null)" ]; then
    echo "$setup is up to date"
    return
  fi
  rm -rf "$dir/dist"
  mkdir -p "$stage"
  for f in sonodesk sonodesk-cli; do
    cp "$dir/$f.exe" "$stage/"
  done
  to=$stage deployed_plugins="" deploy "$stage"/*.exe
  find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$mingw-strip" --strip-debug
  cp resources/NX410Help.htm "$stage/"
  cp -r resources/help "$stage/"
  cp LICENSE "$stage/LICENSE.txt"
  # The uninstaller removes what was installed, file by file, and no more.
  (
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
  ) > "$stage.uninstall.nsh"
  locked makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
    -DICON="$dir/sonodesk.ico" resources/windows/installer.nsi
  rm -f "$zip"
  (cd "$dir/dist" && cmake -E tar cf "$zip" --format=zip "SonoDesk-$version")
  echo "Built $setup and $zip"
}
[ $installer = OFF ] || make_installer
