/*
 * Works out the cut and fill between two surfaces of points a tile at a time and adds the parts
 * into one result. PlanVolumeTiles bins both surfaces on the same cuts, the second's plan in a
 * directory inside the first's. RunVolumeTile sets the first surface's triangles that belong to a
 * tile against the second's triangles covering them, and writes exact sums. MergeVolumeTiles adds
 * those once every tile has run, and rounds at the end. The steps share nothing but the files in
 * the plan's directory; TiledVolume takes them in order in a scratch one.
 */
#include "host/jobs/tile_volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/jobs/tile_bytes.h"
#include "host/process/host_process.h"
#include "host/survey/exact_volume.h"
#include "host/survey/local_origin.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// Opens every result and is compared on reading, so it has to change whenever the layout written
// by RunVolumeTile does, or older results would be read by the new layout.
constexpr const char* VolumeTileFormat = "scarpix-volume-tile 1";

fs::path SecondPlan(const fs::path& dir) { return dir / "second"; }

std::string VolumeResultName(std::size_t k) { return "tile-" + std::to_string(k) + ".volume"; }

// The second surface's run too: a result made against another plan of it never mixes in.
std::string VolumeTileHeader(const PlanFacts& first, const PlanFacts& second, std::size_t k) {
    // The newline closes the tile's number, so that the header of tile 1 is not also the start of
    // tile 12's.
    return std::string(VolumeTileFormat) + " " + first.run + " " + second.run + " " + std::to_string(k) + "\n";
}

// The two plans of a volume job, checked to be one job's on the same tiles.
struct VolumePlans {
    PlanFacts first, second;
};

VolumePlans PlansOf(const fs::path& dir) {
    VolumePlans plans{PlanFactsOf(dir), {}};
    // Asked before the second plan is opened, so that a plan of another job is named as such
    // instead of failing on a second plan it does not have.
    if (plans.first.job != TileJobKind::Volume)
        Fail("the plan in " + dir.string() + " is of a " + JobName(plans.first.job) + " job, not of a volume");
    plans.second = PlanFactsOf(SecondPlan(dir));
    if (plans.second.job != TileJobKind::Volume || plans.second.tiles != plans.first.tiles)
        Fail(SecondPlan(dir).string() + ": not the second surface of the volume plan in " + dir.string());
    return plans;
}

// The origin ExactVolume takes for the two whole surfaces: every vertex of
// a triangulation of points is one of its points, so the least x and y of
// its triangles are those of its points.
survey::LocalOrigin OriginOf(const VolumePlans& plans) {
    // Taken from both plans and not from the triangles at hand, so that every tile's run uses the
    // same origin.
    return survey::ChooseOrigin(std::min(plans.first.extent.minX, plans.second.extent.minX),
                                std::min(plans.first.extent.minY, plans.second.extent.minY));
}

// The sum comes by value, so Carry works on a copy and the caller's stays as it was. The three
// flags share a byte: plus infinity with not-a-number is 1 + 4 = 5.
void PutSum(std::string& bytes, survey::ExactSum sum) {
    survey::Carry(sum);
    Put(bytes, sum.digit);
    Put(bytes, std::uint8_t((sum.plusInfinity ? 1 : 0) | (sum.minusInfinity ? 2 : 0) | (sum.notANumber ? 4 : 0)));
}

// Takes the fields in PutSum's order and leaves the check for a short result to the caller, who
// looks at the reader once after the last field.
void GetSum(Reader& in, survey::ExactSum& sum) {
    sum.digit = in.Get<decltype(sum.digit)>();
    const auto flags = in.Get<std::uint8_t>();
    sum.plusInfinity = (flags & 1) != 0;
    sum.minusInfinity = (flags & 2) != 0;
    sum.notANumber = (flags & 4) != 0;
}

// The exact sums in the order they are written and read.
template <typename Sums, typename Fn>
void EachSum(Sums& s, Fn fn) {
    // The one list serves both writing and reading, so the two cannot disagree on the order;
    // adding or moving a sum here changes the results' layout.
    for (auto* sum : {&s.cut, &s.fill, &s.cutArea, &s.fillArea, &s.unchangedArea, &s.overlapArea, &s.zeroLineSpan})
        fn(*sum);
}

}  // namespace

std::size_t PlanVolumeTiles(const SurfaceFile& first, const SurfaceFile& second, const GridTileRequest& request,
                            const fs::path& dir) {
    // Grown over both surfaces: with x from 0 to 100 in one and from 50 to 180 in the other, the
    // cuts divide 0 to 180.
    survey::Box over{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SurfaceFile* file : {&first, &second}) {
        // Both files pass through this loop before any plan is begun, so a refused one leaves
        // nothing written.
        if (file->kind != UserFileKind::Points) Fail(file->name + " holds triangles; a job in tiles reads points");
        for (std::size_t i = 0; i < file->points.start.size(); ++i) {
            const Corner<double> c = PointValue(file->points, i);
            over = {std::min(over.minX, c.x), std::min(over.minY, c.y), std::max(over.maxX, c.x),
                    std::max(over.maxY, c.y)};
        }
    }
    GridTileRequest plan = request;
    plan.job = TileJobKind::Volume;
    plan.over = over;
    // Copied before `within` is set, so the second surface's plan does not start a further one
    // inside itself.
    GridTileRequest inner = plan;
    inner.inner = true;
    // Runs inside the PlanGridTiles call below, while the captured request and file are still
    // alive. As the first plan's plan.json is written after it, that file stands only when both
    // surfaces are binned.
    plan.within = [&](const fs::path& into) { PlanGridTiles(second, inner, SecondPlan(into)); };
    return PlanGridTiles(first, plan, dir);
}

