// Stations along a polyline alignment, the section line square to it at
// each, the sections of a surface there, and the corridor they span.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/triangle.h"
#include "host/survey/section.h"
#include "host/survey/tin_mesh.h"

namespace scarpix::host::survey {

/// A point of the alignment: its chainage from the start, its position and
/// the unit direction of travel there. Inside a segment the segment's
/// direction; at a vertex between two segments the bisector of their two
/// unit directions (their sum, normalized; the first's where they run
/// opposite ways). A chainage within 1e-9 of the alignment's length (at
/// least 1e-9) of a vertex's is taken at that vertex.
struct Station {
    double chainage = 0;
    double x = 0, y = 0;
    double dx = 0, dy = 0;
};

/// The stations at chainages 0, interval, 2 interval, ... short of the end
/// by more than 1e-9 interval, then at the end (the alignment's z unused,
/// vertices repeated in plan dropped). Empty for an alignment of no length,
/// an interval that is not positive, or more than 10^7 stations.
std::vector<Station> StationsEvery(const std::vector<Corner<double>>& alignment, double interval);

/// The stations at the given chainages in their order, each clamped to
/// 0 .. the alignment's length. Empty for an alignment of no length.
std::vector<Station> StationsAt(const std::vector<Corner<double>>& alignment, const std::vector<double>& chainages);

/// The section line at a station. Offsets are signed: negative to the left
/// of the direction of travel, positive to the right; the line runs from
/// offset -left (its `start`) to +right (its `end`), left, right >= 0.
struct SectionLine {
    Corner<double> start{};
    Corner<double> end{};
};

/// The section line of a station, square to its direction; z of its ends 0.
SectionLine SectionLineAt(const Station& station, double left, double right);

/// The surface along a station's section line, each point's chainage its
/// offset (-left .. right, as SectionLine), in pieces as SectionAlong.
std::vector<SectionPiece> CrossSection(const TinMesh& mesh, const Station& station, double left, double right);

/// The pairs (i, i + 1) of consecutive stations whose section lines meet
/// (a curve too tight for the corridor's width), decided exactly (Orient2d);
/// lines touching count.
std::vector<std::pair<std::size_t, std::size_t>> CrossingSections(const std::vector<Station>& stations, double left,
                                                                  double right);

/// The corridor's outline without its first vertex repeated: the sections'
/// right ends from the first station to the last, then their left ends back.
/// A simple polygon only where no two consecutive sections cross.
std::vector<Corner<double>> CorridorRing(const std::vector<Station>& stations, double left, double right);

}  // namespace scarpix::host::survey
