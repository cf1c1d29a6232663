#!/usr/bin/env bash
# The whole jobs of scarpix-host on its own engine, in process, on generated
# surveys, beside GDAL's pipeline on the same points.
#
# For each size and layout: the triangulation alone (`tin` without -o: the
# floor, a job being its triangulation plus passes over the results),
# `contours --interval 0.5 -o lines.gpkg`, `grid --step 1 -o dem.tif` and
# `volume` against a level pad, each with --threads THREADS; and
# `gdal_grid -a linear` + `gdal_contour -i 0.5` on the same points and step.
# Each is timed (the median elapsed seconds of REPEAT rounds) with its peak
# resident memory (GNU time's %M, the largest of the rounds). Per job the
# table gives the seconds, the peak in MB and in bytes a point, the ratio to
# GDAL's pipeline, the ratio to the triangulation alone, the growth of the
# time from the first size of SIZES to this one, and the targets it misses;
# a closing summary checks every target:
#   at 10^6 points: each job <= 0.2 x GDAL's pipeline, <= 2 x the triangulation;
#   at 10^6 and 10^7: a peak <= 250 bytes a point;
#   at 10^7: every job completes, within 3 GB, in <= 12 x its 10^6 time.
# A target that could not be checked (GDAL's pipeline skipped or failed, a
# job that did not complete) is marked with "?". A job that fails or passes
# the time cap is shown as such, with its first error line, never as a time.
#
# A second part writes a GeoPackage of ~10^6 features: the TIN of a random
# survey of GPKG_POINTS points (default 500000: ~10^6 triangles), `tin -o
# tin.gpkg` less the `tin` job without -o, beside `ogr2ogr` writing the same
# features to a new GeoPackage from the Shapefile and from the GeoJSON the host
# wrote of them; the ratio (target <= 2).
#
#   bash bench/survey_scale.sh                                   # every core
#   SIZES=1000000 bash bench/survey_scale.sh                     # one size
#   THREADS=2 taskset -c 0,1 bash bench/survey_scale.sh          # a 2-core machine
#   PARTS=gpkg bash bench/survey_scale.sh                        # the GeoPackage part alone
#
# `taskset -c 0,1` keeps the script and all it starts (the jobs, GDAL) on two
# cores, and THREADS=2 makes the jobs share their passes out over as many
# threads: the two together are a 2-core machine.
#
# A round runs GDAL's pipeline and every job once, and the rounds repeat: a
# shared machine's speed drifts by a third over minutes, and so it slows both
# sides alike. The 10^7 run takes minutes; gdal_grid -a linear at 10^7 points
# takes far longer, so GDAL's pipeline is skipped (with a note) above
# GDAL_MAX points.
#
# SIZES (default "1000000 10000000"), LAYOUTS (default "random grid"),
# THREADS (default: the cores, nproc), REPEAT (rounds, default 3), CAP
# (seconds a run may take, default 900), GDAL_MAX (default 1000000),
# GPKG_POINTS (default 500000), PARTS (default "jobs gpkg"), BUILD_DIR
# (default build-release, configured with GDAL and CGAL; scarpix-host is
# built there unless NO_BUILD is set). Needs gdal-bin (gdal_grid,
# gdal_contour, ogr2ogr) and GNU time.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-release}"
# shellcheck disable=SC2206  # the lists are words
sizes=(${SIZES:-1000000 10000000})
# shellcheck disable=SC2206
layouts=(${LAYOUTS:-random grid})
threads="${THREADS:-$(nproc)}"
cap="${CAP:-900}"
repeat="${REPEAT:-3}"
gdal_max="${GDAL_MAX:-1000000}"
gpkg_points="${GPKG_POINTS:-500000}"
parts=" ${PARTS:-jobs gpkg} "
for program in gdal_grid gdal_contour ogr2ogr /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "needs $program (Debian: gdal-bin, time)" >&2; exit 2; }
done
if [ -z "${NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSCARPIX_GDAL=ON -DSCARPIX_CGAL=ON >/dev/null
  cmake --build "$build" -j2 --target scarpix-host >/dev/null
fi
host="$build/scarpix-host"
[ -x "$host" ] || host="$(find "$build" -name scarpix-host -type f -perm -u+x | head -n 1)"
work="$(mktemp -d "${TMPDIR:-/tmp}/survey-scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT

side_of() {  # 10^5 points on 300 x 300 m, 10^6 on 1000 x 1000 m: the same density
  awk "BEGIN { printf \"%d\", sqrt($1 / 100000) * 300 + 0.5 }"
}

# median SECONDS...: the middle one (the upper of the two middle ones).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }

# calc EXPRESSION [FORMAT]: awk's arithmetic.
calc() { awk "BEGIN { printf \"${2:-%.2f}\", $1 }"; }

# once COMMAND...: one run under the cap; sets seconds, kilobytes (its peak)
# and status (ok, failed, or over the cap), its messages in $work/messages.
once() {
  local started="$EPOCHREALTIME"
  timeout "$cap" /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/messages" 2>&1
  local code=$?
  seconds="$(calc "$EPOCHREALTIME - $started")"
  kilobytes="$(awk '{ m = $1 } END { print m + 0 }' "$work/time" 2>/dev/null)"
  status=ok
  if [ "$code" -eq 124 ]; then status="over ${cap}s"
  elif [ "$code" -ne 0 ]; then
    status="failed: $(grep -m1 -i 'scarpix-host\|error\|killed' "$work/messages" | cut -c1-70)"
    [ "$status" = "failed: " ] && status="failed (exit $code)"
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

# result KEY: sets seconds (the median), kilobytes, megabytes and status of KEY.
result() {
  # shellcheck disable=SC2086  # the times are words
  seconds="$(median ${times[$1]:-0})"
  kilobytes="${peaks[$1]:-0}"
  megabytes="$(calc "$kilobytes / 1024" %.0f)"
  status="${states[$1]:-not run}"
}

# timed KEY COMMAND...: one round of KEY, unless an earlier round ended it.
timed() {
  local key="$1"
  shift
  [ "${states[$key]:-ok}" = ok ] || return 0
  once "$@"
  record "$key"
}

# The CSV's columns as point geometry, for every version of gdal_grid.
point_vrt() {
  printf '%s' '<OGRVRTDataSource><OGRVRTLayer name="survey"><SrcDataSource relativeToVRT="1">survey.csv</SrcDataSource>' \
    '<GeometryType>wkbPoint25D</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>' \
    '</OGRVRTLayer></OGRVRTDataSource>' >"$work/in/survey.vrt"
}

# gdal_round SIDE: one run of GDAL's pipeline on $work/in/survey.csv at step
# 1, recorded as "gdal" (its peak the larger of the two programs').
gdal_round() {
  local side="$1" grid_seconds grid_kilobytes
  rm -f "$work/dem-gdal.tif" "$work/contours-gdal.gpkg"
  [ "${states[gdal]:-ok}" = ok ] || return 0
  once gdal_grid -q -a linear -zfield z -txe 0 "$side" -tye 0 "$side" -tr 1 1 -ot Float32 \
    -of GTiff "$work/in/survey.vrt" "$work/dem-gdal.tif"
  if [ "$status" = ok ]; then
    grid_seconds="$seconds" grid_kilobytes="$kilobytes"
    once gdal_contour -q -i 0.5 -a elev "$work/dem-gdal.tif" "$work/contours-gdal.gpkg"
    seconds="$(calc "$seconds + $grid_seconds")"
    [ "$grid_kilobytes" -gt "$kilobytes" ] && kilobytes="$grid_kilobytes"
  fi
  record gdal
}

jobs=(tin contours grid volume)

# run_job JOB: one run of the job on $work/in, recorded as "N LAYOUT JOB".
run_job() {
  local arguments
  case "$1" in
    tin) arguments=(tin "$work/in/survey.csv") ;;
    contours) arguments=(contours "$work/in/survey.csv" --interval 0.5 -o "$work/lines.gpkg") ;;
    grid) arguments=(grid "$work/in/survey.csv" --step 1 -o "$work/dem.tif") ;;
    volume) arguments=(volume "$work/in/survey.csv" "$work/in/pad.csv") ;;
  esac
  rm -f "$work/lines.gpkg" "$work/dem.tif"
  timed "$n $layout $1" "$host" "${arguments[@]}" -q --threads "$threads"
}

