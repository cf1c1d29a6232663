#!/usr/bin/env bash
# Checks that every #include of src/ and of scarpix-host's folders runs the
# way the layers depend on each other (README, "Layout"). Lists every include
# that runs against it.
#   bash scripts/check_layers.sh
#
# src/:        core <- platform <- exchange <- geometry <- commands <- driver,
#              and geometry includes neither exchange nor platform: it computes,
#              the commands read, write and ask the system.
# tools/host/: base | survey <- files | drawing | process <- jobs <- cli
#              (main.cpp is cli); folders of one rank (base and survey;
#              files, drawing and process) never include each other; any
#              folder may include the tool's core, platform, exchange and
#              geometry, never its commands or driver; only process starts
#              programs (tools/child).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A src_rank=([core]=1 [platform]=2 [exchange]=3 [geometry]=4 [commands]=5 [driver]=6)
declare -A host_rank=([base]=1 [survey]=1 [files]=2 [drawing]=2 [process]=2 [jobs]=3 [cli]=4)

bad=0
complain() {
  echo "$1:$2: $3"
  bad=$((bad + 1))
}

# The layer a host header belongs to: its folder.
host_layer_of() {
  case "$1" in
    host/*/*) local rest=${1#host/}; echo "${rest%%/*}" ;;
    *) echo "" ;;
  esac
}

check_src_file() {
  local file=$1 layer=$2
  local number included target
  while IFS=: read -r number included; do
    target=${included%%/*}
    [ -n "${src_rank[$target]:-}" ] || continue
    if [ "${src_rank[$target]}" -gt "${src_rank[$layer]}" ]; then
      complain "$file" "$number" "src/$layer includes $included, a layer above it"
    elif [ "$layer" = geometry ] && { [ "$target" = exchange ] || [ "$target" = platform ]; }; then
      complain "$file" "$number" "src/geometry includes $included: geometry computes, the commands read and write"
    fi
  done < <(grep -no '^#include "[^"]*"' "$file" | sed 's/#include "\(.*\)"/\1/')
}

check_host_file() {
  local file=$1 layer=$2
  local number included target
  while IFS=: read -r number included; do
    target=${included%%/*}
    if [ "$target" = host ]; then
      target=$(host_layer_of "$included")
      if [ -z "$target" ] || [ -z "${host_rank[$target]:-}" ]; then
        complain "$file" "$number" "tools/host/$layer includes $included, which lies in no layer folder"
      elif [ "${host_rank[$target]}" -gt "${host_rank[$layer]}" ]; then
        complain "$file" "$number" "tools/host/$layer includes $included, a layer above it"
      elif [ "${host_rank[$target]}" -eq "${host_rank[$layer]}" ] && [ "$target" != "$layer" ]; then
        complain "$file" "$number" "tools/host/$layer includes $included: $layer and $target are side by side"
      fi
    elif [ "$target" = commands ] || [ "$target" = driver ]; then
      complain "$file" "$number" "tools/host/$layer includes $included: the host never uses the tool's $target"
    elif [ "$target" = child ] && [ "$layer" != process ]; then
      complain "$file" "$number" "tools/host/$layer includes $included: only process starts programs"
    fi
  done < <(grep -no '^#include "[^"]*"' "$file" | sed 's/#include "\(.*\)"/\1/')
}

count=0
for layer in "${!src_rank[@]}"; do
  while IFS= read -r file; do
    check_src_file "$file" "$layer"
    count=$((count + 1))
  done < <(find "src/$layer" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
for layer in "${!host_rank[@]}"; do
  [ -d "tools/host/$layer" ] || continue
  while IFS= read -r file; do
    check_host_file "$file" "$layer"
    count=$((count + 1))
  done < <(find "tools/host/$layer" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
check_host_file tools/host/main.cpp cli
count=$((count + 1))

if [ "$bad" -eq 0 ]; then
  echo "layers: every include of $count files runs the way the layers depend"
  exit 0
fi
echo "layers: $bad includes run against the layers"
exit 1
