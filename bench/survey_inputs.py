#!/usr/bin/env python3
"""Writes a generated survey for bench/survey_scale.sh into a directory:

  survey.csv      x,y,z of N points on a square (random or grid-like), heights
                  of a smooth hill with 5 cm of noise
  breaklines.txt  three 3D lines across the hill, a line number before x y z
  pad.csv         a level building pad over the middle third of the square
  surface.txt     (grid-like only, when "surface" follows) the lattice's two
                  triangles a cell, nine values a line: a TIN any host can
                  contour without triangulating

The points are written as they are drawn: 10^7 of them take little memory.

  python3 survey_inputs.py random|grid N SIDE DIRECTORY [surface]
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
    with_surface = sys.argv[5:] == ["surface"]
    z = hill(side)
    per_row = max(2, round(math.sqrt(n)))
    spacing = side / (per_row - 1)
    count = n if layout == "random" else per_row * per_row
    # The points' draws first, then the heights' noise: the second generator
    # starts where the first ends, so the points are written as they are made
    # (10^7 of them are never held) and are those of one generator drawn so.
    rnd = random.Random(22)
    noise = random.Random(22)
    for _ in range(2 * count):
        noise.random()

    def points():
        if layout == "random":
            for _ in range(n):
                yield rnd.uniform(0, side), rnd.uniform(0, side)
        else:
            # A lattice as a total station's grid survey gives: a few cm off the nodes.
            for j in range(per_row):
                for i in range(per_row):
                    yield (i * spacing + rnd.uniform(-0.02, 0.02) * spacing,
                           j * spacing + rnd.uniform(-0.02, 0.02) * spacing)

    kept = []
    with open(os.path.join(out, "survey.csv"), "w") as f:
        f.write("x,y,z\n")
        for x, y in points():
            h = z(x, y) + noise.gauss(0.0, 0.05)
            f.write("%.3f,%.3f,%.3f\n" % (x, y, h))
            if with_surface:
                kept.append("%.3f %.3f %.3f" % (x, y, h))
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
    if layout == "grid" and with_surface:
        with open(os.path.join(out, "surface.txt"), "w") as f:
            for j in range(per_row - 1):
                for i in range(per_row - 1):
                    a, b = kept[j * per_row + i], kept[j * per_row + i + 1]
                    c, d = kept[(j + 1) * per_row + i + 1], kept[(j + 1) * per_row + i]
                    f.write("%s %s %s\n%s %s %s\n" % (a, b, c, a, c, d))


main()
