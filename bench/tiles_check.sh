#!/usr/bin/env bash
# Every whole job on a survey of POINTS points (random, then grid-like), in
# memory and in tiles (--memory MEMORY a surface), side by side in one run:
# the elapsed seconds and peak resident memory (GNU time) of each, and
# whether the tiled output is the job in memory's to the byte (cmp). The
# volume is of the survey against a second surface, its heights 0.5 m up and
# tilted; a grid and contours with breaklines run as a plan (breaklines go
# into tiles only with --plan), its tiles one after the other, then the merge.
#   bash bench/tiles_check.sh                 # 10^6 points, 16 tiles
#   POINTS=100000 MEMORY=4M bash bench/tiles_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
host=${HOST:-build/scarpix-host}
points=${POINTS:-1000000}
memory=${MEMORY:-40M}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timed() { /usr/bin/time -f "%e %M" -o "$work/time" "$@"; read -r seconds kb < "$work/time"; }
same() { if cmp -s "$1" "$2"; then echo same; else echo DIFFERENT; fi; }
line() { printf '%-10s %-22s %8s s %6s MB %8s s %6s MB   %s\n' "$@"; }

printf '%-10s %-22s %19s %19s   %s\n' layout job "in memory" "in tiles" "the bytes"
for layout in random grid; do
  python3 bench/survey_inputs.py "$layout" "$points" 999 "$work" > /dev/null
  cd "$work"
  awk -F, 'NR == 1 { print; next } { printf "%s,%s,%.3f\n", $1, $2, $3 + 0.5 + 0.001 * $1 }' survey.csv > design.csv
  for job in "tin" "grid --step 1" "contours --interval 1"; do
    read -r name options <<< "$job"
    ext=xyz
    [ "$name" = grid ] && ext=tif
    # shellcheck disable=SC2086
    timed "$OLDPWD/$host" $name survey.csv $options -q -o "whole.$ext"
    w=("$seconds" "$((kb / 1024))")
    # shellcheck disable=SC2086
    timed "$OLDPWD/$host" $name survey.csv $options -q --memory "$memory" -o "tiled.$ext"
    line "$layout" "$name" "${w[@]}" "$seconds" "$((kb / 1024))" "$(same "whole.$ext" "tiled.$ext")"
  done
  timed "$OLDPWD/$host" volume survey.csv design.csv > whole.txt
  w=("$seconds" "$((kb / 1024))")
  # Two surfaces: twice the memory keeps the tiles of one.
  timed "$OLDPWD/$host" volume survey.csv design.csv --memory "$((2 * ${memory%M}))M" > tiled.txt 2> /dev/null
  sed -n '/^cut /,$p' whole.txt > whole-volumes.txt
  sed -n '/^cut /,$p' tiled.txt > tiled-volumes.txt
  [ -s tiled-volumes.txt ]
  line "$layout" volume "${w[@]}" "$seconds" "$((kb / 1024))" "$(same whole-volumes.txt tiled-volumes.txt)"
  if [ "$layout" = random ]; then
    for job in "grid --step 1" "contours --interval 1"; do
      read -r name options <<< "$job"
      ext=xyz
      [ "$name" = grid ] && ext=tif
      # shellcheck disable=SC2086
      timed "$OLDPWD/$host" $name survey.csv $options --breaklines breaklines.txt -q -o "whole.$ext"
      w=("$seconds" "$((kb / 1024))")
      rm -rf plan
      start=$(date +%s.%N)
      # shellcheck disable=SC2086
      "$OLDPWD/$host" $name survey.csv $options --breaklines breaklines.txt -q --memory "$memory" --plan plan 2> /dev/null
      tiles=$(grep -c '"tile": ' plan/plan.json)
      peak=0
      for ((k = 0; k < tiles; ++k)); do
        timed "$OLDPWD/$host" tile plan "$k" -q
        [ "$kb" -gt "$peak" ] && peak=$kb
      done
      "$OLDPWD/$host" merge plan -q -o "tiled.$ext" 2> /dev/null
      elapsed=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$(date +%s.%N)")
      line "$layout" "$name --breaklines" "${w[@]}" "$elapsed" "$((peak / 1024))" \
        "$(same "whole.$ext" "tiled.$ext") ($tiles tiles, the largest tile's peak)"
    done
  fi
  cd "$OLDPWD"
done
