/*
 * Runs grid, contour, TIN and volume jobs in tiles when their points need more memory than the job
 * may take, and backs the tile and merge commands that work through a written plan by hand. The
 * functions ending in InTiles return an exit code when they have handled the job, and none when
 * the caller must run it whole. One path takes a file already read and decides by its point count;
 * the other takes a survey in chunks and counts the points while planning. With --plan either path
 * writes the plan and stops; otherwise the tiles run at once. Merged grids, contours and TINs go
 * through the same delivery functions on every route, so messages and files agree.
 */
#include "host/cli/tile_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/files/host_files.h"
#include "host/files/las_input.h"
#include "host/files/path_checks.h"
#include "host/files/user_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/pictures.h"
#include "host/jobs/tile_contours.h"
#include "host/jobs/tile_jobs.h"
#include "host/jobs/tile_tin.h"
#include "host/jobs/tile_volume.h"
#include "host/jobs/whole_jobs.h"
#include "host/process/host_process.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// A size in bytes: a number with K, M, G or T after it (powers of 1024), or bytes alone.
std::uint64_t SizeOption(const std::string& text) {
    // strtod leaves end at the first character it did not read, so whatever follows the number is
    // the unit: "512M" gives 512 and "M", while "2GB" leaves "GB", which matches no unit and is
    // refused.
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const std::string unit = end == nullptr ? std::string() : std::string(end);
    double scale = 1;
    if (unit == "K" || unit == "k") scale = 1024.0;
    if (unit == "M" || unit == "m") scale = 1024.0 * 1024;
    if (unit == "G" || unit == "g") scale = 1024.0 * 1024 * 1024;
    if (unit == "T" || unit == "t") scale = 1024.0 * 1024 * 1024 * 1024;
    // An unrecognised unit leaves the scale at 1, so a scale above 1 doubles as the sign that a
    // unit matched; no unit at all means bytes.
    const bool known = unit.empty() || scale > 1;
    // When end has not moved, no number was read. Writing the test as !(number > 0) refuses NaN
    // along with zero and negatives, and the ceiling of 1e18 keeps the conversion below within the
    // range of 64 bits.
    if (end == text.c_str() || !known || !(number > 0) || !std::isfinite(number * scale) || number * scale > 1e18)
        BadUsage("--memory takes a size such as 2G, 512M or 300000000 (bytes), not \"" + text + "\"");
    // The conversion cuts off a fraction of a byte; 1.5K is exactly 1536.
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

// A volume plan's merge prints the volumes and writes no file.
void SayPlan(const Console& console, std::size_t planned, const std::string& of, const fs::path& dir,
             bool output = true) {
    // The message spells out the two commands that carry on from the plan, so it must keep step
    // with the usage lines of TileCommand and MergeCommand.
    Say(console, "plan: " + Plural(planned, "tile", "tiles") + " of " + of + " in " + dir.string() +
                     " (plan.json); run each with scarpix-host tile " + dir.string() +
                     " K, then scarpix-host merge " + dir.string() + (output ? " -o FILE" : ""));
}

// Checks the form of the number alone; whether the plan has a tile of that number is not looked at
// here.
std::size_t TileNumber(const std::string& text) {
    char* end = nullptr;
    const unsigned long long k = std::strtoull(text.c_str(), &end, 10);
    // strtoull takes a minus sign and wraps the value round, so "-1" would become a huge tile
    // number without the test of the first character. The test of *end refuses trailing text such
    // as "3x".
    if (text.empty() || end == nullptr || *end != '\0' || text[0] == '-')
        BadUsage("a tile is a whole number from 0, not \"" + text + "\"");
    return std::size_t(k);
}

// The corners and the step are printed from their stored texts, not formatted again from the
// numbers. The count of nodes covers the full grid, of which those with a height and those outside
// the surface are reported separately.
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
    // An absent count and a count of zero both stay silent. The warning is written straight to the
    // error stream and not through Say, so --quiet does not suppress it.
    if (leftOut && *leftOut > 0)
        console.err << "scarpix-host: warning: " << name << ": " << Plural(*leftOut, "point", "points")
                    << " on no triangle left (outside the boundary, beyond --max-edge, or duplicates)\n";
}

// A CRS already set on the output wins over the one the merge brings; the output is changed in
// place, before Deliver reads it. The warning comes ahead of the summary.
void DeliverMerged(const MergedGrid& merged, Output& output, const Console& console) {
    if (output.crs.empty()) output.crs = merged.crs;
    WarnLeftOut(console, merged.name, merged.leftOut);
    SayGrid(console, merged);
    Deliver(ResultOf(merged.job), output);
}

// --interval as a contour plan keeps it: a positive decimal.
std::string ContourInterval(const Arguments& parsed) {
    std::string text = parsed.Option("interval");
    // Called for its check of the text; the parsed value is dropped, and the text itself is what
    // goes into the request.
    IntervalDecimal(text);
    return text;
}

