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
  pipewire pipewire-pulse wireplumber dbus-daemon
  xvfb xauth fonts-wqy-microhei openssl
  libx11-dev libxtst-dev xdotool x11-utils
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

# As root: the udev rule that gives the user at the seat the headset's and
# the receiver's hidraw nodes. Idempotent; without a running udev the rule is
# still installed and takes effect at the next boot.
install_udev_rule() {
  [ "$(id -u)" -eq 0 ] || { echo "[setup] not root: see README (Access to the devices without root)"; return 0; }
  local rule="$root/src/resources/udev/70-kavro-headset.rules" target=/etc/udev/rules.d/70-kavro-headset.rules
  if ! cmp -s "$rule" "$target"; then
    mkdir -p /etc/udev/rules.d
    install -m 644 "$rule" "$target"
    echo "[setup] installed $target"
  fi
  if command -v udevadm >/dev/null 2>&1; then
    udevadm control --reload-rules 2>/dev/null \
      && udevadm trigger --subsystem-match=hidraw --action=change 2>/dev/null \
      || echo "[setup] udev is not running here: the rule applies once it runs"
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
    install_udev_rule
    configure_and_build "$build"
    ;;
  start)
    install_udev_rule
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
