#!/usr/bin/env bash
# Builds scarpix and runs it the way a host does on the sample terrain in
# samples/: writes the command file and the data into a fresh exchange
# directory, starts the tool with TEMP pointing there and reads the results.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target scarpix >/dev/null

exchange=$(mktemp -d)
printf 'TIN 100 0\r\n' >"$exchange/SCXCMD"
cp samples/terrain.xyz "$exchange/SCARPIX.XYZ"
TEMP="$exchange" build/scarpix
echo "TIN: $(grep -c '' "$exchange/SCARPIX.3DF") triangles written to $exchange/SCARPIX.3DF"
echo "command file now reads: $(tr -s ' ' <"$exchange/SCXCMD" | tr -d '\r')"
