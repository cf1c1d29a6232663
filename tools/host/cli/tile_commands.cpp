#include "host/cli/tile_commands.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/files/las_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/tile_contours.h"
#include "host/jobs/tile_jobs.h"
#include "host/jobs/whole_jobs.h"
#include "host/process/host_process.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// A size in bytes: a number with K, M, G or T after it (powers of 1024), or bytes alone.
std::uint64_t SizeOption(const std::string& text) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const std::string unit = end == nullptr ? std::string() : std::string(end);
    double scale = 1;
    if (unit == "K" || unit == "k") scale = 1024.0;
    if (unit == "M" || unit == "m") scale = 1024.0 * 1024;
    if (unit == "G" || unit == "g") scale = 1024.0 * 1024 * 1024;
    if (unit == "T" || unit == "t") scale = 1024.0 * 1024 * 1024 * 1024;
    const bool known = unit.empty() || scale > 1;
    if (end == text.c_str() || !known || !(number > 0) || !std::isfinite(number * scale) || number * scale > 1e18)
        BadUsage("--memory takes a size such as 2G, 512M or 300000000 (bytes), not \"" + text + "\"");
    return std::uint64_t(number * scale);
}

// The memory a job may take: --memory, else half the machine's.
std::uint64_t MemoryBudget(const Arguments& parsed) {
    if (parsed.Has("memory")) return SizeOption(parsed.Option("memory"));
    return PhysicalMemory() / 2;
}

std::string SizeText(std::uint64_t bytes) {
    return FixedDecimal(double(bytes) / (1024.0 * 1024 * 1024), 2) + " GiB";
}

void SayPlan(const Console& console, std::size_t planned, const std::string& of, const fs::path& dir) {
    Say(console, "plan: " + Plural(planned, "tile", "tiles") + " of " + of + " in " + dir.string() +
                     " (plan.json); run each with scarpix-host tile " + dir.string() +
                     " K, then scarpix-host merge " + dir.string() + " -o FILE");
}

std::size_t TileNumber(const std::string& text) {
    char* end = nullptr;
    const unsigned long long k = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || text[0] == '-')
        BadUsage("a tile is a whole number from 0, not \"" + text + "\"");
    return std::size_t(k);
}

void SayGrid(const Console& console, const MergedGrid& merged) {
    const Area& a = merged.job.grid.grid.area;
    Say(console, "grid: " + merged.name + " (CGAL constrained Delaunay of " +
                     Plural(merged.points, "point", "points") + " in " + Plural(merged.tiles, "tile", "tiles") +
                     ") on the grid from (" + a.x0.text + ", " + a.y0.text + ") to (" + a.xe.text + ", " +
                     a.ye.text + "), step " + merged.job.grid.grid.step.text + ": " +
                     Plural(std::size_t(merged.job.grid.plan.Nodes()), "node", "nodes") + ", " +
                     std::to_string(merged.job.nodes.size()) + " with a height (sampled on the TIN)");
    Say(console, "nodes outside the surface: " + std::to_string(merged.job.outside.size()));
}

// The points left out where lines removed triangles, as the job in memory warns of them.
void WarnLeftOut(const Console& console, const std::string& name, const std::optional<std::size_t>& leftOut) {
    if (leftOut && *leftOut > 0)
        console.err << "scarpix-host: warning: " << name << ": " << Plural(*leftOut, "point", "points")
                    << " on no triangle left (outside the boundary, beyond --max-edge, or duplicates)\n";
}

void DeliverMerged(const MergedGrid& merged, Output& output, const Console& console) {
    if (output.crs.empty()) output.crs = merged.crs;
    WarnLeftOut(console, merged.name, merged.leftOut);
    SayGrid(console, merged);
    Deliver(ResultOf(merged.job), output);
}

// --interval as a contour plan keeps it: a positive decimal.
std::string ContourInterval(const Arguments& parsed) {
    std::string text = parsed.Option("interval");
    IntervalDecimal(text);
    return text;
}

void SayContours(const Console& console, const MergedContours& merged) {
    Say(console, "contours: " + merged.name + " (CGAL constrained Delaunay of " +
                     Plural(merged.points, "point", "points") + " in " + Plural(merged.tiles, "tile", "tiles") +
                     "), interval " + merged.job.interval.dz.text + ": " + LinesText(merged.job));
}

void DeliverContours(const MergedContours& merged, ContourOutputs& outputs, const Console& console) {
    for (Output* output : {&outputs.lines, &outputs.segments}) {
        if (output->crs.empty()) output->crs = merged.crs;
    }
    WarnLeftOut(console, merged.name, merged.leftOut);
    SayContours(console, merged);
    Deliver(ResultOf(merged.job), outputs.lines);
    Deliver(SegmentsOf(merged.job), outputs.segments);
}

int TileHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "tile");
    const std::size_t k = TileNumber(parsed.positional[1]);
    if (PlanFactsOf(parsed.positional[0]).job == TileJobKind::Contours) {
        const ContourTileRun run = RunContourTile(parsed.positional[0], k, ThreadsOption(parsed));
        Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                         Plural(run.points, "point", "points") + " within a buffer of " +
                         ShortDecimal(run.buffer, 3) + ", " + Plural(run.triangles, "triangle", "triangles") +
                         " contoured, " + Plural(run.pieces, "piece", "pieces") + " of lines");
        return HostSucceeded;
    }
    const TileRun run = RunGridTile(parsed.positional[0], k, ThreadsOption(parsed));
    Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                     Plural(run.points, "point", "points") + " within a buffer of " + ShortDecimal(run.buffer, 3) +
                     ", " + Plural(run.triangles, "triangle", "triangles") + " kept, " +
                     Plural(run.nodes, "node", "nodes") + " sampled");
    return HostSucceeded;
}

int MergeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "merge");
    if (PlanFactsOf(parsed.positional[0]).job == TileJobKind::Contours) {
        ContourOutputs outputs = ContourOutputsFor(parsed, console);
        CheckFilesApart(parsed);
        DeliverContours(MergeContourTiles(parsed.positional[0], ThreadsOption(parsed)), outputs, console);
        return HostSucceeded;
    }
    if (parsed.Has("segments") || parsed.Has("dxf-layers"))
        BadUsage("--segments and --dxf-layers go with the merge of a contour plan");
    Output output = OutputFor(parsed, ResultShape::Nodes, console);
    DeliverMerged(MergeGridTiles(parsed.positional[0]), output, console);
    return HostSucceeded;
}

std::vector<OptionRow> Delivery() {
    return {
        {"output", 'o', "FILE", "the DEM or the contour lines: as the plan's job writes them, by the extension",
         OptionKind::Text},
        {"segments", 0, "FILE", "a contour plan's: also the contour segments, as the contours command writes them",
         OptionKind::Path},
        {"dxf-layers", 0, "LINES,INDEX", "a contour plan's: the DXF layers, as the contours command takes them",
         OptionKind::Text},
        {"threads", 0, "N", "the threads joining a contour plan's lines (default: the cores)", OptionKind::Number},
        {"crs", 0, "CRS", "the coordinate system written into the file (default: the surface's own)",
         OptionKind::Text},
        {"overwrite-file", 0, "", "replace a GeoPackage whole", OptionKind::Flag},
        {"precision", 0, "N", "the decimals of GeoJSON coordinates (default 3: millimetres)", OptionKind::Number},
        {"quiet", 'q', "", "say only warnings and errors", OptionKind::Flag}};
}

}  // namespace

std::vector<OptionRow> WithTiles(std::vector<OptionRow> own) {
    own.insert(own.end(),
               {{"memory", 0, "SIZE",
                 "the memory the job may take (2G, 512M; default half the machine's): a job beyond it (about " +
                     std::to_string(BytesPerPoint) +
                     " bytes a point) runs in tiles on disk in TMPDIR, with the same result",
                 OptionKind::Text},
                {"plan", 0, "DIR",
                 "write the tiles and plan.json (each tile's extent, buffer and command) into DIR and stop: "
                 "scarpix-host tile DIR K runs tile K, scarpix-host merge DIR -o FILE delivers",
                 OptionKind::Path}});
    return own;
}

