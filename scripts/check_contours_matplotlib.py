#!/usr/bin/env python3
"""Compares contour lines with matplotlib's tricontour on the same triangles.

Reads a TIN in the exchange form (records "( x1 y1 z1 x2 y2 z2 x3 y3 z3 )",
one a line, perhaps with a quoted label before the ")", as
`scarpix-host tin X -o tin.xyz` writes) and contour lines as GeoJSON
(LineString features with an "elevation" property, as
`scarpix-host contours X -o c.geojson` writes), contours the same triangles
with tricontour at the same levels and prints the total length per level of
both and the largest relative difference. Not run in CI; where matplotlib is
missing it says so and stops (Debian's python3-matplotlib is for
/usr/bin/python3).

  python3 scripts/check_contours_matplotlib.py tin.xyz c.geojson [--tolerance 1e-6]

Lengths agree to rounding where no vertex lies exactly on a level; where
some do, the two rules for such a vertex differ (tricontour's and ours, a
height on a level as if a hair above it), and so may lengths there. The
exit status is 1 where --tolerance is given and exceeded.
"""

import argparse
import json
import math
import re
import sys

SEPARATORS = re.compile(r"[ \t,/]+")
LABEL = re.compile(r'"[^"]*"')


def read_tin(path):
    """The triangles as vertex coordinates and index triples, corners at one x, y, z merged."""
    index = {}
    xs, ys, zs, triangles = [], [], [], []
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            record = line.strip()
            if not record.startswith("("):
                continue
            inner = LABEL.sub(" ", record[1:]).replace(")", " ")
            fields = [t for t in SEPARATORS.split(inner) if t]
            if len(fields) < 9:
                sys.exit(f"{path}:{number}: fewer than nine numbers")
            values = [float(t.replace("D", "E").replace("d", "e")) for t in fields[:9]]
            corners = []
            for c in range(3):
                key = tuple(values[3 * c : 3 * c + 3])
                if key not in index:
                    index[key] = len(xs)
                    xs.append(key[0])
                    ys.append(key[1])
                    zs.append(key[2])
                corners.append(index[key])
            triangles.append(corners)
    return xs, ys, zs, triangles


def read_contours(path):
    """Total length per elevation of the GeoJSON's lines."""
    with open(path, encoding="utf-8") as f:
        collection = json.load(f)
    lengths = {}
    for feature in collection.get("features", []):
        elevation = float(feature["properties"]["elevation"])
        geometry = feature["geometry"]
        parts = [geometry["coordinates"]] if geometry["type"] == "LineString" else geometry["coordinates"]
        total = 0.0
        for part in parts:
            for p, q in zip(part, part[1:]):
                total += math.hypot(q[0] - p[0], q[1] - p[1])
        lengths[elevation] = lengths.get(elevation, 0.0) + total
    return lengths


def segments_of(contours, count):
    """The lines tricontour drew at each level, as lists of (x, y) arrays."""
    if hasattr(contours, "allsegs"):
        return contours.allsegs
    levels = []
    for path in contours.get_paths()[:count]:
        levels.append([part for part in path.to_polygons(closed_only=False)])
    return levels


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tin", help="the TIN in the exchange form")
    parser.add_argument("contours", help="the contour lines as GeoJSON")
    parser.add_argument("--tolerance", type=float, help="the largest relative difference allowed")
    args = parser.parse_args()
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import matplotlib.tri as mtri
        import numpy as np
    except ImportError:
        print("matplotlib is missing (apt-get install python3-matplotlib, run with /usr/bin/python3): nothing compared")
        return 0

    xs, ys, zs, triangles = read_tin(args.tin)
    ours = read_contours(args.contours)
    if not triangles or not ours:
        print("no triangles or no contour lines: nothing compared")
        return 0
    # At coordinates relative to the least, as the engine loses nothing there either.
    x0, y0 = min(xs), min(ys)
    triangulation = mtri.Triangulation(np.array(xs) - x0, np.array(ys) - y0, np.array(triangles))
    levels = sorted(ours)
    figure = plt.figure()
    drawn = plt.tricontour(triangulation, np.array(zs), levels=levels)
    theirs = {}
    for level, parts in zip(levels, segments_of(drawn, len(levels))):
        theirs[level] = sum(float(np.hypot(*np.diff(np.asarray(p), axis=0).T).sum()) for p in parts if len(p) > 1)
    plt.close(figure)

    largest = 0.0
    print(f"{'level':>14} {'ours':>16} {'tricontour':>16} {'relative':>12}")
    for level in levels:
        a, b = ours[level], theirs.get(level, 0.0)
        relative = abs(a - b) / max(abs(a), abs(b), 1e-300)
        largest = max(largest, relative)
        print(f"{level:14.6f} {a:16.6f} {b:16.6f} {relative:12.3e}")
    print(f"largest relative difference: {largest:.3e} over {len(levels)} levels")
    if args.tolerance is not None and largest > args.tolerance:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
