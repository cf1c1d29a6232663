#!/usr/bin/python3
"""Runs every tile of a scarpix-host plan on a Dask cluster, then the merge.

    scarpix-host grid survey.las --memory 8G --plan /shared/plan
    scripts/dask_tiles.py /shared/plan -o dem.tif --scheduler tcp://head:8786
    scarpix-host contours survey.xyz --interval 1 --memory 8G --plan /shared/lines
    scripts/dask_tiles.py /shared/lines -o contours.gpkg --local 2
    scarpix-host tin survey.xyz --memory 8G --plan /shared/tin
    scripts/dask_tiles.py /shared/tin -o tin.3df --local 2
    scripts/dask_tiles.py /shared/plan -o dem.tif --local 2   # a LocalCluster on loopback
    scarpix-host volume ground.xyz design.xyz --memory 8G --plan /shared/volume
    scripts/dask_tiles.py /shared/volume --local 2            # the merge prints the volumes

Each task runs the plan's command for its tile (plan.json) with subprocess,
on a worker that sees the plan's directory (the tile and merge commands
read the job, grid, contours, tin or volume, from the plan); a tile's result is written whole
or not at all, so a task retried or run twice does no harm. The merge runs
here once every tile is done. Debian: python3-distributed.
"""

import argparse
import json
import subprocess
import sys


def run_tile(command):
    """Runs one tile's command; its exit code and what it said on standard error."""
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stderr


def main():
    parser = argparse.ArgumentParser(description="Run a scarpix-host plan's tiles on a Dask cluster.")
    parser.add_argument("plan", help="the plan's directory (grid, contours, tin or volume --plan DIR)")
    parser.add_argument("-o", "--output", help="the DEM, the contour lines or the TIN the merge writes (not of a volume plan)")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="the address of a running scheduler (tcp://host:8786)")
    where.add_argument("--local", type=int, metavar="N", help="a LocalCluster of N worker processes on loopback")
    args = parser.parse_args()

    with open(f"{args.plan}/plan.json", encoding="utf-8") as file:
        plan = json.load(file)
    # A merge that writes a file ends with -o; a volume plan's prints its volumes.
    writes = plan["merge"][-1] == "-o"
    if writes != (args.output is not None):
        parser.error("the merge of this plan takes -o FILE" if writes else "a volume plan's merge writes no file")

    from dask.distributed import Client, LocalCluster

    if args.local:
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    else:
        cluster = None
        client = Client(args.scheduler)
    try:
        futures = [client.submit(run_tile, tile["command"], key=f"scarpix-tile-{plan['run']}-{tile['tile']}",
                                 pure=False) for tile in plan["tiles"]]
        failed = []
        for tile, (code, err) in zip(plan["tiles"], client.gather(futures)):
            if code != 0:
                failed.append(f"tile {tile['tile']}: exit {code}: {err.strip()}")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if failed:
        print("dask_tiles: " + "\n".join(failed), file=sys.stderr)
        return 1
    return subprocess.run(plan["merge"] + ([args.output] if writes else [])).returncode


if __name__ == "__main__":
    sys.exit(main())
