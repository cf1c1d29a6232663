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
#include "host/files/host_files.h"
#include "host/files/las_input.h"
#include "host/files/reprojection.h"
#include "host/files/user_input.h"
#include "host/jobs/host_limits.h"
#include "host/jobs/host_run.h"
#include "host/jobs/job_types.h"
#include "host/jobs/local_frame.h"
#include "host/survey/exact_volume.h"
#include "host/survey/tin_mesh.h"
#include "host/survey/triangulate.h"

namespace scarpix::host {

struct JobSettings {
    std::filesystem::path scarpix;
    int timeoutSeconds = 60;
    std::ostream* trace = nullptr;       // when set, a line for every run of scarpix
    std::shared_ptr<Progress> progress;  // when set, the job's progress
    std::size_t workers = 1;             // runs of one stage side by side
};

/// How to read a surface's file: the point file's columns, the layer of a
/// GIS file, the surface of a LandXML file (empty: the file decides).
struct SurfaceSource {
    PointReading reading;
    std::string layer;
    std::string surface;
    LasClasses classes;  // the classes of a LAS point cloud's points read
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
    /// The points' texts kept past the triangulation, for a result or a
    /// drawing that gives them as written; else freed once it has read them.
    bool keepTexts = true;
    /// A part of a survey (a tile): the whole's frame, and every triangle
    /// kept with its marks (Surface::marks) for the whole's peeling.
    std::optional<survey::SurveyFrame> frame;
    bool keepAll = false;
    bool HasLines() const { return !breaklines.empty() || !boundaries.empty() || maxEdge > 0; }
};

/// A user's surface file as read, before it is triangulated.
struct SurfaceFile {
    std::string name;
    UserFileKind kind = UserFileKind::Points;
    PointList points;  // its columns: the column order a point file was read in
    std::vector<UserTriangle> triangles;
    std::string part;  // the LandXML surface or GIS layer read; empty for other files
    // The file's own lines for the triangulation of its points: a LandXML
    // surface's breaklines and boundary rings (closed), a GIS layer's 3D
    // lines beside its points. At the file's coordinates, as its points are.
    std::vector<survey::Polyline> breaklines;
    std::vector<survey::Polyline> boundaries;
    survey::TinMesh mesh;  // a raster DEM's triangles, for a file of that kind (`triangles` empty)
    std::string crs;       // the coordinate system the file names; empty when it names none
};

/// Reads a surface file's content: points or triangles as the content shows.
SurfaceFile SurfaceFileOf(const std::string& bytes, const std::string& name, Precision precision,
                          const PointReading& reading = {});

/// Reads the file ("-": standard input): a LandXML surface (.xml), a GIS
/// layer (.geojson, .json, .gpkg, .shp, .dxf), a LAS point cloud (.las), a
/// raster DEM (.tif, .tiff, .asc), else a point file or a triangle file as
/// its content shows.
SurfaceFile ReadSurfaceFile(const std::filesystem::path& file, Precision precision, const SurfaceSource& source);

/// True for a file ReadSurfaceFile reads as text, points or triangles as
/// its content shows: its name marks none of the other kinds.
bool IsTextSurfaceFile(const std::filesystem::path& file);

/// The file moved to the local frame, texts exactly (its lines too).
void MoveToLocal(SurfaceFile& file, const LocalOrigin& origin);

/// The file moved into another coordinate system: every x and y (its
/// points' texts written anew, to the shortest text that reads back as the
/// value), its lines and a raster's mesh too; heights as they were. The
/// file then names the new CRS.
void Reproject(SurfaceFile& file, const Reprojection& reprojection, const std::string& crs);

/// The points moved so: `name` is their file's, for the messages.
void Reproject(PointList& points, const Reprojection& reprojection, const std::string& name);

/// The lines moved into another coordinate system; `name` for the messages.
void Reproject(std::vector<survey::Polyline>& lines, const Reprojection& reprojection, const std::string& name);

/// What a line file is read for.
enum class LineUse { Breaklines, Boundary };

/// The lines of a --breaklines or --boundary file: of a LandXML file (.xml)
/// the breaklines or the boundaries of the surface named `part` (else the
/// first); of a GIS file the 3D lines and every polygon ring of the layer
/// named `part` (else the only or first layer holding lines); else a line
/// file (ReadLineFile). Boundary rings come closed (ClosedRings). A part
/// named for another file, none of the lines asked for, a host built
/// without the library the format needs: a HostError saying so.
std::vector<survey::Polyline> ReadLinesFile(const std::filesystem::path& file, LineUse use,
                                            const std::string& part);

/// Which texts of a TIN's vertex are the user's: x, y and z; x and y (a
/// line gave the height); none (a vertex a line made).
enum class WrittenTexts : std::uint8_t { None, Place, All };

/// A surface from a user's file: its triangles as given, or those TIN (or the
/// survey's triangulation) makes of its points, with the number texts the
/// tool reads.
struct Surface {
    std::string name;
    std::string part;  // the LandXML surface or GIS layer read; empty for other files
    bool fromPoints = false;
    bool bySurvey = false;  // triangulated by the survey's triangulation, not the tool's TIN
    std::size_t pointCount = 0;
    std::vector<std::string> warnings;   // the survey triangulation's, one line each
    std::vector<Corner<double>> points;  // of a point file
    PointList written;  // a point file's points as written (and its column order), in the local frame
    std::vector<UserTriangle> triangles;
    // The triangles as the engine holds them (in the order of `triangles`
    // where that is kept). A TIN the engine made is kept only here: its
    // vertices' texts are the points' (`written`) as `writtenTexts` says.
    survey::TinMesh mesh;
    std::vector<WrittenTexts> writtenTexts;
    std::vector<std::uint8_t> marks;  // with TinOptions::keepAll: the triangles' (survey::SurveyTin::marks)
    std::string tinFile;              // TIN's result as it wrote it; empty for the survey's triangulation
    std::vector<LimitReport> limits;  // TIN's, for a point file
    // The lines its triangulation honoured, in the local frame.
    std::vector<survey::Polyline> breaklines;
    std::vector<survey::Polyline> boundaryRings;
    std::string crs;  // the coordinate system its file names; empty when it names none
};

/// Reads the file ("-": standard input): a LandXML surface (.xml), a GIS
/// layer (.geojson, .json, .gpkg, .shp, .dxf), else a point file or a
/// triangle file as its content shows; runs TIN on points.
Surface LoadSurface(const std::filesystem::path& file, Precision precision, const JobSettings& settings,
                    const SurfaceSource& source = {});

/// Same, from the content of a point or triangle file.
Surface SurfaceOf(const std::string& bytes, const std::string& name, Precision precision,
                  const JobSettings& settings, const PointReading& reading = {});

/// The surface of a file as read, triangulated as the options ask. A job
/// beyond the tool's TIN in a host built without the survey triangulation
/// is a HostError saying what is missing.
Surface SurfaceOf(SurfaceFile file, const TinOptions& options, const JobSettings& settings);

/// Each point's number and code, for the drawing; none when no point has one.
std::vector<std::string> PointLabels(const PointList& points);

/// The triangle file of a surface made of points: TIN's as it wrote it, or
/// the survey's triangulation in the exchange form.
std::string TinFileOf(const Surface& surface);

/// The same handed on a block at a time, never whole.
void TinFileBlocks(const Surface& surface, const BlockSink& put);

/// How many triangles the surface has.
std::size_t TriangleCount(const Surface& surface);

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
    LocalOrigin origin;  // where `plan` lies: its nodes at the user's coordinates are this far off
};

