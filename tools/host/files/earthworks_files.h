// The earthworks results in the host's own text formats: the sections'
// table and the profile as CSV, the zones' volumes as CSV, the
// cross-sections of an alignment as LandXML 1.2.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/triangle.h"
#include "host/survey/end_areas.h"
#include "host/survey/exact_volume.h"
#include "host/survey/section.h"

namespace scarpix::host {

/// A station of the sections' table: where it is, and its end-area row
/// (without a design only the place and the ground's width are known).
struct SectionRow {
    double x = 0, y = 0;
    double groundWidth = 0;  // the offsets the ground's section covers
    survey::EndAreaRow areas;
};

/// The sections as CSV, a header and one row a station: chainage, x, y and,
/// `withDesign`, the cut and fill areas, the end-area cut and fill from the
/// station before, their running sums and the mass haul; else the ground's width.
std::string SectionsCsv(const std::vector<SectionRow>& rows, bool withDesign);

/// The heights of several profiles at the rows' chainages: a value or none.
struct ProfileTable {
    std::vector<std::string> names;  // a column each
    std::vector<double> chainages;
    std::vector<std::vector<double>> heights;  // [row][column], NaN where the surface is absent
};

/// The table as CSV: "chainage" and a column named for each surface (quoted
/// where the name needs it), an empty cell where a surface is absent.
std::string ProfileCsv(const ProfileTable& table);

/// A zone's name and volumes.
struct ZoneRow {
    std::string name;
    survey::ExactVolumes volumes;
};

/// The zones as CSV: zone, cut, fill, net, cut_area, fill_area.
std::string ZonesCsv(const std::vector<ZoneRow>& zones);

/// A cross-section of an alignment: its chainage, each surface's pieces.
struct CrossSectionXml {
    double chainage = 0;
    std::vector<std::pair<std::string, std::vector<survey::SectionPiece>>> surfaces;
    std::string description;  // the areas, as the summary states them; empty: none
};

/// LandXML 1.2: the alignment as lines (CoordGeom, northing before
/// easting), its CrossSects, each CrossSect one CrossSectSurf a surface's
/// piece, PntList2D "offset elevation" pairs (offsets negative to the left).
std::string CrossSectionsLandXml(const std::string& name, const std::vector<Corner<double>>& alignment,
                                 const std::vector<CrossSectionXml>& sections);

}  // namespace scarpix::host
