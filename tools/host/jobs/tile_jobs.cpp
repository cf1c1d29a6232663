#include "host/jobs/tile_jobs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/files/host_files.h"
#include "host/files/las_input.h"
#include "host/jobs/whole_jobs.h"
#include "host/process/host_process.h"
#include "host/survey/grid_choice.h"
#include "host/survey/sample_grid.h"
#include "host/survey/tile_finish.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

constexpr const char* PlanFormat = "scarpix-tiles 2";
constexpr const char* TileFormat = "scarpix-tile 1";
constexpr double FirstBuffer = 4;     // the buffer a tile starts with, in mean spacings of the points
constexpr double RimSpacings = 4;     // the survey's rim, every tile reaching it holds, in mean spacings
constexpr double CoverMargin = 1e-6;  // of a tile's side: the tile's nodes lie well inside what is covered
constexpr double Infinity = std::numeric_limits<double>::infinity();

// What every tile and the merge read of a plan.
struct TilePlan {
    std::string run;  // this plan's own: results of another never mix in
    std::string name;
    TileJobKind job = TileJobKind::Grid;
    std::string interval;  // a contour job's, as given
    bool allowLarge = false;
    bool lines = false, cuts = false;  // lines.txt holds its lines; they remove triangles
    std::size_t points = 0;
    std::vector<double> xCuts, yCuts;  // between the tiles' columns and rows: a tile holds low <= x < high
    double spacing = 0;
    double rim = 0;      // the width of the rim of the survey
    survey::Box extent;  // of the points
    ChosenGrid chosen;
    std::vector<survey::Point> hull;
    std::vector<std::vector<survey::Point>> binHulls;  // of each tile's own points
    std::size_t Columns() const { return xCuts.size() + 1; }
    std::size_t Tiles() const { return Columns() * (yCuts.size() + 1); }
};

// The tile's own ground: half-open, the outer tiles reaching to infinity.
survey::Box TileBox(const TilePlan& plan, std::size_t k) {
    const std::size_t i = k % plan.Columns(), j = k / plan.Columns();
    survey::Box box{-Infinity, -Infinity, Infinity, Infinity};
    if (i > 0) box.minX = plan.xCuts[i - 1];
    if (j > 0) box.minY = plan.yCuts[j - 1];
    if (i < plan.xCuts.size()) box.maxX = plan.xCuts[i];
    if (j < plan.yCuts.size()) box.maxY = plan.yCuts[j];
    return box;
}

// The tile a place belongs to, by the half-open rule.
std::size_t TileOf(const TilePlan& plan, double x, double y) {
    const std::size_t i =
        std::size_t(std::upper_bound(plan.xCuts.begin(), plan.xCuts.end(), x) - plan.xCuts.begin());
    const std::size_t j =
        std::size_t(std::upper_bound(plan.yCuts.begin(), plan.yCuts.end(), y) - plan.yCuts.begin());
    return j * plan.Columns() + i;
}

