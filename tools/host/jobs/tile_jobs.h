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
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/base/progress.h"
#include "host/files/las_input.h"
#include "host/files/user_input.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/job_types.h"
#include "host/jobs/tile_lines.h"
#include "host/survey/tile_finish.h"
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

/// The tiles of that many points run in the process, up to `threads` at
/// once: TilesNeeded's, with the memory shared by the tiles that run at
/// once (1 when the whole job fits).
std::size_t TilesNeeded(std::size_t points, std::uint64_t memory, unsigned threads);

/// The tiles of `tiles` run at once by a job of `threads`: at least 1.
unsigned TilesAtOnce(unsigned threads, std::size_t tiles);

/// The jobs that run in tiles.
enum class TileJobKind { Grid, Contours, Tin, Volume };

/// "grid", "contours", "tin", "volume": as plan.json names the job.
const char* JobName(TileJobKind job);

/// What a job in tiles is asked for: a grid, contours at the interval, or the TIN.
struct GridTileRequest {
    TileJobKind job = TileJobKind::Grid;
    std::string interval;  // a contour job's, a positive decimal
    std::optional<Area> area;
    std::optional<Number> step;
    std::size_t tiles = 4;    // at least this many, on a square of columns and rows
    std::string command;      // how a tile runs: the host program, as the plan's commands name it
    bool allowLarge = false;  // contours of any number of segments (--allow-large)
    // When given, the tiles are settled by the points the plan counts: at
    // least `tiles`, and as many as the memory asks.
    std::uint64_t memory = 0;
    unsigned threads = 1;  // of a job run in the process: its tiles share the memory as they run at once
    // The extent the tiles' cuts divide, else the points': two surfaces on the same cuts.
    std::optional<survey::Box> over;
    // Run in the plan's directory once its own files are written, before its
    // plan.json says it is whole: another surface's plan, inside it.
    std::function<void(const std::filesystem::path& dir)> within;
    bool inner = false;  // a plan `within` another's: its tiles run from that one's plan.json, so it writes none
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
/// tile count (0 as PlanSurveyTiles says, for a request of a memory).
std::size_t PlanGridTiles(const SurfaceFile& file, const GridTileRequest& request,
                          const std::filesystem::path& dir);

/// Hands every chunk of a survey's points to the taker, in the file's
/// order; called once for each pass of a plan.
using ChunkSource = std::function<void(const LasChunkTaker& take)>;

/// A survey read a chunk at a time, never whole.
struct ChunkedSurvey {
    std::string name;
    std::string crs;
    ChunkSource chunks;
};

/// A LAS cloud's points of the classes, with the CRS its header and records name.
ChunkedSurvey ChunkedLas(const std::filesystem::path& file, const LasClasses& classes);

/// A text point file's points, read a block of lines at a time as
/// ReadPointList reads the file whole; it names no CRS.
ChunkedSurvey ChunkedPointFile(const std::filesystem::path& file, const PointReading& reading);

/// The points a plan counted and the tiles it settled on: none when a
/// request of a memory and at least 2 tiles finds the points fit in it,
/// and then nothing is written (the job runs whole).
struct TileCount {
    std::size_t points = 0, tiles = 0;
};

/// Writes the plan of the survey into `dir` as PlanGridTiles does, reading
/// it twice a chunk at a time.
TileCount PlanSurveyTiles(const ChunkedSurvey& survey, const GridTileRequest& request,
                          const std::filesystem::path& dir);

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
    bool allowLarge = false;
    survey::Box extent;  // of the points
    bool lines = false;  // its tiles count the points on no triangle left
    bool cuts = false;   // and the warning says them
};
PlanFacts PlanFactsOf(const std::filesystem::path& dir);

/// Every point of the plan in `dir`, in the file's order, with its texts as
/// read: the list the job in memory triangulates.
PointList PlannedPoints(const std::filesystem::path& dir);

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

/// The bytes of tile `k`'s result, `name` in the plan's `dir`; a tile that
/// has not run is a HostError saying how to run it.
std::string TileResultBytes(const std::filesystem::path& dir, std::size_t k, const std::string& name);

/// Refuses a tile's result that is not of the plan, or is cut short.
[[noreturn]] void RefuseTileResult(const std::filesystem::path& file, std::size_t k);

/// Runs each of the plan's tiles, TilesAtOnce of them at a time, each
/// given its share of the threads, telling the progress the tiles done. A
/// failing tile starts no more; once every running tile has ended, the
/// failure of the first tile to fail in the plan's order is thrown.
void RunEachTile(std::size_t tiles, unsigned threads, Progress* progress,
                 const std::function<void(std::size_t k, unsigned threads)>& run);

/// The triangles of the whole survey's triangulation meeting `covered`, as
/// a tile's run finds them, its region the box with a buffer grown until
/// they cover it: a box beyond one tile's ground (a thin triangle along the
/// survey's edge reaches far) needs no buffer reaching it from a tile.
TileTriangles TrianglesCovering(const std::filesystem::path& dir, TileJobKind job, const survey::Box& covered);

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

/// Runs every tile of the grid plan in `dir` (RunEachTile), then merges them.
MergedGrid RunGridPlan(const std::filesystem::path& dir, unsigned threads, Progress* progress);

/// The whole grid job in tiles in a scratch directory of the system's
/// temporary one, removed on every way out: the same DEM as WholeGrid's.
/// The request's tiles are as given (no memory to settle them by).
MergedGrid TiledGrid(const SurfaceFile& file, const GridTileRequest& request, unsigned threads, Progress* progress);

}  // namespace scarpix::host
