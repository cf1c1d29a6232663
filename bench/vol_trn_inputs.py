#!/usr/bin/env python3
"""Large inputs for timing whole VOL and TRN runs.

  vol_trn_inputs.py vol TRIANGLES DIR   writes DIR/SCARPIX.3DF and DIR/SCXCMD
  vol_trn_inputs.py trn TRIANGLES DIR   writes DIR/SCARPIX.3DF and DIR/SCXCMD

Surfaces over the square 20000 .. 21000 x 50000 .. 51000: a lattice whose
inner nodes are moved at random by up to a fifth of the spacing, each square
split along a random diagonal, the triangles in random order, in the
readers' form `( x1 y1 z1 x2 y2 z2 x3 y3 z3 "LABEL")` with six decimals.

VOL: two surfaces of about TRIANGLES / 2 triangles each, labelled "TOP" and
"BASE", sampled on a grid of 1000 x 1000 nodes one unit apart.
TRN: one surface of about TRIANGLES triangles, without labels, on the same
grid.
"""
import math
import os
import random
import sys

X0, Y0, SIDE = 20000.0, 50000.0, 1000.0


def surface(triangles, seed, height):
    """Corner triples of about `triangles` counter-clockwise triangles."""
    rng = random.Random(seed)
    squares = max(1, math.ceil(math.sqrt(triangles / 2.0)))
    spacing = SIDE / squares
    nodes = {}
    for j in range(squares + 1):
        for i in range(squares + 1):
            inner = 0 < i < squares and 0 < j < squares
            x = i * spacing + (rng.uniform(-spacing, spacing) / 5 if inner else 0.0)
            y = j * spacing + (rng.uniform(-spacing, spacing) / 5 if inner else 0.0)
            nodes[i, j] = "%.6f %.6f %.6f" % (X0 + x, Y0 + y, height(x, y))
    result = []
    for j in range(squares):
        for i in range(squares):
            a, b, c, d = nodes[i, j], nodes[i + 1, j], nodes[i + 1, j + 1], nodes[i, j + 1]
            if rng.random() < 0.5:
                result += [(a, b, c), (a, c, d)]
            else:
                result += [(a, b, d), (b, c, d)]
    return result


def write(directory, records, command):
    with open(os.path.join(directory, "SCARPIX.3DF"), "w", newline="") as out:
        out.writelines(records)
    with open(os.path.join(directory, "SCXCMD"), "w", newline="") as out:
        out.write(command + "\r\n")


def grid_command(keyword, count, rest):
    return "%s %d %.0f %.0f %.0f %.0f 1 %s" % (keyword, count, X0, Y0, X0 + SIDE - 1, Y0 + SIDE - 1, rest)


def write_vol(count, directory):
    top = surface(count // 2, 1, lambda x, y: 100.0 + 0.01 * x + 3.0 * math.sin(x / 70.0) * math.cos(y / 90.0))
    base = surface(count - count // 2, 2, lambda x, y: 99.0 + 0.012 * y + 2.0 * math.sin((x + y) / 50.0))
    records = ['( %s %s %s "TOP")\r\n' % t for t in top] + ['( %s %s %s "BASE")\r\n' % t for t in base]
    random.Random(3).shuffle(records)
    write(directory, records, grid_command("VOL", len(records), "TOP 0"))


def write_trn(count, directory):
    records = ["( %s %s %s )\r\n" % t for t in surface(count, 4, lambda x, y: 50.0 + 0.02 * x - 0.01 * y)]
    random.Random(5).shuffle(records)
    write(directory, records, grid_command("TRN", len(records), "0"))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("vol", "trn"):
        sys.exit(__doc__)
    (write_vol if sys.argv[1] == "vol" else write_trn)(int(sys.argv[2]), sys.argv[3])


if __name__ == "__main__":
    main()