// The first node index at or beyond the cut, along x or y.
std::int64_t FirstNodeFrom(const survey::NodeGrid& grid, double cut, bool alongX) {
    std::int64_t low = 0, high = alongX ? grid.columns : grid.rows;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        const double at = alongX ? survey::NodeX(grid, middle) : survey::NodeY(grid, middle);
        if (at < cut) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// What a tile's kept triangles must cover: its own ground and a hair more,
// so that its nodes lie well inside.
survey::Box CoveredBox(const TilePlan& plan, std::size_t k) {
    return survey::Grown(TileBox(plan, k), CoverMargin * plan.spacing * FirstBuffer);
}

survey::NodeWindow WindowOf(const TilePlan& plan, std::size_t k) {
    const survey::Box box = TileBox(plan, k);
    const survey::NodeGrid& grid = plan.chosen.grid;
    return {box.minX == -Infinity ? 0 : FirstNodeFrom(grid, box.minX, true),
            box.maxX == Infinity ? grid.columns : FirstNodeFrom(grid, box.maxX, true),
            box.minY == -Infinity ? 0 : FirstNodeFrom(grid, box.minY, false),
            box.maxY == Infinity ? grid.rows : FirstNodeFrom(grid, box.maxY, false)};
}

std::string RunName() {
    std::random_device device;
    std::ostringstream text;
    text << std::hex << device() << device() << device();
    return text.str();
}

std::string Numbers(const std::vector<double>& values) {
    std::string text;
    for (const double v : values) text.append(" ").append(ShortestText(v));
    return text;
}

std::string PlanText(const TilePlan& plan) {
    const survey::NodeGrid& g = plan.chosen.grid;
    std::vector<double> hull;
    for (const survey::Point& p : plan.hull) hull.insert(hull.end(), {p.x, p.y});
    std::ostringstream text;
    text << PlanFormat << "\nrun " << plan.run << "\npoints " << plan.points << "\nxcuts" << Numbers(plan.xCuts)
         << "\nycuts" << Numbers(plan.yCuts) << "\nspacing " << ShortestText(plan.spacing) << "\nrim "
         << ShortestText(plan.rim) << "\nextent"
         << Numbers({plan.extent.minX, plan.extent.minY, plan.extent.maxX, plan.extent.maxY}) << "\ngrid"
         << Numbers({g.x0, g.y0, g.step}) << " " << g.columns << " " << g.rows << " " << g.decimals << "\nstep "
         << plan.chosen.stepText << "\nhull" << Numbers(hull) << "\n";
    for (const std::vector<survey::Point>& bin : plan.binHulls) {
        std::vector<double> corners;
        for (const survey::Point& p : bin) corners.insert(corners.end(), {p.x, p.y});
        text << "binhull" << Numbers(corners) << "\n";
    }
    if (plan.job == TileJobKind::Contours) text << "job contours\ninterval " << plan.interval << "\n";
    if (plan.job == TileJobKind::Tin) text << "job tin\n";
    if (plan.job == TileJobKind::Volume) text << "job volume\n";
    if (plan.allowLarge) text << "allow-large\n";
    if (plan.lines) text << "lines " << (plan.cuts ? "cut" : "kept") << "\n";
    text << "name " << plan.name << "\n";
    return text.str();
}

std::vector<double> ReadNumbers(std::istringstream& line) {
    std::vector<double> values;
    std::string word;
    while (line >> word) values.push_back(std::strtod(word.c_str(), nullptr));
    return values;
}

TilePlan ReadPlan(const fs::path& dir) {
    const fs::path file = dir / "tiles.txt";
    std::error_code error;
    if (!fs::exists(file, error)) Fail(dir.string() + " holds no plan of tiles (no tiles.txt)");
    std::istringstream in(ReadFileBytes(file));
    std::string line;
    std::getline(in, line);
    if (line != PlanFormat) Fail(file.string() + ": not a plan of tiles this host reads");
    TilePlan plan;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        std::istringstream words(rest);
        if (key == "run") plan.run = rest;
        if (key == "name") plan.name = rest;
        if (key == "job" && rest == "contours") plan.job = TileJobKind::Contours;
        if (key == "job" && rest == "tin") plan.job = TileJobKind::Tin;
        if (key == "job" && rest == "volume") plan.job = TileJobKind::Volume;
        if (key == "interval") plan.interval = rest;
        if (key == "allow-large") plan.allowLarge = true;
        if (key == "lines") {
            plan.lines = true;
            plan.cuts = rest == "cut";
        }
        if (key == "points") plan.points = std::size_t(std::strtoull(rest.c_str(), nullptr, 10));
        if (key == "xcuts") plan.xCuts = ReadNumbers(words);
        if (key == "ycuts") plan.yCuts = ReadNumbers(words);
        if (key == "spacing") plan.spacing = std::strtod(rest.c_str(), nullptr);
        if (key == "rim") plan.rim = std::strtod(rest.c_str(), nullptr);
        if (key == "step") plan.chosen.stepText = rest;
        if (key == "extent") {
            const std::vector<double> e = ReadNumbers(words);
            if (e.size() == 4) plan.extent = {e[0], e[1], e[2], e[3]};
        }
        if (key == "hull" || key == "binhull") {
            std::vector<survey::Point>& hull = key == "hull" ? plan.hull : plan.binHulls.emplace_back();
            const std::vector<double> h = ReadNumbers(words);
            for (std::size_t i = 0; i + 1 < h.size(); i += 2) hull.push_back({h[i], h[i + 1], 0});
        }
        if (key == "grid") {
            survey::NodeGrid& g = plan.chosen.grid;
            std::string x0, y0, step;
            words >> x0 >> y0 >> step >> g.columns >> g.rows >> g.decimals;
            g.x0 = std::strtod(x0.c_str(), nullptr);
            g.y0 = std::strtod(y0.c_str(), nullptr);
            g.step = std::strtod(step.c_str(), nullptr);
        }
    }
    const bool complete = plan.job == TileJobKind::Grid       ? plan.chosen.grid.step > 0
                          : plan.job == TileJobKind::Contours ? !plan.interval.empty()
                                                              : true;
    if (plan.run.empty() || !complete) Fail(file.string() + ": the plan is incomplete");
    return plan;
}

std::string BinName(std::size_t k) { return "points-" + std::to_string(k) + ".bin"; }
constexpr const char* RimName = "rim.bin";
constexpr const char* OnLinesName = "on-lines.bin";  // the points every tile of a plan with lines takes
constexpr const char* LinesName = "lines.txt";
std::string ResultName(std::size_t k) { return "tile-" + std::to_string(k) + ".dem"; }

// A point of a bin: its place in the file, its x and y as read and its texts as read.
struct BinPoint {
    std::size_t index = 0;
    std::array<std::string, 3> texts;
    double x = 0, y = 0;
};

bool Inside(const survey::Box& box, double x, double y) {
    return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

// A bin's record, little-endian on every machine: the index (8 bytes), x
// and y (their doubles' 8 bytes each), the length of the texts (4 bytes),
// then the texts x y z one blank apart. A tile reads the places of every
// point of the bins its region meets, and only its own points' texts.
constexpr std::size_t BinHead = 28;

void PutLittle(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

std::uint64_t GetLittle(const char* at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t k = bytes; k-- > 0;) value = value << 8 | static_cast<unsigned char>(at[k]);
    return value;
}

void AppendBinRecord(std::string& out, std::size_t index, double x, double y,
                     const std::array<std::string_view, 5>& texts) {
    const std::size_t length = texts[0].size() + texts[1].size() + texts[2].size() + 2;
    PutLittle(out, index, 8);
    PutLittle(out, std::bit_cast<std::uint64_t>(x), 8);
    PutLittle(out, std::bit_cast<std::uint64_t>(y), 8);
    PutLittle(out, length, 4);
    out.append(texts[0]).append(" ").append(texts[1]).append(" ").append(texts[2]);
}

[[noreturn]] void SpoiltBin(const fs::path& dir, std::size_t k) {
    Fail((dir / BinName(k)).string() + " is not this plan's bin; write the plan again");
}

// A bin's record as its bytes hold it.
struct BinRecord {
    std::size_t index = 0, end = 0;  // the place in the file; where the next record starts
    double x = 0, y = 0;
    std::array<std::string_view, 3> texts;
};

// The record at `at`; none where the bin is cut short there.
std::optional<BinRecord> RecordAt(const std::string& bytes, std::size_t at) {
    if (bytes.size() - at < BinHead) return std::nullopt;
    const char* head = bytes.data() + at;
    const auto length = std::size_t(GetLittle(head + 24, 4));
    if (bytes.size() - at - BinHead < length) return std::nullopt;
    BinRecord r;
    r.end = at + BinHead + length;
    r.index = std::size_t(GetLittle(head, 8));
    r.x = std::bit_cast<double>(GetLittle(head + 8, 8));
    r.y = std::bit_cast<double>(GetLittle(head + 16, 8));
    std::string_view rest(head + BinHead, length);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t blank = k < 2 ? std::min(rest.find(' '), rest.size()) : rest.size();
        r.texts[k] = rest.substr(0, blank);
        rest.remove_prefix(std::min(blank + 1, rest.size()));
    }
    return r;
}