// The point and tile counts come from the merge, while LinesText words the lines from the job as
// for any other contour job.
void SayContours(const Console& console, const MergedContours& merged) {
    Say(console, "contours: " + merged.name + " (CGAL constrained Delaunay of " +
                     Plural(merged.points, "point", "points") + " in " + Plural(merged.tiles, "tile", "tiles") +
                     "), interval " + merged.job.interval.dz.text + ": " + LinesText(merged.job));
}

// The CRS is filled in separately for each output, since they are delivered on their own. Both go
// to Deliver without a test here of whether --segments was given, the lines first.
void DeliverContours(const MergedContours& merged, ContourOutputs& outputs, const Console& console) {
    for (Output* output : {&outputs.lines, &outputs.segments}) {
        if (output->crs.empty()) output->crs = merged.crs;
    }
    WarnLeftOut(console, merged.name, merged.leftOut);
    SayContours(console, merged);
    Deliver(ResultOf(merged.job), outputs.lines);
    Deliver(SegmentsOf(merged.job), outputs.segments);
}

// Works as DeliverMerged does, but has no points to warn of: a TIN runs in tiles without
// boundaries or --max-edge, so no triangles are cut away.
void DeliverTin(const MergedTin& merged, Output& output, const Console& console) {
    if (output.crs.empty()) output.crs = merged.surface.crs;
    Say(console, "tin: " + merged.surface.name + " (CGAL constrained Delaunay of " +
                     Plural(merged.points, "point", "points") + " in " + Plural(merged.tiles, "tile", "tiles") +
                     ": " + Plural(TriangleCount(merged.surface), "triangle", "triangles") + ")");
    Deliver(ResultOf(merged.surface), output);
}

// The contour segments a tile or a merge takes on without --allow-large (a plan made with it takes any).
std::size_t SegmentLimit(const Arguments& parsed) {
    // SIZE_MAX stands for no limit. The limit is handed both to a single tile's run and to the
    // merge, so a plan whose tiles each pass can still be refused when their segments are put
    // together.
    return parsed.Has("allow-large") ? SIZE_MAX : MostContourSegments;
}

// The merged volumes as the volume command in memory says them, after a line of the two surfaces.
void SayVolume(const Console& console, const MergedVolume& merged, const std::string& units) {
    // Both surfaces share one set of tiles, so the same tile count is printed for each while the
    // point counts differ.
    const auto surface = [&](const std::string& name, std::size_t points) {
        return name + " (CGAL constrained Delaunay of " + Plural(points, "point", "points") + " in " +
               Plural(merged.tiles, "tile", "tiles") + ")";
    };
    Say(console, "volume: " + surface(merged.name, merged.points) + " against " +
                     surface(merged.secondName, merged.secondPoints));
    // The exact volumes must be present: the optional is dereferenced without a test, so this is
    // for merges of volume plans alone.
    SayExactVolumes(console, *merged.job.exact, units);
}

// Takes the kind of job from the plan in DIR and not from the command line, so one command serves
// every plan. Each branch runs the tile, which leaves its result in DIR, and then says one line
// that --quiet suppresses.
int TileHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "tile");
    const std::size_t k = TileNumber(parsed.positional[1]);
    const TileJobKind job = PlanFactsOf(parsed.positional[0]).job;
    if (job == TileJobKind::Volume) {
        // A volume tile triangulates two surfaces, hence two buffers, and takes no thread count.
        // It must be told apart before the runs below, which know one surface.
        const VolumeTileRun run = RunVolumeTile(parsed.positional[0], k);
        Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                         Plural(run.points, "point", "points") + " within buffers of " +
                         ShortDecimal(run.buffer, 3) + " and " + ShortDecimal(run.secondBuffer, 3) + ", " +
                         Plural(run.triangles, "triangle", "triangles") + " of the first surface against " +
                         Plural(run.against, "triangle", "triangles") + " of the second");
        return HostSucceeded;
    }
    if (job == TileJobKind::Tin) {
        const TinTileRun run = RunTinTile(parsed.positional[0], k);
        Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                         Plural(run.points, "point", "points") + " within a buffer of " +
                         ShortDecimal(run.buffer, 3) + ", " + Plural(run.triangles, "triangle", "triangles") +
                         " written");
        return HostSucceeded;
    }
    if (job == TileJobKind::Contours) {
        // The segment limit applies while the tile is traced, so --allow-large may be needed here
        // as well as at the merge when the plan was made without it.
        const ContourTileRun run =
            RunContourTile(parsed.positional[0], k, ThreadsOption(parsed), SegmentLimit(parsed));
        Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                         Plural(run.points, "point", "points") + " within a buffer of " +
                         ShortDecimal(run.buffer, 3) + ", " + Plural(run.triangles, "triangle", "triangles") +
                         " contoured, " + Plural(run.pieces, "piece", "pieces") + " of lines");
        return HostSucceeded;
    }
    // Whatever kind the tests above did not take is run as a grid, so a new kind of tile job needs
    // its own branch before this line.
    const TileRun run = RunGridTile(parsed.positional[0], k, ThreadsOption(parsed));
    Say(console, "tile " + std::to_string(k) + " of " + parsed.positional[0] + ": " +
                     Plural(run.points, "point", "points") + " within a buffer of " + ShortDecimal(run.buffer, 3) +
                     ", " + Plural(run.triangles, "triangle", "triangles") + " kept, " +
                     Plural(run.nodes, "node", "nodes") + " sampled");
    return HostSucceeded;
}

