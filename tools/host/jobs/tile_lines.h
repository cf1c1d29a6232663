// The lines of a job in tiles: breaklines, boundary rings and --max-edge.
// Every tile takes all the lines, in the whole survey's frame, and the
// points on them, so that it constructs the whole's crossings and numbers
// the vertices the lines add as the whole does; a boundary removes a
// triangle by the triangle alone, and --max-edge peels from the outside in
// along long edges, which a tile settles where its kept triangles reach.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/user_input.h"
#include "host/survey/tile_finish.h"
#include "host/survey/tin_mesh.h"
#include "host/survey/triangulate.h"

namespace scarpix::host {

/// A survey's lines as a plan keeps them.
struct TileLines {
    std::vector<survey::Polyline> breaklines;
    std::vector<survey::Polyline> boundaries;  // closed rings
    double maxEdge = 0;
    survey::SurveyFrame frame;
    /// Whether triangles are removed: then the points on none are counted.
    bool Cuts() const { return !boundaries.empty() || maxEdge > 0; }
};

/// The plan's text of the lines, and the lines read back from it, to the bit.
std::string TileLinesText(const TileLines& lines);
TileLines ReadTileLines(const std::string& text, const std::string& file);

/// Whether the point lies on a line or within a few units of the frame of
/// one (where a crossing may be rounded onto it): every tile takes it.
class NearLines {
public:
    explicit NearLines(const TileLines& lines);
    bool operator()(double x, double y) const;

private:
    std::vector<std::array<survey::Point, 2>> segments_;
    std::vector<std::vector<std::uint32_t>> cells_;  // the segments that may pass each cell
    double x0_ = 0, y0_ = 0, side_ = 1, reach_ = 0;
    std::size_t columns_ = 0, rows_ = 0;
    std::size_t CellOf(double x, double y) const;
};

/// The places of the vertices the lines add to the whole survey (their
/// vertices where no point is, and their crossings), in the whole's order:
/// from the lines and the points on them alone.
std::vector<survey::Point> AddedVertices(const PointList& onLines, const TileLines& lines);

/// The triangles of a tile's kept ones (the mesh's; `which`: their places
/// in the tile's triangulation, whose `marks` they carry) the boundary or
/// --max-edge remove, and
/// whether that is settled for every one meeting `covered`: a long edge
/// peels where the whole's outside lies beyond it (its hull, a triangle
/// outside the boundary), and along long edges from there; where a long
/// edge leads out of the kept triangles the tile cannot tell.
struct Peeled {
    std::vector<std::uint8_t> removed;  // by kept triangle
    bool settled = true;
};
Peeled PeeledTriangles(const survey::TinMesh& kept, const std::vector<std::size_t>& which,
                       const std::vector<std::uint8_t>& marks, const std::vector<survey::Point>& hull,
                       const survey::Box& covered);

}  // namespace scarpix::host