# What the summary checks: lines "target|value|verdict".
checks=()
# check TEXT VALUE LIMIT: VALUE <= LIMIT, or "-" for no value.
check() {
  local verdict=met
  if [ "$2" = "-" ]; then verdict="not measured"
  elif awk "BEGIN { exit !($2 > $3) }"; then verdict="MISSED by $(calc "($2 / $3 - 1) * 100" %.0f)%"
  fi
  checks+=("$1|$2|$verdict")
  [ "$verdict" = met ]
}

# want LABEL TEXT VALUE LIMIT: check, the job's misses getting LABEL (LABEL?
# where it was not measured).
want() {
  check "$2" "$3" "$4" && return 0
  if [ "$3" = "-" ]; then misses+=("$1?"); else misses+=("$1"); fi
}

if [[ "$parts" == *" jobs "* ]]; then
  echo "whole jobs on $(nproc) visible cores, --threads $threads; load: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-9s %-7s %-9s %8s %8s %6s %7s %7s %7s  %-28s %s\n' points layout job seconds "peak MB" "B/pt" \
    "x GDAL" "x TIN" growth "target" status
  first_size="${sizes[0]}"
  for n in "${sizes[@]}"; do
    side="$(side_of "$n")"
    for layout in "${layouts[@]}"; do
      rm -rf "$work/in" && mkdir -p "$work/in"
      python3 "$root/bench/survey_inputs.py" "$layout" "$n" "$side" "$work/in"
      point_vrt
      unset 'states[gdal]' 'times[gdal]' 'peaks[gdal]'
      with_gdal=1
      [ "$n" -le "$gdal_max" ] || with_gdal=""
      for ((round = 0; round < repeat; ++round)); do
        [ -n "$with_gdal" ] && gdal_round "$side"
        for job in "${jobs[@]}"; do run_job "$job"; done
      done
      gdal_seconds="-"
      if [ -n "$with_gdal" ]; then
        result gdal
        [ "$status" = ok ] && gdal_seconds="$seconds"
        printf '%-9s %-7s %-9s %8s %8s %6s %7s %7s %7s  %-28s %s\n' "$n" "$layout" "GDAL" "$gdal_seconds" \
          "$megabytes" "$(calc "$kilobytes * 1024 / $n" %.0f)" - - - - "$status (gdal_grid -a linear + gdal_contour)"
      else
        printf '%-9s %-7s %-9s %s\n' "$n" "$layout" "GDAL" \
          "skipped: gdal_grid -a linear at more than GDAL_MAX=$gdal_max points takes too long"
      fi
      result "$n $layout tin"
      tin_seconds="-"
      [ "$status" = ok ] && tin_seconds="$seconds"
      for job in "${jobs[@]}"; do
        result "$n $layout $job"
        shown="$seconds" per_point="-" to_gdal="-" to_tin="-" growth="-" misses=()
        if [ "$status" = ok ]; then
          per_point="$(calc "$kilobytes * 1024 / $n" %.0f)"
          [ "$gdal_seconds" != "-" ] && to_gdal="$(calc "$seconds / $gdal_seconds")"
          [ "$job" != tin ] && [ "$tin_seconds" != "-" ] && to_tin="$(calc "$seconds / $tin_seconds")"
          if [ "$n" != "$first_size" ] && [ "${states[$first_size $layout $job]:-}" = ok ]; then
            # shellcheck disable=SC2086  # the times are words
            growth="$(calc "$seconds / $(median ${times[$first_size $layout $job]})")"
          fi
        else
          shown="-"
        fi
        what="$n $layout $job"
        if [ "$n" = 1000000 ]; then
          want GDAL "$what: <= 0.2 x GDAL's pipeline" "$to_gdal" 0.2
          [ "$job" = tin ] || want TIN "$what: <= 2 x the triangulation" "$to_tin" 2
        fi
        if [ "$n" = 1000000 ] || [ "$n" = 10000000 ]; then
          want B/pt "$what: peak <= 250 bytes a point" "$per_point" 250
        fi
        if [ "$n" = 10000000 ]; then
          peak_gb="-"
          [ "$status" = ok ] && peak_gb="$(calc "$kilobytes / 1048576")"
          want 3GB "$what: completes within 3 GB (GB)" "$peak_gb" 3
          [ "$first_size" = 1000000 ] && want growth "$what: <= 12 x its 10^6 time" "$growth" 12
        fi
        target="-"
        if [ "$n" = 1000000 ] || [ "$n" = 10000000 ]; then
          target="met"
          [ "${#misses[@]}" -eq 0 ] || target="missed: ${misses[*]}"
        fi
        printf '%-9s %-7s %-9s %8s %8s %6s %7s %7s %7s  %-28s %s\n' "$n" "$layout" "$job" "$shown" \
          "$megabytes" "$per_point" "$to_gdal" "$to_tin" "$growth" "$target" "$status"
      done
    done
  done
  if [ "${#checks[@]}" -gt 0 ]; then
    echo
    echo "targets (--threads $threads):"
    for line in "${checks[@]}"; do
      IFS='|' read -r text value verdict <<<"$line"
      printf '  %-58s %8s  %s\n' "$text" "$value" "$verdict"
    done
  fi