// The kind of plan decides which options make sense, so DIR is looked at first. Unfitting options
// are refused and outputs are set up before the merge, so that a mistake in them does not cost the
// work of merging.
int MergeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "merge");
    const TileJobKind job = PlanFactsOf(parsed.positional[0]).job;
    if (job == TileJobKind::Volume) {
        // These options concern a written file, and a volume merge writes none. --crs is left out
        // of the list because it still serves to find the units below.
        for (const char* option : {"output", "segments", "dxf-layers", "overwrite-file", "precision"}) {
            if (parsed.Has(option))
                BadUsage(std::string("--") + option +
                         " goes with the merge of a grid or contour plan: a volume plan's merge prints the "
                         "volumes");
        }
        const MergedVolume merged = MergeVolumeTiles(parsed.positional[0]);
        // The first argument is empty because the merge command has no --units option; the units
        // then have to come from --crs or the CRS of the merged surfaces.
        SayVolume(console, merged, CoordinateUnits("", parsed.Option("crs"), merged.crs));
        return HostSucceeded;
    }
    if (job == TileJobKind::Contours) {
        ContourOutputs outputs = ContourOutputsFor(parsed, console);
        // The lines and the segments are two outputs of one merge, so they are checked against
        // each other before any tile is read.
        CheckFilesApart(parsed);
        DeliverContours(MergeContourTiles(parsed.positional[0], ThreadsOption(parsed), SegmentLimit(parsed)),
                        outputs, console);
        return HostSucceeded;
    }
    // Contour plans have returned by now, so a TIN or grid plan with either option is a mistake,
    // not something to ignore.
    if (parsed.Has("segments") || parsed.Has("dxf-layers"))
        BadUsage("--segments and --dxf-layers go with the merge of a contour plan");
    if (job == TileJobKind::Tin) {
        Output output = OutputFor(parsed, ResultShape::Triangles, console);
        DeliverTin(MergeTinTiles(parsed.positional[0]), output, console);
        return HostSucceeded;
    }
    // The remaining kind is the grid. Its output is checked against the shape of nodes first, so
    // an unsuitable -o stops the command before the tiles are stitched.
    Output output = OutputFor(parsed, ResultShape::Nodes, console);
    DeliverMerged(MergeGridTiles(parsed.positional[0]), output, console);
    return HostSucceeded;
}

// One row shared by the tile and merge tables, as SegmentLimit reads the option for both.
OptionRow AllowLarge() {
    return {
        "allow-large", 0, "",
        "a contour plan's: more than 10^8 contour segments (refused without it, unless the plan was made with it)",
        OptionKind::Flag};
}

// The table covers the options of every kind of plan, because the kind is unknown until DIR is
// read; MergeHandler then refuses those that do not fit the plan it finds.
std::vector<OptionRow> Delivery() {
    return {
        {"output", 'o', "FILE",
         "the DEM, the contour lines or the TIN: as the plan's job writes them, by the extension",
         OptionKind::Text},
        {"segments", 0, "FILE", "a contour plan's: also the contour segments, as the contours command writes them",
         OptionKind::Path},
        {"dxf-layers", 0, "LINES,INDEX", "a contour plan's: the DXF layers, as the contours command takes them",
         OptionKind::Text},
        {"threads", 0, "N", "the threads joining a contour plan's lines (default: the cores)", OptionKind::Number},
        AllowLarge(),
        {"crs", 0, "CRS", "the coordinate system written into the file (default: the surface's own)",
         OptionKind::Text},
        {"overwrite-file", 0, "", "replace a GeoPackage whole", OptionKind::Flag},
        {"precision", 0, "N", "the decimals of GeoJSON coordinates (default 3: millimetres)", OptionKind::Number},
        {"quiet", 'q', "", "say only warnings and errors", OptionKind::Flag}};
}

}  // namespace

