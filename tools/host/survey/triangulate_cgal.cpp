// The survey triangulation with CGAL: a constrained Delaunay triangulation
// with exact predicates, here on the surface's frame of scaled integers, so
// exact on the decimals as written; where constraints cross, CGAL constructs
// the crossing (in the frame, so to full precision) and splits both.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "host/survey/triangulate_engine.h"

namespace scarpix::host::survey {

bool HaveSurveyTriangulation() { return true; }

namespace detail {
namespace {

struct VertexInfo {
    std::size_t index = NoSource;  // in SurveyTin::vertices
};
struct FaceInfo {
    bool removed = false;
    std::uint8_t marks = 0;
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using FaceBase =
    CGAL::Constrained_triangulation_face_base_2<Kernel,
                                                CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Delaunay = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;
using Triangulation = CGAL::Constrained_triangulation_plus_2<Delaunay>;
using Vertex = Triangulation::Vertex_handle;
using Face = Triangulation::Face_handle;
using Point2 = Kernel::Point_2;

// One constrained segment of a line, between its vertices `from` and `to`.
struct Segment {
    std::size_t line;
    std::size_t from;
    std::size_t to;
    Triangulation::Constraint_id id;
};

struct Work {
    LocalSurvey& local;
    SurveyInput& input;
    std::vector<const Polyline*> lines;  // breaklines, then rings
    Triangulation cdt;
    SurveyTin tin;  // until GatherVertices its vertices are those the lines add, from slot `points` on
    std::size_t points = 0;
    // The places as 32-bit integers where every one is such an integer (then `local.points` is freed).
    std::vector<std::array<std::uint32_t, 2>> whole;
    std::vector<double> heights;               // the points' z, where the frame rebuilds their x and y
    std::map<std::size_t, TinVertex> reached;  // points a line changed, by slot
};

Place PlaceOf(const Work& work, std::size_t i) {
    if (work.whole.empty()) return work.local.points[i];
    return {static_cast<double>(work.whole[i][0]), static_cast<double>(work.whole[i][1])};
}

// A point with its place: the spatial sort moves the places with the
// indices, so it reads them where it is, not all over the points.
struct Placed {
    Place at;
    std::uint32_t index;
};

// The places as CGAL's points, made as the sort reads them.
struct PlacedMap {
    using key_type = Placed;
    using value_type = Point2;
    using reference = Point2;
    using category = boost::readable_property_map_tag;
    friend Point2 get(const PlacedMap&, const Placed& p) { return Point2(p.at[0], p.at[1]); }
};

// The places back in the points' order: as 32-bit integers where the
// frame's are such integers all, else as they are.
void KeepPlaces(Work& work, const std::vector<Placed>& placed) {
    constexpr double most = 4294967295.0;
    const bool whole = work.local.frame.scaled && std::all_of(placed.begin(), placed.end(), [](const Placed& p) {
                           return std::all_of(p.at.begin(), p.at.end(),
                                              [](double v) { return v >= 0 && v <= most && v == std::floor(v); });
                       });
    if (!whole) {
        work.local.points.assign(placed.size(), Place{});
        for (const Placed& p : placed) work.local.points[p.index] = p.at;
        return;
    }
    work.whole.assign(placed.size(), {});
    for (const Placed& p : placed)
        work.whole[p.index] = {static_cast<std::uint32_t>(p.at[0]), static_cast<std::uint32_t>(p.at[1])};
}

TinVertex PointVertex(const Work& work, std::size_t i) {
    if (!work.local.rebuilds)
        return TinVertex{work.input.points[i], VertexKind::Survey, SourceIndex(i), NoSource, NoSource};
    const Place at = PlaceOf(work, i);
    const Frame& frame = work.local.frame;
    return TinVertex{Point{RebuiltCoordinate(frame, at[0], 0), RebuiltCoordinate(frame, at[1], 1), work.heights[i]},
                     VertexKind::Survey, SourceIndex(i), NoSource, NoSource};
}

TinVertex VertexAt(const Work& work, std::size_t slot) {
    if (slot >= work.points) return work.tin.vertices[slot - work.points];
    const auto it = work.reached.find(slot);
    return it != work.reached.end() ? it->second : PointVertex(work, slot);
}

std::string Height(double z) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", z);
    return text;
}

std::string LineName(const Work& work, std::size_t line) {
    const std::size_t breaklines = work.input.breaklines.size();
    return line < breaklines ? "breakline " + std::to_string(line + 1)
                             : "boundary ring " + std::to_string(line - breaklines + 1);
}

void Warn(Work& work, WarningKind kind, const Point& at, std::string text) {
    work.tin.warnings.push_back(SurveyWarning{kind, at, std::move(text)});
}

// The points in a spatial order (fast insertion); of points at one place
// the first in the input is kept.
void InsertPoints(Work& work) {
    work.points = work.local.points.size();
    if (work.local.rebuilds) {
        work.heights.reserve(work.points);
        for (const Point& p : work.input.points) work.heights.push_back(p.z);
        // The places and heights hold the points now.
        std::vector<Point>().swap(work.input.points);
    }
    std::vector<Placed> placed;
    placed.reserve(work.points);
    // The caller has checked that the points are fewer than 2^31.
    for (std::size_t i = 0; i < work.points; ++i)
        placed.push_back(Placed{work.local.points[i], static_cast<std::uint32_t>(i)});
    std::vector<Place>().swap(work.local.points);
    using Traits = CGAL::Spatial_sort_traits_adapter_2<Kernel, PlacedMap>;
    CGAL::spatial_sort(placed.begin(), placed.end(), Traits(PlacedMap{}));
    std::vector<std::pair<std::size_t, std::size_t>> duplicates;  // (left out, kept)
    Face hint;
    for (const Placed& p : placed) {
        const std::size_t i = p.index;
        const Vertex v = work.cdt.insert(Point2(p.at[0], p.at[1]), hint);
        hint = v->face();
        std::size_t& kept = v->info().index;
        if (kept == NoSource) {
            kept = i;
        } else {
            duplicates.emplace_back(std::max(i, kept), std::min(i, kept));
            kept = std::min(i, kept);
        }
    }
    KeepPlaces(work, placed);
    std::vector<Placed>().swap(placed);
    std::sort(duplicates.begin(), duplicates.end());
    for (const auto& [out, kept] : duplicates) {
        const TinVertex left = PointVertex(work, out);
        const double keptZ = PointVertex(work, kept).at.z;
        std::string text = "point " + std::to_string(out + 1) + " lies at the x and y of point " +
                           std::to_string(kept + 1) + ": left out";
        if (left.at.z != keptZ)
            text += " (its height " + Height(left.at.z) + ", the kept one's " + Height(keptZ) + ")";
        Warn(work, WarningKind::DuplicatePoint, left.at, std::move(text));
    }
    work.tin.counts.duplicates = duplicates.size();
    work.tin.counts.pointsUsed = work.points - duplicates.size();
}

// A line's vertex: a new vertex, a point that takes the line's height, or
// the vertex of an earlier line, kept.
Vertex InsertLineVertex(Work& work, std::size_t line, std::size_t index, Face hint) {
    const Point& p = (*work.lines[line])[index];
    const Place& at = work.local.lines[line][index];
    const Vertex v = work.cdt.insert(Point2(at[0], at[1]), hint);
    std::size_t& slot = v->info().index;
    if (slot == NoSource) {
        slot = work.points + work.tin.vertices.size();
        work.tin.vertices.push_back(
            TinVertex{p, VertexKind::LineVertex, NoSource, SourceIndex(line), SourceIndex(index)});
        ++work.tin.counts.lineVertices;
        return v;
    }
    TinVertex there = VertexAt(work, slot);
    const std::string name = LineName(work, line) + " vertex " + std::to_string(index + 1);
    if (there.kind == VertexKind::Survey) {
        if (there.at.z != p.z) {
            Warn(work, WarningKind::PointUnderLine, there.at,
                 name + " lies on point " + std::to_string(there.point + 1) + ": its height " + Height(p.z) +
                     " is kept, not the point's " + Height(there.at.z));
            there.at.z = p.z;
            there.kind = VertexKind::SurveyOnLine;
            there.line = SourceIndex(line);
            there.vertex = SourceIndex(index);
            work.reached[slot] = there;
        }
    } else if (std::fabs(there.at.z - p.z) > CrossingTolerance) {
        Warn(work, WarningKind::LineVertexTwice, there.at,
             name + " lies on a vertex of " + LineName(work, there.line) + ": that one's height " +
                 Height(there.at.z) + " is kept, not " + Height(p.z));
    }
    return v;
}

std::vector<Segment> InsertLines(Work& work) {
    std::vector<Segment> segments;
    const std::size_t breaklines = work.input.breaklines.size();
    for (std::size_t line = 0; line < work.lines.size(); ++line) {
        const Polyline& vertices = *work.lines[line];
        std::vector<Vertex> handles;
        Face hint;
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            handles.push_back(InsertLineVertex(work, line, k, hint));
            hint = handles.back()->face();
        }
        const std::size_t ends = line < breaklines ? vertices.size() - 1 : vertices.size();
        for (std::size_t k = 0; k < ends; ++k) {
            const std::size_t next = (k + 1) % vertices.size();
            if (handles[k] == handles[next]) continue;
            segments.push_back(Segment{line, k, next, work.cdt.insert_constraint(handles[k], handles[next])});
        }
    }
    return segments;
}

// The vertices CGAL put inside a segment (crossings, or points the segment
// runs through): a new one takes the height of the segment's line, the first
// line that reaches it; a later line's height is compared with it.
void SettleCrossings(Work& work, const std::vector<Segment>& segments) {
    for (const Segment& s : segments) {
        const double za = (*work.lines[s.line])[s.from].z;
        const double zb = (*work.lines[s.line])[s.to].z;
        const Place& a = work.local.lines[s.line][s.from];
        const Place& b = work.local.lines[s.line][s.to];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        auto it = work.cdt.vertices_in_constraint_begin(s.id);
        const auto end = work.cdt.vertices_in_constraint_end(s.id);
        for (++it; it != end && std::next(it) != end; ++it) {
            const Vertex v = *it;
            const double x = v->point().x();
            const double y = v->point().y();
            const double z = za + std::hypot(x - a[0], y - a[1]) / length * (zb - za);
            std::size_t& slot = v->info().index;
            if (slot == NoSource) {
                slot = work.points + work.tin.vertices.size();
                work.tin.vertices.push_back(TinVertex{FromFrame(work.local.frame, {x, y}, z), VertexKind::Crossing,
                                                      NoSource, SourceIndex(s.line), NoSource});
                ++work.tin.counts.crossings;
                continue;
            }
            const TinVertex there = VertexAt(work, slot);
            if (there.kind != VertexKind::Survey && there.line != s.line &&
                std::fabs(there.at.z - z) > CrossingTolerance) {
                Warn(work, WarningKind::CrossingHeights, there.at,
                     LineName(work, s.line) + " crosses " + LineName(work, there.line) + " at the height " +
                         Height(z) + ", that one at " + Height(there.at.z) + ": the first line's is kept");
            }
        }
    }
}

// The rings are the lines after the breaklines.
bool InsideRings(const Work& work, double x, double y) {
    bool inside = false;
    for (std::size_t r = work.input.breaklines.size(); r < work.local.lines.size(); ++r) {
        const std::vector<Place>& ring = work.local.lines[r];
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Place& p = ring[i];
            const Place& q = ring[j];
            if ((p[1] > y) != (q[1] > y) && x < (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]) + p[0]) inside = !inside;
        }
    }
    return inside;
}

