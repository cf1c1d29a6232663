/*
 * Runs contour jobs tile by tile through files in a plan's directory. RunContourTile traces one
 * tile and writes its result: a header line, the segment estimate, the count of points left out if
 * the plan has lines, the count of pieces, then the pieces. MergeContourTiles reads the same
 * fields in the same order, so writer and reader must change together, and it needs a result from
 * each tile of the plan. The values are raw machine bytes, so tiles and merge need machines that
 * lay them out alike. RunContourPlan does both steps, and TiledContours writes the plan first.
 */
#include "host/jobs/tile_contours.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/host_files.h"
#include "host/jobs/tile_bytes.h"
#include "host/jobs/whole_jobs.h"
#include "host/process/host_process.h"
#include "host/survey/contour_lines.h"
#include "host/survey/decimal.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The merge compares this text byte for byte, so a change in the layout of the bytes needs a new
// number here for results in the former layout to be refused.
constexpr const char* ContourTileFormat = "scarpix-contour-tile 2";

std::string ContourResultName(std::size_t k) { return "tile-" + std::to_string(k) + ".lines"; }

// Run and tile number are both in it, so a result of another plan or another tile does not match.
// The line break closes the number: without it, the header of tile 1 would also match the start of
// tile 12's.
std::string ContourTileHeader(const PlanFacts& facts, std::size_t k) {
    return std::string(ContourTileFormat) + " " + facts.run + " " + std::to_string(k) + "\n";
}

// Tile runs and the merge both parse the plan's own text, so they work with the same interval.
// Zero and negative values are refused along with text that is no decimal.
survey::Decimal IntervalOf(const PlanFacts& facts, const fs::path& dir) {
    const std::optional<survey::Decimal> dz = survey::ParseDecimal(facts.interval);
    if (!dz || dz->mantissa <= 0)
        Fail(dir.string() + ": the plan's interval " + facts.interval + " is not a positive decimal number");
    return *dz;
}

// Fields are written one by one, not as a whole struct, so no padding gets into the file and
// CrossingBytes can be a plain sum.
void PutPiece(std::string& bytes, const survey::ContourPiece& piece) {
    Put(bytes, piece.level);
    Put(bytes, std::uint8_t(piece.closed ? 1 : 0));
    Put(bytes, std::uint8_t(piece.forward ? 1 : 0));
    Put(bytes, piece.largest);
    Put(bytes, piece.largestKey);
    Put(bytes, std::uint64_t(piece.crossings.size()));
    for (const survey::ContourCrossing& c : piece.crossings) {
        Put(bytes, c.edge);
        Put(bytes, c.x);
        Put(bytes, c.y);
        Put(bytes, std::uint8_t(c.atVertex ? 1 : 0));
    }
}

// The bytes a crossing takes: its edge, x and y, and whether it is at a vertex.
constexpr std::size_t CrossingBytes = 2 * sizeof(survey::VertexIndex) + 2 * sizeof(double) + 1;

// A failed Get returns zero and leaves in.ok false, so the fields are read unchecked and tested
// once before the count is used. A piece without crossings is refused. Dividing the bytes left,
// instead of multiplying the count, keeps a huge count from overflowing the test.
bool GetPiece(Reader& in, survey::ContourPiece& piece) {
    piece.level = in.Get<std::int64_t>();
    piece.closed = in.Get<std::uint8_t>() != 0;
    piece.forward = in.Get<std::uint8_t>() != 0;
    piece.largest = in.Get<double>();
    piece.largestKey = in.Get<std::array<survey::VertexIndex, 3>>();
    const std::uint64_t count = in.Get<std::uint64_t>();
    // Checked against what is left before any room is taken for them.
    if (!in.ok || count == 0 || count > (in.bytes.size() - in.at) / CrossingBytes) return false;
    piece.crossings.resize(std::size_t(count));
    for (survey::ContourCrossing& c : piece.crossings) {
        c.edge = in.Get<std::array<survey::VertexIndex, 2>>();
        c.x = in.Get<double>();
        c.y = in.Get<double>();
        c.atVertex = in.Get<std::uint8_t>() != 0;
    }
    return in.ok;
}

// The name the refusal of too many segments gives a tile's share.
std::string TileOfPlan(const PlanFacts& facts, std::size_t k) {
    return "tile " + std::to_string(k) + " of " + facts.name;
}

}  // namespace

