#!/usr/bin/env bash
# Whole jobs of scarpix-host on generated surveys, beside GDAL's pipeline on
# the same points: `contours --interval 0.5`, `grid --step 1` and `volume`
# against a level pad, each timed (the median elapsed seconds of REPEAT
# rounds) with its peak resident memory, once with the exchange directories
# on disk (TMPDIR, else /tmp) and once in memory (/dev/shm); then
# `gdal_grid -a linear` + `gdal_contour -i 0.5` on the same points and step,
# and the ratio of each job's time to that pipeline's. A job that fails or passes the time cap is
# shown as such, with its first error line, never as a time.
#
# A second table times CON's stage alone: contours of the grid-like survey's
# own TIN (given as triangles, so no triangulation) with one worker and one
# per core: the speed-up, and the whole job's time per CON batch with one
# worker (reading, the runs, ENH and the writing, all shared out).
#
#   bash bench/survey_scale.sh
#
# A round runs GDAL's pipeline and every job once, and the rounds repeat: a
# shared machine's speed drifts by a third over minutes, and so it slows both
# sides alike.
#
# SIZES (default "10000 100000 1000000"), LAYOUTS (default "random grid"),
# REPEAT (rounds, default 3), CAP (seconds a run may take, default 900),
# BUILD_DIR (default build-release, configured with GDAL and CGAL; scarpix and
# scarpix-host are built there). Needs gdal-bin (gdal_grid, gdal_contour) and
# GNU time.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
sizes=(${SIZES:-10000 100000 1000000})
layouts=(${LAYOUTS:-random grid})
cap="${CAP:-900}"
repeat="${REPEAT:-3}"
disk="${TMPDIR:-/tmp}"
for program in gdal_grid gdal_contour /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "needs $program (Debian: gdal-bin, time)" >&2; exit 2; }
done
if [ -z "${NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSCARPIX_GDAL=ON -DSCARPIX_CGAL=ON >/dev/null
  cmake --build "$build" -j2 --target scarpix scarpix-host >/dev/null
fi
host="$build/tools/scarpix-host"
[ -x "$host" ] || host="$(find "$build" -name scarpix-host -type f -perm -u+x | head -n 1)"
scarpix="$build/scarpix"
work="$(mktemp -d "$disk/survey-scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT

side_of() {  # 10^5 points on 300 x 300 m, 10^6 on 1000 x 1000 m: the same density
  awk "BEGIN { printf \"%d\", sqrt($1 / 100000) * 300 + 0.5 }"
}

# median SECONDS...: the middle one (the upper of the two middle ones).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }

# once COMMAND...: one run under the cap; sets seconds, kilobytes (its peak)
# and status (ok, failed, or over the cap), its messages in $work/messages.
once() {
  local started="$EPOCHREALTIME"
  timeout "$cap" /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/messages" 2>&1
  local code=$?
  seconds="$(awk "BEGIN { printf \"%.2f\", $EPOCHREALTIME - $started }")"
  kilobytes="$(awk '{ m = $1 } END { print m + 0 }' "$work/time" 2>/dev/null)"
  status=ok
  if [ "$code" -eq 124 ]; then status="over ${cap}s"
  elif [ "$code" -ne 0 ]; then
    status="failed: $(grep -m1 -i 'scarpix-host\|error' "$work/messages" | cut -c1-70)"
  fi
}

# Per timing KEY: its times, its largest peak, and its status (the first run
# that was not ok ends it).
declare -A times peaks states

# record KEY: adds the last run of `once` to KEY's timing.
record() {
  times[$1]+=" $seconds"
  [ "${kilobytes:-0}" -gt "${peaks[$1]:-0}" ] && peaks[$1]="$kilobytes"
  states[$1]="$status"
}

# result KEY: sets seconds (the median), megabytes and status of KEY.
result() {
  # shellcheck disable=SC2086  # the times are words
  seconds="$(median ${times[$1]})"
  megabytes="$(awk "BEGIN { printf \"%.0f\", ${peaks[$1]:-0} / 1024 }")"
  status="${states[$1]}"
}

# gdal_once SIDE: one run of GDAL's pipeline on $work/survey.csv at step 1;
# sets gdal_seconds.
gdal_once() {
  local side="$1"
  rm -f "$work/dem.tif" "$work/contours.gpkg"
  # The CSV's columns as point geometry, for every version of gdal_grid.
  printf '%s' '<OGRVRTDataSource><OGRVRTLayer name="survey"><SrcDataSource relativeToVRT="1">survey.csv</SrcDataSource>' \
    '<GeometryType>wkbPoint25D</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>' \
    '</OGRVRTLayer></OGRVRTDataSource>' > "$work/in/survey.vrt"
  local started="$EPOCHREALTIME"
  timeout "$cap" gdal_grid -q -a linear -zfield z -txe 0 "$side" -tye 0 "$side" -tr 1 1 -ot Float32 \
    -of GTiff "$work/in/survey.vrt" "$work/dem.tif" &&
    timeout "$cap" gdal_contour -q -i 0.5 -a elev "$work/dem.tif" "$work/contours.gpkg"
  local code=$?
  gdal_seconds="$(awk "BEGIN { printf \"%.2f\", $EPOCHREALTIME - $started }")"
  return "$code"
}

ratio() { [ "$1" = ok ] && [ "$gdal_seconds" != failed ] && awk "BEGIN { printf \"%.2f\", $2 / $gdal_seconds }" || echo "-"; }

printf '%-8s %-7s %-8s %-9s %9s %8s %9s %7s  %s\n' points layout exchange job "seconds" "peak MB" "GDAL s" ratio status
for n in "${sizes[@]}"; do
  side="$(side_of "$n")"
  for layout in "${layouts[@]}"; do
    rm -rf "$work/in" && mkdir -p "$work/in"
    python3 "$root/bench/survey_inputs.py" "$layout" "$n" "$side" "$work/in"
    times=(); peaks=(); states=()
    gdal_times=(); gdal_failed=""
    for ((round = 0; round < repeat; ++round)); do
      if gdal_once "$side"; then gdal_times+=("$gdal_seconds"); else gdal_failed=1; fi
      for place in disk memory; do
        exchange="$disk"
        [ "$place" = memory ] && exchange=/dev/shm
        for job in contours grid volume; do
          [ "${states[$place $job]:-ok}" = ok ] || continue
          case "$job" in
            contours) arguments=(contours "$work/in/survey.csv" --interval 0.5 -o "$work/lines.gpkg") ;;
            grid) arguments=(grid "$work/in/survey.csv" --step 1 -o "$work/dem-host.tif") ;;
            volume) arguments=(volume "$work/in/survey.csv" "$work/in/pad.csv") ;;
          esac
          rm -f "$work/lines.gpkg" "$work/dem-host.tif"
          TMPDIR="$exchange" once "$host" "${arguments[@]}" -q
          record "$place $job"
        done
      done
    done
    gdal_seconds=failed
    [ -z "$gdal_failed" ] && gdal_seconds="$(median "${gdal_times[@]}")"
    for place in disk memory; do
      for job in contours grid volume; do
        result "$place $job"
        shown="$seconds"; [ "$status" = ok ] || shown="-"
        printf '%-8s %-7s %-8s %-9s %9s %8s %9s %7s  %s\n' "$n" "$layout" "$place" "$job" "$shown" \
          "$megabytes" "$gdal_seconds" "$(ratio "$status" "$seconds")" "$status"
      done
    done
  done
