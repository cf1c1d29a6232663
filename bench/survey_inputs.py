#!/usr/bin/env python3
"""Writes a generated survey for bench/survey_scale.sh into a directory:

  survey.csv      x,y,z of N points on a square (random or grid-like), heights
                  of a smooth hill with 5 cm of noise
  breaklines.txt  three 3D lines across the hill, a line number before x y z
  pad.csv         a level building pad over the middle third of the square
  surface.txt     (grid-like only) the lattice's two triangles a cell, nine
                  values a line: a TIN any host can contour without triangulating

  python3 survey_inputs.py random|grid N SIDE DIRECTORY
"""
import math
import os
import random
import sys


def hill(side):
    c, s = side / 2, side / 4

    def z(x, y):
        return 100.0 + 20.0 * math.exp(-((x - c) ** 2 + (y - c) ** 2) / (2 * s * s)) + 0.002 * x

    return z


def main():
    layout, n, side, out = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    rnd = random.Random(22)
    z = hill(side)
    per_row = max(2, round(math.sqrt(n)))
    spacing = side / (per_row - 1)
    points = []
    if layout == "random":
        points = [(rnd.uniform(0, side), rnd.uniform(0, side)) for _ in range(n)]
    else:
        # A lattice as a total station's grid survey gives: a few cm off the nodes.
        for j in range(per_row):
            for i in range(per_row):
                points.append((i * spacing + rnd.uniform(-0.02, 0.02) * spacing,
                               j * spacing + rnd.uniform(-0.02, 0.02) * spacing))
    heights = [z(x, y) + rnd.gauss(0.0, 0.05) for x, y in points]
    with open(os.path.join(out, "survey.csv"), "w") as f:
        f.write("x,y,z\n")
        f.writelines("%.3f,%.3f,%.3f\n" % (x, y, h) for (x, y), h in zip(points, heights))
    with open(os.path.join(out, "breaklines.txt"), "w") as f:
        for line, (y0, y1) in enumerate([(0.2, 0.3), (0.5, 0.45), (0.75, 0.8)], start=1):
            for k in range(11):
                x = side * (0.1 + 0.08 * k)
                y = side * (y0 + (y1 - y0) * k / 10)
                f.write("%d %.3f %.3f %.3f\n" % (line, x, y, z(x, y)))
    lo, hi = side / 3, 2 * side / 3
    with open(os.path.join(out, "pad.csv"), "w") as f:
        f.write("x,y,z\n")
        f.writelines("%.3f,%.3f,110.000\n" % p for p in [(lo, lo), (hi, lo), (hi, hi), (lo, hi), (side / 2, side / 2)])
    if layout == "grid":
        with open(os.path.join(out, "surface.txt"), "w") as f:
            def corner(i, j):
                k = j * per_row + i
                return "%.3f %.3f %.3f" % (points[k][0], points[k][1], heights[k])
            for j in range(per_row - 1):
                for i in range(per_row - 1):
                    a, b, c, d = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)
                    f.write("%s %s %s\n%s %s %s\n" % (a, b, c, a, c, d))


main()