void RemoveOutside(Work& work) {
    if (work.input.boundaries.empty()) return;
    for (const Face f : work.cdt.finite_face_handles()) {
        const double x = (f->vertex(0)->point().x() + f->vertex(1)->point().x() + f->vertex(2)->point().x()) / 3;
        const double y = (f->vertex(0)->point().y() + f->vertex(1)->point().y() + f->vertex(2)->point().y()) / 3;
        if (!InsideRings(work, x, y)) {
            f->info().removed = !work.input.keepAll;
            f->info().marks = OutsideMark;
            ++work.tin.counts.removedOutside;
        }
    }
}

bool IsOutside(const Work& work, Face f) { return work.cdt.is_infinite(f) || f->info().removed; }

// Whether the edge opposite corner i is beyond the limit: measured alike from either side.
bool LongEdge(Face f, int i, double limit) {
    const Point2& p = f->vertex(Triangulation::ccw(i))->point();
    const Point2& q = f->vertex(Triangulation::cw(i))->point();
    return std::hypot(p.x() - q.x(), p.y() - q.y()) > limit;
}

// Every triangle kept: each edge beyond the limit marked, for the peeling to be done by the whole's parts.
void MarkLongEdges(Work& work) {
    const double limit = work.local.maxEdge;
    if (limit <= 0) return;
    for (const Face f : work.cdt.finite_face_handles()) {
        for (int i = 0; i < 3; ++i) {
            if (LongEdge(f, i, limit)) f->info().marks = std::uint8_t(f->info().marks | (1u << i));
        }
    }
}

