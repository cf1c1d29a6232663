#!/usr/bin/env bash
# The Windows part of continuous integration: installs what is missing,
# cross-compiles scarpix.exe for 32-bit Windows (the product) and for 64-bit
# Windows, and runs the Wine tests against the Linux build.
# Usage: tests/wine/ci_wine.sh LINUX_BUILD_DIR
set -euo pipefail
linux_build=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."

need=0
for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ xvfb-run xauth xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || need=1
done
[ -x /usr/lib/wine/wine64 ] || need=1
if [ "$need" -eq 1 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y \
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool imagemagick
fi

# The 32-bit build is the product. Machines that cannot execute 32-bit x86
# code (no Wine can start it there) run the tests on the 64-bit build, made
# from the same sources with the same floating-point settings.
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
cmake --build build-win32 -j2 --target scarpix
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
cmake --build build-win64 -j2 --target scarpix
bash tests/wine/run_wine_tests.sh "$linux_build" build-win32 build-win64
