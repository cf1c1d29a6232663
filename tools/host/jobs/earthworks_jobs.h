// The earthworks jobs on the host's engine: sections along an alignment
// with their end-area table and the exact volume of their corridor, long
// profiles, a stockpile on its base, the volumes of zones; and the sheets
// their sections and profiles are drawn on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/drawing/section_sheet.h"
#include "host/files/earthworks_files.h"
#include "host/jobs/host_jobs.h"
#include "host/survey/alignment.h"
#include "host/survey/end_areas.h"
#include "host/survey/stockpile_base.h"

namespace scarpix::host {

/// Where the stations go: every `interval` (when positive), else at the chainages.
struct StationChoice {
    double interval = 0;
    std::vector<double> chainages;
};

struct SectionStation {
    survey::Station station;
    std::vector<survey::SectionPiece> ground;
    std::vector<survey::SectionPiece> design;  // none without a design
    survey::SectionAreas areas;
};

struct SectionsJob {
    std::vector<Corner<double>> alignment;
    double left = 0, right = 0;
    bool withDesign = false;
    std::vector<SectionStation> stations;
    std::vector<survey::EndAreaRow> rows;                        // with a design
    std::vector<std::pair<std::size_t, std::size_t>> crossings;  // stations whose sections meet
    std::optional<survey::ExactVolumes> corridor;                // none where the corridor's outline is no polygon
};

/// The sections of the ground (and the design) at the stations along the
/// alignment, from `left` to the left to `right` to the right; with a
/// design the cut and fill areas, the end-area rows and the exact volume
/// within the corridor's outline. An alignment of no length, no station:
/// a HostError.
SectionsJob WholeSections(const Surface& ground, const Surface* design,
                          const std::vector<Corner<double>>& alignment, const StationChoice& choice, double left,
                          double right);

/// "0+020.000": kilometres, then metres to three decimals.
std::string StationText(double chainage);

struct ProfileJob {
    std::vector<Corner<double>> line;
    double length = 0;
    std::vector<std::vector<survey::SectionPiece>> profiles;  // one a surface, in their order
};

/// The long profile of each surface along the line.
ProfileJob WholeProfile(const std::vector<Surface>& surfaces, const std::vector<Corner<double>>& line);

/// The profiles at one set of chainages: every vertex of every profile, and
/// the middle of each gap of a profile that holds no other row (so that a
/// gap shows as an empty cell); each surface's height there linear between
/// its vertices, none where it is absent.
ProfileTable ProfileTableOf(const ProfileJob& job, const std::vector<std::string>& names);

struct StockpileJob {
    survey::BaseChoice choice;
    bool wholeSurface = false;  // a level under the whole surface, no toe
    std::size_t toeVertices = 0;
    std::vector<Triangle<double>> base;
    survey::ExactVolumes volumes;  // the surface less the base: above it "cut", below it "fill"
    std::string baseText;          // the base as the summary states it
};

/// The volumes of the surface above and below its base inside the toe (with
/// none, a level under the whole surface). A toe off the surface, one that
/// encloses no area, a plane not determined: a HostError saying so.
StockpileJob WholeStockpile(const Surface& surface, const std::optional<std::vector<Corner<double>>>& toe,
                            survey::BaseChoice choice, const std::string& toeName);

struct ZonesJob {
    std::vector<std::vector<Corner<double>>> rings;  // a zone each
    std::vector<ZoneRow> zones;
    survey::ExactVolumes sum;    // of the zones
    survey::ExactVolumes whole;  // of the whole overlap
};

/// The exact volumes between the surfaces inside each zone (named by its
/// number from 1), their sum, and the whole job's. A zone that cannot be
/// triangulated: a HostError naming it.
ZonesJob WholeZones(const Surface& first, const Surface& second,
                    const std::vector<std::vector<Corner<double>>>& zones);

/// The sections on a sheet: a plot a station, the ground and the design on
/// SECTION_GROUND and SECTION_DESIGN, its areas as its note.
drawing::SheetLayout SectionsSheet(const SectionsJob& job, const drawing::SheetPlan& plan);

/// The profiles on a sheet, one plot, a layer PROFILE_1, PROFILE_2, ... a surface.
drawing::SheetLayout ProfileSheet(const ProfileJob& job, const std::vector<std::string>& names,
                                  drawing::SheetPlan plan);

/// The sheet as DXF: its lines and texts on their layers, in millimetres.
std::string SheetDxf(const drawing::SheetLayout& layout);

}  // namespace scarpix::host
