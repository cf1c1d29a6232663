#!/usr/bin/env bash
# The 32-bit x86 Linux build: the same sources and flags as a static i686
# program, the whole test suite run on it under user-mode emulation
# (qemu-i386-static), no x87 arithmetic in Scarpix's own code, and, given a
# native build, every case folder (samples/*/, tests/wine/cases/*/) written
# byte for byte as the native scarpix writes it.
#   bash scripts/ci_i686.sh [NATIVE_BUILD_DIR]     # builds in build-i686/
set -euo pipefail
native=${1:+$(cd "$1" && pwd)}
cd "$(dirname "$0")/.."

need=0
for tool in i686-linux-gnu-g++ qemu-i386-static cmake; do
  command -v "$tool" >/dev/null 2>&1 || need=1
done
[ -f /usr/src/googletest/CMakeLists.txt ] || need=1
if [ "$need" -eq 1 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y cmake g++-i686-linux-gnu qemu-user-static googletest
fi

cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DSCARPIX_WERROR=ON >/dev/null
cmake --build build-i686 -j2
ctest --test-dir build-i686 --output-on-failure -j2

# As for the Windows program: x87 arithmetic would round through 80-bit
# intermediates; x87 loads, stores and integer conversions are exact.
x87=$(i686-linux-gnu-objdump -d -C build-i686/scarpix | awk '
    /^[0-9a-f]+ <.*>:$/ { own = ($0 ~ /<scarpix::/) }
    own && /\tf(add|sub|subr|mul|div|divr|sqrt|prem|prem1|scale|rndint|sin|cos|patan|yl2x)[a-z]*[ \t]/ { n++ }
    END { print n + 0 }')
if [ "$x87" -ne 0 ]; then
  echo "build-i686/scarpix: $x87 x87 arithmetic instructions in Scarpix's own code"
  exit 1
fi
echo "build-i686/scarpix: no x87 arithmetic in Scarpix's own code"

[ -n "$native" ] || exit 0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for case in samples/*/ tests/wine/cases/*/; do
  # A case is an exchange directory with its command file (samples/survey
  # holds a host's input files only).
  [ -f "$case/SCXCMD" ] || continue
  name=${case%/}
  for build in native i686; do
    mkdir -p "$scratch/$build"
    rm -rf "${scratch:?}/$build/case"
    cp -r "$case" "$scratch/$build/case"
    if [ "$build" = native ]; then
      run=("$native/scarpix")
    else
      run=(qemu-i386-static build-i686/scarpix)
    fi
    code=0
    TEMP="$scratch/$build/case" "${run[@]}" >"$scratch/$build/out" 2>"$scratch/$build/err" </dev/null || code=$?
    echo "$code" >"$scratch/$build/code"
  done
  # The exchange directories differ only in their path, which a failure
  # message names; the messages are compared without it.
  sed -i "s#$scratch/native/case#DIR#g" "$scratch/native/err"
  sed -i "s#$scratch/i686/case#DIR#g" "$scratch/i686/err"
  if diff -r "$scratch/native" "$scratch/i686" >/dev/null; then
    echo "ok   - $name: the same bytes from the i686 build"
  else
    echo "FAIL - $name: the i686 build writes other bytes"
    diff -r "$scratch/native" "$scratch/i686" | head -20 || true
    status=1
  fi
done
exit $status
