// The TIN job in tiles: each tile writes the triangles of the whole survey's
// triangulation whose corner first in the file lies in it, so that every
// triangle is written by one tile alone, as places in the file and in the
// TIN's canonical order; the merge takes the tiles' runs in that order and
// gives the job in memory's TIN, to the byte in every output.
#pragma once

#include <cstddef>
#include <filesystem>

#include "host/base/progress.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/tile_jobs.h"

namespace scarpix::host {

/// What a TIN tile's run took: the buffer its triangles needed, the points
/// it triangulated and the triangles it wrote.
struct TinTileRun {
    double buffer = 0;
    std::size_t points = 0, triangles = 0;
};

/// Runs tile `k` (from 0) of the TIN plan in `dir`: its triangles into
/// `dir`, whole or not at all. A tile run again gives the same bytes.
TinTileRun RunTinTile(const std::filesystem::path& dir, std::size_t k);

/// The TIN of a plan whose every tile has run: the surface the job in
/// memory delivers (its points' texts as read, its triangles in canonical
/// order), with the plan's coordinate system.
struct MergedTin {
    Surface surface;
    std::size_t points = 0;
    std::size_t tiles = 0;
};

/// Merges the tiles' triangles into the one TIN; a tile that has not run,
/// or a result of another plan's or cut short, is a HostError saying which.
MergedTin MergeTinTiles(const std::filesystem::path& dir);

/// The whole TIN job in tiles in a scratch directory of the system's
/// temporary one, removed on every way out: the TIN of WholeSurfaceOf. The
/// file is let go once its points are binned.
MergedTin TiledTin(SurfaceFile&& file, const GridTileRequest& request, unsigned threads, Progress* progress);

/// Runs every tile of the TIN plan in `dir` (RunEachTile), then merges them.
MergedTin RunTinPlan(const std::filesystem::path& dir, unsigned threads, Progress* progress);

}  // namespace scarpix::host
