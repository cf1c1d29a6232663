#include "host/jobs/tile_tin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/process/host_process.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

using Places = std::array<survey::VertexIndex, 3>;

constexpr const char* TinTileFormat = "scarpix-tin-tile 1";

std::string TinResultName(std::size_t k) { return "tile-" + std::to_string(k) + ".tin"; }

std::string TinTileHeader(const PlanFacts& facts, std::size_t k) {
    return std::string(TinTileFormat) + " " + facts.run + " " + std::to_string(k) + "\n";
}

// A tile's triangles as its result holds them, each checked to be of the
// plan's points and in canonical order; none where the result is not this
// plan's tile's.
std::optional<std::vector<Places>> TilePlaces(const std::string& bytes, const std::string& header,
                                              std::size_t points) {
    std::uint64_t count = 0;
    if (bytes.size() < header.size() + sizeof count || bytes.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::memcpy(&count, bytes.data() + header.size(), sizeof count);
    const std::size_t at = header.size() + sizeof count;
    // Checked against the bytes there are before any room is taken for them.
    if (count != (bytes.size() - at) / sizeof(Places) || (bytes.size() - at) % sizeof(Places) != 0)
        return std::nullopt;
    std::vector<Places> places(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(places.data(), bytes.data() + at, places.size() * sizeof(Places));
    for (std::size_t t = 0; t < places.size(); ++t) {
        const Places& c = places[t];
        const bool first = c[0] < c[1] && c[0] < c[2] && std::max(c[1], c[2]) < points;
        if (!first || (t > 0 && !(places[t - 1] < c))) return std::nullopt;
    }
    return places;
}

// The tiles' triangles, each tile's already in canonical order, merged into that order.
std::vector<Places> MergedPlaces(const std::vector<std::vector<Places>>& tiles) {
    std::size_t total = 0;
    for (const std::vector<Places>& t : tiles) total += t.size();
    std::vector<Places> merged;
    merged.reserve(total);
    // The next triangle of each tile, the least on top.
    using Head = std::pair<Places, std::size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    std::vector<std::size_t> next(tiles.size(), 0);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        if (!tiles[k].empty()) heads.emplace(tiles[k][0], k);
    }
    while (!heads.empty()) {
        const std::size_t k = heads.top().second;
        merged.push_back(heads.top().first);
        heads.pop();
        if (++next[k] < tiles[k].size()) heads.emplace(tiles[k][next[k]], k);
    }
    return merged;
}

}  // namespace

TinTileRun RunTinTile(const fs::path& dir, std::size_t k) {
    const PlanFacts facts = PlanFactsOf(dir);
    const TileTriangles kept = TrianglesOfTile(dir, k, TileJobKind::Tin);
    // A triangle is the tile's where its corner first in the file lies: each written by one tile alone.
    std::vector<Places> places;
    for (const Places& c : kept.mesh.triangles) {
        const Places g = {kept.global[c[0]], kept.global[c[1]], kept.global[c[2]]};
        const std::size_t first = std::size_t(std::min_element(g.begin(), g.end()) - g.begin());
        if (kept.tile[c[first]] == k) places.push_back(g);
    }
    survey::SortCanonically(places);
    std::string bytes = TinTileHeader(facts, k);
    const std::uint64_t count = places.size();
    const std::size_t head = bytes.size();
    bytes.resize(head + sizeof count + places.size() * sizeof(Places));
    std::memcpy(bytes.data() + head, &count, sizeof count);
    if (!places.empty())
        std::memcpy(bytes.data() + head + sizeof count, places.data(), places.size() * sizeof(Places));
    WriteFileBytes(dir / TinResultName(k), bytes);
    return {kept.buffer, kept.points, places.size()};
}

MergedTin MergeTinTiles(const fs::path& dir) {
    const PlanFacts facts = PlanFactsOf(dir);
    if (facts.job != TileJobKind::Tin)
        Fail("the plan in " + dir.string() + " is of a " + JobName(facts.job) + " job, not of a TIN");
    std::vector<std::vector<Places>> tiles;
    for (std::size_t k = 0; k < facts.tiles; ++k) {
        std::optional<std::vector<Places>> places =
            TilePlaces(TileResultBytes(dir, k, TinResultName(k)), TinTileHeader(facts, k), facts.points);
        if (!places) RefuseTileResult(dir / TinResultName(k), k);
        tiles.push_back(std::move(*places));
    }
    MergedTin merged;
    Surface& surface = merged.surface;
    survey::TinMesh& mesh = surface.mesh;
    mesh.triangles = MergedPlaces(tiles);
    std::vector<std::vector<Places>>().swap(tiles);
    if (mesh.triangles.empty()) Fail(facts.name + ": no triangle is left; nothing written");
    surface.name = facts.name;
    surface.crs = ReadFileBytes(dir / "crs.txt");
    surface.fromPoints = true;
    surface.bySurvey = true;
    surface.written = PlannedPoints(dir);
    surface.pointCount = surface.written.start.size();
    // The vertices are the points, in the file's order, with their texts as written: as the job in memory has them.
    mesh.x.reserve(surface.pointCount);
    mesh.y.reserve(surface.pointCount);
    mesh.z.reserve(surface.pointCount);
    for (std::size_t i = 0; i < surface.pointCount; ++i) {
        const Corner<double> c = PointValue(surface.written, i);
        mesh.x.push_back(c.x);
        mesh.y.push_back(c.y);
        mesh.z.push_back(c.z);
    }
    surface.writtenTexts.assign(surface.pointCount, WrittenTexts::All);
    merged.points = facts.points;
    merged.tiles = facts.tiles;
    return merged;
}

MergedTin TiledTin(SurfaceFile&& file, const GridTileRequest& request, unsigned threads, Progress* progress) {
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path / "tiles";
    PlanGridTiles(file, request, dir);
    // The points are in the bins now: the file's room goes back before the first tile takes its own.
    { const SurfaceFile gone = std::move(file); }
    return RunTinPlan(dir, threads, progress);
}

MergedTin RunTinPlan(const fs::path& dir, unsigned threads, Progress* progress) {
    RunEachTile(PlannedTiles(dir), threads, progress, [&dir](std::size_t k, unsigned) { RunTinTile(dir, k); });
    return MergeTinTiles(dir);
}

}  // namespace scarpix::host