/// Cut, fill and net summed in double precision over the nodes VOL wrote,
/// each node standing for a cell of step^2; the plan areas of cut and fill.
struct GridVolumes {
    double cut = 0;
    double fill = 0;  // positive
    double net = 0;
    double cutArea = 0;
    double fillArea = 0;
    double unchangedArea = 0;  // nodes where the two surfaces are at one height
};

/// The sums over the nodes, z = first surface minus second; a difference of
/// exactly zero counts as cut, as VOL counts it. Compensated sums, so the
/// order and the count of the nodes cost nothing at three decimals.
GridVolumes SumNodes(const std::vector<Corner<double>>& differences, double step);

struct VolumeJob {
    GridChoice grid;
    RunOutcome run;                             // VOL's run; its written-back line as the tool wrote it
    std::string cut, fill, net;                 // VOL's own single-precision volumes, as the host states them
    std::vector<Corner<double>> differences;    // the nodes VOL wrote, z = first surface minus second
    GridVolumes sums;                           // the volumes of the job, from `differences`
    std::vector<Corner<double>> outside;        // the grid's nodes where a surface has no height
    Limits limits;                              // VOL's own; the surfaces' are theirs
    std::optional<survey::ExactVolumes> exact;  // the engine's exact volumes
};

/// VOL between two surfaces, the first named first, labelled and joined.
/// Cut is where the first surface is above, fill where it is below, both
/// positive; net is cut minus fill. Without an area the grid's cells (one
/// around each node, as VOL counts them) tile the overlap of the surfaces;
/// without a step about 50 cells span its longer side. Nodes outside a
/// surface count in no volume and are not a limit.
VolumeJob RunVolume(const Surface& first, const Surface& second, const std::optional<Area>& area,
                    const std::optional<Number>& step, const JobSettings& settings);