namespace {

// A point file whose job runs in tiles: beyond the memory, or --plan.
struct FileTiles {
    std::uint64_t memory = 0;
    std::size_t points = 0, tiles = 0;
    bool plan = false;
};

// `what` names the job in its messages; a contour job in tiles also takes
// --interval, a grid whose boundary or --max-edge removes triangles --area
// and --step: its own extent and step come from the triangles left.
// Breaklines and boundaries go into tiles only with --plan: the thin
// triangles along a line's long segments have circles reaching across the
// survey, so that a tile grows its buffer to most of it.
std::optional<FileTiles> FileTilesFor(const Arguments& parsed, const SurfaceFile& file, const TinOptions& options,
                                      const Console& console, const char* what, bool needsInterval) {
    FileTiles tiled;
    tiled.plan = parsed.Has("plan");
    tiled.memory = MemoryBudget(parsed);
    tiled.points = file.points.start.size();
    tiled.tiles = TilesNeeded(tiled.points, tiled.memory);
    if (!tiled.plan && (tiled.tiles <= 1 || file.kind != UserFileKind::Points)) return std::nullopt;
    const bool shapes = !options.breaklines.empty() || !options.boundaries.empty() || !file.breaklines.empty() ||
                        !file.boundaries.empty();
    const bool cuts = !options.boundaries.empty() || !file.boundaries.empty() || options.maxEdge > 0;
    const bool grid = needsInterval || !cuts || (parsed.Has("area") && parsed.Has("step"));
    const bool interval = !needsInterval || parsed.Has("interval");
    if (file.kind != UserFileKind::Points || !grid || !interval) {
        if (tiled.plan)
            Fail(std::string("--plan takes a point file") +
                 (needsInterval ? ", and --interval" : "; with a boundary or --max-edge, --area and --step"));
        console.err << "scarpix-host: warning: " << file.name << ": " << what << " takes "
                    << (interval ? "--area and --step with a boundary or --max-edge (the grid's own comes from the "
                                   "triangles left)"
                                 : "--interval")
                    << "; the " << SizeText(JobMemory(tiled.points)) << " job runs whole\n";
        return std::nullopt;
    }
    if (shapes) {
        console.err << "scarpix-host: warning: " << file.name << ": " << what
                    << (tiled.plan
                            ? " with breaklines or a boundary may triangulate most of the survey in each tile"
                            : " takes breaklines or a boundary only with --plan")
                    << " (the thin triangles along a line's segments have circles reaching across it)";
        if (tiled.plan) {
            console.err << "\n";
        } else {
            console.err << "; the " << SizeText(JobMemory(tiled.points)) << " job runs whole\n";
            return std::nullopt;
        }
    }
    return tiled;
}

void RefuseDrawing(bool drawing, const char* job) {
    if (drawing)
        BadUsage(std::string("a ") + job +
                 " job in tiles draws nothing: leave out --svg and --png, or give more "
                 "--memory");
}

// The plan of a point file written, said; or the job's tiles about to run, said.
bool PlannedFile(const Arguments& parsed, const Console& console, const SurfaceFile& file, const FileTiles& tiled,
                 const std::string& job, const std::string& of, const GridTileRequest& request) {
    if (tiled.plan) {
        const fs::path dir = PathOption(parsed, "plan");
        SayPlan(console, PlanGridTiles(file, request, dir), of, dir);
        return true;
    }
    Say(console, job + ": " + file.name + ": " + GroupedCount(tiled.points) + " points, about " +
                     SizeText(JobMemory(tiled.points)) + " whole, beyond --memory " + SizeText(tiled.memory) +
                     ": in " + Plural(tiled.tiles, "tile", "tiles"));
    return false;
}

// The lines of the options and the file's own, as the job in memory takes them.
TileLines LinesFor(const Arguments& parsed, SurfaceFile& file, TinOptions& options, const char* command) {
    FitCoordinates(parsed, file, &options, command);
    AddOwnLines(options, file);
    TileLines lines;
    lines.breaklines = std::move(options.breaklines);
    lines.boundaries = std::move(options.boundaries);
    lines.maxEdge = options.maxEdge;
    return lines;
}

}  // namespace

