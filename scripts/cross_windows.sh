#!/usr/bin/env bash
# Cross-builds dravon.exe for 64-bit Windows with Debian's mingw-w64 and
# checks it under wine: scripts/cross_windows.sh (also scripts/cross.sh windows)
#   installs what is missing (the posix-threads mingw-w64 compiler, wine,
#   GoogleTest's source, the header-only CLI11 and nlohmann/json), builds
#   build-windows/ with cmake/toolchains/x86_64-w64-mingw32.cmake (no dialog:
#   Debian has no Qt for mingw), then checks the one-thread signature at
#   depth 10, the start-position perft 5 and the Kiwipete perft 4 against the
#   Linux figures, that `bench --seconds 2` prints the lines the Linux build
#   prints, 200 go/stop cycles of the UCI loop at 32 threads without a hang,
#   and the unit tests that apply on Windows (tests/CMakeLists.txt names the
#   ones left out).
# Each leg's wall time is printed; any figure that differs, a hang or a
# failing test fails the script (after every leg has run). The wine prefix
# lives in the build directory. DRAVON_CROSS_SKIP_TESTS=1 skips the unit tests.
set -uo pipefail

cd "$(dirname "$0")/.." || exit 1
ROOT=$(pwd)
# Its own variable: DRAVON_BUILD_DIR names the native build, which this must not touch.
BUILD_DIR=${DRAVON_CROSS_BUILD_DIR:-$ROOT/build-windows}
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
DRAVON=("wine" "$BUILD_DIR/bin/dravon.exe")
LABEL=windows
# shellcheck source=scripts/cross_common.sh
source "$ROOT/scripts/cross_common.sh"

install_missing() {
  install_packages g++-mingw-w64-x86-64-posix wine64 googletest cmake ninja-build libcli11-dev nlohmann-json3-dev \
    python3
}

failures=()

configure_and_build() {
  local tests=ON
  [[ "${DRAVON_CROSS_SKIP_TESTS:-0}" == 1 ]] && tests=OFF
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" -DDRAVON_NATIVE=OFF \
    -DDRAVON_WERROR=ON -DDRAVON_BUILD_DIALOG=OFF -DDRAVON_BUILD_BENCH=OFF -DDRAVON_BUILD_STRESS=OFF \
    "-DDRAVON_BUILD_TESTS=$tests" >/dev/null &&
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

figures() {
  local status=0
  "${DRAVON[@]}" bench --depth 1 --quiet | tr -d '\r' | grep '^Processor' || status=1
  reference_figures || status=1
  return $status
}

# A timed run prints the lines of the Linux build, in the same order: the
# labels are compared, since the figures of a timed run vary. The Linux
# labels come from the Linux build when there is one (DRAVON_LINUX, by
# default build/bin/dravon), else from this list.
timed_run() {
  local out labels expected
  out=$("${DRAVON[@]}" bench --seconds 2 --quiet | tr -d '\r')
  local status=$?
  labels=$(sed -n 's/^\([A-Za-z][A-Za-z /-]*[a-z]\) *:.*/\1/p' <<<"$out")
  local linux=${DRAVON_LINUX:-$ROOT/build/bin/dravon}
  if [[ -x "$linux" ]]; then
    expected=$("$linux" bench --seconds 2 --quiet | sed -n 's/^\([A-Za-z][A-Za-z /-]*[a-z]\) *:.*/\1/p')
  else
    expected=$(printf '%s\n' Processor Threads Hash 'Run length' Elapsed 'Depth reached' 'Kilonodes/s' 'Relative speed' \
      'Nodes searched' 'Nodes/second')
  fi
  if ((status == 0)) && [[ "$labels" == "$expected" ]]; then
    echo "windows: bench --seconds 2 prints: $(tr '\n' ',' <<<"$labels")"
    return 0
  fi
  echo "windows: bench --seconds 2 (exit $status) printed:" >&2
  echo "$out" >&2
  echo "expected the lines: $(tr '\n' ',' <<<"$expected")" >&2
  failures+=("bench --seconds 2")
  return 1
}

uci_loop() {
  python3 "$ROOT/scripts/uci_go_stop.py" --threads 32 --cycles 200 --timeout 60 -- "${DRAVON[@]}" uci ||
    {
      failures+=("UCI go/stop loop")
      return 1
    }
}

# The whole test binary at once: one wine start instead of one per test.
unit_tests() {
  timeout 900 "${DRAVON[0]}" "$BUILD_DIR/bin/dravon_tests.exe" >"$BUILD_DIR/tests.log" 2>&1
  local status=$?
  tr -d '\r' <"$BUILD_DIR/tests.log" | grep -E '^\[  (PASSED|FAILED) ' >&2
  if ((status)); then
    failures+=("unit tests (exit $status, log: $BUILD_DIR/tests.log)")
    return 1
  fi
}

install_missing || exit 1
leg build configure_and_build || exit 1
# The first start makes the wine prefix; not a leg of its own figures.
leg "wine prefix" "${DRAVON[@]}" --version || exit 1
status=0
leg figures figures || status=1
leg "bench --seconds 2" timed_run || status=1
leg "UCI go/stop loop" uci_loop || status=1
if [[ "${DRAVON_CROSS_SKIP_TESTS:-0}" != 1 ]]; then
  leg "unit tests" unit_tests || status=1
fi
if ((status)); then
  echo "windows: FAILED: ${failures[*]:-see above}" >&2
  exit 1
fi
echo "windows: every figure matches, the UCI loop never hangs$([[ "${DRAVON_CROSS_SKIP_TESTS:-0}" != 1 ]] && echo " and every test that applies passes")"
