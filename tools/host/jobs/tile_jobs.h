// Whole jobs beyond the memory of one machine: the points binned to square
// tiles on disk (each point's texts as read, with its place in the file),
// each tile triangulated with the points of a buffer around it and keeping
// only the triangles that are the whole survey's own (their circumcircles
// inside the region where the tile holds every point), the buffer grown
// until those cover the tile; each tile samples the DEM's nodes inside it,
// and the tiles' nodes make the one DEM, the same as the job in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/base/progress.h"
#include "host/files/las_input.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/job_types.h"
#include "host/jobs/tile_lines.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host {

/// The bytes a whole job holds for each point of its surface: a grid job of
/// 10^6 points peaks at 0.23 GB (the triangulation with the points' places
/// and heights, the libraries; then the mesh and the DEM), so a point is
/// counted at 250 bytes.
inline constexpr std::uint64_t BytesPerPoint = 250;

/// The memory a whole job of that many points takes.
std::uint64_t JobMemory(std::size_t points);

/// The tiles a job of that many points needs to stay within the memory: 1
/// when the whole job fits, else at least 4 (a square number of them), each
/// tile counted at twice a whole job's room for each point of its share
/// (measured: 0.13 GB for a tile of 2.6 x 10^5 points with its buffer and rim).
std::size_t TilesNeeded(std::size_t points, std::uint64_t memory);

/// The jobs that run in tiles.
enum class TileJobKind { Grid, Contours };

/// "grid", "contours": as plan.json names the job.
const char* JobName(TileJobKind job);

/// What a job in tiles is asked for: a grid, or contours at the interval.
struct GridTileRequest {
    TileJobKind job = TileJobKind::Grid;
    std::string interval;  // a contour job's, a positive decimal
    std::optional<Area> area;
    std::optional<Number> step;
    std::size_t tiles = 4;  // at least this many, on a square of columns and rows
    std::string command;    // how a tile runs: the host program, as the plan's commands name it
    /// A point file's breaklines, boundary rings and longest edge (the
    /// frame the plan works out). A grid whose lines remove triangles takes
    /// its --area and --step: its default extent and step come from the
    /// triangles left, known only once the whole is triangulated.
    TileLines lines;
};

/// Writes a grid job's plan into `dir` (made new; an existing directory must
/// be empty): the file's points binned to square tiles, the grid, and
/// plan.json (each tile's extent, buffer and the one command that runs it),
/// and the request's lines with the points on them. The file must be of
/// points whose places scale to integers where there are lines. Returns the
/// tile count.
std::size_t PlanGridTiles(const SurfaceFile& file, const GridTileRequest& request,
                          const std::filesystem::path& dir);

/// The same for a LAS point cloud, read twice a chunk at a time (its
/// extent, hull and grid, then its points into the bins), never whole: the
/// plan holds the tiles' hulls and, for the default grid, the points' places.
std::size_t PlanLasTiles(const std::filesystem::path& file, const LasClasses& classes,
                         const GridTileRequest& request, const std::filesystem::path& dir);

/// The number of tiles of the plan in `dir`.
std::size_t PlannedTiles(const std::filesystem::path& dir);

/// What a plan says of its job.
struct PlanFacts {
    std::string run;  // the plan's own name: its tiles' results carry it
    std::string name;
    TileJobKind job = TileJobKind::Grid;
    std::string interval;
    std::size_t points = 0;
    std::size_t tiles = 0;
    bool lines = false;  // its tiles count the points on no triangle left
    bool cuts = false;   // and the warning says them
};
PlanFacts PlanFactsOf(const std::filesystem::path& dir);

/// The triangles of the whole survey's triangulation a tile's run finds:
/// every one meeting the tile, in a mesh of the points it read, with each
/// vertex's place in the file and the tile that place belongs to.
struct TileTriangles {
    survey::TinMesh mesh;
    std::vector<survey::VertexIndex> global;
    std::vector<std::size_t> tile;
    double buffer = 0;
    std::size_t points = 0;
    std::size_t leftOut = 0;  // of the tile's own points, on no triangle the lines left
};

/// Those of tile `k` (from 0) of the plan in `dir`, which must be of the
/// job; none for a tile that holds no point.
TileTriangles TrianglesOfTile(const std::filesystem::path& dir, std::size_t k, TileJobKind job);

/// What a tile's run took: the buffer its triangles needed, the points it
/// triangulated, the triangles it kept and the nodes it sampled.
struct TileRun {
    double buffer = 0;
    std::size_t points = 0, triangles = 0, nodes = 0;
    std::size_t leftOut = 0;  // TileTriangles::leftOut
};

/// Runs tile `k` (from 0) of the plan in `dir`: its result into `dir`,
/// whole or not at all. A tile run again gives the same bytes.
TileRun RunGridTile(const std::filesystem::path& dir, std::size_t k, unsigned threads);

/// The DEM of a plan whose every tile has run, and the surface's name and coordinate system.
struct MergedGrid {
    GridJob job;
    std::string name;
    std::string crs;
    std::size_t points = 0;
    std::size_t tiles = 0;
    std::optional<std::size_t> leftOut;  // where the lines removed triangles: the points on none left
};

/// Stitches the tiles' nodes into the one DEM; a tile that has not run, or
/// a result of another plan's, is a HostError saying which.
MergedGrid MergeGridTiles(const std::filesystem::path& dir);

/// The whole grid job in tiles in a scratch directory of the system's
/// temporary one, removed on every way out: the same DEM as WholeGrid's.
MergedGrid TiledGrid(const SurfaceFile& file, const GridTileRequest& request, unsigned threads, Progress* progress);

/// TiledGrid of a LAS point cloud, planned from the file a chunk at a time.
MergedGrid TiledLasGrid(const std::filesystem::path& file, const LasClasses& classes,
                        const GridTileRequest& request, unsigned threads, Progress* progress);

}  // namespace scarpix::host
