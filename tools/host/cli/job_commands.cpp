// The whole jobs: tin, contours, volume and grid. Each reads its options,
// runs its job, says what it did, delivers the result and draws it.
#include <algorithm>

#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/cli/options.h"
#include "host/cli/tile_commands.h"
#include "host/files/dxf_writer.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "host/jobs/deliver.h"
#include "host/jobs/pictures.h"
#include "host/jobs/whole_jobs.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// The surface as the summary names it, with the column order its points
// were read in: a file read in the wrong order shows here.
std::string SurfaceText(const Surface& surface) {
    // Only a surface made from points gets the part that counts its points, breaklines and
    // boundary rings; another gives just its triangles. Five points with one breakline and no ring
    // come out as the name, then in brackets the Delaunay of 5 points, 1 breakline and the
    // triangle count, then the columns if they are known.
    std::string made;
    if (surface.fromPoints) {
        made = "CGAL constrained Delaunay of " + Plural(surface.pointCount, "point", "points");
        if (!surface.breaklines.empty())
            made += ", " + Plural(surface.breaklines.size(), "breakline", "breaklines");
        if (!surface.boundaryRings.empty())
            made += ", " + Plural(surface.boundaryRings.size(), "boundary ring", "boundary rings");
        made += ": ";
    }
    return surface.name + (surface.part.empty() ? std::string() : " " + surface.part) + " (" + made +
           Plural(TriangleCount(surface), "triangle", "triangles") + ")" +
           (surface.written.columns.empty() ? std::string() : ", columns " + surface.written.columns);
}

// Prints the stored text of each number instead of formatting its value, so the summary adds no
// rounding of its own.
std::string GridText(const Grid& grid) {
    const Area& a = grid.area;
    return "from (" + a.x0.text + ", " + a.y0.text + ") to (" + a.xe.text + ", " + a.ye.text + "), step " +
           grid.step.text;
}

// Which volumes SayMethod states. WholeVolume is not told the choice.
enum class Method { Grid, Exact, Both };

// Exact is the default. Names are compared as written, so a capital letter is refused. BadUsage
// does not return, which is why no value follows it.
Method MethodOption(const Arguments& parsed) {
    if (!parsed.Has("method")) return Method::Exact;
    const std::string& name = parsed.Option("method");
    if (name == "grid") return Method::Grid;
    if (name == "exact") return Method::Exact;
    if (name == "both") return Method::Both;
    BadUsage("--method takes exact, grid or both, not \"" + name + "\"");
}

// Reads the positional files (the first gets the lines of the options, each
// its own) and makes each a surface on its own: a surface's TIN depends on
// nothing else the job reads. `keepTexts`: the job gives the points' texts
// after the triangulation (its result, a drawing's labels).
std::vector<Surface> LoadJob(const Arguments& parsed, const Console& console, const char* command, bool keepTexts,
                             bool pointsOnly = false, std::optional<SurfaceFile> first = std::nullopt,
                             std::optional<SurfaceFile> second = std::nullopt) {
    // Reads the --breaklines and --boundary files once, ahead of the loop, since only the first
    // surface receives them.
    const TinOptions tin = TinOptionsFor(parsed);
    std::vector<Surface> surfaces;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        // Picks the file a handler has already read, so that it is moved in and not read again,
        // which standard input could not give twice. Index 0 takes first and a later one second;
        // the test i < 2 below keeps a third file from taking second's place.
        std::optional<SurfaceFile>& given = i == 0 ? first : second;
        SurfaceFile file =
            i < 2 && given ? std::move(*given)
                           : ReadSurfaceFile(parsed.positional[i], Precision::Double, SourceFor(parsed, i == 1));
        if (pointsOnly && file.kind != UserFileKind::Points)
            Fail(file.name + " holds triangles; tin triangulates a point file");
        // Fresh for each file: the second surface starts from default options, so the lines and
        // the --max-edge of the command line do not reach it.
        TinOptions options;
        if (i == 0) options = tin;
        // With --to this changes the file in place, and for the first file the lines of the
        // options too. AddOwnLines comes after it, so that it copies the file's own lines as they
        // stand after the move.
        FitCoordinates(parsed, file, i == 0 ? &options : nullptr, command);
        AddOwnLines(options, file);
        options.keepTexts = keepTexts;
        // The file is moved away here and must not be read below this line. The options are not
        // moved, because their lines are still needed for the copy that follows.
        surfaces.push_back(WholeSurfaceOf(std::move(file), options));
        Surface& surface = surfaces.back();
        // SurfaceText counts breaklines and rings from the surface, so the lines used are stored
        // there, including the file's own that AddOwnLines put in.
        if (surface.bySurvey) {
            surface.breaklines = options.breaklines;
            surface.boundaryRings = options.boundaries;
        }
        // Warnings go straight to err and not through Say, so -q does not hide them.
        for (const std::string& warning : surface.warnings)
            console.err << "scarpix-host: warning: " << surface.name << ": " << warning << "\n";
    }
    return surfaces;
}

