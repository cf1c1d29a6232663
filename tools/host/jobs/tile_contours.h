// Contour jobs in tiles: each tile traces the lines through the triangles of
// the whole survey's triangulation whose corner first in the file lies in
// it, so that every triangle is traced by one tile alone, and keeps the
// pieces where the lines leave them; the merge joins the pieces where their
// ends cross one edge into the lines of the job in memory, to the bit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "host/base/progress.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/tile_jobs.h"
#include "host/jobs/whole_jobs.h"

namespace scarpix::host {

/// What a contour tile's run took: the buffer its triangles needed, the
/// points it triangulated, the triangles it traced, the segments estimated
/// on them (the tiles' estimates add up to the whole job's) and the pieces
/// it made.
struct ContourTileRun {
    double buffer = 0;
    std::size_t points = 0, triangles = 0, segments = 0, pieces = 0;
};

/// Runs tile `k` (from 0) of the contour plan in `dir`: its pieces into
/// `dir`, whole or not at all. A tile run again gives the same bytes. A
/// tile whose own segments are estimated beyond `most` traces nothing and
/// is a HostError naming --allow-large, unless the plan allows them.
ContourTileRun RunContourTile(const std::filesystem::path& dir, std::size_t k, unsigned threads,
                              std::size_t most = MostContourSegments);

/// The contour lines of a plan whose every tile has run, and the surface's
/// name and coordinate system.
struct MergedContours {
    ContoursJob job;
    std::string name;
    std::string crs;
    std::size_t points = 0;
    std::size_t tiles = 0;
    std::optional<std::size_t> leftOut;  // MergedGrid::leftOut
};

/// Joins the tiles' pieces into the job's lines; a tile that has not run,
/// or a result of another plan's, is a HostError saying which, and so is a
/// sum of the tiles' estimated segments beyond `most` (naming
/// --allow-large) unless the plan allows them.
MergedContours MergeContourTiles(const std::filesystem::path& dir, unsigned threads,
                                 std::size_t most = MostContourSegments);

/// Runs every tile of the contour plan in `dir` (RunEachTile), then merges them.
MergedContours RunContourPlan(const std::filesystem::path& dir, unsigned threads, Progress* progress);

/// The whole contour job in tiles in a scratch directory of the system's
/// temporary one, removed on every way out: the lines of WholeContours.
/// The request is of contours, with an interval; the file is let go once
/// its points are binned.
MergedContours TiledContours(SurfaceFile&& file, const GridTileRequest& request, unsigned threads,
                             Progress* progress);

}  // namespace scarpix::host
