#!/usr/bin/env bash
# The Debian package.
#   scripts/package.sh build   Release build, then `cpack -G DEB`; prints the .deb path
#   scripts/package.sh check   build, then install the .deb with dpkg, run `dravon bench --seconds 5`,
#                              start the dialog under xvfb-run, and remove the package again (root)
#   scripts/package.sh arm64   the 64-bit ARM package of the command-line tool (no dialog: the
#                              machine has no arm64 Qt), cross-built with cmake/toolchains/aarch64-linux-gnu.cmake;
#                              installs the cross compiler and qemu-user, checks the package's fields
#                              and runs its `dravon bench --depth 8` under qemu-user; prints the .deb path
#   scripts/package.sh windows a zip of dravon.exe, README.md and LICENSE, cross-built with mingw-w64 by
#                              scripts/cross_windows.sh (which checks the figures under wine first); prints the
#                              zip's path
# The build directory is $DRAVON_PKG_BUILD_DIR (default build-pkg; build-pkg-arm64 for arm64,
# build-pkg-windows for windows).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_PKG_BUILD_DIR:-$ROOT/build-pkg}
PACKAGE=dravon-chess-benchmark
# shellcheck source=scripts/cross_common.sh
source "$ROOT/scripts/cross_common.sh"

build_package() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_SANITIZE= \
    -DDRAVON_BUILD_FUZZERS=OFF -DDRAVON_BUILD_DIALOG=ON >/dev/null
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
  (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
  DEB=$(ls -t "$BUILD_DIR"/${PACKAGE}_*.deb | head -1)
  echo "$DEB"
}

# The arm64 build's libraries are scanned as arm64 ones: dpkg-shlibdeps takes
# the host architecture from DEB_HOST_ARCH and reads the binaries with the cross
# objdump. The libraries it finds are the cross compiler's (/usr/aarch64-linux-gnu/lib,
# never the multiarch arm64 C library: beside the cross loader it breaks every
# program qemu-user runs), whose packages name arm64 ones with a qualifier or
# a -arm64-cross suffix; the dependencies are those names made plain.
ARM64_BUILD_DIR=${DRAVON_PKG_BUILD_DIR:-$ROOT/build-pkg-arm64}
install_arm64_tools() {
  install_packages g++-aarch64-linux-gnu qemu-user cmake ninja-build libcli11-dev nlohmann-json3-dev dpkg-dev
}

