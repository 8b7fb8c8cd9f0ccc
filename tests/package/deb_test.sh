#!/usr/bin/env bash
# Builds the Debian package from the build tree (cpack -G DEB) and checks it as apt would get it: its
# name, control fields, Depends against the libraries the programs load, its file list, the unpacked
# programs, lintian (no errors; the tags it finds are printed), and an install and purge with dpkg into
# a throwaway root (never the machine's own), skipped with a message where dpkg may not do that.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR VERSION PROGRAM...
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
version=$3
shift 3
programs=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$tmp/out/agvsim_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$tmp/out"; fail "no $(basename "$deb")"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = agvsim ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description: $description"
if awk 'length > 80' <<<"$description" | grep -q .; then fail "description lines over 80 columns"; fi

# Every library a program needs directly comes from a package the Depends field names.
depends=$(field Depends)
echo "Depends: $depends"
dpkg-deb -x "$deb" "$tmp/root-x"
for program in "${programs[@]}"; do
  bin=$tmp/root-x/usr/bin/$program
  for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$bin" | awk -v l="$lib" '$1 == l {print $3}')
    [ -n "$path" ] || fail "$program: $lib not found"
    real=$(realpath "$path")
    owner=$(dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || dpkg -S "$path" 2>/dev/null) ||
      fail "no package owns $path"
    owner=${owner%%:*}
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "$program needs $lib from $owner, which Depends does not name"
  done
done

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/share/applications/agvsim.desktop ./usr/share/icons/hicolor/scalable/apps/agvsim.svg
  ./usr/share/agvsim/scenes/default.agvsim.json ./usr/share/agvsim/scenes/seven-obstacles.agvsim.json
  ./usr/share/doc/agvsim/copyright ./usr/share/doc/agvsim/changelog.gz)
for program in "${programs[@]}"; do expected+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"); done
for f in "${expected[@]}"; do grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"; done
if grep -v '^\./usr/' <<<"$listing" | grep -v '^\./$'; then fail "files outside /usr"; fi
changelog_version=$(zcat "$tmp/root-x/usr/share/doc/agvsim/changelog.gz" | sed -n '1s/^agvsim (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's last entry is $changelog_version, not $version"

bash "$(dirname "$0")/check_installed.sh" "$tmp/root-x/usr" "$version" "$tmp/run-x" "${programs[@]}"

if command -v lintian >/dev/null; then
  root_opt=()
  [ "$(id -u)" -ne 0 ] || root_opt=(--allow-root)
  lintian "${root_opt[@]}" --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian"; }
  echo "lintian: no errors"
  sed 's/^/  lintian: /' "$tmp/lintian.log"
else
  echo "lintian not installed (scripts/setup.sh): not checked"
fi

# A throwaway root whose dpkg database holds this machine's packages, so that Depends is checked
# against what the programs ran with here. No triggers are copied: nothing runs outside the root.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
if ! "${dpkg_root[@]}" -i "$deb" >"$tmp/dpkg.log" 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: dpkg cannot install into a throwaway root without root here:"; cat "$tmp/dpkg.log"
    exit 77
  fi
  cat "$tmp/dpkg.log"; fail "dpkg -i into the throwaway root"
fi
"${dpkg_root[@]}" -s agvsim | grep -qx 'Status: install ok installed' || fail "not installed in the root"
bash "$(dirname "$0")/check_installed.sh" "$root/usr" "$version" "$tmp/run-root" "${programs[@]}"
"${dpkg_root[@]}" -P agvsim >>"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -P"; }
if find "$root/usr" -not -type d 2>/dev/null | grep .; then fail "files left after the purge"; fi
echo "installed into and purged from a throwaway root with dpkg --root"