// The points of a bin inside the region (all of them without one).
std::vector<BinPoint> ReadBin(const fs::path& file, const std::optional<survey::Box>& region) {
    std::vector<BinPoint> points;
    const std::string bytes = ReadFileBytes(file);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::optional<BinRecord> r = RecordAt(bytes, at);
        if (!r) Fail(file.string() + " is cut short; write the plan again");
        at = r->end;
        if (region && !Inside(*region, r->x, r->y)) continue;
        BinPoint p;
        p.x = r->x;
        p.y = r->y;
        p.index = r->index;
        for (std::size_t k = 0; k < 3; ++k) p.texts[k] = std::string(r->texts[k]);
        points.push_back(std::move(p));
    }
    return points;
}

bool MeetsBox(const survey::Box& a, const survey::Box& b) {
    return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}

bool HullMeets(const TilePlan& plan, const survey::Box& box) { return MeetsBox(plan.extent, box); }

// The mesh of the tile's points in `region`, triangulated in the order of the file.
// The tile's points (in the file's order) as a list, their texts as read.
PointList TileList(const std::vector<const BinPoint*>& points, const std::string& name) {
    PointList list;
    list.columns = "XYZ";
    for (const BinPoint* p : points)
        AppendPoint(list, {p->texts[0], p->texts[1], p->texts[2], "", ""}, p->index + 1, name);
    return list;
}

// With lines: every triangle kept, with its marks, in the whole's frame.
survey::TinMesh TileMesh(const PointList& list, const std::string& name, const TileLines* lines,
                         std::vector<std::uint8_t>& marks) {
    Surface surface;
    surface.name = name;
    TinOptions options;
    if (lines != nullptr) {
        options.breaklines = lines->breaklines;
        options.boundaries = lines->boundaries;
        options.maxEdge = lines->maxEdge;
        options.frame = lines->frame;
        options.keepAll = true;
    }
    TriangulateBySurvey(surface, list, options);
    marks = std::move(surface.marks);
    return std::move(surface.mesh);
}

std::string LeftOutLine(std::size_t count) { return "left " + std::to_string(count) + "\n"; }

std::string TileHeader(const TilePlan& plan, std::size_t k, const survey::NodeWindow& w) {
    return std::string(TileFormat) + " " + plan.run + " " + std::to_string(k) + " " +
           std::to_string(w.firstColumn) + " " + std::to_string(w.endColumn) + " " + std::to_string(w.firstRow) +
           " " + std::to_string(w.endRow) + "\n";
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) { return std::isfinite(value) ? ShortestText(value) : "null"; }

std::string PlanJson(const TilePlan& plan, const fs::path& dir, const std::string& host,
                     const std::vector<std::size_t>& counts) {
    const std::string d = fs::absolute(dir).string();
    std::ostringstream json;
    json << "{\n  \"format\": " << JsonText(PlanFormat) << ",\n  \"run\": " << JsonText(plan.run)
         << ",\n  \"job\": \"" << JobName(plan.job) << "\",\n  \"surface\": " << JsonText(plan.name)
         << ",\n  \"points\": " << plan.points << ",\n  \"directory\": " << JsonText(d) << ",\n  \"tiles\": [\n";
    for (std::size_t k = 0; k < plan.Tiles(); ++k) {
        const survey::Box b = TileBox(plan, k);
        json << "    {\"tile\": " << k << ", \"extent\": [" << JsonNumber(b.minX) << ", " << JsonNumber(b.minY)
             << ", " << JsonNumber(b.maxX) << ", " << JsonNumber(b.maxY)
             << "], \"buffer\": " << JsonNumber(FirstBuffer * plan.spacing) << ", \"points\": " << counts[k]
             << ", \"command\": [" << JsonText(host) << ", \"tile\", " << JsonText(d) << ", "
             << JsonText(std::to_string(k)) << "]}" << (k + 1 < plan.Tiles() ? "," : "") << "\n";
    }
    // A volume plan's merge prints its volumes and writes no file.
    json << "  ],\n  \"merge\": [" << JsonText(host) << ", \"merge\", " << JsonText(d)
         << (plan.job == TileJobKind::Volume ? "" : ", \"-o\"") << "]\n}\n";
    return json.str();
}

// True when it made the directory, false when it was there and empty. A
// directory made inside it claims it: of two plans racing into one
// directory, one alone makes it, and the other is refused.
bool MakeEmptyDirectory(const fs::path& dir) {
    std::error_code error;
    bool made = false;
    if (fs::exists(dir, error)) {
        if (!fs::is_directory(dir, error) || !fs::is_empty(dir, error))
            Fail(dir.string() + ": a plan goes into a new or empty directory");
    } else {
        made = fs::create_directories(dir, error);
        if (error) Fail(dir.string() + ": cannot be made: " + error.message());
    }
    if (!fs::create_directory(dir / "claimed", error))
        Fail(dir.string() + ": another plan is being written there" + (error ? ": " + error.message() : ""));
    return made;
}

// A plan that fails half written leaves nothing: its directory as it was.
void Unwrite(const fs::path& dir, bool made) {
    std::error_code ignored;
    if (made) {
        fs::remove_all(dir, ignored);
        return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored))
        fs::remove_all(entry.path(), ignored);
}

}  // namespace

std::uint64_t JobMemory(std::size_t points) { return std::uint64_t(points) * BytesPerPoint; }