done

echo
echo "CON's stage alone: contours --interval 0.5 of the grid-like survey's TIN given as triangles"
printf '%-8s %-9s %10s %10s %8s %9s %12s  %s\n' points triangles "1 worker s" "per core s" speed-up batches "ms/batch" status
for n in "${sizes[@]}"; do
  side="$(side_of "$n")"
  rm -rf "$work/in" && mkdir -p "$work/in"
  python3 "$root/bench/survey_inputs.py" grid "$n" "$side" "$work/in"
  triangles="$(wc -l < "$work/in/surface.txt")"
  times=(); peaks=(); states=()
  batches=""
  for ((round = 0; round < repeat; ++round)); do
    [ "${states[serial]:-ok}" = ok ] || break
    once "$host" contours "$work/in/surface.txt" --interval 0.5 \
      --segments "$work/serial.3df"
    record serial
    [ -n "$batches" ] || batches="$(grep -o '[0-9]* runs\? of CON' "$work/messages" | tail -n 1 | grep -o '^[0-9]*')"
    once "$host" contours "$work/in/surface.txt" --interval 0.5 --segments "$work/parallel.3df"
    record parallel
  done
  result serial; serial="$seconds"; serial_status="$status"
  result parallel; parallel="$seconds"
  [ "$status" = ok ] && [ "$serial_status" = ok ] && ! cmp -s "$work/serial.3df" "$work/parallel.3df" &&
    status="different segments side by side"
  host_ms="-"; speedup="-"
  if [ "$status" = ok ] && [ "$serial_status" = ok ] && [ -n "$batches" ] && [ "$batches" -gt 0 ]; then
    host_ms="$(awk "BEGIN { printf \"%.2f\", $serial * 1000 / $batches }")"
    speedup="$(awk "BEGIN { printf \"%.2f\", $serial / $parallel }")"
  fi
  printf '%-8s %-9s %10s %10s %8s %9s %12s  %s\n' "$n" "$triangles" "$serial" "$parallel" "$speedup" \
    "${batches:--}" "$host_ms" "$status"
done
