#!/usr/bin/env bash
# Installs the Debian packages this project needs, but only those missing.
# Usage: scripts/deps.sh build|test|chart
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  freeglut3-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libsdl2-dev
  libpng-dev nlohmann-json3-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils x11-xkb-utils openbox
  gdb
)
# The chart of results (scripts/chart.py); the tests draw one too.
chart_packages=(python3 python3-matplotlib)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${chart_packages[@]}") ;;
  chart) wanted=("${chart_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh build|test|chart" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