// Peels from the outside inward: a triangle whose edge on the outside is
// longer than the limit goes, and its neighbours come to the outside.
void RemoveLongEdges(Work& work) {
    const double limit = work.local.maxEdge;
    if (limit <= 0) return;
    std::deque<Face> queue;
    for (const Face f : work.cdt.finite_face_handles()) queue.push_back(f);
    while (!queue.empty()) {
        const Face f = queue.front();
        queue.pop_front();
        if (f->info().removed) continue;
        bool remove = false;
        for (int i = 0; i < 3 && !remove; ++i) {
            if (!IsOutside(work, f->neighbor(i))) continue;
            remove = LongEdge(f, i, limit);
        }
        if (!remove) continue;
        f->info().removed = true;
        ++work.tin.counts.removedLongEdges;
        for (int i = 0; i < 3; ++i) {
            if (!IsOutside(work, f->neighbor(i))) queue.push_back(f->neighbor(i));
        }
    }
}

void Collect(Work& work) {
    work.tin.triangles.reserve(work.cdt.number_of_faces());
    for (const Face f : work.cdt.finite_face_handles()) {
        if (f->info().removed) continue;
        work.tin.triangles.push_back({std::uint32_t(f->vertex(0)->info().index),
                                      std::uint32_t(f->vertex(1)->info().index),
                                      std::uint32_t(f->vertex(2)->info().index)});
        if (work.input.keepAll) work.tin.marks.push_back(f->info().marks);
    }
    for (const auto& edge : work.cdt.finite_edges()) {
        if (!work.cdt.is_constrained(edge)) continue;
        const Face f = edge.first;
        work.tin.constrainedEdges.push_back({f->vertex(Triangulation::ccw(edge.second))->info().index,
                                             f->vertex(Triangulation::cw(edge.second))->info().index});
    }
}

