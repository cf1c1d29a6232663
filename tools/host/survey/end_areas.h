// Cut and fill areas between two sections at a station, and the end-area
// volumes between stations with their running sums (a mass-haul column).
#pragma once

#include <vector>

#include "host/survey/section.h"

namespace scarpix::host::survey {

/// Areas of a section: cut where the first (ground) lies above the second
/// (design), fill (positive) where below, as ExactVolume; `width` the
/// offsets where both exist.
struct SectionAreas {
    double cut = 0;
    double fill = 0;
    double width = 0;
};

/// The exact areas between two sections, each pieces of a piecewise-linear
/// height over offset (SectionPiece, the chainage the offset): over the
/// offsets where both have a piece, split at every vertex of either and where
/// the two cross. Pieces need increasing chainages; pieces of one section
/// must not overlap.
SectionAreas AreasBetween(const std::vector<SectionPiece>& first, const std::vector<SectionPiece>& second);

/// A station's chainage along the alignment and its section's areas.
struct StationAreas {
    double chainage = 0;
    SectionAreas areas;
};

/// A row of the end-area table: the volumes from the station before to this
/// one, (A1 + A2) / 2 times the difference of their chainages (0 at the
/// first), and the running sums from the first station; massHaul =
/// totalCut - totalFill.
struct EndAreaRow {
    double chainage = 0;
    double cutArea = 0;
    double fillArea = 0;
    double cut = 0;
    double fill = 0;
    double totalCut = 0;
    double totalFill = 0;
    double massHaul = 0;
};

/// The end-area rows of stations in order of chainage, one a station.
std::vector<EndAreaRow> EndAreaVolumes(const std::vector<StationAreas>& stations);

}  // namespace scarpix::host::survey
