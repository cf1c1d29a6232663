// The survey triangulation: a constrained Delaunay triangulation of survey
// points of any number, with breaklines as triangle edges and boundary rings
// that cut the surface, built with exact predicates (CGAL, where the host
// was built with it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host::survey {

using Point = Corner<double>;
using Polyline = std::vector<Point>;

/// An index of a point, a line or a line's vertex: a survey of millions
/// keeps its vertices in 40 bytes each.
using SourceIndex = std::uint32_t;
inline constexpr SourceIndex NoSource = std::numeric_limits<SourceIndex>::max();

/// A frame of scaled integers: x * 10^decimals - x0, y * 10^decimals - y0.
struct SurveyFrame {
    std::size_t decimals = 0;
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
};

/// A triangle's marks where the triangulation keeps every triangle: bit k
/// its edge opposite corner k is longer than the longest edge, and
/// `OutsideMark` it lies outside the boundary.
inline constexpr std::uint8_t OutsideMark = 8;

struct SurveyInput {
    std::vector<Point> points;
    /// The x and y of each point as its file wrote them (blanks around the
    /// number allowed), the texts the points were read from. Empty, shorter
    /// than `points` or a text that is no number: the shortest text that
    /// reads back as the point's double.
    std::vector<std::array<std::string_view, 2>> texts;
    /// Open 3D polylines; each segment becomes a triangle edge.
    std::vector<Polyline> breaklines;
    /// Closed rings, the last vertex not repeated: the first the outline,
    /// the others holes. Their edges become triangle edges (their vertices
    /// carry heights, as breaklines' do), and triangles outside are removed.
    std::vector<Polyline> boundaries;
    /// Above 0: triangles on the outside with an edge longer than this are
    /// removed, and again on the new outside, until none is left.
    double maxEdge = 0;
    /// Where given: the frame of a whole survey this is a part of, taken
    /// instead of the input's own, so that crossings are constructed and
    /// edges measured as the whole's are.
    std::optional<SurveyFrame> frame;
    /// Keeps the triangles the boundary or maxEdge would remove, each
    /// marked in SurveyTin::marks: a part of a survey cannot peel alone.
    bool keepAll = false;
};

enum class VertexKind {
    Survey,        // a survey point, as given
    SurveyOnLine,  // a survey point under a line vertex: the line's height
    LineVertex,    // a breakline or boundary vertex where there is no point
    Crossing,      // where two lines cross: the height of the first
};

/// Lines are numbered breaklines first, then boundary rings, from 0.
struct TinVertex {
    Point at;  // at the user's coordinates
    VertexKind kind = VertexKind::Survey;
    SourceIndex point = NoSource;   // Survey, SurveyOnLine: the index in SurveyInput::points
    SourceIndex line = NoSource;    // SurveyOnLine, LineVertex, Crossing: the line its height comes from
    SourceIndex vertex = NoSource;  // SurveyOnLine, LineVertex: the vertex of that line
};

enum class WarningKind {
    DuplicatePoint,   // a point at the x and y of an earlier one: left out
    PointUnderLine,   // a line vertex on a point of another height: the line's kept
    CrossingHeights,  // crossing lines more than 1 mm apart in height there
    LineVertexTwice,  // a line vertex on an earlier line vertex of another height
};

struct SurveyWarning {
    WarningKind kind;
    Point at;
    std::string text;  // one line, points and lines numbered from 1 for a reader
};

struct TinCounts {
    std::size_t points = 0;            // points given
    std::size_t pointsUsed = 0;        // points that became vertices
    std::size_t duplicates = 0;        // points left out as duplicates
    std::size_t lineVertices = 0;      // vertices added by lines where no point was
    std::size_t crossings = 0;         // vertices added where lines cross
    std::size_t removedOutside = 0;    // triangles outside the boundary
    std::size_t removedLongEdges = 0;  // hull triangles with an edge beyond maxEdge
};

struct SurveyTin {
    bool ok = false;
    std::string error;  // when not ok: one line for the user
    /// The first SurveyInput::points.size() vertices are the points, in
    /// their order (a duplicate's slot is kept and used by no triangle);
    /// vertices added by lines follow.
    std::vector<TinVertex> vertices;
    /// Counter-clockwise, as indices into `vertices` (fewer than 2^32: a
    /// survey of millions keeps its triangles in 12 bytes each).
    std::vector<std::array<std::uint32_t, 3>> triangles;
    /// The edges that lines made (split where lines cross), as vertex pairs.
    std::vector<std::array<std::size_t, 2>> constrainedEdges;
    /// With SurveyInput::keepAll: each triangle's marks.
    std::vector<std::uint8_t> marks;
    std::vector<SurveyWarning> warnings;
    TinCounts counts;
};

/// Heights of crossing lines that differ by more than this are a warning.
inline constexpr double CrossingTolerance = 0.001;

/// True where the host was built with the survey triangulation (CGAL).
bool HaveSurveyTriangulation();

/// What the triangulation needs and how to get it, for a host built without it.
std::string MissingSurveyTriangulation();

/// Triangulates the survey exactly on its decimal values: each x and y
/// times 10^d, d the most decimals among the surface's own texts (lines'
/// vertices by their shortest texts), less the surface's least, is an
/// integer a double holds, so points on one line as written are on one line.
/// The result depends on the surface's points and lines alone. Points keep
/// their values; crossings are constructed in that frame and moved back. Not
/// ok without CGAL, for a coordinate that is not finite, for a line of fewer
/// than two vertices or a ring of fewer than three, and for fewer than three
/// distinct points in all.
SurveyTin TriangulateSurvey(const SurveyInput& input);

/// The frame TriangulateSurvey takes for the input (its own); none where
/// the input is not finite or its places do not scale.
std::optional<SurveyFrame> FrameOf(const SurveyInput& input);

/// The same, freeing the input's texts once they have been read; then
/// `textsRead` (where given) lets their owner free what they view.
SurveyTin TriangulateSurvey(SurveyInput&& input, const std::function<void()>& textsRead = {});

}  // namespace scarpix::host::survey
