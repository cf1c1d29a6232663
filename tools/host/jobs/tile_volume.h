// Volume jobs in tiles: both surfaces' points binned on the same cuts, the
// second's plan inside the first's; each tile takes the first surface's
// triangles whose corner first in the file lies in it, so that each is one
// tile's alone, against the second's triangles that cover them, at the
// whole job's origin; the merge adds the tiles' exact sums into the exact
// volumes of the job in memory, to the bit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "host/base/progress.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/tile_jobs.h"

namespace scarpix::host {

/// Writes the plan of the exact volume of `first` less `second` into `dir`
/// (made new; an existing directory must be empty): both point files binned
/// on tiles over the extent of the two, the second's plan in dir/second, and
/// plan.json. Returns the tile count.
std::size_t PlanVolumeTiles(const SurfaceFile& first, const SurfaceFile& second, const GridTileRequest& request,
                            const std::filesystem::path& dir);

/// What a volume tile's run took: the buffers its triangles needed (of the
/// first surface, of the second), the points it triangulated, the first
/// surface's triangles it owns and the second's it held them against.
struct VolumeTileRun {
    double buffer = 0, secondBuffer = 0;
    std::size_t points = 0, triangles = 0, against = 0;
};

/// Runs tile `k` (from 0) of the volume plan in `dir`: its exact sums into
/// `dir`, whole or not at all. A tile run again gives the same bytes.
VolumeTileRun RunVolumeTile(const std::filesystem::path& dir, std::size_t k);

/// The exact volumes of a plan whose every tile has run, the job's
/// `exact` alone (no grid), and the two surfaces' names and points.
struct MergedVolume {
    VolumeJob job;
    std::string name, secondName;
    std::string crs;  // the first surface's
    std::size_t points = 0, secondPoints = 0;
    std::size_t tiles = 0;
};

/// Adds the tiles' sums into the volumes of the job in memory; a tile that
/// has not run, or a result of another plan's, is a HostError saying which.
MergedVolume MergeVolumeTiles(const std::filesystem::path& dir);

/// The whole volume job in tiles in a scratch directory of the system's
/// temporary one, removed on every way out: the exact volumes of
/// WholeVolume. The files are let go once their points are binned.
MergedVolume TiledVolume(SurfaceFile&& first, SurfaceFile&& second, const GridTileRequest& request,
                         unsigned threads, Progress* progress);

}  // namespace scarpix::host
