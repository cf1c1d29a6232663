#!/usr/bin/env bash
# Times whole scarpix runs of ENH and CON as the input grows from 10^3 to
# 10^6 segments: the best elapsed time of a few runs, the processor time of
# that run, the largest resident memory of any run, and the factor by which
# the best time grew from the size before (at most 15 per tenfold size; CON
# by segments written). Each result is checked: the completion flag, and the
# number of records written.
#
#   bash bench/scale_enh_con.sh [enh] [con]
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there; RUNS (default 3) runs are timed per size; SIZES
# (default "1000 10000 100000 1000000") are the numbers of segments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(enh con)
source "$root/bench/timing.sh"

# records CASE SEGMENTS: the number of records the result file must hold.
# ENH: the empty header and one polyline per contour line of 1000 segments;
# CON: one record per segment.
records() {
  if [ "$1" = enh ]; then echo $((1 + ($2 + 999) / 1000)); else echo "$2"; fi
}

printf '%-4s %10s %10s %10s %12s %8s %8s\n' "run" "segments" "best s" "cpu s" "max RSS MB" "target s" "x before"
for name in "${cases[@]}"; do
  case "$name" in
    enh) result=SCARPIX.XYZ; target=2 ;;
    con) result=SCXCONT.3DF; target=1 ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
  before=""
  for segments in "${sizes[@]}"; do
    new_input
    python3 "$root/bench/enh_con_inputs.py" "$name" "$segments" "$work/input"
    for ((k = 1; k <= runs; k++)); do
      timed_run "$name $segments"
      written="$(wc -l < "$work/run/$result")"
      if [ "$written" -ne "$(records "$name" "$segments")" ]; then
        echo "$name $segments: $written records written, $(records "$name" "$segments") expected" >&2
        exit 1
      fi
    done
    compare_with_other "$name $segments"
    printf '%-4s %10s %10s %10s %12.1f %8s %8s\n' "$name" "$segments" "$best" "$cpu" "$(peak_mb)" "$target" \
      "$(factor "$best" "$before")"
    before="$best"
  done
done