// Adds --memory and --plan behind a command's own options. The names must match those that
// MemoryBudget and the InTiles functions look up. The list is taken by value, so the caller's
// table is left as it was unless moved in.
std::vector<OptionRow> WithTiles(std::vector<OptionRow> own) {
    own.insert(own.end(),
               {{"memory", 0, "SIZE",
                 "the memory the job may take (2G, 512M; default half the machine's): a job beyond it (about " +
                     std::to_string(BytesPerPoint) +
                     " bytes a point) runs in tiles on disk in TMPDIR, as many at once as --threads, with the same "
                     "result",
                 OptionKind::Text},
                {"plan", 0, "DIR",
                 "write the tiles and plan.json (each tile's extent, buffer and command) into DIR and stop: "
                 "scarpix-host tile DIR K runs tile K, scarpix-host merge DIR [-o FILE] delivers",
                 OptionKind::Path}});
    return own;
}

namespace {

// A point file whose job runs in tiles: beyond the memory, or --plan.
struct FileTiles {
    // In bytes, as SizeOption or half the machine's memory gives it.
    std::uint64_t memory = 0;
    // The tiles are the count the memory calls for, before RequestedTiles applies its least
    // number.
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
    // The decision has three outcomes: tiles, a whole job (none returned, with a warning when
    // tiles would have helped), or an error when --plan cannot be met. The file is only read here,
    // not moved to another CRS, so a caller told to run it whole still has its original
    // coordinates.
    FileTiles tiled;
    tiled.plan = parsed.Has("plan");
    tiled.memory = MemoryBudget(parsed);
    tiled.points = file.points.start.size();
    // A plan's tiles run wherever an engine puts them, each with the whole memory.
    tiled.tiles = TilesNeeded(tiled.points, tiled.memory, tiled.plan ? 1 : ThreadsOption(parsed));
    // Without --plan, a job that fits in the memory or a file that holds no plain points runs
    // whole without a word, since nothing was asked for that is not done.
    if (!tiled.plan && (tiled.tiles <= 1 || file.kind != UserFileKind::Points)) return std::nullopt;
    // Shapes are lines that go into the triangulation; cuts are what removes triangles afterwards.
    // They overlap in boundaries only: breaklines alone are shapes but no cut, and --max-edge
    // alone is a cut but no shape, so it needs --area and --step yet raises no warning about thin
    // triangles.
    const bool shapes = !options.breaklines.empty() || !options.boundaries.empty() || !file.breaklines.empty() ||
                        !file.boundaries.empty();
    const bool cuts = !options.boundaries.empty() || !file.boundaries.empty() || options.maxEdge > 0;
    // Contours need no grid, so this holds for them at once. A grid without cuts passes too; with
    // cuts both --area and --step must be given, one of them is not enough.
    const bool grid = needsInterval || !cuts || (parsed.Has("area") && parsed.Has("step"));
    const bool interval = !needsInterval || parsed.Has("interval");
    if (file.kind != UserFileKind::Points || !grid || !interval) {
        // A plan was asked for outright, so falling back to a whole job would not answer the
        // request; tiles chosen for the memory's sake may fall back.
        if (tiled.plan)
            Fail(std::string("--plan takes a point file") +
                 (needsInterval ? ", and --interval" : "; with a boundary or --max-edge, --area and --step"));
        // The file holds points here, as other kinds returned or failed above. The grid and
        // interval conditions cannot both be missing, because needing an interval satisfies the
        // grid condition, so testing the interval is enough to pick the message.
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
        // The warning's line is still open and each branch ends it. With --plan the job goes on to
        // tiles after the warning; otherwise it runs whole.
        if (tiled.plan) {
            console.err << "\n";
        } else {
            console.err << "; the " << SizeText(JobMemory(tiled.points)) << " job runs whole\n";
            return std::nullopt;
        }
    }
    return tiled;
}

// The tiles a request asks for: a plan of at least one, a job beyond the memory in at least four.
std::size_t RequestedTiles(std::size_t tiles, bool plan) { return std::max<std::size_t>(tiles, plan ? 1 : 4); }

// Call this once the job is known to run in tiles and before the costly work: a job that ends up
// whole may draw.
void RefuseDrawing(bool drawing, const char* job) {
    if (drawing)
        BadUsage(std::string("a ") + job +
                 " job in tiles draws nothing: leave out --svg and --png, or give more "
                 "--memory");
}

// The plan of a point file written, said; or the job's tiles about to run, said.
bool PlannedFile(const Arguments& parsed, const Console& console, const SurfaceFile& file, const FileTiles& tiled,
                 const std::string& job, const std::string& of, const GridTileRequest& request) {
    // True means the plan is on disk and the caller is done; false means only the message was said
    // and the caller must run the tiles. One planner serves grid, contours and TIN, told apart by
    // the job in the request.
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
    // The order matters: this moves the file and the options' lines into the CRS of --to, and the
    // file's own lines are joined afterwards, when they are already moved. Both the file and the
    // options are changed, and the options' lines are moved out below, so the options are not to
    // be used again.
    FitCoordinates(parsed, file, &options, command);
    AddOwnLines(options, file);
    TileLines lines;
    lines.breaklines = std::move(options.breaklines);
    lines.boundaries = std::move(options.boundaries);
    lines.maxEdge = options.maxEdge;
    return lines;
}

}  // namespace

