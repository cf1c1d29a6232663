#!/usr/bin/env bash
# Start-up cost of the everyday run: a TIN of 100 points against `cat` of
# the same point file, timed side by side by hyperfine without a shell. Prints
# the median of each over all runs and their ratio (target: at most 1.1), and
# beside them the processor time per run, which waits for a busy machine less.
#
#   bash bench/tin_startup.sh
#
# BUILD_DIR (default build-release) is configured as a Release build and
# scarpix built there (statically linked on Linux); RUNS (default 300) runs
# of each, in five rounds after 10 unmeasured ones each. PLACE, see below;
# SCARPIX, see bench/timing.sh. Needs hyperfine (apt-get install hyperfine).
# TIN rewrites two files: on a journalling file system that write costs
# more than the start of the process, in a file system in memory little.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 2; }
source "$root/bench/timing.sh"
count="${RUNS:-300}"

# The exchange directory: in PLACE when set (say /dev/shm, a file system in
# memory), else in the temporary directory of the other scripts.
if [ -n "${PLACE:-}" ]; then
  exchange="$(mktemp -d "$PLACE/scarpix-tin.XXXXXX")"
  trap 'rm -rf "$work" "$exchange"; [ -z "${SCARPIX:-}" ] || rm -rf "$build"' EXIT
else
  exchange="$work/tin"
  mkdir -p "$exchange"
fi
python3 - "$exchange/SCARPIX.XYZ" <<'EOF'
import random, sys
random.seed(100)
with open(sys.argv[1], "w", newline="") as out:
    out.write("SURVEY\r\n")
    for _ in range(100):
        out.write("%.3f %.3f %.3f\r\n" % (random.uniform(0, 500), random.uniform(0, 500), random.uniform(90, 130)))
EOF
printf 'TIN 100 0\r\n' > "$exchange/SCXCMD"

# Rounds in turn, each starting with the other command, so that a change in
# the machine's load over the minutes falls on both alike; the medians are
# taken over every run of all rounds.
rounds=5
for ((round = 0; round < rounds; round++)); do
  commands=("$build/scarpix" "cat $exchange/SCARPIX.XYZ")
  [ $((round % 2)) -eq 1 ] && commands=("cat $exchange/SCARPIX.XYZ" "$build/scarpix")
  TEMP="$exchange" hyperfine -N --style none --warmup 10 --runs $(((count + rounds - 1) / rounds)) \
    --export-json "$work/tin$round.json" "${commands[@]}" >/dev/null 2>&1
done
if [ "$(tr -d ' \r\n' < "$exchange/SCXCMD" | tail -c 1)" != "1" ] || [ ! -s "$exchange/SCARPIX.3DF" ]; then
  echo "the TIN run did not complete" >&2
  exit 1
fi
python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
times = {"scarpix": [], "cat": []}
cpu = {"scarpix": [], "cat": []}
for round in range(int(sys.argv[2])):
    for result in json.load(open("%s/tin%d.json" % (sys.argv[1], round)))["results"]:
        name = "cat" if result["command"].startswith("cat ") else "scarpix"
        times[name] += result["times"]
        cpu[name].append(result["user"] + result["system"])
tin, cat = (statistics.median(times[k]) * 1000 for k in ("scarpix", "cat"))
tinCpu, catCpu = (statistics.mean(cpu[k]) * 1000 for k in ("scarpix", "cat"))
print("%-22s %10s %12s %10s" % ("run (%d each)" % len(times["cat"]), "median ms", "mean cpu ms", "target"))
print("%-22s %10.2f %12.2f" % ("cat SCARPIX.XYZ", cat, catCpu))
print("%-22s %10.2f %12.2f" % ("scarpix TIN 100", tin, tinCpu))
print("%-22s %10.2f %12.2f %10s" % ("ratio", tin / cat, tinCpu / catCpu, "1.1"))
EOF
