#!/usr/bin/env bash
# Builds scarpix and the reference host scarpix-host, then runs the whole
# chain on the samples the way a host drives the tool: TIN on the terrain,
# CON and ENH for the contour lines, TRN, and VOL against a design surface.
# Prints a summary (records written, volumes) and the path of the drawings,
# rendered as PNG too where rsvg-convert is installed. Extra arguments go to
# `scarpix-host demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
# A build directory of its own, without the tests, so that the demo needs
# nothing beyond CMake and a C++20 compiler.
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-demo -j2 --target scarpix-host >/dev/null
png=()
if command -v rsvg-convert >/dev/null 2>&1; then png=(--png); fi
build-demo/scarpix-host demo --out build-demo/demo "${png[@]}" "$@"
