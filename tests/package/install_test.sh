#!/usr/bin/env bash
# cmake --install into a temporary prefix gives a tree that runs on its own: it names no path of the
# source or build tree, and its programs run with both trees hidden (a private mount namespace with an
# empty file system over them). Exit 77 (skipped) when no such namespace can be made here; every other
# check has passed by then. Usage: install_test.sh SOURCE_DIR BUILD_DIR VERSION plain|sanitized PROGRAM...
# (a sanitized build names its source files in the sanitizers' reports, so the name check is left out)
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
version=$3
kind=$4
shift 4
programs=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case $tmp/ in "$source_dir"/* | "$build_dir"/*) fail "the temporary directory $tmp lies in the tree" ;; esac
prefix=$tmp/prefix
# Stripped, as the package is: debug information names the source files by design.
cmake --install "$build_dir" --prefix "$prefix" --strip >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

expected=(share/agvsim/scenes/default.agvsim.json share/agvsim/scenes/seven-obstacles.agvsim.json
  share/doc/agvsim/copyright share/doc/agvsim/changelog.gz)
for program in "${programs[@]}"; do expected+=("bin/$program" "share/man/man1/$program.1.gz"); done
if [[ " ${programs[*]} " == *" agvsim "* ]]; then
  expected+=(share/applications/agvsim.desktop share/icons/hicolor/scalable/apps/agvsim.svg)
fi
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
if [ -f "$prefix/share/applications/agvsim.desktop" ] && command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/agvsim.desktop" || fail "the desktop entry is invalid"
fi
if [ -f "$prefix/share/icons/hicolor/scalable/apps/agvsim.svg" ]; then
  xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/agvsim.svg" || fail "the icon is not XML"
fi

# No file of the tree may name the source or build directory (a run path, a compiled-in file name).
if [ "$kind" = plain ] && grep -rlaF -e "$source_dir" -e "$build_dir" "$prefix"; then
  fail "the files above name the tree"
fi
for program in "${programs[@]}"; do
  if readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH'; then fail "$program keeps a run path"; fi
done

cp "$(dirname "$0")/check_installed.sh" "$tmp/"
check=(bash "$tmp/check_installed.sh" "$prefix" "$version" "$tmp/out" "${programs[@]}")
# hide N DIR... COMMAND...: an empty file system over each DIR, then COMMAND (all in the namespace).
hide='n=$1; shift
      for d in "${@:1:n}"; do mount -t tmpfs -o size=1m none "$d" && [ -z "$(ls -A "$d")" ] || exit 99; done
      shift "$n"; exec "$@"'
hidden=("$source_dir")
case $build_dir/ in "$source_dir"/*) ;; *) hidden+=("$build_dir") ;; esac
cd "$tmp"  # a working directory inside the tree would keep it reachable
for how in "unshare -m --propagation private" "unshare -rm --propagation private"; do
  $how bash -c "$hide" hide "${#hidden[@]}" "${hidden[@]}" true 2>/dev/null || continue
  $how bash -c "$hide" hide "${#hidden[@]}" "${hidden[@]}" "${check[@]}"
  echo "the installed tree runs with ${hidden[*]} hidden"
  exit 0
done
"${check[@]}"
echo "skipped: the installed tree runs, but no mount namespace could hide the tree here (unshare -m)"
exit 77
