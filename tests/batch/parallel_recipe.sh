#!/usr/bin/env bash
# Runs the README's GNU parallel recipe as the README writes it, on this machine alone (the
# --sshlogin line's hosts replaced by ':', the local machine), and checks that the merged result equals
# the single run byte for byte. Usage: parallel_recipe.sh README.md AGVSIM_BATCH SCENE. Exit 77 (skipped)
# without GNU parallel.
set -euo pipefail
readme=$1
batch=$2
scene=$3
command -v parallel >/dev/null || { echo "skipped: GNU parallel not installed (scripts/setup.sh)"; exit 77; }

recipe=$(awk '/<!-- parallel recipe:/ {found = 1; next}
              found && /^```/ {if (inside) exit; inside = 1; next}
              inside {print}' "$readme")
[ -n "$recipe" ] || { echo "no parallel recipe found in $readme"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$batch" "$tmp/bin/agvsim-batch"
cp "$scene" "$tmp/scene.agvsim.json"
cd "$tmp"
# A smaller run than the README's, the same commands; every host the local machine.
recipe=${recipe//--variants 1000/--variants 60}
recipe=$(sed 's/--sshlogin [^ ]*/--sshlogin :/' <<<"$recipe")
printf '%s\n' "$recipe" >recipe.sh
PATH=$tmp/bin:$PATH bash -euo pipefail recipe.sh </dev/null
PATH=$tmp/bin:$PATH agvsim-batch scene.agvsim.json --variants 60 --seed 1 --jitter-obstacles 0.2,5 \
  --csv whole.csv --json whole.json --svg whole.svg
for f in csv json svg; do
  cmp "whole.$f" "batch.$f" || { echo "the merged $f differs from the single run's"; exit 1; }
done
echo "GNU parallel's shards merged equal the single run: $(($(wc -l <whole.csv) - 1)) rows"
