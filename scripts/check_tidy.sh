#!/usr/bin/env bash
# Runs clang-tidy-14 with the checks of .clang-tidy over every file of src/
# and tools/ that a build compiles (our headers included), using the build's
# compile_commands.json. Any finding fails the script.
#   cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
#   bash scripts/check_tidy.sh build-clang
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
database=$build/compile_commands.json
[ -f "$database" ] || { echo "$database is missing: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2; exit 2; }

mapfile -t files < <(grep -o '"file": "[^"]*"' "$database" | sed 's/^"file": "//; s/"$//' |
  grep -E "^$root/(src|tools)/" | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no file of src/ or tools/ in $database" >&2; exit 2; }
echo "clang-tidy over ${#files[@]} files"
# clang's count of the warnings it suppressed in system headers is noise.
if printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P 2 clang-tidy-14 -p "$build" --quiet \
    2> >(grep -Ev '^[0-9]+ warnings? generated\.$' >&2); then
  echo "clang-tidy: no findings"
else
  echo "clang-tidy: findings above"
  exit 1
fi
