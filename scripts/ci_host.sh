#!/usr/bin/env bash
# Continuous integration of scarpix-host beyond the main suite: installs what
# it needs, builds and tests the host with its GIS exports (GDAL) and once
# more without GDAL, runs the README's new-user commands as printed, installs
# into a scratch prefix and runs the demo from there, and makes the Debian
# package and the zip of the 32-bit Windows build.
# Usage: scripts/ci_host.sh [BUILD_DIR [WIN32_BUILD_DIR]]
#   BUILD_DIR (default build-host) is configured with GDAL and its host parts
#   rebuilt; WIN32_BUILD_DIR (default build-win32) is the mingw-i686 build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-host}
win32=${2:-build-win32}

need=()
[ -f /usr/include/gdal/gdal_priv.h ] || need+=(libgdal-dev)
[ -f /usr/include/CGAL/Constrained_Delaunay_triangulation_2.h ] || need+=(libcgal-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
command -v unzip >/dev/null 2>&1 || need+=(unzip)
command -v rsvg-convert >/dev/null 2>&1 || need+=(librsvg2-bin)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
/usr/bin/python3 -c "import distributed" >/dev/null 2>&1 || need+=(python3-distributed)
for tool in cmake g++ make; do command -v "$tool" >/dev/null 2>&1 || need+=("$tool"); done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== scarpix-host with GDAL and CGAL: the host tests, every export read back, the drawings rendered"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSCARPIX_GDAL=ON -DSCARPIX_CGAL=ON >/dev/null
cmake --build "$build" -j2 --target scarpix scarpix-host test_host
"$build"/tests/test_host | tee "$scratch/host-tests.log"
# The rendering test must have run here, not been skipped or left out.
grep -q "^\[       OK \] Drawings.TheDemoRendersAsItsReferenceImage" "$scratch/host-tests.log"
[[ $("$build"/scarpix-host --version) == *"exports: GDAL "* ]]

echo "== a grid, a contour, a TIN, a volume and a breakline grid job in tiles on a Dask LocalCluster of two worker processes (loopback): the in-memory DEMs, lines, TIN and volumes"
mkdir "$scratch/dask"
/usr/bin/python3 - "$scratch/dask/survey.xyz" <<'SURVEY'
import math, random, sys
random.seed(5)
with open(sys.argv[1], "w") as out:
    for _ in range(100000):
        x, y = 512000 + random.uniform(0, 1000), 5400000 + random.uniform(0, 1000)
        out.write("%.3f %.3f %.3f\n" % (x, y, 100 + 10 * math.sin(x / 90) + 5 * math.cos(y / 70)))
SURVEY
"$build"/scarpix-host grid "$scratch/dask/survey.xyz" -q -o "$scratch/dask/whole.tif"
"$build"/scarpix-host grid "$scratch/dask/survey.xyz" -q --memory 5M --plan "$scratch/dask/plan"
[ "$(grep -c '"tile": ' "$scratch/dask/plan/plan.json")" -eq 16 ]
scripts/dask_tiles.py "$scratch/dask/plan" -o "$scratch/dask/tiled.tif" --local 2
cmp "$scratch/dask/whole.tif" "$scratch/dask/tiled.tif"
"$build"/scarpix-host contours "$scratch/dask/survey.xyz" -q --interval 1 -o "$scratch/dask/whole-lines.xyz"
"$build"/scarpix-host contours "$scratch/dask/survey.xyz" -q --interval 1 --memory 5M --plan "$scratch/dask/lines"
scripts/dask_tiles.py "$scratch/dask/lines" -o "$scratch/dask/tiled-lines.xyz" --local 2
cmp "$scratch/dask/whole-lines.xyz" "$scratch/dask/tiled-lines.xyz"
"$build"/scarpix-host tin "$scratch/dask/survey.xyz" -q -o "$scratch/dask/whole-tin.3df"
"$build"/scarpix-host tin "$scratch/dask/survey.xyz" -q --memory 5M --plan "$scratch/dask/tin"
[ "$(grep -c '"tile": ' "$scratch/dask/tin/plan.json")" -eq 16 ]
scripts/dask_tiles.py "$scratch/dask/tin" -o "$scratch/dask/tiled-tin.3df" --local 2
cmp "$scratch/dask/whole-tin.3df" "$scratch/dask/tiled-tin.3df"
# A second surface: another survey of the ground, moved a little, 0.5 m higher.
/usr/bin/python3 - "$scratch/dask/design.xyz" <<'SURVEY'
import math, random, sys
random.seed(6)
with open(sys.argv[1], "w") as out:
    for _ in range(100000):
        x, y = 512150 + random.uniform(0, 1000), 5399900 + random.uniform(0, 1000)
        out.write("%.3f %.3f %.3f\n" % (x, y, 100.5 + 10 * math.sin(x / 90) + 5 * math.cos(y / 70)))
SURVEY
"$build"/scarpix-host volume "$scratch/dask/survey.xyz" "$scratch/dask/design.xyz" > "$scratch/dask/whole-volume.txt"
"$build"/scarpix-host volume "$scratch/dask/survey.xyz" "$scratch/dask/design.xyz" -q --memory 8M --plan "$scratch/dask/volume"
[ "$(grep -c '"tile": ' "$scratch/dask/volume/plan.json")" -eq 16 ]
scripts/dask_tiles.py "$scratch/dask/volume" --local 2 > "$scratch/dask/tiled-volume.txt"
# The printed cut, fill, net and unchanged ground, to the byte.
cmp <(sed -n '/^cut /,$p' "$scratch/dask/whole-volume.txt") <(sed -n '/^cut /,$p' "$scratch/dask/tiled-volume.txt")
[ "$(sed -n '/^cut /,$p' "$scratch/dask/tiled-volume.txt" | wc -l)" -eq 4 ]
printf '1 512050 5400100 101\n1 512500 5400600 104\n1 512950 5400950 108\n2 512100 5400900 103\n2 512900 5400080 99\n3 512020 5400500 102\n3 512980 5400530 105\n' > "$scratch/dask/breaklines.txt"
"$build"/scarpix-host grid "$scratch/dask/survey.xyz" -q --breaklines "$scratch/dask/breaklines.txt" -o "$scratch/dask/whole-breaklines.tif"
"$build"/scarpix-host grid "$scratch/dask/survey.xyz" -q --breaklines "$scratch/dask/breaklines.txt" --memory 5M --plan "$scratch/dask/breaklines"
[ "$(grep -c '"tile": ' "$scratch/dask/breaklines/plan.json")" -eq 16 ]
scripts/dask_tiles.py "$scratch/dask/breaklines" -o "$scratch/dask/tiled-breaklines.tif" --local 2
cmp "$scratch/dask/whole-breaklines.tif" "$scratch/dask/tiled-breaklines.tif"

echo "== the README's new user's job, as printed"
mkdir "$scratch/readme"
ln -s "$(cd "$build" && pwd)" "$scratch/readme/build"
ln -s "$root/samples" "$scratch/readme/samples"
sed -n '/<!-- new-user-job -->/,/^```$/p' README.md | grep '^build/scarpix-host ' > "$scratch/readme-job.sh"
[ "$(wc -l < "$scratch/readme-job.sh")" -ge 2 ]
(cd "$scratch/readme" && bash -euo pipefail "$scratch/readme-job.sh")
[ -s "$scratch/readme/contours.gpkg" ] && [ -s "$scratch/readme/cut-fill.tif" ]

echo "== cmake --install, and the demo from the installed tree"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/scarpix bin/scarpix-host share/man/man1/scarpix.1 share/man/man1/scarpix-host.1 \
            share/scarpix/samples/terrain.xyz share/scarpix/samples/design.xyz; do
  [ -f "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
demo=$("$scratch/prefix/bin/scarpix-host" demo --out "$scratch/demo")
echo "$demo"
[[ $demo == "Scarpix demo on $scratch/prefix/share/scarpix/samples/terrain.xyz"* ]]

echo "== the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/scarpix_*_*.deb)
[[ $(dpkg-deb -f "$deb" Depends) == *libgdal* ]]
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
"$scratch/deb/usr/bin/scarpix-host" demo --out "$scratch/deb-demo" >/dev/null
[ -f "$scratch/deb/usr/share/man/man1/scarpix-host.1" ]
grep -q "^License: GPL-3.0-or-later" "$scratch/deb/usr/share/doc/scarpix/copyright"

echo "== scarpix-host without GDAL and CGAL: it says what is missing and writes the exchange form"
# Debug: the quicker build, and the host's checks run with assertions.
cmake -S . -B build-host-nogdal -DCMAKE_BUILD_TYPE=Debug -DSCARPIX_GDAL=OFF -DSCARPIX_CGAL=OFF >/dev/null
cmake --build build-host-nogdal -j2 --target scarpix scarpix-host test_host
build-host-nogdal/tests/test_host
[[ $(build-host-nogdal/scarpix-host --version) == *"exports: no GDAL"* ]]

echo "== the zip of the 32-bit Windows build"
cmake -S . -B "$win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$win32" -j2 --target scarpix
(cd "$win32" && cpack -G ZIP >/dev/null)
zip=$(ls "$win32"/scarpix-*-win32.zip)
unzip -l "$zip" > "$scratch/zip.txt"
cat "$scratch/zip.txt"
for entry in scarpix.exe README.txt LICENSE.txt samples/terrain.xyz samples/con/SCXCMD; do
  grep -q " scarpix-[0-9.]*-win32/$entry\$" "$scratch/zip.txt" || { echo "not in $zip: $entry"; exit 1; }
done
echo "scarpix-host CI: done"
