#!/usr/bin/env bash
# Builds the Debian package build/package/agvsim_<version>_<arch>.deb: a release build of the programs
# (hardened: fortified, stack protector, full RELRO; no tests or benchmarks), packaged by CPack with
# the Depends dpkg-shlibdeps finds, then checked with lintian (errors fail, the other tags are shown).
# Install it with: sudo apt install ./build/package/agvsim_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "${JOBS:-$(nproc)}"
rm -f build/package/agvsim_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/agvsim_*.deb)
root_opt=()
[ "$(id -u)" -ne 0 ] || root_opt=(--allow-root)
lintian "${root_opt[@]}" --fail-on error --info "$deb"
echo "Built $deb; install it with: sudo apt install ./$deb"