fi

if [[ "$parts" == *" gpkg "* ]]; then
  echo
  n="$gpkg_points"
  side="$(side_of "$n")"
  rm -rf "$work/in" && mkdir -p "$work/in"
  python3 "$root/bench/survey_inputs.py" random "$n" "$side" "$work/in"
  # The same features for ogr2ogr, as the host writes them.
  mkdir -p "$work/source"
  for source in shp geojson; do
    once "$host" tin "$work/in/survey.csv" -q --threads "$threads" -o "$work/source/tin.$source"
    [ "$status" = ok ] || echo "the host's $source of the TIN: $status"
  done
  features="$(ogrinfo -so -al "$work/source/tin.shp" 2>/dev/null | awk -F': ' '/Feature Count/ { print $2 }')"
  echo "a GeoPackage of ${features:-?} features (the TIN of $n random points), --threads $threads;" \
    "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((round = 0; round < repeat; ++round)); do
    timed "tin" "$host" tin "$work/in/survey.csv" -q --threads "$threads"
    rm -f "$work/tin.gpkg"
    timed "tin.gpkg" "$host" tin "$work/in/survey.csv" -q --threads "$threads" -o "$work/tin.gpkg"
    for source in shp geojson; do
      rm -f "$work/ogr.gpkg"
      timed "ogr2ogr $source" ogr2ogr -f GPKG "$work/ogr.gpkg" "$work/source/tin.$source"
    done
  done
  result tin; tin_seconds="$seconds"; tin_status="$status"; tin_mb="$megabytes"
  result tin.gpkg; gpkg_seconds="$seconds"; gpkg_status="$status"; gpkg_mb="$megabytes"
  export_seconds="-"
  [ "$tin_status" = ok ] && [ "$gpkg_status" = ok ] && export_seconds="$(calc "$gpkg_seconds - $tin_seconds")"
  printf '%-44s %8s %8s %7s  %s\n' writer seconds "peak MB" ratio status
  printf '%-44s %8s %8s %7s  %s\n' "scarpix-host tin (no file)" "$tin_seconds" "$tin_mb" - "$tin_status"
  printf '%-44s %8s %8s %7s  %s\n' "scarpix-host tin -o tin.gpkg" "$gpkg_seconds" "$gpkg_mb" - "$gpkg_status"
  printf '%-44s %8s %8s %7s\n' "  its export (the difference)" "$export_seconds" - -
  for source in shp geojson; do
    result "ogr2ogr $source"
    ratio="-"
    [ "$status" = ok ] && [ "$export_seconds" != "-" ] && ratio="$(calc "$export_seconds / $seconds")"
    checks=()
    check "" "$ratio" 2 || true
    printf '%-44s %8s %8s %7s  %s\n' "ogr2ogr -f GPKG from the host's .$source" "$seconds" "$megabytes" \
      "$ratio" "$status; target <= 2: ${checks[0]##*|}"
  done
  echo "(ratio: the host's export over ogr2ogr's whole run, its reading included)"
fi
