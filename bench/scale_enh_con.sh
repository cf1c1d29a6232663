#!/usr/bin/env bash
# Times whole scarpix runs of ENH and CON as the input grows from 10^3 to
# 10^6 segments: the best elapsed time of a few runs, the processor time of
# that run, and the largest resident memory of any run. Each result is
# checked: the completion flag, and the number of records written.
#
#   bash bench/scale_enh_con.sh [enh] [con]
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there; RUNS (default 3) runs are timed per size; SIZES
# (default "1000 10000 100000 1000000") are the numbers of segments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
runs="${RUNS:-3}"
sizes=(${SIZES:-1000 10000 100000 1000000})
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(enh con)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target scarpix >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# records CASE SEGMENTS: the number of records the result file must hold.
# ENH: the empty header and one polyline per contour line of 1000 segments;
# CON: one record per segment.
records() {
  if [ "$1" = enh ]; then echo $((1 + ($2 + 999) / 1000)); else echo "$2"; fi
}

printf '%-4s %10s %10s %10s %12s %8s\n' "run" "segments" "best s" "cpu s" "max RSS MB" "target s"
for name in "${cases[@]}"; do
  case "$name" in
    enh) result=SCARPIX.XYZ; target=2 ;;
    con) result=SCXCONT.3DF; target=1 ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
  for segments in "${sizes[@]}"; do
    mkdir -p "$work/input"
    rm -rf "$work/input"/*
    python3 "$root/bench/enh_con_inputs.py" "$name" "$segments" "$work/input"
    best=""
    cpu=""
    peak=0
    for ((k = 1; k <= runs; k++)); do
      # ENH rewrites its input: every run starts from the same files.
      rm -rf "$work/run"
      cp -r "$work/input" "$work/run"
      TEMP="$work/run" /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$build/scarpix" >/dev/null
      if [ "$(tr -d ' \r\n' < "$work/run/SCXCMD" | tail -c 1)" != "1" ]; then
        echo "$name $segments: the command did not complete" >&2
        exit 1
      fi
      written="$(wc -l < "$work/run/$result")"
      if [ "$written" -ne "$(records "$name" "$segments")" ]; then
        echo "$name $segments: $written records written, $(records "$name" "$segments") expected" >&2
        exit 1
      fi
      read -r seconds user system kilobytes < "$work/time"
      if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then
        best="$seconds"
        cpu="$(awk "BEGIN { print $user + $system }")"
      fi
      [ "$kilobytes" -gt "$peak" ] && peak="$kilobytes"
    done
    printf '%-4s %10s %10s %10s %12.1f %8s\n' "$name" "$segments" "$best" "$cpu" \
      "$(awk "BEGIN { print $peak / 1024 }")" "$target"
  done
done
