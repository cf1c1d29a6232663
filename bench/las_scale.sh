#!/usr/bin/env bash
# The grid job of scarpix-host on a large LAS survey, in tiles on disk
# within a memory budget, and the same job in memory beside it.
#
# A survey of N points (LAS 1.4, point format 1: random places over SIDE x
# SIDE m, smooth hills with noise, 80 % ground, the rest unclassified,
# vegetation, buildings and noise) is generated into TMPDIR by
# scarpix_las_survey (built with -DSCARPIX_BENCHMARKS=ON). Then
#   grid FILE.las --step 1 --memory MEMORY -o dem.tif
# runs on 2 cores (taskset -c 0,1, --threads 2) and on all cores (--threads
# THREADS), each timed by GNU time (elapsed seconds, peak resident memory):
# the table gives the seconds, the points a second (the file's records over
# the seconds) and the peak. The same with
#   contours FILE.las --interval 1 --memory MEMORY -o lines.gpkg
# when the host runs contours in tiles; a host that refuses that, or runs it
# whole, has the line "not measured". At N <= COMPARE_MAX the grid job also
# runs in memory (--memory 1T) on all cores and its GeoTIFF must equal the
# tiled ones byte for byte (cmp); the script fails when it does not.
#
#   bash bench/las_scale.sh                                     # 10^7 points
#   N=100000000 bash bench/las_scale.sh                         # 10^8: 2.8 GB of LAS, ~5 GB of tiles
#   NO_BUILD=1 BUILD_DIR=build N=1000000 bash bench/las_scale.sh
#
# N (default 10000000), SIDE (metres, default 3000), MEMORY (default 2G),
# THREADS (all cores, default nproc), COMPARE_MAX (default 20000000), KEEP
# (set: the generated survey is kept, named in the output, and reused by a
# next run with the same N and SIDE), BUILD_DIR (default build, configured
# with GDAL, CGAL and the benchmarks; scarpix-host and scarpix_las_survey are
# built there unless NO_BUILD is set). Needs GNU time and taskset.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
n="${N:-10000000}"
side="${SIDE:-3000}"
memory="${MEMORY:-2G}"
threads="${THREADS:-$(nproc)}"
compare_max="${COMPARE_MAX:-20000000}"
tmp="${TMPDIR:-/tmp}"
for program in /usr/bin/time taskset; do
  command -v "$program" >/dev/null || { echo "needs $program (Debian: time, util-linux)" >&2; exit 2; }
done
if [ -z "${NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSCARPIX_GDAL=ON -DSCARPIX_CGAL=ON \
    -DSCARPIX_BENCHMARKS=ON >/dev/null || exit 2
  cmake --build "$build" -j4 --target scarpix-host scarpix_las_survey >/dev/null || exit 2
fi
host="$(find "$build" -name scarpix-host -type f -perm -u+x | head -n 1)"
generate="$(find "$build" -name scarpix_las_survey -type f -perm -u+x | head -n 1)"
if [ ! -x "$host" ] || [ ! -x "$generate" ]; then
  echo "no scarpix-host or scarpix_las_survey in $build" >&2
  exit 2
fi

# The survey (28 bytes a point), the plan's bins (about 60 bytes a point) and the outputs.
need_mb=$(( n * 110 / 1000000 + 500 ))
free_mb="$(df -Pm "$tmp" | awk 'NR == 2 { print $4 }')"
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "$tmp has $free_mb MB free; N=$n needs about $need_mb MB" >&2
  exit 2
fi
work="$(mktemp -d "$tmp/las-scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT
survey="$work/survey.las"
[ -n "${KEEP:-}" ] && survey="$tmp/las-scale-$n-$side.las"
if [ ! -s "$survey" ]; then
  start=$(date +%s.%N)
  "$generate" "$survey" "$n" "$side" 1 || exit 1
  echo "survey: $n points over $side x $side m written in $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s ($survey)"
fi

# run LABEL OUTPUT COMMAND...: timed; prints a row of the table, or the job's failure.
run() {
  local label="$1" output="$2"
  shift 2
  rm -f "$output"
  if /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/messages" 2>&1 && [ -s "$output" ]; then
    read -r seconds kilobytes <"$work/time"
    awk -v l="$label" -v s="$seconds" -v k="$kilobytes" -v n="$n" \
      'BEGIN { printf "| %s | %.1f | %.0f | %.0f |\n", l, s, n / s, k / 1024 }'
    return 0
  fi
  echo "| $label | failed: $(grep -v '^ *$' "$work/messages" | tail -n 1) | | |"
  return 1
}

# Contours in tiles: a small survey beyond a small budget; a host without them refuses
# --memory or warns that the job runs whole.
contours_in_tiles() {
  "$generate" "$work/small.las" 20000 100 1 &&
    "$host" contours "$work/small.las" --interval 1 --memory 1M -o "$work/probe.gpkg" >"$work/probe" 2>&1 &&
    [ -s "$work/probe.gpkg" ] && ! grep -q "runs whole" "$work/probe"
}

echo "| job ($n points, --memory $memory) | seconds | points/s | peak MB |"
echo "|---|---|---|---|"
status=0
run "grid in tiles, 2 cores" "$work/dem-2.tif" taskset -c 0,1 "$host" grid "$survey" --step 1 \
  --memory "$memory" --threads 2 -q -o "$work/dem-2.tif" || status=1
run "grid in tiles, $threads threads" "$work/dem-all.tif" "$host" grid "$survey" --step 1 \
  --memory "$memory" --threads "$threads" -q -o "$work/dem-all.tif" || status=1
if [ "$n" -le "$compare_max" ]; then
  run "grid in memory, $threads threads" "$work/dem-whole.tif" "$host" grid "$survey" --step 1 \
    --memory 1T --threads "$threads" -q -o "$work/dem-whole.tif" || status=1
fi
if contours_in_tiles; then
  run "contours in tiles, 2 cores" "$work/lines-2.gpkg" taskset -c 0,1 "$host" contours "$survey" \
    --interval 1 --memory "$memory" --threads 2 -q -o "$work/lines-2.gpkg" || status=1
  run "contours in tiles, $threads threads" "$work/lines-all.gpkg" "$host" contours "$survey" \
    --interval 1 --memory "$memory" --threads "$threads" -q -o "$work/lines-all.gpkg" || status=1
else
  echo "| contours in tiles | not measured: $(grep -v '^ *$' "$work/probe" | head -n 1) | | |"
fi
for dem in "$work/dem-2.tif" "$work/dem-all.tif"; do
  if [ ! -s "$dem" ] || [ ! -s "$work/dem-whole.tif" ]; then continue; fi
  if cmp -s "$dem" "$work/dem-whole.tif"; then
    echo "$(basename "$dem"): the same bytes as the DEM in memory"
  else
    echo "$(basename "$dem"): DIFFERS from the DEM in memory" >&2
    status=1
  fi
done
[ -s "$work/dem-2.tif" ] && [ -s "$work/dem-all.tif" ] && ! cmp -s "$work/dem-2.tif" "$work/dem-all.tif" &&
  { echo "the DEMs of 2 and $threads threads differ" >&2; status=1; }
exit "$status"
