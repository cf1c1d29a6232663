// The earthworks commands: sections along an alignment, long profiles, a
// stockpile on its base and the volumes of zones (the last two forms of
// volume). Each reads its options, runs its job, says what it found and
// writes what was asked.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/base/host_text.h"
#include "host/cli/handlers.h"
#include "host/cli/host_cli.h"
#include "host/cli/options.h"
#include "host/files/gis_export.h"
#include "host/files/host_files.h"
#include "host/jobs/earthworks_jobs.h"
#include "host/jobs/whole_jobs.h"
#include "host/process/png_render.h"

namespace scarpix::host {

namespace {

namespace fs = std::filesystem;

// A surface as the summaries name it.
std::string Named(const Surface& surface) {
    // The part goes between the name and the triangle count with one space before it, so a surface
    // without a part leaves no double space.
    return surface.name + (surface.part.empty() ? std::string() : " " + surface.part) + " (" +
           Plural(TriangleCount(surface), "triangle", "triangles") + ")";
}

// Each positional file a surface of its own, the first with the options'
// lines, each with its own; `design`: the second is read as a design.
// `source`: the first surface's own CRS, that lines read beside are in.
std::vector<Surface> LoadSurfaces(const Arguments& parsed, const Console& console, const TinOptions& tin,
                                  bool design, const char* command, std::string* source = nullptr) {
    // The result keeps the order of the positional files. The zones and sections handlers rely on
    // that: index 0 is the ground with the command line's lines, index 1 the design.
    std::vector<Surface> surfaces;
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        // With `design` false, as the profile and the stockpile pass it, the second file is read
        // in the same way as the first.
        SurfaceFile file =
            ReadSurfaceFile(parsed.positional[i], Precision::Double, SourceFor(parsed, design && i == 1));
        // Files after the first start from default options, so breaklines and boundaries given on
        // the command line shape the first surface alone.
        TinOptions options;
        if (i == 0) options = tin;
        // The options are handed over for the first file only, since the other files have no
        // command line lines to fit. This has to come before the merge below, while the options
        // hold just the command line's lines and the file still holds its own.
        const std::string crs = FitCoordinates(parsed, file, i == 0 ? &options : nullptr, command);
        if (i == 0 && source != nullptr) *source = crs;
        // The two kinds of lines combine differently. Breaklines add up, the command line's first
        // and then the file's. Boundaries do not: the file's are used only if the command line
        // gave none. Other kinds of file skip this, and their own lines are not looked at here.
        if (file.kind == UserFileKind::Points) {
            options.breaklines.insert(options.breaklines.end(), file.breaklines.begin(), file.breaklines.end());
            if (options.boundaries.empty()) options.boundaries = file.boundaries;
        }
        // The file is moved from here, so nothing after this line may read it. Later messages take
        // the name from the finished surface.
        surfaces.push_back(WholeSurfaceOf(std::move(file), options));
        for (const std::string& warning : surfaces.back().warnings)
            console.err << "scarpix-host: warning: " << surfaces.back().name << ": " << warning << "\n";
    }
    return surfaces;
}

// A warning does not stop the job: the caller goes on and may still return HostSucceeded.
void Warn(const Console& console, const std::string& line) {
    console.err << "scarpix-host: warning: " << line << "\n";
}

// The first line of a line file: an alignment, a profile's line.
std::vector<Corner<double>> FirstLine(const Arguments& parsed, const std::string& option, const char* command) {
    // The option's name picks the wording, so a new caller with a third option would get the
    // profile's sentence.
    if (!parsed.Has(option))
        BadUsage(std::string(command) + " needs --" + option + " LINE: the line " +
                 (option == "alignment" ? "the stations go along" : "the profile follows"));
    // The layer's option is named after the line's own: --alignment goes with --alignment-layer,
    // --along with --along-layer.
    const std::vector<survey::Polyline> lines =
        ReadLinesFile(PathOption(parsed, option), LineUse::Breaklines, parsed.Option(option + "-layer"));
    // Only the first line is looked at. If it has fewer than two vertices the command fails, even
    // when a later line in the file is longer. The test for an empty list comes first because
    // front() needs an element.
    if (lines.empty() || lines.front().size() < 2)
        Fail(InputName(PathOption(parsed, option)) + " holds no line of two vertices");
    return lines.front();
}

// The result is read through without a test, so the option has to be present. The callers check
// Has first; do the same in new ones.
double Positive(const Arguments& parsed, const std::string& name) {
    return NumberOption(parsed, name, true)->value;
}

// A number that may be zero, never below.
double NotNegative(const Arguments& parsed, const std::string& name) {
    // As with Positive, the option must be present, because the result is not tested before it is
    // read.
    const double value = NumberOption(parsed, name, false)->value;
    // Written as a negated comparison so that a NaN, for which each comparison is false, is
    // refused along with negative numbers.
    if (!(value >= 0)) BadUsage("--" + name + " needs a number of at least 0, not \"" + parsed.Option(name) + "\"");
    return value;
}

// -o's format among those the command writes.
OutputFormat OutputOf(const Arguments& parsed, const std::vector<OutputFormat>& formats, const std::string& known,
                      const char* command) {
    // Unknown is the answer for "no -o". The handlers compare the result with the formats they
    // write, so Unknown matches none of them and no output file is written.
    if (!parsed.Has("output")) return OutputFormat::Unknown;
    const fs::path file = PathOption(parsed, "output");
    const OutputFormat format = FormatOfPath(file);
    // The allowed formats do not include Unknown, so a path whose format is not recognised is
    // refused here as well. The handlers call this before they read the surfaces, which makes a
    // wrong file name fail early.
    if (file.empty() || file == "-" || std::find(formats.begin(), formats.end(), format) == formats.end())
        BadUsage(std::string("-o of ") + command + " takes " + known + ", not \"" + file.string() + "\"");
    return format;
}

// Call this after the write has returned, so that the line does not announce a file whose writing
// failed.
void Written(const Console& console, const fs::path& file, OutputFormat format, const std::string& what) {
    Say(console, "written: " + file.string() + " (" + FormatName(format) + ", " + what + ")");
}

// The sheet as SVG and PNG, as asked.
void WriteSheet(const Drawing& drawing, const drawing::SheetLayout& layout, const Console& console) {
    if (drawing.Wanted()) WriteDrawingFiles(drawing, drawing::RenderSheetSvg(layout), console);
}

// titleLines needs at least one entry, because a title from the drawing options replaces the front
// one. The remaining lines stay, and the date goes last. Sections along A, ground: G with a title
// T and a date D becomes T, ground: G, date D.
drawing::SheetPlan PlanOf(const Arguments& parsed, const Drawing& drawing, double exaggeration,
                          std::vector<std::string> titleLines) {
    drawing::SheetPlan plan;
    // Without --scale the plan keeps its default scale. The handlers have already read the option
    // once, so a bad value does not get this far.
    if (parsed.Has("scale")) plan.scale = Positive(parsed, "scale");
    plan.exaggeration = exaggeration;
    if (drawing.title) titleLines.front() = *drawing.title;
    if (!drawing.date.empty()) titleLines.push_back("date " + drawing.date);
    plan.titleLines = std::move(titleLines);
    return plan;
}

// --stations C1,C2,...: increasing chainages within the alignment.
std::vector<double> StationList(const std::string& text, double length) {
    // The text is split at commas and each item is checked as it comes, so the first bad one is
    // named in the refusal. A trailing comma adds no item: "0,50," gives two chainages.
    std::vector<double> chainages;
    std::string item;
    std::istringstream items(text);
    while (std::getline(items, item, ',')) {
        if (!IsUserNumber(item, Precision::Double)) BadUsage("--stations: \"" + item + "\" is not a number");
        const double c = NumberOf(item).value;
        // The limit is widened by a tiny share of the length, because the length is a sum of
        // rounded square roots and a station meant for the very end could otherwise fall outside.
        // On a length of 1000 the allowance is 0.000000001.
        if (c < 0 || c > length * (1 + 1e-12))
            BadUsage("--stations: " + item + " lies off the alignment (chainages 0 to " + FixedDecimal(length, 3) +
                     ")");
        // An equal chainage is refused too: "10,10" fails on its second item. The list therefore
        // holds strictly increasing values.
        if (!chainages.empty() && !(c > chainages.back())) BadUsage("--stations needs increasing chainages");
        chainages.push_back(c);
    }
    // Reached with an empty text, for which the loop finds no item.
    if (chainages.empty()) BadUsage("--stations needs chainages C1,C2,...");
    return chainages;
}

// Length in plan: heights do not count. A segment from (0, 0) to (3, 4) adds 5 whatever its slope.
// A line with fewer than two vertices gives 0.
double LengthOf(const std::vector<Corner<double>>& line) {
    double length = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

// Aligns to the right by padding on the left: "12.500" in a width of 12 gets six spaces. A longer
// text is kept whole and pushes the rest of its line along. The comparison comes before the
// subtraction because the sizes are unsigned and would wrap around to a huge count.
std::string Column(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Prints one of two tables. With a design it goes by job.rows, the end areas with their running
// totals; without one there are no areas to show, so it goes by the stations and gives their
// position and ground width. The widths in the heading must match those in the rows below it.
void SayStations(const Console& console, const SectionsJob& job) {
    if (job.withDesign) {
        Say(console, Column("chainage", 12) + Column("cut area", 12) + Column("fill area", 12) + Column("cut", 13) +
                         Column("fill", 13) + Column("total cut", 13) + Column("total fill", 13) +
                         Column("mass haul", 13));
        for (const survey::EndAreaRow& r : job.rows) {
            Say(console, Column(FixedDecimal(r.chainage, 3), 12) + Column(FixedDecimal(r.cutArea, 3), 12) +
                             Column(FixedDecimal(r.fillArea, 3), 12) + Column(FixedDecimal(r.cut, 3), 13) +
                             Column(FixedDecimal(r.fill, 3), 13) + Column(FixedDecimal(r.totalCut, 3), 13) +
                             Column(FixedDecimal(r.totalFill, 3), 13) + Column(FixedDecimal(r.massHaul, 3), 13));
        }
        return;
    }
    Say(console, Column("chainage", 12) + Column("x", 16) + Column("y", 16) + Column("ground width", 14));
    for (const SectionStation& s : job.stations) {
        // Adds up the pieces' own extents, so gaps in the ground do not count: pieces from -10 to
        // -2 and from 3 to 10 give 8 + 7 = 15, not 20. Each piece must hold at least one point for
        // front and back.
        double width = 0;
        for (const survey::SectionPiece& p : s.ground)
            width += p.points.back().chainage - p.points.front().chainage;
        Say(console, Column(FixedDecimal(s.station.chainage, 3), 12) + Column(FixedDecimal(s.station.x, 3), 16) +
                         Column(FixedDecimal(s.station.y, 3), 16) + Column(FixedDecimal(width, 3), 14));
    }
}

// Turns the stations into the rows of the CSV, in the same order.
std::vector<SectionRow> RowsOf(const SectionsJob& job) {
    std::vector<SectionRow> rows;
    for (std::size_t i = 0; i < job.stations.size(); ++i) {
        const SectionStation& s = job.stations[i];
        // The ground width starts at zero and is summed over the pieces below, by the same rule as
        // in SayStations.
        SectionRow row{s.station.x, s.station.y, 0, {}};
        for (const survey::SectionPiece& p : s.ground)
            row.groundWidth += p.points.back().chainage - p.points.front().chainage;
        // With a design, job.rows must run parallel to job.stations, since one index serves both.
        // Without one, job.rows is not touched and the row carries just the chainage.
        row.areas = job.withDesign ? job.rows[i] : survey::EndAreaRow{s.station.chainage};
        rows.push_back(row);
    }
    return rows;
}

// The surfaces must be those the job was made from, in the same order. The second is read only
// with a design, so a single surface is enough otherwise.
std::vector<CrossSectionXml> XmlSectionsOf(const SectionsJob& job, const std::vector<Surface>& surfaces) {
    std::vector<CrossSectionXml> sections;
    for (const SectionStation& s : job.stations) {
        CrossSectionXml section;
        section.chainage = s.station.chainage;
        // The ground goes in first and the design, if there is one, after it.
        section.surfaces.push_back({surfaces[0].name, s.ground});
        if (job.withDesign) {
            section.surfaces.push_back({surfaces[1].name, s.design});
            section.description =
                "cut area " + FixedDecimal(s.areas.cut, 3) + ", fill area " + FixedDecimal(s.areas.fill, 3);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// "level" is not among the names: a level base is chosen by --level with its height. No return
// follows the refusal, so this function depends on BadUsage not coming back.
survey::BaseKind BaseOption(const std::string& name) {
    if (name == "lowest") return survey::BaseKind::lowest;
    if (name == "mean") return survey::BaseKind::mean;
    if (name == "plane") return survey::BaseKind::plane;
    if (name == "toe") return survey::BaseKind::toe;
    BadUsage("--base takes lowest, mean, plane or toe, not \"" + name + "\"");
}

// Options of the two-surface volume that a stockpile or a zones job does not take.
void RefuseOptions(const Arguments& parsed, const std::vector<const char*>& names, const std::string& form) {
    // Stops at the first name that is present, so the order of the list decides which option the
    // message mentions when several are wrong.
    for (const char* name : names) {
        if (parsed.Has(name)) BadUsage(std::string("--") + name + " does not go with " + form);
    }
}

void SayBaseVolumes(const Console& console, const survey::ExactVolumes& v) {
    const std::string above = FixedDecimal(v.cut, 3), below = FixedDecimal(v.fill, 3), net = FixedDecimal(v.net, 3);
    // The widest of the three numbers sets the column, a minus sign included, and one space is
    // added. With 1234.500, 20.000 and 1214.500 the width is 8, so 20.000 is set in 9 places with
    // three spaces before it.
    const std::size_t width = std::max({above.size(), below.size(), net.size()});
    Say(console, "above the base " + Column(above, width + 1) + "   over " + FixedDecimal(v.cutArea, 3));
    Say(console, "below the base " + Column(below, width + 1) + "   over " + FixedDecimal(v.fillArea, 3));
    Say(console, "net            " + Column(net, width + 1) + "   (above - below)");
}

// Checks the options first, then takes the toe out of the boundaries, loads the surface, fits the
// toe to it and measures. VolumeForm chooses this handler when --base or --level is present, and
// the code below relies on that.
int StockpileHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    if (parsed.positional.size() != 1)
        BadUsage(
            "a stockpile's volume takes one surface: volume SURFACE --boundary TOE --base "
            "lowest|mean|plane|toe, or volume SURFACE --level H");
    RefuseOptions(parsed,
                  {"output", "svg", "png", "step", "area", "method", "interval", "design-layer", "design-surface",
                   "crs", "precision", "overwrite-file"},
                  "a stockpile on its base");
    if (parsed.Has("base") && parsed.Has("level")) BadUsage("--base and --level exclude each other");
    // The named bases need a ring to be worked out from. --level gives the height itself, so it
    // may stand without a boundary.
    if (parsed.Has("base") && !parsed.Has("boundary"))
        BadUsage("--base goes with --boundary TOE: the stockpile's toe ring, on the surface");
    survey::BaseChoice choice;
    if (parsed.Has("base")) {
        choice.kind = BaseOption(parsed.Option("base"));
    } else {
        choice.kind = survey::BaseKind::level;
        // Reading through the result is sound here because VolumeForm lets no call through without
        // --base or --level, and --base took the other branch.
        choice.level = NumberOption(parsed, "level", false)->value;
    }
    // The results of these calls are dropped; they are made so that whatever they refuse is
    // refused before the surface is read.
    DrawingFor(parsed);
    CheckFilesApart(parsed);
    SourceFor(parsed);
    ThreadsOption(parsed);
    TinOptions tin = TinOptionsFor(parsed);
    // Stays empty when there is no boundary, which is possible with --level only.
    std::optional<std::vector<Corner<double>>> toe;
    if (!tin.boundaries.empty()) {
        // A copy, since the boundaries are cleared below.
        toe = tin.boundaries.front();
        if (tin.boundaries.size() > 1)
            Warn(console, PathOption(parsed, "boundary").string() + " holds " +
                              Plural(tin.boundaries.size(), "ring", "rings") + ": the first is the toe");
    }
    tin.boundaries.clear();  // the toe, not an outline of the surface
    // Filled in by LoadSurfaces, so the toe can be fitted only after the load.
    std::string source;
    const std::vector<Surface> surfaces = LoadSurfaces(parsed, console, tin, false, "volume", &source);
    const Surface& surface = surfaces[0];
    if (toe) {
        // FitLines works in place on a list of lines, so the single ring is wrapped in a list and
        // taken out again afterwards.
        std::vector<survey::Polyline> ring{*toe};
        FitLines(parsed, ring, source, PathOption(parsed, "boundary").string());
        toe = ring.front();
    }
    const std::string toeName = parsed.Has("boundary") ? InputName(PathOption(parsed, "boundary")) : std::string();
    const StockpileJob job = WholeStockpile(surface, toe, choice, toeName);
    if (job.wholeSurface) {
        Say(console, "volume: " + Named(surface) + " above and below a level base under the whole surface");
    } else {
        Say(console, "volume: " + Named(surface) + " on its base inside the toe " + toeName + " (" +
                         Plural(job.toeVertices, "vertex", "vertices") + ")");
    }
    Say(console, "base: " + job.baseText);
    SayBaseVolumes(console, job.volumes);
    return HostSucceeded;
}

bool IsGisPolygonFormat(OutputFormat format) {
    return format == OutputFormat::GeoPackage || format == OutputFormat::GeoJson ||
           format == OutputFormat::Shapefile;
}

void SayZones(const Console& console, const ZonesJob& job) {
    // Four is the width of the heading "zone", the least the first column needs.
    std::size_t nameWidth = 4;
    for (const ZoneRow& z : job.zones) nameWidth = std::max(nameWidth, z.name.size());
    // Names are aligned to the left and values to the right. Taking the smaller of the two sizes
    // keeps the unsigned subtraction from wrapping if a name were wider than the column.
    const auto row = [&](const std::string& name, const std::vector<std::string>& values) {
        std::string line = name + std::string(nameWidth - std::min(nameWidth, name.size()), ' ');
        for (const std::string& v : values) line += Column(v, 13);
        Say(console, line);
    };
    row("zone", {"cut", "fill", "net", "cut area", "fill area"});
    for (const ZoneRow& z : job.zones) {
        const survey::ExactVolumes& v = z.volumes;
        row(z.name, {FixedDecimal(v.cut, 3), FixedDecimal(v.fill, 3), FixedDecimal(v.net, 3),
                     FixedDecimal(v.cutArea, 3), FixedDecimal(v.fillArea, 3)});
    }
    // One wording for both closing lines, so that the sum of the zones can be compared with the
    // whole overlap figure by figure.
    const auto stated = [](const survey::ExactVolumes& v) {
        return "cut " + FixedDecimal(v.cut, 3) + ", fill " + FixedDecimal(v.fill, 3) + ", net " +
               FixedDecimal(v.net, 3) + ", over " + FixedDecimal(v.overlapArea, 3);
    };
    Say(console, "sum of the zones: " + stated(job.sum));
    Say(console, "the whole overlap (exact): " + stated(job.whole));
}

// Options and output are checked before the zones and the surfaces are read, so a usage mistake
// costs no computing. After that the order is fixed: load the surfaces, fit the zones to the first
// one's CRS, measure, report, write.
int ZonesHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    // The code below uses surfaces[1] without a test and so depends on there being two files.
    ExpectPositional(parsed, 2, "volume");
    RefuseOptions(parsed, {"svg", "png", "step", "area", "interval"}, "--zones");
    // --method exact is accepted, as it asks for what is done anyway.
    if (parsed.Has("method") && parsed.Option("method") != "exact")
        BadUsage("--zones measures by the exact method only: --method exact");
    const OutputFormat format =
        OutputOf(parsed, {OutputFormat::GeoPackage, OutputFormat::GeoJson, OutputFormat::Shapefile},
                 ".gpkg, .geojson, .json or .shp (the zones' polygons)", "volume --zones");
    ExportOptions options{parsed.Option("crs"), "zones", 3, parsed.Has("overwrite-file"), 0, 0};
    if (parsed.Has("precision")) {
        const std::string text = parsed.Option("precision");
        char* end = nullptr;
        // strtol stops at the first character it cannot use, so "3x" leaves end at the x and is
        // refused. An empty text leaves end on the terminator and needs its own test. A number too
        // large for long comes back as the largest long and fails the upper limit.
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < 0 || value > 15)
            BadUsage("--precision needs a whole number from 0 to 15, not \"" + text + "\"");
        options.precision = int(value);
    }
    // CheckExport's errors are turned into usage errors, so an unsuitable output or CRS is
    // reported like any other wrong option and before the work begins.
    if (IsGisPolygonFormat(format)) {
        try {
            CheckExport(PathOption(parsed, "output"), ResultShape::Lines, options.crs);
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    } else if (parsed.Has("crs") || parsed.Has("precision") || parsed.Has("overwrite-file")) {
        // No -o was given if this is reached, because OutputOf has refused the other formats.
        // These options would then have nothing to act on.
        BadUsage("--crs, --precision and --overwrite-file go with -o FILE, the zones' polygons");
    }
    // Here --overwrite-file implies an output file, as the branch above has refused it without
    // one.
    if (parsed.Has("overwrite-file")) {
        try {
            CheckNotLocked(PathOption(parsed, "output"));
        } catch (const HostError& error) {
            BadUsage(error.message);
        }
    }
    CheckFilesApart(parsed);
    SourceFor(parsed);
    ThreadsOption(parsed);
    // Read in their own coordinates; they are fitted only after LoadSurfaces has found the source
    // CRS.
    std::vector<survey::Polyline> zones =
        ReadLinesFile(PathOption(parsed, "zones"), LineUse::Boundary, parsed.Option("zones-layer"));
    if (zones.empty()) Fail(InputName(PathOption(parsed, "zones")) + " holds no zone (a closed ring)");
    std::string source;
    const std::vector<Surface> surfaces =
        LoadSurfaces(parsed, console, TinOptionsFor(parsed), true, "volume", &source);
    // Has to come before WholeZones, so that zones and surfaces are measured in the same
    // coordinates.
    FitLines(parsed, zones, source, PathOption(parsed, "zones").string());
    const ZonesJob job = WholeZones(surfaces[0], surfaces[1], zones);
    Say(console, "volume: " + Named(surfaces[0]) + " against " + Named(surfaces[1]) + " in " +
                     Plural(job.zones.size(), "zone", "zones") + " of " + InputName(PathOption(parsed, "zones")));
    SayZones(console, job);
    if (parsed.Has("zones-csv")) {
        WriteFileBytes(PathOption(parsed, "zones-csv"), ZonesCsv(job.zones));
        Written(console, PathOption(parsed, "zones-csv"), OutputFormat::Csv,
                Plural(job.zones.size(), "zone", "zones"));
    }
    if (IsGisPolygonFormat(format)) {
        // --crs wins; otherwise the first surface's CRS is used, which is known only after the
        // load.
        if (options.crs.empty()) options.crs = surfaces[0].crs;
        std::vector<AttributedPolygon> polygons;
        for (std::size_t i = 0; i < job.zones.size(); ++i) {
            const survey::ExactVolumes& v = job.zones[i].volumes;
            // job.rings and job.zones run parallel. Each polygon has one ring, and its values must
            // keep the order of the column names passed to ExportPolygons below: a swap in one
            // list alone would put volumes under the wrong heading.
            polygons.push_back({{job.rings[i]}, job.zones[i].name, {v.cut, v.fill, v.net, v.cutArea, v.fillArea}});
        }
        ExportPolygons(PathOption(parsed, "output"), polygons, {"cut", "fill", "net", "cut_area", "fill_area"},
                       options);
        Written(console, PathOption(parsed, "output"), format, Plural(polygons.size(), "zone", "zones"));
    }
    return HostSucceeded;
}

}  // namespace

// Sorts the volume command into its forms. --zones is looked at first and tolerates neither
// stockpile option. A null result means that neither form of this file applies, so the caller must
// test it before calling.
Handler VolumeForm(const Arguments& parsed) {
    const bool stockpile = parsed.Has("base") || parsed.Has("level");
    if (parsed.Has("zones")) {
        if (stockpile) BadUsage("--zones measures between two surfaces, --base and --level a stockpile: not both");
        return ZonesHandler;
    }
    // Reached only without --zones, where these two options would otherwise be ignored in silence.
    for (const char* name : {"zones-layer", "zones-csv"}) {
        if (parsed.Has(name)) BadUsage(std::string("--") + name + " goes with --zones FILE");
    }
    return stockpile ? StockpileHandler : nullptr;
}

// Option checks come first, then the alignment, the surfaces and the job. One job result feeds the
// printed table, the -o file and the drawing, so they agree with each other.
int SectionsHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    if (parsed.positional.empty() || parsed.positional.size() > 2)
        BadUsage("expected " + FindCommand("sections")->usage);
    SourceFor(parsed);
    // Comparing the two answers refuses both cases at once: neither option and both options.
    if (parsed.Has("every") == parsed.Has("stations"))
        BadUsage("sections needs one of --every D and --stations C1,C2,...");
    if (parsed.Has("width") && (parsed.Has("left") || parsed.Has("right")))
        BadUsage("--width and --left/--right exclude each other");
    double left = 0, right = 0;
    if (parsed.Has("width")) {
        // --width is the full width, split evenly: 20 gives 10 to the left and 10 to the right.
        left = right = Positive(parsed, "width") / 2;
    } else if (parsed.Has("left") && parsed.Has("right")) {
        left = NotNegative(parsed, "left");
        right = NotNegative(parsed, "right");
        // One side may be zero, for a corridor that lies on one side of the alignment, but not
        // both.
        if (!(left + right > 0)) BadUsage("--left and --right span no width");
    } else {
        BadUsage("sections needs --width W, or --left L and --right R");
    }
    StationChoice stations;
    if (parsed.Has("every")) stations.interval = Positive(parsed, "every");
    const double exaggeration = parsed.Has("exaggeration") ? Positive(parsed, "exaggeration") : 1;
    // The value is dropped; PlanOf reads it again. Reading it here makes a bad scale fail before
    // the sections are computed.
    if (parsed.Has("scale")) Positive(parsed, "scale");
    const OutputFormat format = OutputOf(parsed, {OutputFormat::Csv, OutputFormat::Dxf, OutputFormat::LandXml},
                                         ".csv, .dxf or .xml", "sections");
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    // Held as a list of one because FitLines changes a list in place.
    std::vector<survey::Polyline> read{FirstLine(parsed, "alignment", "sections")};
    std::string source;
    const std::vector<Surface> surfaces =
        LoadSurfaces(parsed, console, TinOptionsFor(parsed), true, "sections", &source);
    FitLines(parsed, read, source, PathOption(parsed, "alignment").string());
    const std::vector<Corner<double>> alignment = read.front();
    // Waits until the alignment has been fitted, since the chainages are checked against its
    // length in the coordinates the sections use.
    if (parsed.Has("stations")) stations.chainages = StationList(parsed.Option("stations"), LengthOf(alignment));
    // A second file, if there is one, is the design; the handler has refused more than two.
    const bool withDesign = surfaces.size() == 2;
    const SectionsJob job =
        WholeSections(surfaces[0], withDesign ? &surfaces[1] : nullptr, alignment, stations, left, right);
    const std::string alignmentName = InputName(PathOption(parsed, "alignment"));
    Say(console, "sections: " + Named(surfaces[0]) +
                     (withDesign ? " against " + Named(surfaces[1]) : std::string()) + " along " + alignmentName +
                     " (" + FixedDecimal(LengthOf(alignment), 3) +
                     " long): " + Plural(job.stations.size(), "station", "stations") + ", " +
                     ShortDecimal(left, 3) + " to the left and " + ShortDecimal(right, 3) + " to the right");
    // The pairs are indices into job.stations. They lead to a warning only: the end areas are
    // still reported as computed.
    for (const auto& [a, b] : job.crossings) {
        Warn(console, "the sections at stations " + StationText(job.stations[a].station.chainage) + " and " +
                          StationText(job.stations[b].station.chainage) +
                          " meet inside the corridor (a curve too tight for its width): the end areas count "
                          "ground there twice");
    }
    SayStations(console, job);
    if (withDesign) {
        // The rows carry running totals, so the last one holds the sums for the whole alignment.
        // Without rows an empty one stands in, as back() needs an element.
        const survey::EndAreaRow last = job.rows.empty() ? survey::EndAreaRow{} : job.rows.back();
        std::string line = "end areas: cut " + FixedDecimal(last.totalCut, 3) + ", fill " +
                           FixedDecimal(last.totalFill, 3) + "; exact within the corridor: ";
        // The exact volumes may be absent, and the line then gives the reason in place of numbers.
        line += job.corridor
                    ? "cut " + FixedDecimal(job.corridor->cut, 3) + ", fill " + FixedDecimal(job.corridor->fill, 3)
                    : std::string("none (the corridor's outline is no simple polygon)");
        Say(console, line);
    }
    // The first line is the one a user's title replaces; the names of the ground and the design
    // stay on the sheet.
    std::vector<std::string> titles{"Sections along " + alignmentName, "ground: " + surfaces[0].name};
    if (withDesign) titles.push_back("design: " + surfaces[1].name);
    const drawing::SheetPlan plan = PlanOf(parsed, drawing, exaggeration, titles);
    // Used only in the branches below, each of which needs a format that OutputOf returns just
    // when -o is present.
    const fs::path file = PathOption(parsed, "output");
    const std::string what = Plural(job.stations.size(), "station", "stations");
    if (format == OutputFormat::Csv) {
        WriteFileBytes(file, SectionsCsv(RowsOf(job), withDesign));
        Written(console, file, format, what);
    } else if (format == OutputFormat::Dxf) {
        WriteFileBytes(file, SheetDxf(SectionsSheet(job, plan)));
        Written(console, file, format, what);
    } else if (format == OutputFormat::LandXml) {
        // The alignment is named after its file without the extension: road.dxf gives road.
        WriteFileBytes(file, CrossSectionsLandXml(fs::path(alignmentName).stem().string(), alignment,
                                                  XmlSectionsOf(job, surfaces)));
        Written(console, file, format, what);
    }
    // WriteSheet makes the same test, but its arguments are evaluated before the call. Testing
    // here avoids laying out a sheet that nobody asked for.
    if (drawing.Wanted()) WriteSheet(drawing, SectionsSheet(job, plan), console);
    return HostSucceeded;
}

// Takes one or more surfaces with no upper limit. They are loaded with `design` false, so all are
// read alike.
int ProfileHandler(const Arguments& parsed, std::ostream& out, std::ostream& err) {
    const Console console = ConsoleFor(parsed, out, err);
    if (parsed.positional.empty()) BadUsage("expected " + FindCommand("profile")->usage);
    SourceFor(parsed);
    // Heights are drawn ten times enlarged by default, against one for the sections;
    // --exaggeration overrides both.
    const double exaggeration = parsed.Has("exaggeration") ? Positive(parsed, "exaggeration") : 10;
    if (parsed.Has("scale")) Positive(parsed, "scale");
    const OutputFormat format = OutputOf(parsed, {OutputFormat::Csv, OutputFormat::Dxf}, ".csv or .dxf", "profile");
    const Drawing drawing = DrawingFor(parsed);
    CheckFilesApart(parsed);
    std::vector<survey::Polyline> read{FirstLine(parsed, "along", "profile")};
    std::string source;
    const std::vector<Surface> surfaces =
        LoadSurfaces(parsed, console, TinOptionsFor(parsed), false, "profile", &source);
    FitLines(parsed, read, source, PathOption(parsed, "along").string());
    const std::vector<Corner<double>> line = read.front();
    const ProfileJob job = WholeProfile(surfaces, line);
    const std::string lineName = InputName(PathOption(parsed, "along"));
    Say(console, "profile: along " + lineName + " (" + FixedDecimal(job.length, 3) + " long), " +
                     Plural(surfaces.size(), "surface", "surfaces"));
    std::vector<std::string> names;
    for (std::size_t k = 0; k < surfaces.size(); ++k) {
        names.push_back(surfaces[k].name);
        // job.profiles runs parallel to the surfaces. The profile of one surface is a list of
        // pieces, broken where the line leaves it.
        const auto& pieces = job.profiles[k];
        std::size_t vertices = 0;
        double covered = 0;
        std::string gaps;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            vertices += pieces[p].points.size();
            covered += pieces[p].points.back().chainage - pieces[p].points.front().chainage;
            // The first piece has none before it, so a gap is noted from the second on. Pieces
            // from 0 to 40 and from 55 to 100 give 85 covered and the gap "40.000 to 55.000". A
            // stretch missing before the first piece or after the last is not listed; it shows
            // only in the covered length being less than the whole.
            if (p == 0) continue;
            if (!gaps.empty()) gaps += ", ";
            gaps += FixedDecimal(pieces[p - 1].points.back().chainage, 3) + " to " +
                    FixedDecimal(pieces[p].points.front().chainage, 3);
        }
        Say(console, Named(surfaces[k]) + ": " + Plural(vertices, "vertex", "vertices") + " in " +
                         Plural(pieces.size(), "piece", "pieces") + ", over " + FixedDecimal(covered, 3) + " of " +
                         FixedDecimal(job.length, 3) + (gaps.empty() ? std::string() : "; absent from " + gaps));
    }
    const drawing::SheetPlan base = PlanOf(parsed, drawing, exaggeration, {"Profile along " + lineName});
    // The profile sets its own layer names and fit width on a copy. The DXF and the drawing below
    // both use this plan, so they show the same sheet.
    drawing::SheetPlan plan = base;
    plan.gridLayer = "PROFILE_GRID";
    plan.textLayer = "PROFILE_TEXT";
    plan.fitWidth = 400;
    const fs::path file = PathOption(parsed, "output");
    if (format == OutputFormat::Csv) {
        // The file's row count is that of the table's chainages, not the number of surfaces, which
        // is what the DXF reports.
        const ProfileTable table = ProfileTableOf(job, names);
        WriteFileBytes(file, ProfileCsv(table));
        Written(console, file, format, Plural(table.chainages.size(), "row", "rows"));
    } else if (format == OutputFormat::Dxf) {
        WriteFileBytes(file, SheetDxf(ProfileSheet(job, names, plan)));
        Written(console, file, format, Plural(surfaces.size(), "profile", "profiles"));
    }
    if (drawing.Wanted()) WriteSheet(drawing, ProfileSheet(job, names, plan), console);
    return HostSucceeded;
}

}  // namespace scarpix::host
