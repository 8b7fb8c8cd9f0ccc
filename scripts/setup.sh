#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the window need (only the missing ones).
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  freeglut3-dev libgl-dev libglu1-mesa-dev libx11-dev
  nlohmann-json3-dev libcli11-dev libstb-dev libboost-dev libpolyclipping-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev libxml2-utils
  xvfb xauth xdotool x11-utils imagemagick python3
  clang-format librsvg2-bin libompl-dev
  dpkg-dev fakeroot file lintian desktop-file-utils parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
