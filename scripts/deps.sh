#!/usr/bin/env bash
# Installs the Debian packages this project needs, but only those missing.
# Usage: scripts/deps.sh build|test|chart|windows
# (windows: the cross compiler and what fetches and builds the libraries of
# the Windows program; test also brings Wine for its tests)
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
# The Windows program: cross compiler, source packages (dpkg-source) and
# the header-only JSON library; Wine runs its tests.
windows_packages=(
  cmake make g++-mingw-w64-x86-64-posix dpkg-dev nlohmann-json3-dev
)
# Recommended by wine64 and left out by --no-install-recommends: the fonts
# of its dialogs and the X extensions its display driver loads.
windows_test_packages=(
  wine64 fonts-wine libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1
  libxcomposite1 libxfixes3 libxxf86vm1
)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${chart_packages[@]}"
                "${windows_packages[@]}" "${windows_test_packages[@]}") ;;
  chart) wanted=("${chart_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh build|test|chart|windows" >&2; exit 2 ;;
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
  # Another install may hold dpkg's lock for a while: wait for it.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
