#!/usr/bin/env bash
# Runs an installed agvsim tree: every program's --version, every example scene loaded without a
# warning, F2 replayed on the seven-obstacle example, and every option of each program's --help
# named in its man page. Usage: check_installed.sh PREFIX VERSION OUT_DIR PROGRAM...
set -euo pipefail
prefix=$1
version=$2
out=$3
shift 3
mkdir -p "$out"
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in "$@"; do
  bin=$prefix/bin/$program
  [ -x "$bin" ] || fail "$bin is not installed"
  # Without a display: --version must not open one.
  line=$(env -u DISPLAY "$bin" --version) || fail "$program --version failed"
  [[ $line =~ ^$program\ ${version//./\\.}(\ \(git\ [0-9a-f]{12}(,\ modified)?\))?$ ]] ||
    fail "$program --version printed '$line'"
  echo "$line"

  page=$prefix/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no man page $page"
  text=$(zcat "$page" | sed 's/\\-/-/g')
  help=$(env -u DISPLAY "$bin" --help)
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "$program's man page does not name $option"
  done
done

run=$prefix/bin/agvsim-run
for scene in "$prefix"/share/agvsim/scenes/*.json; do
  "$run" --scene "$scene" --json /dev/null 2>"$out/load.err" || fail "example $scene refused: $(cat "$out/load.err")"
  [ ! -s "$out/load.err" ] || fail "example $scene loads with: $(cat "$out/load.err")"
done
scene=$prefix/share/agvsim/scenes/seven-obstacles.agvsim.json
"$run" --scene "$scene" --keys '\<F2>' --json "$out/route.json" --png "$out/route.png" ||
  fail "the replay on $scene failed"
python3 - "$out/route.json" "$scene" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
stored = json.load(open(sys.argv[2]))["paths"][0]["length"]
route = state["route"]
assert route["found"], route
# F2 on the loaded scene finds the route stored in it.
assert abs(route["length"] - stored) < 1e-9, (route["length"], stored)
print("F2 on the example: %.3f m" % route["length"])
PY
[ -s "$out/route.png" ] || fail "no picture written"
