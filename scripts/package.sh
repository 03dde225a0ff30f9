#!/usr/bin/env bash
# The Debian package.
#   scripts/package.sh build   Release build, then `cpack -G DEB`; prints the .deb path
#   scripts/package.sh check   build, then install the .deb with dpkg, run `dravon bench --seconds 5`,
#                              start the dialog under xvfb-run, and remove the package again (root)
# The build directory is $DRAVON_PKG_BUILD_DIR (default build-pkg).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_PKG_BUILD_DIR:-$ROOT/build-pkg}
PACKAGE=dravon-chess-benchmark

build_package() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_SANITIZE= \
    -DDRAVON_BUILD_FUZZERS=OFF -DDRAVON_BUILD_DIALOG=ON >/dev/null
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
  (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
  DEB=$(ls -t "$BUILD_DIR"/${PACKAGE}_*.deb | head -1)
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

case "${1:-}" in
  build) build_package ;;
  check)
    build_package
    check_package
    ;;
  *)
    echo "usage: scripts/package.sh build|check" >&2
    exit 2
    ;;
esac