/// The exact volumes between the triangles the job hands VOL, read in double
/// precision from their texts.
survey::ExactVolumes ExactVolumeOf(const Surface& first, const Surface& second);

/// How far the job's grid sums can be from the exact volumes: the grid
/// method's bound with the rounding of the nodes VOL wrote.
double GridBoundOf(const Surface& first, const Surface& second, const VolumeJob& job,
                   const survey::ExactVolumes& exact);

struct GridJob {
    GridChoice grid;
    std::vector<Corner<double>> nodes;    // every node with a height, z the height
    std::vector<Corner<double>> outside;  // the grid's nodes outside the surface
    Limits limits;
};

struct ResampleJob {
    GridChoice grid;
    std::string triangleFile;  // as TRN wrote it; empty when it wrote nothing
    std::vector<Triangle<double>> triangles;
    Limits limits;  // TRN's own; the surface's are its own
};

/// TRN on the surface, as the demo shows it. Without an area the grid's
/// nodes lie on multiples of the step, at least half a step inside the
/// surface's extent; without a step the grid is as fine as TRN's 102
/// triangles allow.
ResampleJob RunResample(const Surface& surface, const std::optional<Area>& area, const std::optional<Number>& step,
                        const JobSettings& settings);

/// The grid's nodes missing from `written` (their z is 0).
std::vector<Corner<double>> MissingNodes(const GridPlan& grid, const std::vector<Corner<double>>& written);

/// The nodes of a grid of triangles as TRN writes them: their corners, once each.
std::vector<Corner<double>> GridNodes(const GridPlan& grid, const std::vector<Triangle<double>>& triangles);

/// The smallest of 1, 2, 2.5 and 5 times a power of ten that is not below
/// the value (which must be positive and finite).
double RoundStep(double value);

/// A round value (a step, an interval) as a short text.
std::string RoundText(double value);

/// The survey's triangulation of the surface's points, as its mesh; the
/// texts of each vertex the user's where it is a point.
void TriangulateBySurvey(Surface& surface, const PointList& points, const TinOptions& options);

/// Triangles `first` .. `first + count` of a surface kept as a mesh, with
/// their texts: the user's where they are a point's, else the shortest that
/// read back as the values.
std::vector<UserTriangle> UserTrianglesOf(const Surface& surface, std::size_t first, std::size_t count);

}  // namespace scarpix::host