// Cut, fill and net to three decimals, the areas of cut and fill beside,
// in the units of the coordinates where they are known.
void SayVolumes(const Console& console, double cut, double fill, double cutArea, double fillArea,
                const std::string& units) {
    // The lines below write to console.out directly and not through Say, so quiet has to be tested
    // here.
    if (console.quiet) return;
    const std::string volume = units.empty() ? std::string() : " " + units + "\xC2\xB3";
    const std::string area = units.empty() ? std::string() : " " + units + "\xC2\xB2";
    // VolumeHandler passes the exact sums through StateSums for the drawing as well, so that the
    // drawing and the summary show the same figures.
    StatedVolumes stated = StateSums(cut, fill);
    stated.cut += volume;
    stated.fill += volume;
    stated.net += volume;
    const std::string &c = stated.cut, &f = stated.fill, &n = stated.net;
    // Right-aligns the values. For cut 1250.000, fill 75.500 and net 1174.500 the width is 8, so
    // cut gets one space before it and fill three. Sizes count bytes, and the superscript of the
    // unit takes two, but the three values carry the same suffix and so stay in line.
    const std::size_t width = std::max({c.size(), f.size(), n.size()});
    const auto line = [&](const char* name, const std::string& value, const std::string& meaning) {
        console.out << name << std::string(width - std::min(width, value.size()) + 1, ' ') << value << "   "
                    << meaning << "\n";
    };
    line("cut ", c, "(the first surface above the second), over " + FixedDecimal(cutArea, 3) + area);
    line("fill", f, "(the first surface below the second), over " + FixedDecimal(fillArea, 3) + area);
    line("net ", n, "(cut - fill)");
}

void SayUnchanged(const Console& console, double unchanged, double overlap, const std::string& units) {
    const std::string area = units.empty() ? std::string() : " " + units + "\xC2\xB2";
    Say(console, "unchanged ground (the surfaces at one height) over " + FixedDecimal(unchanged, 3) + area +
                     "; the surfaces overlap over " + FixedDecimal(overlap, 3) + area);
}

}  // namespace

// Outside the unnamed namespace, unlike its two helpers, so that code in other files can state
// exact volumes in the same words.
void SayExactVolumes(const Console& console, const survey::ExactVolumes& exact, const std::string& units) {
    SayVolumes(console, exact.cut, exact.fill, exact.cutArea, exact.fillArea, units);
    SayUnchanged(console, exact.unchangedArea, exact.overlapArea, units);
}

