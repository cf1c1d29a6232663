#!/usr/bin/env bash
# Times whole scarpix runs of VOL and TRN on a grid of 1000 x 1000 nodes as
# the surface grows from 10^3 to 10^6 triangles: the best elapsed time of a
# few runs, the processor time of that run, the largest resident memory of
# any run, and the factor by which the best time grew from the size before
# (at most 15 per tenfold size). Each run must complete; TRN must write its
# 102 triangles.
#
#   bash bench/scale_runs.sh [vol] [trn]
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there; RUNS (default 3) runs are timed per size; SIZES
# (default "1000 10000 100000 1000000") are the numbers of triangles, which
# VOL splits into two surfaces.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(vol trn)
source "$root/bench/timing.sh"

printf '%-4s %10s %10s %10s %12s %8s %8s\n' "run" "triangles" "best s" "cpu s" "max RSS MB" "target s" "x before"
for name in "${cases[@]}"; do
  case "$name" in
    vol) target=3 ;;
    trn) target=2 ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
  before=""
  for triangles in "${sizes[@]}"; do
    new_input
    python3 "$root/bench/vol_trn_inputs.py" "$name" "$triangles" "$work/input"
    for ((k = 1; k <= runs; k++)); do
      timed_run "$name $triangles"
      if [ "$name" = trn ] && [ "$(wc -l < "$work/run/SCARPIX.3DF")" -ne 102 ]; then
        echo "$name $triangles: not the 102 triangles of full cells" >&2
        exit 1
      fi
    done
    compare_with_other "$name $triangles"
    printf '%-4s %10s %10s %10s %12.1f %8s %8s\n' "$name" "$(head -c 40 "$work/input/SCXCMD" | cut -d' ' -f2)" \
      "$best" "$cpu" "$(peak_mb)" "$([ "$triangles" = 100000 ] && echo "$target" || echo -)" "$(factor "$best" "$before")"
    before="$best"
  done
done
