#!/usr/bin/env bash
# Start-up cost of the everyday run: a TIN of 100 points against `cat` of
# the same point file, timed side by side by hyperfine without a shell. Prints
# the median of each and their ratio (target: at most 1.1).
#
#   bash bench/tin_startup.sh
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there (statically linked on Linux); RUNS (default 300) runs
# of each after 20 unmeasured ones. Needs hyperfine (apt-get install hyperfine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 2; }
source "$root/bench/timing.sh"
count="${RUNS:-300}"

exchange="$work/tin"
mkdir -p "$exchange"
python3 - "$exchange/SCARPIX.XYZ" <<'EOF'
import random, sys
random.seed(100)
with open(sys.argv[1], "w", newline="") as out:
    out.write("SURVEY\r\n")
    for _ in range(100):
        out.write("%.3f %.3f %.3f\r\n" % (random.uniform(0, 500), random.uniform(0, 500), random.uniform(90, 130)))
EOF
printf 'TIN 100 0\r\n' > "$exchange/SCXCMD"

TEMP="$exchange" hyperfine -N --style basic --warmup 20 --runs "$count" --export-json "$work/tin.json" \
  "$build/scarpix" "cat $exchange/SCARPIX.XYZ" >/dev/null
if [ "$(tr -d ' \r\n' < "$exchange/SCXCMD" | tail -c 1)" != "1" ] || [ ! -s "$exchange/SCARPIX.3DF" ]; then
  echo "the TIN run did not complete" >&2
  exit 1
fi
python3 - "$work/tin.json" "$count" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
tin, cat = (r["median"] * 1000 for r in results)
print("%-22s %10s %10s" % ("run (%s each)" % sys.argv[2], "median ms", "target"))
print("%-22s %10.2f" % ("cat SCARPIX.XYZ", cat))
print("%-22s %10.2f" % ("scarpix TIN 100", tin))
print("%-22s %10.2f %10s" % ("ratio", tin / cat, "1.1"))
EOF
