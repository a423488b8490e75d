#!/usr/bin/env bash
# Installs what is missing, configures and builds, then starts KAVRO, runs the
# tests or runs the benchmarks.
#   scripts/setup.sh start | test | bench | build
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVRO_BUILD_DIR:-$root/build}"
jobs="${KAVRO_JOBS:-$(nproc)}"

packages=(
  cmake g++ ninja-build pkgconf
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins
  qt6-charts-dev qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-translations-l10n qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libhidapi-dev libssl-dev libudev-dev libbenchmark-dev
  pulseaudio pulseaudio-utils libpulse-dev
  xvfb xauth fonts-wqy-microhei openssl
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
}

cmd="${1:-build}"
install_missing
case "$cmd" in
  build)
    configure_and_build "$build"
    ;;
  start)
    configure_and_build "$build"
    exec "$build/bin/KAVRO" "${@:2}"
    ;;
  test)
    configure_and_build "$build"
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    status=0
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || status=$?
    # Tests marked for the sanitizer run again under ASan/UBSan in a build of
    # their own; only those targets are built there.
    san="$build-sanitize"
    cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON -DKAVRO_BUILD_BENCH=OFF
    cmake --build "$san" -j "$jobs" --target kavro_sanitize_tests
    ctest --test-dir "$san" --output-on-failure -j "$jobs" --timeout 600 -L sanitize || status=$?
    exit $status
    ;;
  bench)
    configure_and_build "$build"
    for b in "$build"/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b" "${@:2}"
    done
    ;;
  *)
    echo "usage: $0 start|test|bench|build" >&2
    exit 2
    ;;
esac
