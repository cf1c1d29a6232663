#!/usr/bin/env bash
# Times whole scarpix runs of VOL and TRN on surfaces laid out as they come
# from the field (far strays, tiny triangles beside huge ones, a giant
# triangle over everything, thin strips, nodes mostly outside), each beside
# its uniform twin: the same number of triangles and the same grid of
# 1000 x 1000 nodes over the same square (bench/vol_trn_inputs.py describes
# the layouts). Prints the best elapsed time of a few runs, the processor
# time of that run, the largest resident memory of any run, and each
# layout's best time as a multiple of its twin's (target: at most 2).
#
#   bash bench/layout_runs.sh [vol] [trn]
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there; RUNS (default 3) runs are timed per input; SIZES
# (default "100000 1000000") are the numbers of triangles; LAYOUTS (default
# all) the layouts beside the uniform one. COMPARE, see bench/timing.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(vol trn)
SIZES="${SIZES:-100000 1000000}"
source "$root/bench/timing.sh"
layouts=(${LAYOUTS:-stray strays cluster giant strips outside})

printf '%-4s %-8s %10s %10s %10s %12s %10s\n' "run" "layout" "triangles" "best s" "cpu s" "max RSS MB" "x uniform"
for name in "${cases[@]}"; do
  [ "$name" = vol ] || [ "$name" = trn ] || { echo "unknown case $name" >&2; exit 2; }
  for triangles in "${sizes[@]}"; do
    twin=""
    for layout in uniform "${layouts[@]}"; do
      new_input
      python3 "$root/bench/vol_trn_inputs.py" "$name" "$triangles" "$work/input" "$layout"
      for ((k = 1; k <= runs; k++)); do
        timed_run "$name $layout $triangles"
        # A node on the border of a thin triangle may fail the circle test
        # and leave a cell with one triangle: 101 records then end the file.
        if [ "$name" = trn ] && [ "$(wc -l < "$work/run/SCARPIX.3DF")" -lt 101 ]; then
          echo "$name $layout $triangles: TRN stopped short of its output limit" >&2
          exit 1
        fi
      done
      compare_with_other "$name $layout $triangles"
      [ "$layout" = uniform ] && twin="$best"
      printf '%-4s %-8s %10s %10s %10s %12.1f %10s\n' "$name" "$layout" \
        "$(head -c 40 "$work/input/SCXCMD" | cut -d' ' -f2)" "$best" "$cpu" "$(peak_mb)" \
        "$([ "$layout" = uniform ] && echo - || factor "$best" "$twin")"
    done
  done
done