VolumeTileRun RunVolumeTile(const fs::path& dir, std::size_t k) {
    const VolumePlans plans = PlansOf(dir);
    const TileTriangles kept = TrianglesOfTile(dir, k, TileJobKind::Volume);
    const survey::TinMesh& mesh = kept.mesh;
    // A triangle is the tile's where its corner first in the file lies: each counted by one tile alone.
    std::vector<survey::SurfaceTriangle> owned;
    survey::Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const std::array<survey::VertexIndex, 3>& c : mesh.triangles) {
        // Chosen by the corners' places in the file, not by their numbers in this tile's mesh, so
        // that every tile that finds the triangle picks the same corner. With places 7, 3 and 12
        // in tiles 2, 1 and 2, tile 1 counts it.
        const survey::VertexIndex first = *std::min_element(
            c.begin(), c.end(),
            [&](survey::VertexIndex a, survey::VertexIndex b) { return kept.global[a] < kept.global[b]; });
        if (kept.tile[first] != k) continue;
        owned.push_back({mesh.At(c[0]), mesh.At(c[1]), mesh.At(c[2])});
        for (const survey::VertexIndex v : c)
            box = {std::min(box.minX, mesh.x[v]), std::min(box.minY, mesh.y[v]), std::max(box.maxX, mesh.x[v]),
                   std::max(box.maxY, mesh.y[v])};
    }
    VolumeTileRun run;
    run.buffer = kept.buffer;
    run.points = kept.points;
    run.triangles = owned.size();
    survey::ExactVolumes volumes;
    // A tile that owns no triangle has no box to cover, yet its result is still written below,
    // since the merge asks for one from each tile.
    if (!owned.empty()) {
        // Every triangle of the second surface whose box meets an owned one's meets their box.
        const TileTriangles other = TrianglesCovering(SecondPlan(dir), TileJobKind::Volume, box);
        run.secondBuffer = other.buffer;
        run.points += other.points;
        run.against = other.mesh.triangles.size();
        // A triangle of the second surface may turn up in several tiles' runs; no overlap is
        // counted twice, because the first surface's triangle in it is owned by one tile.
        volumes = survey::ExactVolumeAt(owned, survey::TrianglesOf(other.mesh), OriginOf(plans));
    }
    std::string bytes = VolumeTileHeader(plans.first, plans.second, k);
    EachSum(volumes.sums, [&](const survey::ExactSum& sum) { PutSum(bytes, sum); });
    // These three follow the sums in the order the merge reads them, the count in 64 bits whatever
    // the size of std::size_t.
    Put(bytes, volumes.maxDifference);
    Put(bytes, volumes.maxGradient);
    Put(bytes, std::uint64_t(volumes.zeroLinePieces));
    WriteFileBytes(dir / VolumeResultName(k), bytes);
    return run;
}

MergedVolume MergeVolumeTiles(const fs::path& dir) {
    const VolumePlans plans = PlansOf(dir);
    survey::ExactVolumes sum;
    for (std::size_t k = 0; k < plans.first.tiles; ++k) {
        const std::string bytes = TileResultBytes(dir, k, VolumeResultName(k));
        const std::string header = VolumeTileHeader(plans.first, plans.second, k);
        Reader in{bytes, header.size()};
        // A header of another plan or tile marks the reader as failed from the start, so one test
        // after the last field covers the header and the reads.
        in.ok = bytes.compare(0, header.size(), header) == 0;
        survey::ExactVolumes part;
        EachSum(part.sums, [&](survey::ExactSum& s) { GetSum(in, s); });
        part.maxDifference = in.Get<double>();
        part.maxGradient = in.Get<double>();
        part.zeroLinePieces = std::size_t(in.Get<std::uint64_t>());
        // The reader must end exactly at the last byte, so a result with bytes left over is
        // refused like one cut short.
        if (!in.ok || in.at != bytes.size()) RefuseTileResult(dir / VolumeResultName(k), k);
        survey::AddPart(sum, part);
    }
    // Rounded once, after the last part: rounding each tile's share would let the errors add up
    // and the result depend on the tiles.
    survey::RoundVolumes(sum);
    MergedVolume merged;
    merged.job.exact = sum;
    merged.name = plans.first.name;
    merged.secondName = plans.second.name;
    // The coordinate system is that of the first surface's plan.
    merged.crs = ReadFileBytes(dir / "crs.txt");
    merged.points = plans.first.points;
    merged.secondPoints = plans.second.points;
    merged.tiles = plans.first.tiles;
    return merged;
}

MergedVolume TiledVolume(SurfaceFile&& first, SurfaceFile&& second, const GridTileRequest& request,
                         unsigned threads, Progress* progress) {
    // Made before anything else, so that it is destroyed last, also when a tile's failure is
    // thrown.
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path / "tiles";
    PlanVolumeTiles(first, second, request, dir);
    // The points are in the bins now: the files' room goes back before the first tile takes its own.
    {
        // A move alone frees nothing; the contents pass to these locals and go when the block
        // ends.
        const SurfaceFile goneFirst = std::move(first);
        const SurfaceFile goneSecond = std::move(second);
    }
    RunEachTile(PlannedTiles(dir), threads, progress, [&dir](std::size_t k, unsigned) { RunVolumeTile(dir, k); });
    // Reached only when no tile has failed, as RunEachTile throws otherwise.
    return MergeVolumeTiles(dir);
}

}  // namespace scarpix::host
