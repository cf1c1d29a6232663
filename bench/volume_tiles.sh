#!/usr/bin/env bash
# The exact volume between two surveys of POINTS random points each, in
# memory and in 16 tiles (--memory MEMORY), side by side in one run: the
# elapsed seconds and peak resident memory (GNU time) of the whole job, of
# the job in tiles in one process, and of its plan, its largest tile and its
# merge run apart; the printed volumes must be the same bytes.
#   bash bench/volume_tiles.sh                        # 10^6 points a surface
#   POINTS=200000 MEMORY=16M bash bench/volume_tiles.sh
set -euo pipefail
cd "$(dirname "$0")/.."
host=${HOST:-build/scarpix-host}
points=${POINTS:-1000000}
memory=${MEMORY:-80M}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/survey_inputs.py random "$points" 949 "$work" > /dev/null
# The second surface: the same points 100 m east and 0.5 m higher.
awk -F, 'NR == 1 { print; next } { printf "%.3f,%s,%.3f\n", $1 + 100, $2, $3 + 0.5 }' \
  "$work/survey.csv" > "$work/design.csv"
timed() { /usr/bin/time -f "%e %M" -o "$work/time" "$@"; read -r seconds kb < "$work/time"; }

timed "$host" volume "$work/survey.csv" "$work/design.csv" > "$work/whole.txt"
printf '%-28s %8s s %8s MB\n' "whole job" "$seconds" "$((kb / 1024))"
timed "$host" volume "$work/survey.csv" "$work/design.csv" --memory "$memory" > "$work/tiled.txt" 2> /dev/null
printf '%-28s %8s s %8s MB   (%s)\n' "in tiles, one process" "$seconds" "$((kb / 1024))" \
  "$(grep -o 'in [0-9]* tiles' "$work/tiled.txt" | head -1)"
cmp <(sed -n '/^cut /,$p' "$work/whole.txt") <(sed -n '/^cut /,$p' "$work/tiled.txt")

timed "$host" volume "$work/survey.csv" "$work/design.csv" --memory "$memory" --plan "$work/plan" -q
printf '%-28s %8s s %8s MB\n' "plan" "$seconds" "$((kb / 1024))"
tiles=$(grep -c '"tile": ' "$work/plan/plan.json")
most=0 total=0
for ((k = 0; k < tiles; k++)); do
  timed "$host" tile "$work/plan" "$k" -q
  total=$(awk -v a="$total" -v b="$seconds" 'BEGIN { print a + b }')
  ((kb > most)) && most=$kb
done
printf '%-28s %8s s %8s MB   (the largest tile)\n' "$tiles tiles apart" "$total" "$((most / 1024))"
timed "$host" merge "$work/plan" > "$work/merged.txt"
printf '%-28s %8s s %8s MB\n' "merge" "$seconds" "$((kb / 1024))"
cmp <(sed -n '/^cut /,$p' "$work/whole.txt") <(sed -n '/^cut /,$p' "$work/merged.txt")
echo "the printed volumes in tiles and merged are the whole job's, to the byte"