// None means the caller runs the job whole, with the file untouched. Otherwise the grid has been
// planned, or computed and delivered, and the exit code is returned.
std::optional<int> GridInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console, Output& output,
                               bool drawing, unsigned threads) {
    TinOptions options = TinOptionsFor(parsed);
    const std::optional<FileTiles> tiled = FileTilesFor(parsed, file, options, console, "a job in tiles", false);
    if (!tiled) return std::nullopt;
    RefuseDrawing(drawing, "grid");
    GridTileRequest request;
    request.area = AreaOption(parsed);
    request.step = NumberOption(parsed, "step", true);
    request.tiles = RequestedTiles(tiled->tiles, tiled->plan);
    // Besides collecting the lines, this moves the file's points when --to is given, so it has to
    // come before the file is planned or tiled.
    request.lines = LinesFor(parsed, file, options, "grid");
    if (PlannedFile(parsed, console, file, *tiled, "grid", file.name, request)) return HostSucceeded;
    // A quiet console gets a null progress, so the tiles run without reporting. Finish comes
    // before the delivery, so that its messages follow the end of the progress display.
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedGrid merged = TiledGrid(file, request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverMerged(merged, output, console);
    return HostSucceeded;
}

// Follows the steps of GridInTiles, with an interval in place of an area and step, and two outputs
// instead of one.
std::optional<int> ContoursInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console,
                                   ContourOutputs& outputs, bool drawing, unsigned threads) {
    TinOptions options = TinOptionsFor(parsed);
    const std::optional<FileTiles> tiled =
        FileTilesFor(parsed, file, options, console, "a contour job in tiles", true);
    if (!tiled) return std::nullopt;
    RefuseDrawing(drawing, "contour");
    GridTileRequest request;
    request.job = TileJobKind::Contours;
    // The interval is sure to be given: FileTilesFor was asked to require it and returns no tiles
    // without it.
    request.interval = ContourInterval(parsed);
    request.allowLarge = parsed.Has("allow-large");
    request.tiles = RequestedTiles(tiled->tiles, tiled->plan);
    request.lines = LinesFor(parsed, file, options, "contours");
    if (PlannedFile(parsed, console, file, *tiled, "contours", "contours of " + file.name, request))
        return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    // The file is given up here, so its name and points must not be used afterwards; the delivery
    // takes the name from the merged result.
    const MergedContours merged =
        TiledContours(std::move(file), request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverContours(merged, outputs, console);
    return HostSucceeded;
}

// Lines are ruled out before FileTilesFor is asked, so what is left for it to judge is the kind of
// file and the memory.
std::optional<int> TinInTiles(const Arguments& parsed, SurfaceFile& file, const Console& console, Output& output,
                              bool drawing) {
    const TinOptions options = TinOptionsFor(parsed);
    // The vertices lines add have no texts in the bins, which the TIN's delivery writes.
    if (options.HasLines() || !file.breaklines.empty() || !file.boundaries.empty()) {
        if (parsed.Has("plan"))
            Fail("--plan of a TIN takes a point file without breaklines, boundaries or --max-edge");
        const std::size_t points = file.points.start.size();
        // The warning appears only when the job would otherwise have gone into tiles; a file that
        // fits in the memory loses nothing by running whole.
        if (file.kind == UserFileKind::Points && TilesNeeded(points, MemoryBudget(parsed)) > 1)
            console.err << "scarpix-host: warning: " << file.name << ": a TIN job in tiles takes no lines yet; the "
                        << SizeText(JobMemory(points)) << " job runs whole\n";
        return std::nullopt;
    }
    const std::optional<FileTiles> tiled = FileTilesFor(parsed, file, options, console, "a job in tiles", false);
    if (!tiled) return std::nullopt;
    RefuseDrawing(drawing, "tin");
    GridTileRequest request;
    request.job = TileJobKind::Tin;
    request.tiles = RequestedTiles(tiled->tiles, tiled->plan);
    // The lines argument is null because a job that has any returned above. The points still have
    // to be moved before they are planned or tiled.
    FitCoordinates(parsed, file, nullptr, "tin");
    if (PlannedFile(parsed, console, file, *tiled, "tin", "the TIN of " + file.name, request)) return HostSucceeded;
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedTin merged =
        TiledTin(std::move(file), request, ThreadsOption(parsed), console.quiet ? nullptr : &progress);
    progress.Finish();
    DeliverTin(merged, output, console);
    return HostSucceeded;
}

// A non-null `whole` names what keeps the job out of tiles, and is printed after "takes no" in the
// warning; with null, lines or the kind of file may still do so.
std::optional<int> VolumeInTiles(const Arguments& parsed, SurfaceFile& first, SurfaceFile& second,
                                 const Console& console, const char* whole) {
    const bool plan = parsed.Has("plan");
    const std::uint64_t memory = MemoryBudget(parsed);
    // The points of both surfaces count against one memory, so two files that would each fit can
    // together call for tiles.
    const std::size_t points = first.points.start.size() + second.points.start.size();
    const unsigned threads = ThreadsOption(parsed);
    const std::size_t tiles = TilesNeeded(points, memory, plan ? 1 : threads);
    const bool files = first.kind == UserFileKind::Points && second.kind == UserFileKind::Points;
    // As for a single file, a job that fits or that has a surface of triangles runs whole in
    // silence unless a plan was asked for.
    if (!plan && (tiles <= 1 || !files)) return std::nullopt;
    const bool lines = TinOptionsFor(parsed).HasLines() || !first.breaklines.empty() || !first.boundaries.empty() ||
                       !second.breaklines.empty() || !second.boundaries.empty();
    if (!files || lines || whole != nullptr) {
        if (plan)
            Fail(
                "--plan takes two point files without breaklines, boundaries or --max-edge, and the exact "
                "volumes alone (no --method grid or both, --area, --step, -o, --svg or --png)");
        console.err << "scarpix-host: warning: " << first.name << " and " << second.name
                    << ": a volume job in tiles takes " << (whole != nullptr ? "no " : "no lines yet")
                    << (whole != nullptr ? whole : "") << "; the " << SizeText(JobMemory(points))
                    << " job runs whole\n";
        return std::nullopt;
    }
    GridTileRequest request;
    request.job = TileJobKind::Volume;
    request.tiles = RequestedTiles(tiles, plan);
    // Both surfaces are moved before planning, since the tiles cut them at the same places and so
    // need them in the same coordinates.
    FitCoordinates(parsed, first, nullptr, "volume");
    FitCoordinates(parsed, second, nullptr, "volume");
    if (plan) {
        const fs::path dir = PathOption(parsed, "plan");
        SayPlan(console, PlanVolumeTiles(first, second, request, dir),
                "the volume of " + first.name + " against " + second.name, dir, false);
        return HostSucceeded;
    }
    // Worked out now because the first file is moved away below and its CRS with it. When --to is
    // given the coordinates are in that CRS, so it takes the place of --crs.
    const std::string units =
        CoordinateUnits(parsed.Option("units"), parsed.Option(parsed.Has("to") ? "to" : "crs"), first.crs);
    Say(console, "volume: " + first.name + " and " + second.name + ": " + GroupedCount(points) + " points, about " +
                     SizeText(JobMemory(points)) + " whole, beyond --memory " + SizeText(memory) + ": in " +
                     Plural(tiles, "tile", "tiles"));
    Progress progress(console.err, StandardErrorIsTerminal());
    const MergedVolume merged =
        TiledVolume(std::move(first), std::move(second), request, threads, console.quiet ? nullptr : &progress);
    progress.Finish();
    SayVolume(console, merged, units);
    return HostSucceeded;
}

namespace {

// A survey read a chunk at a time whose job may run in tiles; `read` says how.
struct ChunkedJob {
    ChunkedSurvey survey;
    // The phrase that ChunkedInTiles puts into its message ahead of the tile count.
    std::string read;
    std::string records;  // a LAS cloud's: how many points it holds, kept or not
};

// The smallest text a point takes: "x y z" and a line end.
constexpr std::uint64_t LeastPointBytes = 6;

// A point file of the plain text kinds, a chunk at a time: its CRS checked and
// moved by --to as FitCoordinates moves a file read whole.
std::optional<ChunkedJob> PointFileJob(const Arguments& parsed, const char* job) {
    // Returns none for whatever cannot be read in chunks, and the caller then reads the file
    // whole. The cheap tests on names and options come first, then the size, and the contents are
    // opened last.
    const fs::path file = parsed.positional[0];
    const SurfaceSource source = SourceFor(parsed);
    if (file == "-" || !IsTextSurfaceFile(file) || !source.layer.empty() || !source.surface.empty() ||
        !NotRegularFile(file).empty() || TinOptionsFor(parsed).HasLines())
        return std::nullopt;
    // A file too small to hold more points than the memory takes runs whole, as it always did.
    std::error_code error;
    // On failure the size is meaningless, so the error is tested before the bound computed from it
    // can decide anything.
    const std::uint64_t size = fs::file_size(file, error);
    // The extra byte allows for a last line without its line end: "1 2 3" is 5 bytes, and (5 + 1)
    // / 6 gives the one point it holds. The result is the most points the file could hold, not a
    // count.
    const std::uint64_t most = std::min<std::uint64_t>((size + 1) / LeastPointBytes, SIZE_MAX);
    if (error || (!parsed.Has("plan") && TilesNeeded(std::size_t(most), MemoryBudget(parsed)) <= 1))
        return std::nullopt;
    std::string head;
    // Takes the first block, of up to 1 MiB, and judges the kind of file from it without reading
    // the rest.
    FileBlocks(file, std::size_t(1) << 20)(head);
    if (KindOfUserFile(head, InputName(file), source.reading) != UserFileKind::Points) return std::nullopt;
    ChunkedJob chunked{ChunkedPointFile(file, source.reading), "read a block of lines at a time", ""};
    ChunkedSurvey& survey = chunked.survey;
    // InputCrs runs even without --to, so longitude and latitude are refused here for a job that
    // measures, just as for a file read whole.
    const std::shared_ptr<const Reprojection> moved =
        ReprojectionTo(parsed, InputCrs(parsed, survey.name, survey.crs, job), survey.name);
    if (moved) {
        survey.crs = parsed.Option("to");
        // The old reader is captured by value, as the new one replaces it in the same field and
        // must call it. The shared pointer and the name are captured by value too, since the
        // reader outlives this function. A chunk arrives const, so it is copied before its points
        // are moved.
        survey.chunks = [read = survey.chunks, moved, name = survey.name](const LasChunkTaker& take) {
            read([&](const PointList& chunk) {
                PointList points = chunk;
                Reproject(points, *moved, name);
                take(points);
            });
        };
    }
    return chunked;
}

// A LAS cloud a chunk at a time; moved to another CRS (--to) it is read whole and tiled from there.
std::optional<ChunkedJob> LasJob(const Arguments& parsed, const char* job) {
    const fs::path file = parsed.positional[0];
    std::string extension = file.extension().string();
    // tolower is undefined for a negative char, which bytes outside ASCII can be, hence the cast
    // to unsigned char. Lower case lets ".LAS" match as well.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".las" || TinOptionsFor(parsed).HasLines() || parsed.Has("to")) return std::nullopt;
    const std::uint64_t records = LasPointCount(file);
    // Every record within the memory: the points kept are too.
    const std::size_t counted = std::size_t(std::min<std::uint64_t>(records, SIZE_MAX));
    if (records == 0 || (!parsed.Has("plan") && TilesNeeded(counted, MemoryBudget(parsed)) <= 1))
        return std::nullopt;
    // The CRS returned is not used; the call is there to refuse longitude and latitude for a job
    // that measures.
    InputCrs(parsed, InputName(file), LasCrs(file), job);
    return ChunkedJob{ChunkedLas(file, SourceFor(parsed).classes), "read a chunk at a time",
                      " of " + GroupedCount(records) + " point records"};
}

// None from both means the survey cannot be chunked or surely fits in the memory, and the caller
// reads the file whole.
std::optional<ChunkedJob> ChunkedJobFor(const Arguments& parsed, const char* job) {
    if (std::optional<ChunkedJob> las = LasJob(parsed, job)) return las;
    return PointFileJob(parsed, job);
}

// The plan of a survey read a chunk at a time written (--plan); or its
// tiles planned, said and run, `run` delivering the merge of the plan in
// its directory; none when its points fit in the memory: the job runs whole.
template <typename Run>
std::optional<int> ChunkedInTiles(const Arguments& parsed, const Console& console, const ChunkedJob& chunked,
                                  GridTileRequest request, const std::string& job, const std::string& of,
                                  bool drawing, const Run& run) {
    // The request comes by value, so the memory, tiles and threads can be filled in here while the
    // caller sets what belongs to its job.
    const ChunkedSurvey& survey = chunked.survey;
    // Chosen to read well in the refusal: "a contour job in tiles", where the command itself is
    // named contours.
    const char* drawn = request.job == TileJobKind::Contours ? "contour" : JobName(request.job);
    request.memory = MemoryBudget(parsed);
    if (parsed.Has("plan")) {
        RefuseDrawing(drawing, drawn);
        // A plan is wanted even when the points fit in the memory, so at least one tile is asked
        // for; the path below leaves this unset and may get none.
        request.tiles = 1;
        const fs::path dir = PathOption(parsed, "plan");
        SayPlan(console, PlanSurveyTiles(survey, request, dir).tiles, of, dir);
        return HostSucceeded;
    }
    // The scratch directory belongs to this call, so `run` has to merge and deliver before it
    // returns, and nothing may hold on to the path afterwards.
    const ScratchDirectory scratch;
    const fs::path dir = scratch.path / "tiles";
    // Set only for tiles that run here and share the memory among threads; a plan's tiles are run
    // one by one elsewhere, each with the whole memory.
    request.threads = ThreadsOption(parsed);
    const TileCount count = PlanSurveyTiles(survey, request, dir);
    const std::string points = job + ": " + survey.name + ": " + GroupedCount(count.points) + " points" +
                               chunked.records + ", about " + SizeText(JobMemory(count.points)) + " whole";
    // The file size or record count gave only an upper bound, while planning has counted the
    // points kept. A LAS cloud filtered by class can therefore turn out to fit, and the caller
    // then reads it whole.
    if (count.tiles == 0) {
        Say(console, points + ", within --memory " + SizeText(request.memory) + ": the job runs whole");
        return std::nullopt;
    }
    // Refused only now, because a job that proved to fit has returned above and may draw.
    RefuseDrawing(drawing, drawn);
    Say(console, points + ", beyond --memory " + SizeText(request.memory) + ": " + chunked.read + ", in " +
                     Plural(count.tiles, "tile", "tiles"));
    Progress progress(console.err, StandardErrorIsTerminal());
    run(dir, console.quiet ? nullptr : &progress);
    progress.Finish();
    return HostSucceeded;
}

}  // namespace

// Tried with the file still unread: it works from the path among the arguments, and none tells the
// caller to read the file and go on from there.
std::optional<int> ChunkedGridInTiles(const Arguments& parsed, const Console& console, Output& output, bool drawing,
                                      unsigned threads) {
    const std::optional<ChunkedJob> chunked = ChunkedJobFor(parsed, "grid");
    if (!chunked) return std::nullopt;
    GridTileRequest request;
    request.area = AreaOption(parsed);
    request.step = NumberOption(parsed, "step", true);
    // The lambda holds the output and console by reference, which is sound because ChunkedInTiles
    // calls it before returning and does not keep it.
    return ChunkedInTiles(parsed, console, *chunked, request, "grid", chunked->survey.name, drawing,
                          [&](const fs::path& dir, Progress* progress) {
                              const MergedGrid merged = RunGridPlan(dir, threads, progress);
                              DeliverMerged(merged, output, console);
                          });
}

// Like ChunkedGridInTiles, but the request carries the interval and --allow-large, which the plan
// needs to hold for its tiles.
std::optional<int> ChunkedContoursInTiles(const Arguments& parsed, const Console& console, ContourOutputs& outputs,
                                          bool drawing, unsigned threads) {
    // Without an interval the file is read whole and the job decides there.
    if (!parsed.Has("interval")) return std::nullopt;
    const std::optional<ChunkedJob> chunked = ChunkedJobFor(parsed, "contours");
    if (!chunked) return std::nullopt;
    GridTileRequest request;
    request.job = TileJobKind::Contours;
    request.interval = ContourInterval(parsed);
    request.allowLarge = parsed.Has("allow-large");
    return ChunkedInTiles(parsed, console, *chunked, request, "contours", "contours of " + chunked->survey.name,
                          drawing, [&](const fs::path& dir, Progress* progress) {
                              const MergedContours merged = RunContourPlan(dir, threads, progress);
                              DeliverContours(merged, outputs, console);
                          });
}

// The request needs nothing but the kind of job: lines and --max-edge make ChunkedJobFor return
// none, so a survey that gets this far is plain points.
std::optional<int> ChunkedTinInTiles(const Arguments& parsed, const Console& console, Output& output,
                                     bool drawing) {
    const std::optional<ChunkedJob> chunked = ChunkedJobFor(parsed, "tin");
    if (!chunked) return std::nullopt;
    GridTileRequest request;
    request.job = TileJobKind::Tin;
    return ChunkedInTiles(parsed, console, *chunked, request, "tin", "the TIN of " + chunked->survey.name, drawing,
                          [&](const fs::path& dir, Progress* progress) {
                              DeliverTin(RunTinPlan(dir, ThreadsOption(parsed), progress), output, console);
                          });
}

// The row has no output option, since a tile writes its result into DIR; --threads matters to grid
// and contour tiles, the two kinds whose runs are given it.
CommandRow TileCommand() {
    return {"tile",
            "tile DIR K",
            "Runs tile K (from 0) of the plan in DIR (grid, contours, tin or volume --plan DIR): its points and a "
            "buffer around them triangulated, its nodes sampled, the contour lines through its triangles traced, "
            "its own triangles kept or the exact volumes over its triangles summed, the result into DIR. The "
            "tiles may run in any order, anywhere "
            "DIR is seen.\n",
            {{"threads", 0, "N", "the threads of the sampling (default: the cores)", OptionKind::Number},
             AllowLarge(),
             {"quiet", 'q', "", "say only warnings and errors", OptionKind::Flag}},
            TileHandler};
}

// The usage shows -o as optional because a volume plan is merged without it, and MergeHandler
// refuses it there.
CommandRow MergeCommand() {
    return {"merge", "merge DIR [-o FILE]",
            "Stitches the tiles of the plan in DIR into the one DEM, joins their pieces into the contour "
            "lines, or merges their triangles into the one TIN, the same as the job's in memory, and writes it; "
            "of a volume plan, adds the tiles' exact sums into the volumes of the job in memory and prints them "
            "as the volume command does (no -o: the grid of differences is made only in memory).\n",
            Delivery(), MergeHandler};
}

}  // namespace scarpix::host