// A tile with an empty bin gets no triangles but still writes a result with no pieces, because the
// merge asks for one from each tile.
ContourTileRun RunContourTile(const fs::path& dir, std::size_t k, unsigned threads, std::size_t most) {
    const PlanFacts facts = PlanFactsOf(dir);
    const survey::Decimal interval = IntervalOf(facts, dir);
    const TileTriangles kept = TrianglesOfTile(dir, k, TileJobKind::Contours);
    const survey::TinMesh& mesh = kept.mesh;
    // A triangle is the tile's where its corner first in the file lies: each traced by one tile alone.
    std::vector<std::uint8_t> owned(mesh.triangles.size(), 0);
    ContourTileRun run;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const std::array<survey::VertexIndex, 3>& c = mesh.triangles[t];
        // Vertex numbers in the mesh are the tile's own, so corners are compared by their numbers
        // in the whole survey. For corners 40, 7 and 12 there, the tile where 7 lies owns the
        // triangle, and each tile holding a copy decides alike.
        const survey::VertexIndex first = *std::min_element(
            c.begin(), c.end(),
            [&](survey::VertexIndex a, survey::VertexIndex b) { return kept.global[a] < kept.global[b]; });
        owned[t] = kept.tile[first] == k ? 1 : 0;
        run.triangles += owned[t];
    }
    // Counted before any piece is traced: a tile far beyond the limit stops here.
    run.segments = survey::EstimateSegments(mesh, interval, owned);
    if (!facts.allowLarge) CheckContourSegments(run.segments, most, facts.interval, TileOfPlan(facts, k));
    const std::vector<survey::ContourPiece> pieces =
        survey::ContourPieces(mesh, survey::Neighbours(mesh, threads), interval, kept.global, owned, threads);
    std::string bytes = ContourTileHeader(facts, k);
    Put(bytes, std::uint64_t(run.segments));
    // Written under the same condition as the merge reads it; otherwise all later fields would be
    // read from the wrong place.
    if (facts.lines) Put(bytes, std::uint64_t(kept.leftOut));
    Put(bytes, std::uint64_t(pieces.size()));
    for (const survey::ContourPiece& piece : pieces) PutPiece(bytes, piece);
    WriteFileBytes(dir / ContourResultName(k), bytes);
    run.buffer = kept.buffer;
    run.points = kept.points;
    run.pieces = pieces.size();
    return run;
}

MergedContours MergeContourTiles(const fs::path& dir, unsigned threads, std::size_t most) {
    const PlanFacts facts = PlanFactsOf(dir);
    if (facts.job != TileJobKind::Contours)
        Fail("the plan in " + dir.string() + " is of a " + JobName(facts.job) + " job, not of contours");
    const survey::Decimal interval = IntervalOf(facts, dir);
    std::vector<survey::ContourPiece> pieces;
    std::size_t segments = 0;
    std::uint64_t leftOut = 0;
    for (std::size_t k = 0; k < facts.tiles; ++k) {
        const std::string bytes = TileResultBytes(dir, k, ContourResultName(k));
        const std::string header = ContourTileHeader(facts, k);
        // Nothing is read until the header has matched. That match also proves the file is at
        // least as long as the header, which Reader's subtraction of `at` from the size relies on.
        Reader in{bytes, header.size()};
        bool ok = bytes.compare(0, header.size(), header) == 0;
        const std::uint64_t estimate = ok ? in.Get<std::uint64_t>() : 0;
        // Saturating, as the whole job's estimate does.
        segments = estimate > SIZE_MAX - segments ? SIZE_MAX : segments + std::size_t(estimate);
        if (ok && facts.lines) leftOut += in.Get<std::uint64_t>();
        const std::uint64_t count = ok ? in.Get<std::uint64_t>() : 0;
        // Pieces are added one at a time and the loop ends at the first bad one, so a wrong count
        // reserves no room in advance.
        for (std::uint64_t i = 0; ok && i < count; ++i) ok = GetPiece(in, pieces.emplace_back());
        // in.ok catches a file that ends within the estimate or the counts, where `ok` alone would
        // still be true. Bytes left over after the last piece refuse the file as well.
        if (!ok || !in.ok || in.at != bytes.size()) RefuseTileResult(dir / ContourResultName(k), k);
    }
    // Tiles that each stayed within the limit can exceed it together, so the sum is tested before
    // the joining starts.
    if (!facts.allowLarge) CheckContourSegments(segments, most, facts.interval, facts.name);
    MergedContours merged;
    merged.job = ContoursJobOf(Interval{NumberOf(facts.interval)},
                               survey::JoinContourPieces(std::move(pieces), interval, threads));
    merged.name = facts.name;
    merged.crs = ReadFileBytes(dir / "crs.txt");
    merged.points = facts.points;
    merged.tiles = facts.tiles;
    // Stays unset where the plan's lines remove no triangles, even though such a result file
    // carries a count.
    if (facts.cuts) merged.leftOut = std::size_t(leftOut);
    return merged;
}

MergedContours RunContourPlan(const fs::path& dir, unsigned threads, Progress* progress) {
    // `each` is a tile's share of the threads: 8 threads over 4 tiles run 4 at once with 2 each. A
    // tile's failure is rethrown here, so the merge starts only after all have run, and then takes
    // all the threads.
    RunEachTile(PlannedTiles(dir), threads, progress,
                [&dir](std::size_t k, unsigned each) { RunContourTile(dir, k, each); });
    return MergeContourTiles(dir, threads);
}

MergedContours TiledContours(SurfaceFile&& file, const GridTileRequest& request, unsigned threads,
                             Progress* progress) {
    // Has to outlive the merge, since the plan, the bins and the results all lie in it.
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path / "tiles";
    // Reads the file's points, so it must come before the move below; the caller cannot count on
    // the file's contents afterwards.
    PlanGridTiles(file, request, dir);
    // The points are in the bins now: the file's room goes back before the first tile takes its own.
    { const SurfaceFile gone = std::move(file); }
    return RunContourPlan(dir, threads, progress);
}

}  // namespace scarpix::host