// The points' vertices in their order, as the lines left them, then the
// vertices the lines added: made once CGAL's have gone, so the two are
// never held together.
void GatherVertices(Work& work) {
    work.cdt.clear();
    std::vector<TinVertex> added;
    added.swap(work.tin.vertices);
    std::vector<TinVertex>& vertices = work.tin.vertices;
    vertices.reserve(work.points + added.size());
    for (std::size_t i = 0; i < work.points; ++i) vertices.push_back(PointVertex(work, i));
    for (const auto& [slot, vertex] : work.reached) vertices[slot] = vertex;
    vertices.insert(vertices.end(), added.begin(), added.end());
    std::vector<Place>().swap(work.local.points);
    std::vector<std::array<std::uint32_t, 2>>().swap(work.whole);
    std::vector<double>().swap(work.heights);
    std::vector<Point>().swap(work.input.points);
}

}  // namespace

SurveyTin TriangulateLocal(LocalSurvey& local) {
    if (local.input.points.size() >= std::size_t(UINT32_MAX) / 2) {
        SurveyTin tin;
        tin.error = "more points than one triangulation holds (2^31)";
        return tin;
    }
    Work work{local, local.input, {}, {}, {}, 0, {}, {}, {}};
    for (const Polyline& line : local.input.breaklines) work.lines.push_back(&line);
    for (const Polyline& ring : local.input.boundaries) work.lines.push_back(&ring);
    work.tin.counts.points = local.input.points.size();
    InsertPoints(work);
    SettleCrossings(work, InsertLines(work));
    if (work.cdt.dimension() < 2) {
        const std::size_t distinct = work.cdt.number_of_vertices();
        work.tin.error = distinct < 3
                             ? "no triangle can be made: only " + std::to_string(distinct) +
                                   (distinct == 1 ? " distinct point" : " distinct points") +
                                   "; a surface needs three points not on one line"
                             : "all " + std::to_string(distinct) +
                                   " distinct points lie on one line, so no triangle can be made; a surface needs "
                                   "points off that line";
        GatherVertices(work);
        return std::move(work.tin);
    }
    RemoveOutside(work);
    if (work.input.keepAll) {
        MarkLongEdges(work);
    } else {
        RemoveLongEdges(work);
    }
    Collect(work);
    GatherVertices(work);
    work.tin.ok = true;
    return std::move(work.tin);
}

}  // namespace detail
}  // namespace scarpix::host::survey
