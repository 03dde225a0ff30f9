#!/usr/bin/env bash
# One entry point for the README's two commands:
#   scripts/setup.sh bench   install what is missing, build, run the benchmark
#   (DRAVON_PGO=1 before either: a profile-guided build, trained on a short search)
#   scripts/setup.sh test    install what is missing, then run these legs:
#     style     the formatting (scripts/check_format.sh), the paths and names
#               the guides and the README give (scripts/check_docs.sh) and that
#               includes go down the layers (scripts/check_layers.sh)
#     build     a Release build with warnings as errors (build/)
#     tidy      clang-tidy over the build's sources (scripts/tidy.sh)
#     ctest     every test of that build
#     clang     the whole tree built with clang++, warnings as errors, and
#               every test of it (build-clang/; DRAVON_SKIP_CLANG=1 skips it)
#     asan tsan the sanitizer runs (scripts/sanitize.sh; DRAVON_SKIP_SANITIZERS=1
#               skips them)
#     aarch64 s390x  cross builds run under qemu-user: the depth-10 signature,
#               two perft counts and the unit tests (scripts/cross.sh, which
#               installs its own compilers; build-<arch>/; DRAVON_SKIP_CROSS=1
#               skips them)
#     windows   dravon.exe cross-built with mingw-w64 and run under wine: the
#               same figures, a 2-second bench, 200 go/stop cycles of the UCI
#               loop on 32 threads and the unit tests that apply there
#               (scripts/cross.sh windows; DRAVON_SKIP_CROSS=1 skips it too)
#   A failing leg does not stop the others (a leg that needs the build is left
#   out when the build fails); the command prints each leg's time and status
#   and fails when any leg failed.
# and for the fuzz harnesses:
#   scripts/setup.sh fuzz [-t SECONDS] [HARNESS...]   also install clang's runtime, then scripts/fuzz.sh
# Idempotent: packages already present are not touched, the builds are incremental.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_BUILD_DIR:-$ROOT/build}
MODE=${1:-}
shift || true

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev qt6-base-dev fonts-noto-cjk clang clang-format clang-tidy libxml2-utils)
# libFuzzer comes with clang's runtime package; only the fuzz mode needs it.
FUZZ_PACKAGES=(libclang-rt-14-dev)
# What scripts/cross.sh builds and runs under qemu-user or wine in the test command.
CROSS_TARGETS=(aarch64 s390x windows)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The benchmark is built on the machine it measures, so tune for its processor.
# The test build treats warnings as errors (DRAVON_WERROR, default ON there,
# OFF for the benchmark build a user runs with whatever compiler is installed).
WERROR=OFF
build() {
  local pgo=(-DDRAVON_PGO=)
  if [[ "${DRAVON_PGO:-0}" == 1 ]]; then
    train_profile
    pgo=(-DDRAVON_PGO=use "-DDRAVON_PGO_DIR=$BUILD_DIR/pgo-profiles")
  fi
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_NATIVE=ON \
    "-DDRAVON_WERROR=$WERROR" "${pgo[@]}" &&
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# The whole tree (dialog and tests too) with clang, in a build directory of its own.
CLANG_BUILD_DIR=${DRAVON_CLANG_BUILD_DIR:-$ROOT/build-clang}
clang_build_and_test() {
  cmake -S "$ROOT" -B "$CLANG_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_NATIVE=ON \
    -DCMAKE_CXX_COMPILER=clang++ "-DDRAVON_WERROR=$WERROR" >/dev/null &&
    cmake --build "$CLANG_BUILD_DIR" --parallel "$(nproc)" &&
    (cd "$CLANG_BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
}

style() {
  local status=0
  bash "$ROOT/scripts/check_format.sh" || status=1
  bash "$ROOT/scripts/check_docs.sh" || status=1
  bash "$ROOT/scripts/check_layers.sh" || status=1
  return $status
}

# Every test has a time limit of its own (tests/CMakeLists.txt); --timeout
# covers any test added without one.
plain_tests() {
  (cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
}

# Runs one leg of the test command and keeps its time and status: leg NAME COMMAND...
legs=()
failed=()
leg() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "==== $name"
  "$@" || status=$?
  legs+=("$(printf '%-8s %5d s  %s' "$name" $((SECONDS - start)) "$( ((status)) && echo FAILED || echo ok)")")
  ((status == 0)) || failed+=("$name")
  return 0
}
skipped() { legs+=("$(printf '%-8s %7s  skipped (%s)' "$1" - "$2")"); }

# Profile-guided build (DRAVON_PGO=1): an instrumented CLI searches the
# benchmark position and counts a perft tree, then the same build directory
# is rebuilt with the profile (its file names follow the object paths).
train_profile() {
  rm -rf "$BUILD_DIR/pgo-profiles"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVON_NATIVE=ON -DDRAVON_PGO=generate \
    "-DDRAVON_PGO_DIR=$BUILD_DIR/pgo-profiles"
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target dravon
  "$BUILD_DIR/bin/dravon" bench --depth 11 --quiet >/dev/null
  "$BUILD_DIR/bin/dravon" bench --depth 10 --threads 2 --quiet >/dev/null
  "$BUILD_DIR/bin/dravon" perft 5 >/dev/null
}

case "$MODE" in
  bench)
    install_missing
    build
    "$BUILD_DIR/bin/dravon" bench "$@"
    ;;
  test)
    install_missing
    total_start=$SECONDS
    # The style checks come first and never stop the build: a formatting slip
    # should not hide what the tests say.
    leg style style
    WERROR=${DRAVON_WERROR:-ON}
    leg build build
    if [[ " ${failed[*]} " == *" build "* ]]; then
      skipped tidy "no build"
      skipped ctest "no build"
    else
      leg tidy env DRAVON_BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/tidy.sh"
      leg ctest plain_tests
    fi
    # The legs below go ahead whatever failed above: their reports often say why.
    if [[ "${DRAVON_SKIP_CLANG:-0}" == 1 ]]; then
      skipped clang DRAVON_SKIP_CLANG=1
    else
      leg clang clang_build_and_test
    fi
    for mode in asan tsan; do
      if [[ "${DRAVON_SKIP_SANITIZERS:-0}" == 1 ]]; then
        skipped "$mode" DRAVON_SKIP_SANITIZERS=1
      else
        leg "$mode" bash "$ROOT/scripts/sanitize.sh" "$mode"
      fi
    done
    for target in "${CROSS_TARGETS[@]}"; do
      if [[ "${DRAVON_SKIP_CROSS:-0}" == 1 ]]; then
        skipped "$target" DRAVON_SKIP_CROSS=1
      else
        leg "$target" bash "$ROOT/scripts/cross.sh" "$target"
      fi
    done
    echo "==== summary"
    printf '%s\n' "${legs[@]}"
    echo "total    $((SECONDS - total_start)) s"
    if ((${#failed[@]})); then
      echo "FAILED: ${failed[*]}" >&2
      exit 1
    fi
    echo "every leg passed"
    ;;
  fuzz)
    PACKAGES+=("${FUZZ_PACKAGES[@]}")
    install_missing
    exec bash "$ROOT/scripts/fuzz.sh" "$@"
    ;;
  *)
    echo "usage: scripts/setup.sh bench|test|fuzz" >&2
    exit 2
    ;;
esac
