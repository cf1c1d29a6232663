#!/usr/bin/env python3
"""Large inputs for timing whole ENH and CON runs.

  enh_con_inputs.py enh SEGMENTS DIR   writes DIR/SCARPIX.XYZ and DIR/SCXCMD
  enh_con_inputs.py con SEGMENTS DIR   writes DIR/SCARPIX.3DF and DIR/SCXCMD

ENH: contour lines of 1000 segments each (every fifth one a closed loop),
written as segments in shuffled order with about a third of them reversed,
numbers with six decimals as the host writes them.

CON: 101 triangles (the most CON reads) whose heights span enough whole
levels at an interval of 1 that they give SEGMENTS segments in all.
"""
import math
import os
import random
import sys

SEGMENTS_PER_LINE = 1000


def command_record(text):
    return text + "\r\n"


def contour_line(line, segments, closed):
    """Vertices of one contour line: a loop repeats its first vertex at the end."""
    z = "%.6f" % (100.0 + 0.5 * line)
    vertices = []
    if closed:
        cx, cy = 20000.0 + 37.0 * line, 70000.0 - 11.0 * line
        radius = 50.0 + line % 17
        for j in range(segments):
            angle = 2.0 * math.pi * j / segments
            vertices.append(("%.6f" % (cx + radius * math.cos(angle)), "%.6f" % (cy + radius * math.sin(angle)), z))
        vertices.append(vertices[0])
    else:
        y0 = 5000.0 + 3.0 * line
        for j in range(segments + 1):
            x = 1000.0 + 0.731 * j + 0.2 * math.sin(0.37 * j + line)
            y = y0 + 2.0 * math.sin(0.05 * j + 0.1 * line)
            vertices.append(("%.6f" % x, "%.6f" % y, z))
    return vertices


def write_enh(count, directory):
    random.seed(20240610)
    segments = []
    line = 0
    while len(segments) < count:
        length = min(SEGMENTS_PER_LINE, count - len(segments))
        vertices = contour_line(line, length, line % 5 == 4 and length == SEGMENTS_PER_LINE)
        for a, b in zip(vertices, vertices[1:]):
            segments.append((b, a) if random.random() < 0.35 else (a, b))
        line += 1
    random.shuffle(segments)
    with open(os.path.join(directory, "SCARPIX.XYZ"), "w", newline="") as out:
        out.write("XYZ\r\n")
        out.writelines("%s %s %s\r\n%s %s %s\r\n" % (a + b) for a, b in segments)
    with open(os.path.join(directory, "SCXCMD"), "w", newline="") as out:
        out.write(command_record("ENH %d 0" % (2 * count)))


def write_con(count, directory):
    random.seed(20240611)
    triangles = 101
    levels = max(1, count // triangles)
    extra = count - levels * triangles
    with open(os.path.join(directory, "SCARPIX.3DF"), "w", newline="") as out:
        for t in range(triangles):
            # Heights from just above 0 to just below the top level, so that
            # no corner lies on a level and every level gives a segment.
            top = levels + (1 if t < extra else 0)
            corners = []
            x0 = 512000.0 + random.uniform(0.0, 5000.0)
            y0 = 6712000.0 + random.uniform(0.0, 5000.0)
            heights = [0.5, top + 0.25, random.uniform(1.0, top)]
            random.shuffle(heights)
            for k, z in enumerate(heights):
                corners.append("%.6f %.6f %.6f" % (x0 + random.uniform(0.0, 900.0) + 1000.0 * (k == 1),
                                                   y0 + random.uniform(0.0, 900.0) + 1000.0 * (k == 2), z))
            out.write("( %s \"GROUND\")\r\n" % " ".join(corners))
    with open(os.path.join(directory, "SCXCMD"), "w", newline="") as out:
        out.write(command_record("CON 101 1 0"))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("enh", "con"):
        sys.exit(__doc__)
    count = int(sys.argv[2])
    (write_enh if sys.argv[1] == "enh" else write_con)(count, sys.argv[3])


if __name__ == "__main__":
    main()
