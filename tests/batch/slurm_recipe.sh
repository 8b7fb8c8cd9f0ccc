#!/usr/bin/env bash
# Runs the README's Slurm recipe as sbatch would run it, without Slurm: the array script once per index
# of its "#SBATCH --array" line with SLURM_ARRAY_TASK_ID and SLURM_CPUS_PER_TASK set (from its
# "--cpus-per-task"), then the merge job's --wrap command; the merged result must equal the single run
# byte for byte. Usage: slurm_recipe.sh README.md AGVSIM_BATCH SCENE.
set -euo pipefail
readme=$1
batch=$2
scene=$3

# The first two ```sh blocks after the marker: the array script and the merge submission.
block() {
  awk -v want="$1" '/<!-- slurm recipe:/ {found = 1; next}
                    found && /^```/ {if (inside) {inside = 0; if (++n == want) exit; next} inside = 1; next}
                    inside && n + 1 == want {print}' "$readme"
}
script=$(block 1)
submit=$(block 2)
[ -n "$script" ] && [ -n "$submit" ] || { echo "no Slurm recipe found in $readme"; exit 1; }

array=$(sed -n 's/^#SBATCH --array=\([0-9]*\)-\([0-9]*\)$/\1 \2/p' <<<"$script")
cpus=$(sed -n 's/^#SBATCH --cpus-per-task=\([0-9]*\)$/\1/p' <<<"$script")
[ -n "$array" ] && [ -n "$cpus" ] || { echo "the array script has no --array=A-B or --cpus-per-task line"; exit 1; }
merge=$(sed -n "s/^sbatch --dependency=afterok:JOBID --wrap '\(.*\)'$/\1/p" <<<"$submit")
[ -n "$merge" ] || { echo "the merge block is not one sbatch --wrap '...' line"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$batch" "$tmp/bin/agvsim-batch"
cp "$scene" "$tmp/scene.agvsim.json"
cd "$tmp"
# A smaller run than the README's, the same commands.
script=${script//--variants 1000/--variants 48}
merge=${merge//--variants 1000/--variants 48}
printf '%s\n' "$script" >batch.sh
read -r first last <<<"$array"
for ((k = first; k <= last; k++)); do
  SLURM_ARRAY_TASK_ID=$k SLURM_CPUS_PER_TASK=$cpus PATH=$tmp/bin:$PATH bash -euo pipefail batch.sh </dev/null
done
PATH=$tmp/bin:$PATH bash -euo pipefail -c "$merge" </dev/null
PATH=$tmp/bin:$PATH agvsim-batch scene.agvsim.json --variants 48 --seed 1 --jitter-obstacles 0.2,5 \
  --csv whole.csv --json whole.json
for f in csv json; do
  cmp "whole.$f" "batch.$f" || { echo "the merged $f differs from the single run's"; exit 1; }
done
echo "Slurm array tasks $first-$last merged equal the single run: $(($(wc -l <whole.csv) - 1)) rows"