std::size_t TilesNeeded(std::size_t points, std::uint64_t memory) {
    const std::uint64_t need = JobMemory(points);
    if (memory == 0 || need <= memory) return 1;
    // A tile takes about 1.6 times a whole job's room for each point of its
    // share (the points' texts twice over), and its buffer and rim a quarter more.
    const double share = std::ceil(double(need) * 2 / double(memory));
    const double side = std::max(2.0, std::ceil(std::sqrt(share)));
    return std::size_t(side * side);
}

std::size_t TilesNeeded(std::size_t points, std::uint64_t memory, unsigned threads) {
    std::size_t tiles = TilesNeeded(points, memory);
    if (tiles <= 1) return tiles;
    // More tiles run more at once, each with less room: grown until the count holds, which it does
    // once the tiles at once stop growing.
    for (;;) {
        const std::size_t needed =
            TilesNeeded(points, std::max<std::uint64_t>(1, memory / TilesAtOnce(threads, tiles)));
        if (needed <= tiles) return tiles;
        tiles = needed;
    }
}

unsigned TilesAtOnce(unsigned threads, std::size_t tiles) {
    return unsigned(std::max<std::size_t>(1, std::min<std::size_t>(threads, tiles)));
}

namespace {

// The bytes of a point file read at once: the whole lines among them make a chunk.
constexpr std::size_t PointFileBlock = std::size_t(1) << 18;

void Widen(std::vector<survey::Point>& hull, std::vector<survey::Point>& more) {
    more.insert(more.end(), hull.begin(), hull.end());
    hull = survey::ConvexHull(std::move(more));
    more.clear();
}

// What a plan with lines knows of them before its passes: the lines in the
// whole's frame, the points on them, and the vertices they add.
struct LinePlan {
    TileLines lines;
    std::vector<std::uint8_t> on;  // by point
    std::vector<survey::Point> added;
};

// A chunk's points into the bins, its first point at `first` in the file:
// the tiles' records one tile at a time, so that the records of one are
// held, not of all the chunk's.
void BinChunk(TilePlan& plan, const survey::Outline& outline, const PointList& chunk, std::size_t first,
              const fs::path& dir, std::vector<std::size_t>& counts, const LinePlan* lines, std::string& onLines) {
    const std::size_t n = chunk.start.size();
    std::vector<survey::Point> places(n);
    std::vector<std::size_t> tileOf(n), from(plan.Tiles() + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Corner<double> c = PointValue(chunk, i);
        places[i] = {c.x, c.y, 0};
        tileOf[i] = TileOf(plan, c.x, c.y);
        ++from[tileOf[i] + 1];
    }
    for (std::size_t k = 0; k < plan.Tiles(); ++k) from[k + 1] += from[k];
    // Stable: each tile's points stay in the file's order.
    std::vector<std::size_t> order(n), next(from.begin(), from.end() - 1);
    for (std::size_t i = 0; i < n; ++i) order[next[tileOf[i]]++] = i;
    std::vector<std::size_t>().swap(tileOf);
    std::string rim;
    for (std::size_t k = 0; k < plan.Tiles(); ++k) {
        if (from[k] == from[k + 1]) continue;
        std::string records;
        std::vector<survey::Point> own;
        own.reserve(from[k + 1] - from[k]);
        for (std::size_t j = from[k]; j < from[k + 1]; ++j) {
            const std::size_t i = order[j];
            AppendBinRecord(records, first + i, places[i].x, places[i].y, PointTexts(chunk, i));
            own.push_back(places[i]);
        }
        counts[k] += own.size();
        AppendFileBytes(dir / BinName(k), records);
        Widen(plan.binHulls[k], own);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (survey::NearOutline(outline, places[i], plan.rim))
            AppendBinRecord(rim, first + i, places[i].x, places[i].y, PointTexts(chunk, i));
        if (lines != nullptr && lines->on[first + i] != 0)
            AppendBinRecord(onLines, first + i, places[i].x, places[i].y, PointTexts(chunk, i));
    }
    if (!rim.empty()) AppendFileBytes(dir / RimName, rim);
}

// The plan of a survey read in two passes: its extent, hull and grid, then its points into the bins.
TileCount PlanTiles(const ChunkedSurvey& survey, const GridTileRequest& request, const fs::path& dir,
                    const LinePlan* lines) {
    const ChunkSource& source = survey.chunks;
    const std::string& name = survey.name;
    TilePlan plan;
    plan.run = RunName();
    plan.name = name;
    plan.job = request.job;
    plan.interval = request.interval;
    plan.allowLarge = request.allowLarge;
    const bool grid = request.job == TileJobKind::Grid;
    // The default grid reads every place; a grid of a given step, and contours, only their extent.
    const bool allPlaces = grid && !request.step;
    std::vector<std::pair<double, double>> distinct;
    std::vector<survey::Point> chunkPlaces;
    survey::Box& e = plan.extent;
    e = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    source([&](const PointList& chunk) {
        for (std::size_t i = 0; i < chunk.start.size(); ++i) {
            const Corner<double> c = PointValue(chunk, i);
            e = {std::min(e.minX, c.x), std::min(e.minY, c.y), std::max(e.maxX, c.x), std::max(e.maxY, c.y)};
            chunkPlaces.push_back({c.x, c.y, 0});
            if (allPlaces) distinct.emplace_back(c.x, c.y);
        }
        plan.points += chunk.start.size();
        Widen(plan.hull, chunkPlaces);
    });
    // The lines' vertices are the whole's too: its hull reaches them, and its grid the vertices they add.
    std::vector<survey::Point> added;
    if (lines != nullptr) {
        for (const std::vector<survey::Polyline>* group : {&lines->lines.breaklines, &lines->lines.boundaries}) {
            for (const survey::Polyline& line : *group) {
                for (const survey::Point& p : line) chunkPlaces.push_back({p.x, p.y, 0});
            }
        }
        Widen(plan.hull, chunkPlaces);
        added = lines->added;
        plan.lines = true;
        plan.cuts = lines->lines.Cuts();
        if (grid && plan.cuts && !(request.area && request.step))
            Fail(name + ": a grid in tiles whose boundary or --max-edge removes triangles takes --area and --step");
    }
    if (plan.points >= std::size_t(std::numeric_limits<std::uint32_t>::max()))
        Fail(name + ": a job in tiles takes fewer than 2^32 points");
    std::size_t tiles = request.tiles;
    if (request.memory > 0) {
        const std::size_t needed = TilesNeeded(plan.points, request.memory, request.threads);
        if (needed <= 1 && request.tiles > 1) return {plan.points, 0};
        tiles = std::max(tiles, needed);
    }
    survey::GridPlaces gridPlaces;
    std::size_t places = plan.points;
    if (allPlaces) {
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        gridPlaces.x.reserve(distinct.size());
        gridPlaces.y.reserve(distinct.size());
        for (const auto& [x, y] : distinct) {
            gridPlaces.x.push_back(x);
            gridPlaces.y.push_back(y);
        }
        for (const survey::Point& p : added) {
            gridPlaces.x.push_back(p.x);
            gridPlaces.y.push_back(p.y);
        }
        places = distinct.size() + added.size();
        std::vector<std::pair<double, double>>().swap(distinct);
    } else if (plan.points > 0) {
        gridPlaces.x = {e.minX, e.maxX};
        gridPlaces.y = {e.minY, e.maxY};
        for (const survey::Point& p : added) {
            gridPlaces.x.push_back(p.x);
            gridPlaces.y.push_back(p.y);
        }
    }
    if (places < 3 || plan.hull.size() < 3) Fail(name + ": fewer than three distinct points off one line");
    gridPlaces.area = survey::HullArea(plan.hull);
    if (grid) plan.chosen = ChooseGrid(gridPlaces, name, request.area, request.step);
    std::vector<double>().swap(gridPlaces.x);
    std::vector<double>().swap(gridPlaces.y);
    plan.spacing = std::sqrt(std::max(gridPlaces.area, 1e-12) / double(places));
    plan.rim = RimSpacings * plan.spacing;
    // Square tiles over the extent, as many along its longer side as the count asks.
    const survey::Box& cut = request.over ? *request.over : e;
    const double across = std::ceil(std::sqrt(double(std::max<std::size_t>(tiles, 1))));
    const double side = std::max(cut.maxX - cut.minX, cut.maxY - cut.minY) / across;
    if (side > 0) {
        for (double i = 1; cut.minX + i * side < cut.maxX; ++i) plan.xCuts.push_back(cut.minX + i * side);
        for (double j = 1; cut.minY + j * side < cut.maxY; ++j) plan.yCuts.push_back(cut.minY + j * side);
    }
    const bool made = MakeEmptyDirectory(dir);
    try {
        // Each tile's points in the file's order, with their places in it; the rim's likewise.
        std::vector<std::size_t> counts(plan.Tiles(), 0);
        plan.binHulls.assign(plan.Tiles(), {});
        for (std::size_t k = 0; k < plan.Tiles(); ++k) WriteFileBytes(dir / BinName(k), "");
        WriteFileBytes(dir / RimName, "");
        std::size_t index = 0;
        const survey::Outline outline = survey::OutlineOf(plan.hull);
        std::string onLines;
        source([&](const PointList& chunk) {
            BinChunk(plan, outline, chunk, index, dir, counts, lines, onLines);
            index += chunk.start.size();
        });
        if (lines != nullptr) {
            WriteFileBytes(dir / OnLinesName, onLines);
            WriteFileBytes(dir / LinesName, TileLinesText(lines->lines));
        }
        WriteFileBytes(dir / "crs.txt", survey.crs);
        WriteFileBytes(dir / "tiles.txt", PlanText(plan));
        if (request.within) request.within(dir);
        // Last: a plan.json says the plan is whole.
        const std::string host = request.command.empty() ? HostProgram().string() : request.command;
        if (!request.inner) WriteFileBytes(dir / "plan.json", PlanJson(plan, dir, host, counts));
    } catch (...) {
        Unwrite(dir, made);
        throw;
    }
    return {plan.points, plan.Tiles()};
}

// The lines in the frame of the whole survey, points and lines together, and what the plan needs of them.
LinePlan LinePlanOf(const SurfaceFile& file, const TileLines& given) {
    LinePlan plan;
    plan.lines = given;
    const PointList& points = file.points;
    {
        survey::SurveyInput whole;
        whole.breaklines = given.breaklines;
        whole.boundaries = given.boundaries;
        for (std::size_t i = 0; i < points.start.size(); ++i) {
            whole.points.push_back(PointValue(points, i));
            const std::array<std::string_view, 5> texts = PointTexts(points, i);
            whole.texts.push_back({texts[0], texts[1]});
        }
        const std::optional<survey::SurveyFrame> frame = survey::FrameOf(whole);
        if (!frame)
            Fail(file.name +
                 ": its places and lines do not scale to integers of one frame, which a job in tiles "
                 "with lines needs; give more --memory");
        plan.lines.frame = *frame;
    }
    const NearLines near(plan.lines);
    PointList onLines;
    onLines.columns = "XYZ";
    plan.on.assign(points.start.size(), 0);
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        const Corner<double> c = PointValue(points, i);
        if (!near(c.x, c.y)) continue;
        plan.on[i] = 1;
        const std::array<std::string_view, 5> texts = PointTexts(points, i);
        AppendPoint(onLines, {texts[0], texts[1], texts[2], "", ""}, i + 1, file.name);
    }
    plan.added = AddedVertices(onLines, plan.lines);
    return plan;
}

}  // namespace