std::optional<int> GridInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console, Output& output,
                               bool drawing, unsigned threads) {
    TinOptions options = TinOptionsFor(parsed);
    const std::optional<FileTiles> tiled = FileTilesFor(parsed, file, options, console, "a job in tiles", false);
    if (!tiled) return std::nullopt;
    RefuseDrawing(drawing, "grid");
    GridTileRequest request;
    request.area = AreaOption(parsed);
    request.step = NumberOption(parsed, "step", true);
    request.tiles = std::max<std::size_t>(tiled->tiles, tiled->plan ? 1 : 4);
    request.lines = LinesFor(parsed, file, options, "grid");
    if (PlannedFile(parsed, console, file, *tiled, "grid", file.name, request)) return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedGrid merged = TiledGrid(file, request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverMerged(merged, output, console);
    return HostSucceeded;
}

std::optional<int> ContoursInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console,
                                   ContourOutputs& outputs, bool drawing, unsigned threads) {
    TinOptions options = TinOptionsFor(parsed);
    const std::optional<FileTiles> tiled =
        FileTilesFor(parsed, file, options, console, "a contour job in tiles", true);
    if (!tiled) return std::nullopt;
    RefuseDrawing(drawing, "contour");
    GridTileRequest request;
    request.job = TileJobKind::Contours;
    request.interval = ContourInterval(parsed);
    request.tiles = std::max<std::size_t>(tiled->tiles, tiled->plan ? 1 : 4);
    request.lines = LinesFor(parsed, file, options, "contours");
    if (PlannedFile(parsed, console, file, *tiled, "contours", "contours of " + file.name, request))
        return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedContours merged =
        TiledContours(std::move(file), request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverContours(merged, outputs, console);
    return HostSucceeded;
}

namespace {

// A LAS cloud whose job runs in tiles: beyond the memory, or --plan.
struct LasTiles {
    fs::path file;
    std::uint64_t points = 0, memory = 0;
    std::size_t tiles = 0;
    bool plan = false;
};

// Moved to another CRS (--to), the cloud is read whole and tiled from there.
std::optional<LasTiles> LasTilesFor(const Arguments& parsed, const char* job) {
    LasTiles las;
    las.file = parsed.positional[0];
    std::string extension = las.file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".las" || TinOptionsFor(parsed).HasLines() || parsed.Has("to")) return std::nullopt;
    las.plan = parsed.Has("plan");
    las.memory = MemoryBudget(parsed);
    las.points = LasPointCount(las.file);
    las.tiles = TilesNeeded(std::size_t(las.points), las.memory);
    if (las.points == 0 || (!las.plan && las.tiles <= 1)) return std::nullopt;
    InputCrs(parsed, InputName(las.file), LasCrs(las.file), job);
    return las;
}

// The plan of a LAS cloud written, said; or the job's tiles about to run, said.
bool PlannedLas(const Arguments& parsed, const Console& console, const LasTiles& las, const char* job,
                const GridTileRequest& request) {
    if (las.plan) {
        const fs::path dir = PathOption(parsed, "plan");
        const std::size_t planned = PlanLasTiles(las.file, SourceFor(parsed).classes, request, dir);
        SayPlan(console, planned, InputName(las.file), dir);
        return true;
    }
    Say(console, std::string(job) + ": " + InputName(las.file) + ": " + GroupedCount(las.points) +
                     " point records, about " + SizeText(JobMemory(std::size_t(las.points))) +
                     " whole, beyond --memory " + SizeText(las.memory) + ": read a chunk at a time, in " +
                     Plural(las.tiles, "tile", "tiles"));
    return false;
}

}  // namespace

std::optional<int> LasGridInTiles(const Arguments& parsed, const Console& console, Output& output, bool drawing,
                                  unsigned threads) {
    const std::optional<LasTiles> las = LasTilesFor(parsed, "grid");
    if (!las) return std::nullopt;
    RefuseDrawing(drawing, "grid");
    GridTileRequest request;
    request.area = AreaOption(parsed);
    request.step = NumberOption(parsed, "step", true);
    request.tiles = std::max<std::size_t>(las->tiles, las->plan ? 1 : 4);
    if (PlannedLas(parsed, console, *las, "grid", request)) return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedGrid merged =
        TiledLasGrid(las->file, SourceFor(parsed).classes, request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverMerged(merged, output, console);
    return HostSucceeded;
}

std::optional<int> LasContoursInTiles(const Arguments& parsed, const Console& console, ContourOutputs& outputs,
                                      bool drawing, unsigned threads) {
    // Without an interval the cloud is read whole and the job decides there.
    if (!parsed.Has("interval")) return std::nullopt;
    const std::optional<LasTiles> las = LasTilesFor(parsed, "contours");
    if (!las) return std::nullopt;
    RefuseDrawing(drawing, "contour");
    GridTileRequest request;
    request.job = TileJobKind::Contours;
    request.interval = ContourInterval(parsed);
    request.tiles = std::max<std::size_t>(las->tiles, las->plan ? 1 : 4);
    if (PlannedLas(parsed, console, *las, "contours", request)) return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedContours merged = TiledLasContours(las->file, SourceFor(parsed).classes, request, threads,
                                                   console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverContours(merged, outputs, console);
    return HostSucceeded;
}

CommandRow TileCommand() {
    return {"tile",
            "tile DIR K",
            "Runs tile K (from 0) of the plan in DIR (grid or contours --plan DIR): its points and a buffer "
            "around them triangulated, its nodes sampled or the contour lines through its triangles traced, the "
            "result into DIR. The tiles may run in any order, anywhere "
            "DIR is seen.\n",
            {{"threads", 0, "N", "the threads of the sampling (default: the cores)", OptionKind::Number},
             {"quiet", 'q', "", "say only warnings and errors", OptionKind::Flag}},
            TileHandler};
}

CommandRow MergeCommand() {
    return {"merge", "merge DIR -o FILE",
            "Stitches the tiles of the plan in DIR into the one DEM, or joins their pieces into the contour "
            "lines, the same as the job's in memory, and writes it.\n",
            Delivery(), MergeHandler};
}

}  // namespace scarpix::host
