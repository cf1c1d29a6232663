#!/usr/bin/env python3
"""Large inputs for timing whole VOL and TRN runs.

  vol_trn_inputs.py vol TRIANGLES DIR [LAYOUT]   writes DIR/SCARPIX.3DF and DIR/SCXCMD
  vol_trn_inputs.py trn TRIANGLES DIR [LAYOUT]   writes DIR/SCARPIX.3DF and DIR/SCXCMD

Surfaces of about TRIANGLES triangles near the square 20000 .. 21000 x
50000 .. 51000, sampled on a grid of 1000 x 1000 nodes one unit apart over
that square, whatever the layout. Lattices have their inner nodes moved at
random by up to a fifth of the spacing and each cell split along a random
diagonal; the triangles come in random order, in the readers' form
`( x1 y1 z1 x2 y2 z2 x3 y3 z3 "LABEL")` with six decimals.

LAYOUT (default uniform), as the benchmarks in point_location_bench.cpp:
  uniform  one lattice over the square
  stray    the lattice and one triangle near (0, 0), far from it
  strays   the lattice and eight triangles far away in every direction
  cluster  tiny triangles in a quarter of the square, two huge ones in each
           other block of a 4 x 4 division
  giant    first in the file one triangle over everything but the first
           node, then a lattice reaching a unit beyond the square
  strips   cells a hundred times as tall as wide: along a row every node
           lies in another triangle
  outside  the lattice covers a tenth of the square; most nodes lie outside

VOL: two surfaces of about TRIANGLES / 2 triangles each in the layout,
labelled "TOP" and "BASE". TRN: one surface of about TRIANGLES triangles,
without labels.
"""
import math
import os
import random
import sys

X0, Y0, SIDE = 20000.0, 50000.0, 1000.0
LAYOUTS = ("uniform", "stray", "strays", "cluster", "giant", "strips", "outside")


def lattice(rng, height, x, y, width, tall, columns, rows):
    """Corner triples of the counter-clockwise triangles of a lattice."""
    dx, dy = width / columns, tall / rows
    nodes = {}
    for j in range(rows + 1):
        for i in range(columns + 1):
            inner = 0 < i < columns and 0 < j < rows
            u = i * dx + (rng.uniform(-dx, dx) / 5 if inner else 0.0)
            v = j * dy + (rng.uniform(-dy, dy) / 5 if inner else 0.0)
            nodes[i, j] = "%.6f %.6f %.6f" % (x + u, y + v, height(x + u - X0, y + v - Y0))
    result = []
    for j in range(rows):
        for i in range(columns):
            a, b, c, d = nodes[i, j], nodes[i + 1, j], nodes[i + 1, j + 1], nodes[i, j + 1]
            if rng.random() < 0.5:
                result += [(a, b, c), (a, c, d)]
            else:
                result += [(a, b, d), (b, c, d)]
    return result


def squares(triangles):
    return max(1, math.ceil(math.sqrt(triangles / 2.0)))


def flat(x, y, size, z):
    corner = lambda u, v: "%.6f %.6f %.6f" % (u, v, z)
    return (corner(x, y), corner(x + size, y), corner(x, y + size))


def surface(layout, triangles, seed, height):
    """The leading triangles (kept first in the file) and the others."""
    rng = random.Random(seed)
    first, rest = [], []
    if layout == "uniform":
        rest = lattice(rng, height, X0, Y0, SIDE, SIDE, squares(triangles), squares(triangles))
    elif layout == "stray":
        rest = lattice(rng, height, X0, Y0, SIDE, SIDE, squares(triangles - 1), squares(triangles - 1))
        rest.append(flat(0.0, 0.0, 1.0, height(0, 0)))
    elif layout == "strays":
        rest = lattice(rng, height, X0, Y0, SIDE, SIDE, squares(triangles - 8), squares(triangles - 8))
        for x, y in ((0, 0), (-300000, 200000), (900000, -40000), (20500, 900000), (-5000, 49000),
                     (400000, 400000), (21200, -700000), (60000, 50500)):
            rest.append(flat(x, y, 2.0, height(0, 0)))
    elif layout == "cluster":
        n = squares(triangles - 24)
        rest = lattice(rng, height, X0, Y0, SIDE / 2, SIDE / 2, n, n)
        for j in range(4):
            for i in range(4):
                if i >= 2 or j >= 2:
                    rest += lattice(rng, height, X0 + i * SIDE / 4, Y0 + j * SIDE / 4, SIDE / 4, SIDE / 4, 1, 1)
    elif layout == "giant":
        corner = lambda u, v: "%.6f %.6f %.6f" % (u, v, 0.0)
        first = [(corner(X0 + 1e5 + 0.5, Y0 - 1e5), corner(X0 + 1e5, Y0 + 1e5), corner(X0 - 1e5, Y0 + 1e5 + 0.5))]
        n = squares(triangles - 1)
        rest = lattice(rng, height, X0 - 1, Y0 - 1, SIDE + 2, SIDE + 2, n, n)
    elif layout == "strips":
        rows = max(1, round(math.sqrt(triangles / 200.0)))
        rest = lattice(rng, height, X0, Y0, SIDE, SIDE, 100 * rows, rows)
    elif layout == "outside":
        side = SIDE / math.sqrt(10.0)
        rest = lattice(rng, height, X0, Y0, side, side, squares(triangles), squares(triangles))
    return first, rest


def write(directory, records, command):
    with open(os.path.join(directory, "SCARPIX.3DF"), "w", newline="") as out:
        out.writelines(records)
    with open(os.path.join(directory, "SCXCMD"), "w", newline="") as out:
        out.write(command + "\r\n")


def grid_command(keyword, count, rest):
    return "%s %d %.0f %.0f %.0f %.0f 1 %s" % (keyword, count, X0, Y0, X0 + SIDE - 1, Y0 + SIDE - 1, rest)


def write_vol(count, directory, layout):
    top_first, top = surface(layout, count // 2, 1,
                             lambda x, y: 100.0 + 0.01 * x + 3.0 * math.sin(x / 70.0) * math.cos(y / 90.0))
    base_first, base = surface(layout, count - count // 2, 2,
                               lambda x, y: 99.0 + 0.012 * y + 2.0 * math.sin((x + y) / 50.0))
    records = ['( %s %s %s "TOP")\r\n' % t for t in top] + ['( %s %s %s "BASE")\r\n' % t for t in base]
    random.Random(3).shuffle(records)
    records = (['( %s %s %s "TOP")\r\n' % t for t in top_first] +
               ['( %s %s %s "BASE")\r\n' % t for t in base_first] + records)
    write(directory, records, grid_command("VOL", len(records), "TOP 0"))


def write_trn(count, directory, layout):
    first, rest = surface(layout, count, 4, lambda x, y: 50.0 + 0.02 * x - 0.01 * y)
    records = ["( %s %s %s )\r\n" % t for t in rest]
    random.Random(5).shuffle(records)
    records = ["( %s %s %s )\r\n" % t for t in first] + records
    write(directory, records, grid_command("TRN", len(records), "0"))


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("vol", "trn"):
        sys.exit(__doc__)
    layout = sys.argv[4] if len(sys.argv) == 5 else "uniform"
    if layout not in LAYOUTS:
        sys.exit(__doc__)
    (write_vol if sys.argv[1] == "vol" else write_trn)(int(sys.argv[2]), sys.argv[3], layout)


if __name__ == "__main__":
    main()
