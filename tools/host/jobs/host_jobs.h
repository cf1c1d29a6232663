// Whole jobs in one command, each a chain of runs of scarpix with the glue a
// host adds between them: TIN for a point file, the readers' form and the
// labels, CON in batches its capacity takes, the contour segments as ENH's
// point file, and every N counted from what the host hands over.
#pragma once

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/base/progress.h"
#include "host/files/user_input.h"
#include "host/jobs/host_limits.h"
#include "host/jobs/host_run.h"
#include "host/jobs/job_types.h"
#include "host/jobs/local_frame.h"
#include "host/survey/triangulate.h"

namespace scarpix::host {

struct JobSettings {
    std::filesystem::path scarpix;
    int timeoutSeconds = 60;
    std::ostream* trace = nullptr;       // when set, a line for every run of scarpix
    std::shared_ptr<Progress> progress;  // when set, the job's progress
    std::size_t workers = 1;             // runs of one stage side by side
};

/// Which triangulation makes a surface of points.
enum class TinMethod {
    Automatic,  // the tool's TIN within its capacity and without lines, else the survey's
    Tool,       // the tool's TIN, its limits as they fall
    Survey,     // the constrained Delaunay triangulation of any size
};

/// How a point file becomes a surface: the method, and the lines that make
/// the survey's triangulation (in the frame of the points).
struct TinOptions {
    TinMethod method = TinMethod::Automatic;
    std::vector<survey::Polyline> breaklines;
    std::vector<survey::Polyline> boundaries;
    double maxEdge = 0;
    bool HasLines() const { return !breaklines.empty() || !boundaries.empty() || maxEdge > 0; }
};

/// A user's surface file as read, before it is triangulated.
struct SurfaceFile {
    std::string name;
    UserFileKind kind = UserFileKind::Points;
    std::vector<UserPoint> points;
    std::vector<UserTriangle> triangles;
};

/// Reads a surface file's content: points or triangles as the content shows.
SurfaceFile SurfaceFileOf(const std::string& bytes, const std::string& name, Precision precision);

/// The file moved to the local frame, texts exactly.
void MoveToLocal(SurfaceFile& file, const LocalOrigin& origin);

/// A surface from a user's file: its triangles as given, or those TIN (or the
/// survey's triangulation) makes of its points, with the number texts the
/// tool reads.
struct Surface {
    std::string name;
    bool fromPoints = false;
    bool bySurvey = false;  // triangulated by the survey's triangulation, not the tool's TIN
    std::size_t pointCount = 0;
    std::vector<std::string> warnings;   // the survey triangulation's, one line each
    std::vector<Corner<double>> points;  // of a point file
    std::vector<UserTriangle> triangles;
    std::string tinFile;              // TIN's result as it wrote it, for a point file
    std::vector<LimitReport> limits;  // TIN's, for a point file
};

/// Reads the file ("-": standard input), a point file or a triangle file as
/// its content shows, and runs TIN on a point file.
Surface LoadSurface(const std::filesystem::path& file, Precision precision, const JobSettings& settings);

/// Same, from the file's content.
Surface SurfaceOf(const std::string& bytes, const std::string& name, Precision precision,
                  const JobSettings& settings);

/// The surface of a file as read, triangulated as the options ask. A job
/// beyond the tool's TIN in a host built without the survey triangulation
/// is a HostError saying what is missing.
Surface SurfaceOf(SurfaceFile file, const TinOptions& options, const JobSettings& settings);

/// The corner coordinates of the surface's triangles.
std::vector<Triangle<double>> CornersOf(const Surface& surface);

/// The smallest box holding every corner; infinite bounds when there is none.
struct Extent {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double minZ = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    double maxZ = -std::numeric_limits<double>::infinity();
    void Include(const Corner<double>& c);
};

/// The extent of the surface's triangles.
Extent ExtentOf(const Surface& surface);

struct ContoursJob {
    Interval interval;        // as given, or the one chosen
    std::size_t runs = 0;     // runs of CON
    std::string contourFile;  // every segment, in the order one run over all triangles writes them
    std::size_t segments = 0;
    std::string polylineFile;  // as ENH wrote it; empty when there is no segment
    std::vector<std::vector<Corner<double>>> polylines;
    Limits limits;  // the runs' own; the surface's are its own
};

/// Contour lines: CON on batches of at most 101 triangles (each triangle is
/// contoured on its own, so the segments are those of one run over all),
/// then ENH on all segments at once. Without an interval, a round one gives
/// about ten levels.
ContoursJob RunContours(const Surface& surface, const std::optional<Interval>& interval,
                        const JobSettings& settings);

struct GridChoice {
    Grid grid;  // as put on the command line
    GridPlan plan;
};

struct VolumeJob {
    GridChoice grid;
    RunOutcome run;                           // VOL's run; its written-back line as the tool wrote it
    std::string cut, fill, net;               // fixed 15.3 texts, fill and net as the host states them
    std::vector<Corner<double>> differences;  // the nodes VOL wrote, z = first surface minus second
    Limits limits;                            // VOL's own; the surfaces' are theirs
};

/// VOL between two surfaces, the first named first, labelled and joined.
/// Cut is the tool's positive volume (first surface above), fill minus its
/// negative one, both positive; net is cut minus fill. Without an area the
/// grid's cells (one around each node, as VOL counts them) tile the overlap
/// of the surfaces; without a step about 50 cells span its longer side.
VolumeJob RunVolume(const Surface& first, const Surface& second, const std::optional<Area>& area,
                    const std::optional<Number>& step, const JobSettings& settings);

struct GridJob {
    GridChoice grid;
    std::string triangleFile;  // as TRN wrote it; empty when it wrote nothing
    std::vector<Triangle<double>> triangles;
    Limits limits;  // TRN's own; the surface's are its own
};

/// TRN on the surface. Without an area the grid's nodes lie on multiples of
/// the step, at least half a step inside the surface's extent; without a
/// step the grid is as fine as TRN's 102 triangles allow.
GridJob RunGrid(const Surface& surface, const std::optional<Area>& area, const std::optional<Number>& step,
                const JobSettings& settings);

/// The nodes of a grid of triangles as TRN writes them: their corners, once each.
std::vector<Corner<double>> GridNodes(const GridPlan& grid, const std::vector<Triangle<double>>& triangles);

/// The smallest of 1, 2, 2.5 and 5 times a power of ten that is not below
/// the value (which must be positive and finite).
double RoundStep(double value);

/// A parameter as the shortest text that reads back as the same number.
std::string ParameterText(double value);

}  // namespace scarpix::host