TileCount PlanSurveyTiles(const ChunkedSurvey& survey, const GridTileRequest& request, const fs::path& dir) {
    return PlanTiles(survey, request, dir, nullptr);
}

namespace {

// A point file's points `from` .. `to` as a list of their own, their texts as read.
PointList Slice(const PointList& all, std::size_t from, std::size_t to) {
    PointList part;
    part.columns = all.columns;
    part.decimalComma = all.decimalComma;
    const std::uint32_t begin = all.start[from];
    const std::size_t end = to < all.start.size() ? all.start[to] : all.text.size();
    part.text = all.text.substr(begin, end - begin);
    part.start.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) part.start.push_back(all.start[i] - begin);
    if (all.line.size() == all.start.size())
        part.line.assign(all.line.begin() + std::ptrdiff_t(from), all.line.begin() + std::ptrdiff_t(to));
    return part;
}

// The points a plan takes from a file at a time: its buffers then hold a slice of the file, not a copy of it.
constexpr std::size_t SlicePoints = std::size_t(1) << 16;

}  // namespace

std::size_t PlanGridTiles(const SurfaceFile& file, const GridTileRequest& request, const fs::path& dir) {
    if (file.kind != UserFileKind::Points) Fail(file.name + " holds triangles; a job in tiles reads points");
    const ChunkedSurvey survey{file.name, file.crs, [&file](const LasChunkTaker& take) {
                                   const std::size_t count = file.points.start.size();
                                   for (std::size_t from = 0; from < count; from += SlicePoints)
                                       take(Slice(file.points, from, std::min(count, from + SlicePoints)));
                               }};
    const TileLines& lines = request.lines;
    if (lines.breaklines.empty() && !lines.Cuts()) return PlanTiles(survey, request, dir, nullptr).tiles;
    const LinePlan plan = LinePlanOf(file, lines);
    return PlanTiles(survey, request, dir, &plan).tiles;
}

