#!/usr/bin/env bash
# Runs the README's recipe for driving the window from outside, exactly as the README writes it, in a
# scratch tree whose build/release/agvsim is the program under test, and checks its screenshot.
# Usage: readme_recipe.sh README.md AGVSIM_BINARY OUT_DIR. Exit 77 (skipped) without the X tools.
set -euo pipefail
readme=$1
agvsim=$2
out=$3

for tool in Xvfb xdpyinfo xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool not installed (scripts/setup.sh)"; exit 77; }
done

# The fenced block after the recipe's marker line.
recipe=$(awk '/<!-- driving recipe:/ {found = 1; next}
              found && /^```/ {if (inside) exit; inside = 1; next}
              inside {print}' "$readme")
[ -n "$recipe" ] || { echo "no driving recipe found in $readme"; exit 1; }
grep -q '^N=99 ' <<<"$recipe" || { echo "the recipe no longer starts with N=99"; exit 1; }

# A display number nobody holds, in place of the recipe's 99 (other tests run their own servers).
n=120
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
recipe=${recipe/N=99 /N=$n }

rm -rf "$out"
mkdir -p "$out/build/release"
ln -s "$agvsim" "$out/build/release/agvsim"
printf '%s\n' "$recipe" >"$out/recipe.sh"

# Its own session, so whatever the recipe leaves behind on failure can be ended here. Its temporary
# folder under OUT_DIR/tmp, where the test finds it (and removes it with the next run).
cd "$out"
mkdir tmp
set +e
TMPDIR="$out/tmp" timeout 60 setsid bash -euo pipefail recipe.sh >recipe.log 2>&1 &
runner=$!
wait "$runner"
status=$?
set -e
kill -- -"$runner" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "the recipe failed with status $status:"
  cat recipe.log
  exit 1
fi

# The tree it ran in holds what this script put there and nothing else.
left=$(ls -A | grep -vxE 'build|recipe\.sh|recipe\.log|tmp' || true)
[ -z "$left" ] || { echo "the recipe left in the working tree:" $left; exit 1; }
shot=$(grep "/shot.png$" recipe.log | tail -n 1 || true)
case "$shot" in "$out"/tmp/*/shot.png) ;; *) echo "the recipe named no shot under $out/tmp: $shot"; exit 1 ;; esac
cd "$(dirname "$shot")"
[ -s shot.png ] || { echo "the recipe wrote no shot.png"; exit 1; }
size=$(identify -format '%wx%h' shot.png)
[ "$size" = 800x800 ] || { echo "shot.png is $size, not the 800x800 window"; exit 1; }
# Mode 'T' with candidates: the blue tangents and the red highlighted one are both on the picture.
colours=$(convert shot.png -format %c histogram:info:-)
grep -qi '#0000FF' <<<"$colours" || { echo "no blue candidate tangents on the screenshot"; exit 1; }
grep -qi '#FF0000' <<<"$colours" || { echo "no red highlighted tangent on the screenshot"; exit 1; }
[ -s console.txt ] || { echo "the console printed nothing"; exit 1; }
echo "recipe ran on display :$n"
