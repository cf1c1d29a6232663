// The options the subcommands share, read into what the jobs take: the
// console, the job settings, the output, numbers, the grid's area, the
// drawing; every mistake a UsageError.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "host/cli/arguments.h"
#include "host/cli/command_table.h"
#include "host/drawing/svg_picture.h"
#include "host/jobs/deliver.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/job_types.h"

namespace scarpix::host {

/// Where the messages of a command go, and how much of them.
struct Console {
    std::ostream& out;     // the summary: standard output, or standard error when that carries a result
    std::ostream& err;     // limits and errors
    std::ostream& result;  // standard output, for a result written with "-o -"
    bool quiet = false;
    bool verbose = false;
    bool allowLimits = false;  // a limit that left input out is reported, not an error
};

Console ConsoleFor(const Arguments& parsed, std::ostream& out, std::ostream& err);

/// The line on the console unless it is quiet.
void Say(const Console& console, const std::string& line);

/// The limit lines and the exit code: 0, as the limits were allowed or none fell.
int Finish(const Console& console, const Limits& limits);

/// --breaklines, --boundary and --max-edge: how a point file becomes
/// a surface, the lines at the user's coordinates.
TinOptions TinOptionsFor(const Arguments& parsed);

/// A point file's own lines join the options' for its triangulation: its
/// breaklines after those of --breaklines (the first line's height wins
/// where lines cross), its boundary unless --boundary gives one. A file of
/// triangles keeps its faces.
void AddOwnLines(TinOptions& options, const SurfaceFile& file);

/// A UsageError with the command's usage unless there are `count` positional words.
void ExpectPositional(const Arguments& parsed, std::size_t count, const char* command);

/// The option's file or directory; empty when not given.
std::filesystem::path PathOption(const Arguments& parsed, const std::string& name);

/// --timeout, 1 to 86400 seconds; 60 when not given.
int TimeoutOption(const Arguments& parsed);

/// --scarpix, else the one beside scarpix-host (empty when there is none).
std::filesystem::path ScarpixOption(const Arguments& parsed);

/// --scarpix, --timeout and -v, the scarpix checked.
JobSettings SettingsFor(const Arguments& parsed, const Console& console);

/// The date of the drawings: --date, else SOURCE_DATE_EPOCH, else today.
std::string DateOption(const Arguments& parsed);

/// The threads of a whole job's passes: --threads N, else the cores.
unsigned ThreadsOption(const Arguments& parsed);

/// -o, --crs, --precision and --index, checked against the result's shape before any work is done.
Output OutputFor(const Arguments& parsed, ResultShape shape, const Console& console);

/// A contour job's outputs: -o the lines (with --dxf-layers), --segments
/// FILE the segments, both checked before any work is done.
struct ContourOutputs {
    Output lines;
    Output segments;
};
ContourOutputs ContourOutputsFor(const Arguments& parsed, const Console& console);

/// A contour job's lines as its summary gives them: "12 lines (5 closed,
/// 340 vertices, 328 segments)".
std::string LinesText(const ContoursJob& job);

/// --columns, --decimal-comma, and --layer and --surface (of the second
/// surface: --design-layer and --design-surface). A bad --columns is a
/// UsageError in the words the point reader would use.
SurfaceSource SourceFor(const Arguments& parsed, bool second = false);

/// A number option as a single-precision command reads it, positive if asked.
std::optional<Number> NumberOption(const Arguments& parsed, const std::string& name, bool positive);

/// --area X0,Y0,XE,YE.
std::optional<Area> AreaOption(const Arguments& parsed);

/// The drawing a command makes: its files and how the picture is set.
struct Drawing {
    std::filesystem::path svg;
    std::filesystem::path png;
    std::optional<std::string> title;
    std::string date;
    std::string units;
    std::string crs;  // named in the title block
    int indexEvery = 5;
    bool Wanted() const { return !svg.empty() || !png.empty(); }
};

/// --svg, --png, --title, --date, --units and --index; the last four only
/// with a drawing unless `always`.
Drawing DrawingFor(const Arguments& parsed, bool always = false);

/// The CRS of an input named `name` whose file names `own`: --crs, else
/// `own`. A command that measures (all but tin) refuses longitude and
/// latitude unless --to is given.
std::string InputCrs(const Arguments& parsed, const std::string& name, const std::string& own, const char* command);

/// The move --to asks of an input named `name` whose CRS is `source`: none
/// without --to; a usage error when there is no CRS to move out of.
std::shared_ptr<const Reprojection> ReprojectionTo(const Arguments& parsed, const std::string& source,
                                                   const std::string& name);

/// The coordinates of an input file of `command`: in its CRS (--crs, else
/// the one the file names, which is returned). A command that measures
/// (all but tin) refuses longitude and latitude unless --to is given; with
/// --to the file, and `lines` when given (the options' lines read for it),
/// are moved into that CRS.
std::string FitCoordinates(const Arguments& parsed, SurfaceFile& file, TinOptions* lines, const char* command);

/// Lines a job reads beside its surfaces (an alignment, zones), moved by
/// --to from `source` as the surfaces were; as they are without --to.
void FitLines(const Arguments& parsed, std::vector<survey::Polyline>& lines, const std::string& source,
              const std::string& name);

/// Refuses, as a usage error naming both, two outputs of the job that lead
/// to one file (but -o and --segments may name one GeoPackage: two layers)
/// and an output that is one of the job's inputs; an output that is a link
/// the system would not follow in a shared sticky directory too. Before
/// any work.
void CheckFilesApart(const Arguments& parsed);

/// The picture with the drawing's settings, written as SVG and PNG as asked.
void WriteDrawing(const Drawing& drawing, Picture picture, const Console& console);

/// The drawing's SVG to --svg and rendered to --png, each as asked.
void WriteDrawingFiles(const Drawing& drawing, const std::string& svg, const Console& console);

}  // namespace scarpix::host
