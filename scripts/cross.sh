#!/usr/bin/env bash
# Cross-builds Dravon for another Linux processor and checks it under
# qemu-user: scripts/cross.sh aarch64|s390x (windows: scripts/cross_windows.sh)
#   installs what is missing (Debian's cross compiler, qemu-user and the
#   target's GoogleTest through multiarch), builds build-<arch>/ with
#   cmake/toolchains/<arch>-linux-gnu.cmake (no dialog, no -march=native),
#   then checks the one-thread signature at depth 10, the start-position perft 5
#   and the Kiwipete perft 4 against the x86-64 figures, and runs the whole
#   ctest suite under the emulator.
# Each leg's wall time is printed; any figure that differs or any failing test
# fails the script (after every leg has run, so one report shows all faults).
# DRAVON_CROSS_SKIP_TESTS=1 checks only the figures.
set -uo pipefail

cd "$(dirname "$0")/.." || exit 1
ROOT=$(pwd)
ARCH=${1:-}
case "$ARCH" in
  windows) exec bash "$(dirname "$0")/cross_windows.sh" ;;
  aarch64) DEB_ARCH=arm64 ;;
  s390x) DEB_ARCH=s390x ;;
  *)
    echo "usage: scripts/cross.sh aarch64|s390x|windows" >&2
    exit 2
    ;;
esac
TRIPLE=$ARCH-linux-gnu
# Its own variable: DRAVON_BUILD_DIR names the native build, which this must not touch.
BUILD_DIR=${DRAVON_CROSS_BUILD_DIR:-$ROOT/build-$ARCH}
EMULATOR=("qemu-$ARCH" -L "/usr/$TRIPLE")
DRAVON=("${EMULATOR[@]}" "$BUILD_DIR/bin/dravon")
LABEL=$ARCH
# shellcheck source=scripts/cross_common.sh
source "$ROOT/scripts/cross_common.sh"

install_missing() {
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx "$DEB_ARCH"; then
    $sudo dpkg --add-architecture "$DEB_ARCH"
    $sudo apt-get update -qq
  fi
  install_packages "g++-$TRIPLE" qemu-user "libgtest-dev:$DEB_ARCH" cmake ninja-build libcli11-dev nlohmann-json3-dev
}

failures=()

configure_and_build() {
  local tests=ON
  [[ "${DRAVON_CROSS_SKIP_TESTS:-0}" == 1 ]] && tests=OFF
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$TRIPLE.cmake" -DDRAVON_NATIVE=OFF -DDRAVON_WERROR=ON \
    -DDRAVON_BUILD_DIALOG=OFF -DDRAVON_BUILD_BENCH=OFF "-DDRAVON_BUILD_TESTS=$tests" >/dev/null &&
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# This qemu-user shows the host's /proc/cpuinfo to the program, so the name an
# ARM machine would show is checked with the cpuinfo of an Arm Neoverse N1
# laid over /proc/cpuinfo in a mount namespace of its own (root only; others
# are told it was left out).
arm_processor_name() {
  local fixture="$BUILD_DIR/cpuinfo-neoverse-n1" got
  printf 'processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics\n%s\n%s\n%s\n%s\n%s\n\n' \
    'CPU implementer	: 0x41' 'CPU architecture: 8' 'CPU variant	: 0x3' 'CPU part	: 0xd0c' 'CPU revision	: 1' >"$fixture"
  if ! unshare -m true 2>/dev/null; then
    echo "$ARCH: processor name not checked (no mount namespace for this user)"
    return 0
  fi
  got=$(unshare -m sh -c 'mount --bind "$1" /proc/cpuinfo && shift && exec "$@"' sh "$fixture" \
    "${DRAVON[@]}" bench --depth 1 --quiet | sed -n 's/^Processor *: *//p')
  if [[ "$got" == "Arm Neoverse N1 "* ]]; then
    echo "$ARCH: a Neoverse N1's cpuinfo names the processor: $got"
  else
    echo "$ARCH: a Neoverse N1's cpuinfo gives processor '${got:-nothing}', expected Arm Neoverse N1: MISMATCH" >&2
    failures+=("processor name")
    return 1
  fi
}

figures() {
  local status=0
  "${DRAVON[@]}" bench --depth 1 --quiet | grep '^Processor' || status=1
  if [[ $ARCH == aarch64 ]]; then arm_processor_name || status=1; fi
  reference_figures || status=1
  return $status
}

# The test binaries run under the emulator that the toolchain file names.
unit_tests() {
  (cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" --timeout 900) >"$BUILD_DIR/ctest.log" 2>&1
  local status=$?
  grep -E 'tests passed' "$BUILD_DIR/ctest.log"
  if ((status)); then
    sed -n '/The following tests FAILED/,$p' "$BUILD_DIR/ctest.log" | grep -v '^Errors while' >&2
    failures+=("unit tests (log: $BUILD_DIR/ctest.log)")
  fi
  return $status
}

install_missing || exit 1
leg build configure_and_build || exit 1
status=0
leg figures figures || status=1
if [[ "${DRAVON_CROSS_SKIP_TESTS:-0}" != 1 ]]; then
  leg "unit tests" unit_tests || status=1
fi
if ((status)); then
  echo "$ARCH: FAILED: ${failures[*]:-see above}" >&2
  exit 1
fi
if [[ "${DRAVON_CROSS_SKIP_TESTS:-0}" == 1 ]]; then
  echo "$ARCH: every figure matches (unit tests not built)"
else
  echo "$ARCH: every figure matches and every test passes"
fi