build_arm64_package() {
  install_arm64_tools
  cmake -S "$ROOT" -B "$ARM64_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_SANITIZE= \
    "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" -DDRAVON_NATIVE=OFF \
    -DDRAVON_BUILD_DIALOG=OFF -DDRAVON_BUILD_TESTS=OFF -DDRAVON_BUILD_BENCH=OFF -DDRAVON_BUILD_FUZZERS=OFF \
    -DDRAVON_BUILD_STRESS=OFF >/dev/null
  cmake --build "$ARM64_BUILD_DIR" --parallel "$(nproc)"
  local scan=(-D CPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64 -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=/usr/aarch64-linux-gnu/lib)
  local depends
  (cd "$ARM64_BUILD_DIR" && DEB_HOST_ARCH=arm64 cpack -G DEB "${scan[@]}" >/dev/null)
  DEB=$(ls -t "$ARM64_BUILD_DIR"/${PACKAGE}_*_arm64.deb | head -1)
  depends=$(dpkg-deb --field "$DEB" Depends | sed 's/:arm64//g; s/-arm64-cross//g')
  (cd "$ARM64_BUILD_DIR" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64 \
    -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends" >/dev/null)

  # The package as dpkg on an arm64 machine sees it, and the program it carries.
  local status=0 fields unpacked nodes
  fields=$(dpkg-deb --field "$DEB")
  grep -qx 'Architecture: arm64' <<<"$fields" || { echo "  $DEB: not an arm64 package" >&2; status=1; }
  grep -q '^Depends: .*libc6' <<<"$fields" || { echo "  $DEB: no library dependencies found" >&2; status=1; }
  dpkg-deb --contents "$DEB" | awk '{print $6}' | grep -qx "./usr/share/doc/$PACKAGE/copyright" ||
    { echo "  $DEB: lacks usr/share/doc/$PACKAGE/copyright" >&2; status=1; }
  unpacked=$(mktemp -d)
  dpkg-deb -x "$DEB" "$unpacked"
  nodes=$(qemu-aarch64 -L /usr/aarch64-linux-gnu "$unpacked/usr/bin/dravon" bench --depth 8 --quiet |
    sed -n 's/^Nodes searched *: *//p')
  rm -rf "$unpacked"
  [[ "$nodes" == 708738 ]] || { echo "  the packaged dravon searched ${nodes:-nothing} nodes at depth 8" >&2; status=1; }
  ((status == 0)) || exit 1
  echo "$DEB"
}

check_package() {
  [[ $(id -u) -eq 0 ]] || { echo "package.sh check: needs root (dpkg -i)" >&2; exit 2; }
  if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q "install ok installed"; then
    echo "package.sh check: $PACKAGE is installed already; remove it first" >&2
    exit 2
  fi
  echo "== package"
  dpkg-deb --field "$DEB"
  dpkg-deb --contents "$DEB" | awk '{print $6}'
  local status=0
  # Debian's policy: every package carries its licence as doc/<package>/copyright.
  if dpkg-deb --contents "$DEB" | awk '{print $6}' | grep -qx "./usr/share/doc/$PACKAGE/copyright"; then
    echo "copyright file present"
  else
    echo "  the package lacks usr/share/doc/$PACKAGE/copyright"
    status=1
  fi

  echo "== dpkg -i"
  # Whatever happens below, the machine is left without the package.
  trap 'dpkg -r "$PACKAGE" >/dev/null 2>&1 || true' EXIT
  dpkg -i "$DEB"
  dpkg -s "$PACKAGE" | grep -E '^(Status|Depends|Recommends):'

  echo "== every library the programs load comes from a declared dependency"
  local declared
  declared=$(dpkg-query -W -f='${Depends}' "$PACKAGE" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort -u)
  # Everything those pull in, as installed here.
  local reached
  reached=$( (echo "$declared"; apt-cache depends --recurse --installed --no-recommends --no-suggests $declared 2>/dev/null |
    sed -n 's/^ *\(Pre\)\{0,1\}Depends: <\{0,1\}\([^ :>]*\).*/\2/p') | sort -u)
  local checked=0
  for program in /usr/bin/dravon /usr/bin/dravon-chess-benchmark; do
    for lib in $(ldd "$program" | awk '/=>/ {print $3}'); do
      # dpkg knows a library by the path its package ships, /lib or /usr/lib.
      owner=""
      for path in "$lib" "$(readlink -f "$lib")" "${lib#/usr}" "/usr${lib#/usr}"; do
        [[ -n "$owner" ]] || owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1 || true)
      done
      checked=$((checked + 1))
      if ! grep -qx "$owner" <<<"$reached"; then
        echo "  $program: $lib ($owner) is not reached from the package's dependencies"
        status=1
      fi
    done
  done
  echo "$checked libraries checked"

  echo "== the installed tools, from a clean environment"
  local home
  home=$(mktemp -d)
  env -i HOME="$home" PATH=/usr/bin:/bin dravon --version
  env -i HOME="$home" PATH=/usr/bin:/bin dravon bench --seconds 5 --threads 2 || status=1
  man -w dravon >/dev/null && man -w dravon-chess-benchmark >/dev/null && echo "man pages found" || status=1
  desktop-file-validate /usr/share/applications/$PACKAGE.desktop 2>/dev/null || true

  echo "== the dialog starts (xvfb-run, 5 s)"
  if command -v xvfb-run >/dev/null; then
    local rc=0
    env -i HOME="$home" PATH=/usr/bin:/bin timeout 5 xvfb-run -a dravon-chess-benchmark || rc=$?
    # 124: still running when the timeout ended it, which is what a started dialog does.
    if [[ $rc -eq 124 ]]; then echo "dialog ran until stopped"; else echo "dialog exited with $rc"; status=1; fi
  else
    echo "xvfb-run not installed: dialog start not checked"
  fi
  rm -rf "$home"

  echo "== dpkg -r"
  dpkg -r "$PACKAGE"
  trap - EXIT
  ! dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q "install ok installed" || status=1
  [[ ! -e /usr/bin/dravon && ! -e /usr/bin/dravon-chess-benchmark ]] || status=1
  ((status == 0)) && echo "package check passed" || echo "package check FAILED" >&2
  return $status
}

# The zip holds the one static dravon.exe and the two texts at its top, in a
# folder named after the version, so that unpacking never scatters files.
WINDOWS_BUILD_DIR=${DRAVON_PKG_BUILD_DIR:-$ROOT/build-pkg-windows}
build_windows_zip() {
  DRAVON_CROSS_BUILD_DIR="$WINDOWS_BUILD_DIR" DRAVON_CROSS_SKIP_TESTS=1 bash "$ROOT/scripts/cross_windows.sh" >&2
  command -v zip >/dev/null || {
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends zip >&2
  }
  local version name stage
  version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt" | head -1)
  name=dravon-${version:?no version in CMakeLists.txt}-windows-x86_64
  stage="$WINDOWS_BUILD_DIR/zip"
  rm -rf "$stage" && mkdir -p "$stage/$name"
  cp "$WINDOWS_BUILD_DIR/bin/dravon.exe" "$ROOT/README.md" "$ROOT/LICENSE" "$stage/$name/"
  rm -f "$WINDOWS_BUILD_DIR/$name.zip"
  (cd "$stage" && zip -q -r "$WINDOWS_BUILD_DIR/$name.zip" "$name")
  echo "$WINDOWS_BUILD_DIR/$name.zip"
}

case "${1:-}" in
  build) build_package ;;
  arm64) build_arm64_package ;;
  windows) build_windows_zip ;;
  check)
    build_package
    check_package
    ;;
  *)
    echo "usage: scripts/package.sh build|check|arm64|windows" >&2
    exit 2
    ;;
esac