ChunkedSurvey ChunkedLas(const fs::path& file, const LasClasses& classes) {
    return {InputName(file), LasCrs(file),
            [file, classes](const LasChunkTaker& take) { ReadLasChunks(file, classes, take); }};
}

ChunkedSurvey ChunkedPointFile(const fs::path& file, const PointReading& reading) {
    return {InputName(file), std::string(), [file, reading](const LasChunkTaker& take) {
                ReadPointBlocks(FileBlocks(file, PointFileBlock), InputName(file), Precision::Double, reading,
                                take);
            }};
}

std::size_t PlannedTiles(const fs::path& dir) { return ReadPlan(dir).Tiles(); }

namespace {

TilePlan PlanOfJob(const fs::path& dir, std::size_t k, TileJobKind job) {
    TilePlan plan = ReadPlan(dir);
    if (plan.job != job)
        Fail("the plan in " + dir.string() + " is of a " + JobName(plan.job) + " job, not of " + JobName(job));
    if (k >= plan.Tiles())
        Fail("the plan in " + dir.string() + " has tiles 0 to " + std::to_string(plan.Tiles() - 1) + ", not " +
             std::to_string(k));
    return plan;
}

// The boundary's and --max-edge's removals from a tile's kept triangles
// (`which`: their places in its triangulation), and its own points on none
// left counted; false where the peeling is not settled over `covered`.
bool Peel(TileTriangles& kept, const std::vector<std::size_t>& which, const std::vector<std::uint8_t>& marks,
          const TilePlan& plan, std::size_t k, const survey::Box& covered, bool whole) {
    if (!plan.cuts) return true;
    // The whole's every outline edge is on its hull.
    const Peeled peeled =
        PeeledTriangles(kept.mesh, which, marks, whole ? std::vector<survey::Point>() : plan.hull, covered);
    if (!peeled.settled) return false;
    std::vector<std::array<survey::VertexIndex, 3>> left;
    std::vector<std::uint8_t> used(kept.points, 0);
    for (std::size_t t = 0; t < kept.mesh.triangles.size(); ++t) {
        if (peeled.removed[t] != 0) continue;
        left.push_back(kept.mesh.triangles[t]);
        for (const survey::VertexIndex v : left.back()) {
            if (v < used.size()) used[v] = 1;
        }
    }
    kept.mesh.triangles = std::move(left);
    // Each point counted by the tile it belongs to alone.
    for (std::size_t v = 0; v < used.size(); ++v) kept.leftOut += kept.tile[v] == k && used[v] == 0 ? 1 : 0;
    return true;
}

// The triangles of the triangulation of the points around `own` (a tile's ground, or any box) that are the
// whole survey's and meet `covered`, the buffer around `own` grown until they cover it; the points on no
// triangle left counted of tile `k`'s own.
TileTriangles KeptTriangles(const TilePlan& plan, const fs::path& dir, std::size_t k, const survey::Box& own,
                            const survey::Box& covered) {
    const std::vector<BinPoint> rim = ReadBin(dir / RimName, std::nullopt);
    // Where a tile holding the rim may lack points: the bins' hulls less the rim.
    std::vector<std::vector<survey::Point>> inner;
    for (const std::vector<survey::Point>& hull : plan.binHulls)
        inner.push_back(survey::Shrunk(hull, plan.hull, plan.rim * (1 - CoverMargin)));
    // With lines, every tile takes them all and the points on them.
    std::optional<TileLines> lines;
    std::vector<BinPoint> onLines;
    if (plan.lines) {
        lines = ReadTileLines(ReadFileBytes(dir / LinesName), (dir / LinesName).string());
        onLines = ReadBin(dir / OnLinesName, std::nullopt);
    }
    TileTriangles kept;
    double buffer = FirstBuffer * std::max(plan.spacing, 1e-9);
    for (;;) {
        const survey::Box region = survey::Grown(own, buffer);
        const bool whole = region.minX <= plan.extent.minX && region.minY <= plan.extent.minY &&
                           region.maxX >= plan.extent.maxX && region.maxY >= plan.extent.maxY;
        // The points of the bins the region meets, those inside it; read again as the buffer grows.
        std::vector<BinPoint> read;
        for (std::size_t b = 0; b < plan.Tiles(); ++b) {
            if (!MeetsBox(TileBox(plan, b), region)) continue;
            std::vector<BinPoint> some = ReadBin(dir / BinName(b), region);
            read.insert(read.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
        }
        std::vector<const BinPoint*> inside;
        inside.reserve(read.size());
        for (const BinPoint& p : read) inside.push_back(&p);
        const bool rimToo =
            std::any_of(rim.begin(), rim.end(), [&](const BinPoint& p) { return Inside(region, p.x, p.y); });
        if (rimToo) {
            for (const BinPoint& p : rim) inside.push_back(&p);
        }
        for (const BinPoint& p : onLines) inside.push_back(&p);
        std::sort(inside.begin(), inside.end(),
                  [](const BinPoint* a, const BinPoint* b) { return a->index < b->index; });
        inside.erase(std::unique(inside.begin(), inside.end(),
                                 [](const BinPoint* a, const BinPoint* b) { return a->index == b->index; }),
                     inside.end());
        if (inside.size() < 3) {
            if (!HullMeets(plan, covered)) break;
            buffer *= 2;
            continue;
        }
        const PointList list = TileList(inside, plan.name);
        std::vector<survey::VertexIndex> global;
        std::vector<std::size_t> tile;
        global.reserve(inside.size());
        tile.reserve(inside.size());
        for (const BinPoint* p : inside) {
            global.push_back(survey::VertexIndex(p->index));
            tile.push_back(TileOf(plan, p->x, p->y));
        }
        // The points read are in the list now: their room goes back before the triangulation takes its own.
        std::vector<const BinPoint*>().swap(inside);
        std::vector<BinPoint>().swap(read);
        std::vector<std::uint8_t> marks;
        survey::TinMesh mesh = TileMesh(list, plan.name, lines ? &*lines : nullptr, marks);
        // The vertices the lines add follow the points, numbered as the whole numbers them.
        for (std::size_t v = list.start.size(); v < mesh.Vertices(); ++v) {
            global.push_back(survey::VertexIndex(plan.points + (v - list.start.size())));
            tile.push_back(TileOf(plan, mesh.x[v], mesh.y[v]));
        }
        survey::Finished finished;
        if (whole) {
            finished.kept = mesh.triangles;
            finished.which.resize(mesh.triangles.size());
            std::iota(finished.which.begin(), finished.which.end(), std::size_t{0});
            finished.covers = true;
        } else {
            finished = survey::FinishedTriangles(mesh, survey::Lacking(rimToo ? inner : plan.binHulls, region),
                                                 covered, plan.hull);
        }
        if (finished.covers) {
            kept.points = list.start.size();
            kept.mesh = std::move(mesh);
            kept.mesh.triangles = std::move(finished.kept);
            kept.global = std::move(global);
            kept.tile = std::move(tile);
            if (Peel(kept, finished.which, marks, plan, k, covered, whole)) break;
        }
        buffer *= 2;
    }
    kept.buffer = buffer;
    return kept;
}

}  // namespace

const char* JobName(TileJobKind job) {
    switch (job) {
        case TileJobKind::Grid:
            return "grid";
        case TileJobKind::Contours:
            return "contours";
        case TileJobKind::Tin:
            return "tin";
        case TileJobKind::Volume:
            return "volume";
    }
    return "grid";
}

PlanFacts PlanFactsOf(const fs::path& dir) {
    const TilePlan plan = ReadPlan(dir);
    return {plan.run,     plan.name,       plan.job,    plan.interval, plan.points,
            plan.Tiles(), plan.allowLarge, plan.extent, plan.lines,    plan.cuts};
}

TileTriangles TrianglesOfTile(const fs::path& dir, std::size_t k, TileJobKind job) {
    const TilePlan plan = PlanOfJob(dir, k, job);
    std::error_code error;
    if (fs::file_size(dir / BinName(k), error) == 0 && !error) return {};
    return KeptTriangles(plan, dir, k, TileBox(plan, k), CoveredBox(plan, k));
}

TileTriangles TrianglesCovering(const fs::path& dir, TileJobKind job, const survey::Box& covered) {
    return KeptTriangles(PlanOfJob(dir, 0, job), dir, SIZE_MAX, covered, covered);
}

PointList PlannedPoints(const fs::path& dir) {
    const TilePlan plan = ReadPlan(dir);
    std::vector<std::string> bins;
    for (std::size_t k = 0; k < plan.Tiles(); ++k) bins.push_back(ReadFileBytes(dir / BinName(k)));
    // Each bin holds its points in the file's order: the bin of every place
    // first, then the places in turn from their bins.
    std::vector<std::uint32_t> binOf(plan.points, std::numeric_limits<std::uint32_t>::max());
    for (std::size_t k = 0; k < bins.size(); ++k) {
        for (std::size_t at = 0; at < bins[k].size();) {
            const std::optional<BinRecord> r = RecordAt(bins[k], at);
            if (!r || r->index >= binOf.size() || binOf[r->index] != std::numeric_limits<std::uint32_t>::max())
                SpoiltBin(dir, k);
            binOf[r->index] = std::uint32_t(k);
            at = r->end;
        }
    }
    PointList list;
    list.columns = "XYZ";
    std::vector<std::size_t> at(bins.size(), 0);
    for (std::size_t index = 0; index < binOf.size(); ++index) {
        const std::size_t k = binOf[index];
        if (k >= bins.size()) Fail(dir.string() + ": the plan's bins lack point " + std::to_string(index + 1));
        const std::optional<BinRecord> r = RecordAt(bins[k], at[k]);
        if (!r || r->index != index) SpoiltBin(dir, k);
        AppendPoint(list, {r->texts[0], r->texts[1], r->texts[2], "", ""}, index + 1, plan.name);
        at[k] = r->end;
    }
    return list;
}

TileRun RunGridTile(const fs::path& dir, std::size_t k, unsigned threads) {
    const TilePlan plan = PlanOfJob(dir, k, TileJobKind::Grid);
    const survey::NodeWindow window = WindowOf(plan, k);
    const survey::Box covered = CoveredBox(plan, k);
    TileRun run;
    run.buffer = FirstBuffer * std::max(plan.spacing, 1e-9);
    const bool nodes = window.firstColumn < window.endColumn && window.firstRow < window.endRow;
    std::vector<double> heights;
    if (nodes) {
        const TileTriangles kept = KeptTriangles(plan, dir, k, TileBox(plan, k), covered);
        heights = survey::SampleWindow(kept.mesh, plan.chosen.grid, window, threads);
        run.buffer = kept.buffer;
        run.points = kept.points;
        run.triangles = kept.mesh.triangles.size();
        run.leftOut = kept.leftOut;
    } else if (plan.lines) {
        run.leftOut = TrianglesOfTile(dir, k, TileJobKind::Grid).leftOut;
    }
    std::string bytes = TileHeader(plan, k, window);
    if (plan.lines) bytes += LeftOutLine(run.leftOut);
    const std::size_t head = bytes.size();
    bytes.resize(head + heights.size() * sizeof(double));
    if (!heights.empty()) std::memcpy(bytes.data() + head, heights.data(), heights.size() * sizeof(double));
    WriteFileBytes(dir / ResultName(k), bytes);
    run.nodes = heights.size();
    return run;
}

std::string TileResultBytes(const fs::path& dir, std::size_t k, const std::string& name) {
    std::error_code error;
    if (!fs::exists(dir / name, error))
        Fail("tile " + std::to_string(k) + " of " + dir.string() + " has not run: scarpix-host tile " +
             dir.string() + " " + std::to_string(k));
    return ReadFileBytes(dir / name);
}

void RefuseTileResult(const fs::path& file, std::size_t k) {
    Fail(file.string() + ": not a result of this plan's tile " + std::to_string(k) + "; run it again");
}

void RunEachTile(std::size_t tiles, unsigned threads, Progress* progress,
                 const std::function<void(std::size_t k, unsigned threads)>& run) {
    const unsigned atOnce = TilesAtOnce(threads, tiles);
    const unsigned each = std::max(1u, threads / atOnce);
    std::mutex mutex;
    std::size_t next = 0, done = 0, failed = 0;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            std::size_t k = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // After a failure no tile starts: the scratch directory goes once the running ones end.
                if (failure || next == tiles) return;
                k = next++;
            }
            try {
                run(k, each);
            } catch (...) {
                // The tiles start in order, so every one before the first failing tile has run: its
                // failure is the one the tiles run in turn would meet, whatever the threads.
                const std::lock_guard<std::mutex> lock(mutex);
                if (!failure || k < failed) {
                    failure = std::current_exception();
                    failed = k;
                }
                return;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (progress != nullptr && !failure) progress->Tiles(done, tiles);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(atOnce - 1);
    for (unsigned w = 1; w < atOnce; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: fewer tiles at once
        }
    }
    work();
    for (std::thread& worker : pool) worker.join();
    if (failure) std::rethrow_exception(failure);
}

