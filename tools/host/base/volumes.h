// VOL's two volumes as it writes them into the command line, and as the host
// states them.
#pragma once

#include <string>

namespace scarpix::host {

/// The two volumes of VOL as written into the command line (fixed 15.3),
/// without their leading blanks.
struct Volumes {
    std::string above;  // where the first surface is above or level with the second
    std::string below;  // where it is below (negative)
};

/// VOL's volumes as the host states them: cut where the first surface is
/// above, fill where it is below (positive), net the cut minus the fill.
struct StatedVolumes {
    std::string cut, fill, net;
};

/// The statement of the two volumes as VOL wrote them. Both hold three
/// decimals, so net is exact to three; when a field overflowed (asterisks),
/// net says it is not known.
StatedVolumes StateVolumes(const std::string& above, const std::string& below);

/// The statement of volumes summed in double precision: each to three
/// decimals, net rounded from the difference itself (not from the rounded
/// two), so that it is the nearest to what was computed.
StatedVolumes StateSums(double cut, double fill);

}  // namespace scarpix::host
