#!/usr/bin/env bash
# Checks that every C++ file of src/, tools/, tests/ and bench/ is laid out
# as .clang-format says (clang-format-14). Lists the files that are not and
# the first places; `clang-format-14 -i FILE...` lays them out.
#   bash scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) | sort)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
bad=()
for file in "${files[@]}"; do
  clang-format-14 --style=file --dry-run -Werror "$file" 2>>"$report" || bad+=("$file")
done
if [ ${#bad[@]} -eq 0 ]; then
  echo "format: all ${#files[@]} files as .clang-format lays them out"
  exit 0
fi
head -n 40 "$report"
echo "format: ${#bad[@]} of ${#files[@]} files differ from .clang-format's layout:"
printf '  %s\n' "${bad[@]}"
exit 1