MergedGrid MergeGridTiles(const fs::path& dir) {
    const TilePlan plan = PlanOfJob(dir, 0, TileJobKind::Grid);
    const survey::NodeGrid& grid = plan.chosen.grid;
    std::vector<double> heights(std::size_t(grid.columns * grid.rows), std::numeric_limits<double>::quiet_NaN());
    std::size_t leftOut = 0;
    for (std::size_t k = 0; k < plan.Tiles(); ++k) {
        const std::string bytes = TileResultBytes(dir, k, ResultName(k));
        const survey::NodeWindow w = WindowOf(plan, k);
        std::string header = TileHeader(plan, k, w);
        if (plan.lines) {
            // The count of the tile's points left out follows its header: taken, it is part of the header.
            const std::size_t end = bytes.find('\n', header.size());
            const std::string line =
                end == std::string::npos ? std::string() : bytes.substr(header.size(), end + 1 - header.size());
            const std::size_t left =
                std::size_t(std::strtoull(line.c_str() + std::min<std::size_t>(line.size(), 5), nullptr, 10));
            if (line == LeftOutLine(left)) {
                header += line;
                leftOut += left;
            } else {
                header += "?";
            }
        }
        const std::size_t count = std::size_t(std::max<std::int64_t>(w.endColumn - w.firstColumn, 0) *
                                              std::max<std::int64_t>(w.endRow - w.firstRow, 0));
        if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + count * sizeof(double))
            RefuseTileResult(dir / ResultName(k), k);
        const std::size_t columns = std::size_t(w.endColumn - w.firstColumn);
        for (std::int64_t j = w.firstRow; j < w.endRow && columns > 0; ++j) {
            const std::size_t from = header.size() + std::size_t(j - w.firstRow) * columns * sizeof(double);
            std::memcpy(heights.data() + std::size_t(j * grid.columns + w.firstColumn), bytes.data() + from,
                        columns * sizeof(double));
        }
    }
    MergedGrid merged;
    merged.job = GridJobOf(plan.chosen, heights);
    merged.name = plan.name;
    merged.crs = ReadFileBytes(dir / "crs.txt");
    merged.points = plan.points;
    merged.tiles = plan.Tiles();
    if (plan.cuts) merged.leftOut = leftOut;
    return merged;
}

MergedGrid RunGridPlan(const fs::path& dir, unsigned threads, Progress* progress) {
    RunEachTile(PlannedTiles(dir), threads, progress,
                [&dir](std::size_t k, unsigned each) { RunGridTile(dir, k, each); });
    return MergeGridTiles(dir);
}

MergedGrid TiledGrid(const SurfaceFile& file, const GridTileRequest& request, unsigned threads,
                     Progress* progress) {
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path / "tiles";
    PlanGridTiles(file, request, dir);
    return RunGridPlan(dir, threads, progress);
}

}  // namespace scarpix::host
