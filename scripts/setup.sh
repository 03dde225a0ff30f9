#!/usr/bin/env bash
# One entry point for the README's two commands:
#   scripts/setup.sh bench   install what is missing, build, run the benchmark
#   (DRAVON_PGO=1 before either: a profile-guided build, trained on a short search)
#   scripts/setup.sh test    install what is missing, check the formatting
#                            (scripts/check_format.sh), the paths and names the
#                            guides and the README give (scripts/check_docs.sh)
#                            and that includes go down the layers
#                            (scripts/check_layers.sh), build with warnings as
#                            errors, run clang-tidy over the build's sources
#                            (scripts/tidy.sh), run every test, then the
#                            sanitizer runs (scripts/sanitize.sh; skip them
#                            with DRAVON_SKIP_SANITIZERS=1)
# and for the fuzz harnesses:
#   scripts/setup.sh fuzz [-t SECONDS] [HARNESS...]   also install clang, then scripts/fuzz.sh
# Idempotent: packages already present are not touched, the build is incremental.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_BUILD_DIR:-$ROOT/build}
MODE=${1:-}
shift || true

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev qt6-base-dev fonts-noto-cjk clang-format clang-tidy)
# libFuzzer comes with clang's runtime package; only the fuzz mode needs them.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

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
    "-DDRAVON_WERROR=$WERROR" "${pgo[@]}"
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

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
    # The style checks come first and never stop the build: a formatting slip
    # should not hide what the tests say. Any failure fails the command.
    status=0
    bash "$ROOT/scripts/check_format.sh" || status=1
    bash "$ROOT/scripts/check_docs.sh" || status=1
    bash "$ROOT/scripts/check_layers.sh" || status=1
    WERROR=${DRAVON_WERROR:-ON}
    build
    DRAVON_BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/tidy.sh" || status=1
    # The sanitizer runs go ahead even when a plain test fails: their reports
    # often say why. Every test has a time limit of its own (tests/CMakeLists.txt);
    # --timeout covers any test added without one.
    (cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300) || status=1
    if [[ "${DRAVON_SKIP_SANITIZERS:-0}" != 1 ]]; then
      bash "$ROOT/scripts/sanitize.sh" || status=1
    fi
    exit $status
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