namespace {

// The volumes by the method asked for; with both, their difference.
void SayMethod(const Console& console, Method method, const VolumeJob& job, const std::string& units) {
    const GridVolumes& grid = job.sums;
    // Dereferenced before the method is looked at, so job.exact must hold a value even when only
    // the grid's volumes are stated.
    const survey::ExactVolumes& exact = *job.exact;
    if (method != Method::Exact) {
        if (method == Method::Both) Say(console, "grid method (sums over the nodes):");
        SayVolumes(console, grid.cut, grid.fill, grid.cutArea, grid.fillArea, units);
        if (method == Method::Grid) {
            // The overlap is the sum of its three parts: 40 of cut, 25 of fill and 5 unchanged
            // make 70. With both methods this line is not reached, and only the exact overlap is
            // stated.
            const double nodes = grid.cutArea + grid.fillArea + grid.unchangedArea;
            SayUnchanged(console, grid.unchangedArea, nodes, units);
            return;
        }
    }
    if (method == Method::Both) Say(console, "exact method (the overlay of the two surfaces' triangles):");
    SayExactVolumes(console, exact, units);
    if (method != Method::Both) return;
    // Subtracts the unrounded sums, so the last digit can differ from what subtracting the printed
    // figures would give.
    Say(console, "grid - exact: cut " + FixedDecimal(grid.cut - exact.cut, 3) + ", fill " +
                     FixedDecimal(grid.fill - exact.fill, 3) + ", net " + FixedDecimal(grid.net - exact.net, 3));
}

// Without --crs the results carry the coordinate system the input names.
void TakeCrs(Output& output, const Surface& surface) {
    // Only fills a gap: a CRS that OutputFor took from --to or --crs stays. It must run once the
    // surface is loaded and before Deliver, which writes with this CRS.
    if (output.crs.empty()) output.crs = surface.crs;
}

// The contour segments a job would make, refused beyond what a user can
// mean (a tiny interval over a tall surface) unless --allow-large.
void CheckContourSize(const Arguments& parsed, const Surface& surface, const Interval& interval) {
    // With --allow-large not even the estimate is made. Otherwise it is compared with
    // MostContourSegments before the contouring starts.
    if (parsed.Has("allow-large")) return;
    CheckContourSegments(ContourSegmentEstimate(surface, interval), MostContourSegments, interval.dz.text,
                         surface.name);
}

}  // namespace

// Tries three ways in turn. ChunkedTinInTiles gets the arguments alone, before the file is read
// here; TinInTiles gets the file once it is read; if both return nothing, the whole TIN is made in
// memory. A value from either of the first two is the exit code, and the job is over.
int TinHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "tin");
    // Called for its checks alone, with the result dropped: a bad --columns, --classes or
    // --threads stops the job before the surface is read.
    SourceFor(parsed);
    Output output = OutputFor(parsed, ResultShape::Triangles, console);
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    ThreadsOption(parsed);
    if (const std::optional<int> tiled = ChunkedTinInTiles(parsed, console, output, drawing.Wanted()))
        return *tiled;
    SurfaceFile file = ReadSurfaceFile(parsed.positional[0], Precision::Double, SourceFor(parsed));
    if (const std::optional<int> tiled = TinInTiles(parsed, file, console, output, drawing.Wanted())) return *tiled;
    // The points' texts are kept only if a result or a drawing is to show them. The argument true
    // makes LoadJob refuse a file that holds triangles.
    std::vector<Surface> surfaces =
        LoadJob(parsed, console, "tin", !output.file.empty() || drawing.Wanted(), true, std::move(file));
    Surface& surface = surfaces[0];
    // The order a TIN in tiles reproduces, each tile writing its share of it;
    // the other jobs keep the triangulation's (a volume sums in its order).
    if (surface.bySurvey) survey::SortCanonically(surface.mesh.triangles);
    TakeCrs(output, surface);
    Say(console, "tin: " + SurfaceText(surface));
    // The result holds every triangle's corners: made only to be delivered.
    if (!output.file.empty()) Deliver(ResultOf(surface), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface), console);
    return HostSucceeded;
}

int ContoursHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "contours");
    SourceFor(parsed);
    // Stays empty without --interval. WholeContours then settles the interval, and the summary
    // prints job.interval, the one in use.
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    ContourOutputs outputs = ContourOutputsFor(parsed, console);
    // References into outputs, so that the CRS TakeCrs fills in below reaches the objects that are
    // delivered.
    Output& output = outputs.lines;
    Output& segments = outputs.segments;
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    const unsigned threads = ThreadsOption(parsed);
    if (const std::optional<int> tiled =
            ChunkedContoursInTiles(parsed, console, outputs, drawing.Wanted(), threads))
        return *tiled;
    SurfaceFile file = ReadSurfaceFile(parsed.positional[0], Precision::Double, SourceFor(parsed));
    if (const std::optional<int> tiled = ContoursInTiles(parsed, file, console, outputs, drawing.Wanted(), threads))
        return *tiled;
    const std::vector<Surface> surfaces =
        LoadJob(parsed, console, "contours", drawing.Wanted(), false, std::move(file));
    const Surface& surface = surfaces[0];
    TakeCrs(output, surface);
    TakeCrs(segments, surface);
    // Only an interval the user gave can be checked here; one left open is not known until
    // WholeContours has run.
    if (interval) CheckContourSize(parsed, surface, Interval{*interval});
    const ContoursJob job =
        WholeContours(surface, interval ? std::optional<Interval>(Interval{*interval}) : std::nullopt, threads);
    Say(console,
        "contours: " + SurfaceText(surface) + ", interval " + job.interval.dz.text + ": " + LinesText(job));
    // The lines go first. If both outputs name one GeoPackage, ContourOutputsFor has cleared
    // overwriteFile for the segments, so the second delivery keeps the layer of the first. In the
    // other order, lines written with --overwrite-file could replace the segments.
    Deliver(ResultOf(job), output);
    Deliver(SegmentsOf(job), segments);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface, job), console);
    return HostSucceeded;
}

int VolumeHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    // VolumeForm gives an empty Handler for two plain surfaces. Any other form takes over the
    // whole command here, and the checks below, such as the one for exactly two files, do not run
    // for it.
    if (const Handler form = VolumeForm(parsed)) return form(parsed, out, err);
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 2, "volume");
    SourceFor(parsed);
    // Standard input can be read to its end only once, so a second read would find nothing.
    if (parsed.positional[0] == "-" && parsed.positional[1] == "-")
        BadUsage("only one surface can come from standard input");
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    const std::optional<Area> area = AreaOption(parsed);
    const Method method = MethodOption(parsed);
    Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const std::optional<Number> interval = NumberOption(parsed, "interval", true);
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    // Comes after DrawingFor because it needs to know whether a drawing is wanted; in this handler
    // the interval serves nothing else.
    if (interval && !drawing.Wanted())
        BadUsage("--interval goes with --svg FILE or --png FILE: the contours of the drawing");
    const unsigned threads = ThreadsOption(parsed);
    SurfaceFile firstFile = ReadSurfaceFile(parsed.positional[0], Precision::Double, SourceFor(parsed));
    SurfaceFile secondFile = ReadSurfaceFile(parsed.positional[1], Precision::Double, SourceFor(parsed, true));
    // What only the job in memory makes: the grid of differences, a drawing.
    const char* whole = method != Method::Exact ? "--method grid or both"
                        : area                  ? "--area"
                        : step                  ? "--step"
                        : !output.file.empty()  ? "-o (the grid of differences)"
                        : drawing.Wanted()      ? "a drawing"
                                                : nullptr;
    // Here whole names the first thing asked for that needs the job in memory, or is null. With
    // the exact method, --step and -o given and no --area, it is "--step", because the step is
    // tested before the output.
    if (const std::optional<int> tiled = VolumeInTiles(parsed, firstFile, secondFile, console, whole))
        return *tiled;
    const std::vector<Surface> surfaces =
        LoadJob(parsed, console, "volume", drawing.Wanted(), false, std::move(firstFile), std::move(secondFile));
    // The order of the files sets the sign: cut is where the first surface lies above the second,
    // so swapping them swaps cut and fill.
    const Surface& first = surfaces[0];
    const Surface& second = surfaces[1];
    TakeCrs(output, first);
    // The drawing gets contours of the first surface only, so only its size is checked.
    if (interval) CheckContourSize(parsed, first, Interval{*interval});
    const VolumeJob job = WholeVolume(first, second, area, step, threads);
    Say(console, "volume: " + SurfaceText(first) + " against " + SurfaceText(second));
    Say(console, "grid: " + GridText(job.grid.grid) + ": " + std::to_string(job.grid.plan.Nodes()) + " nodes, " +
                     std::to_string(job.differences.size()) + " on both surfaces");
    Say(console, "nodes outside a surface: " + std::to_string(job.outside.size()) + " (counted in no volume)");
    // With --to the coordinates have been moved to that CRS, so its name is passed on instead of
    // the one from --crs.
    SayMethod(console, method, job,
              CoordinateUnits(parsed.Option("units"), parsed.Option(parsed.Has("to") ? "to" : "crs"), first.crs));
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) {
        // Declared outside the if, because PictureOf takes a pointer to it; without --interval
        // that pointer is null.
        std::optional<ContoursJob> contours;
        if (interval) contours = WholeContours(first, Interval{*interval}, threads);
        Picture picture = PictureOf(first, second, job, contours ? &*contours : nullptr);
        // The drawing states the volumes the summary states: the exact ones unless only the grid's were asked.
        if (method != Method::Grid) {
            picture.volumes = StateSums(job.exact->cut, job.exact->fill);
            picture.volumeAreas = std::pair{job.exact->cutArea, job.exact->fillArea};
        }
        WriteDrawing(drawing, picture, console);
    }
    return HostSucceeded;
}

int GridHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    ExpectPositional(parsed, 1, "grid");
    SourceFor(parsed);
    // Step and area may both be missing. WholeGrid gets them as they are, and the summary prints
    // the grid the job settled on.
    const std::optional<Number> step = NumberOption(parsed, "step", true);
    const std::optional<Area> area = AreaOption(parsed);
    Output output = OutputFor(parsed, ResultShape::Nodes, console);
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    const unsigned threads = ThreadsOption(parsed);
    // Runs before the file is read and so gets only the arguments; GridInTiles below gets the
    // file. An empty return means the next way is tried, ending with the grid made in memory.
    if (const std::optional<int> tiled = ChunkedGridInTiles(parsed, console, output, drawing.Wanted(), threads))
        return *tiled;
    SurfaceFile file = ReadSurfaceFile(parsed.positional[0], Precision::Double, SourceFor(parsed));
    if (const std::optional<int> tiled = GridInTiles(parsed, file, console, output, drawing.Wanted(), threads))
        return *tiled;
    const std::vector<Surface> surfaces =
        LoadJob(parsed, console, "grid", drawing.Wanted(), false, std::move(file));
    const Surface& surface = surfaces[0];
    TakeCrs(output, surface);
    const GridJob job = WholeGrid(surface, area, step, threads);
    // The counts differ in meaning: plan.Nodes() is the whole grid, job.nodes holds the nodes that
    // got a height and job.outside those off the surface.
    Say(console, "grid: " + SurfaceText(surface) + " on the grid " + GridText(job.grid.grid) + ": " +
                     Plural(std::size_t(job.grid.plan.Nodes()), "node", "nodes") + ", " +
                     std::to_string(job.nodes.size()) + " with a height (sampled on the TIN)");
    Say(console, "nodes outside the surface: " + std::to_string(job.outside.size()));
    Deliver(ResultOf(job), output);
    if (drawing.Wanted()) WriteDrawing(drawing, PictureOf(surface, job), console);
    return HostSucceeded;
}

}  // namespace scarpix::host
