#include "host/files/crs_units.h"

#include <cmath>

#ifdef SCARPIX_HAVE_GDAL
#include <ogr_spatialref.h>

#include "host/files/gis_export.h"
#endif

namespace scarpix::host {

std::string LinearUnitsOf(const std::string& crs) {
#ifdef SCARPIX_HAVE_GDAL
    if (crs.empty()) return "";
    StartGdal();
    OGRSpatialReference reference;
    if (reference.SetFromUserInput(crs.c_str()) != OGRERR_NONE) return "";
    if (reference.IsGeographic() || !(reference.IsProjected() || reference.IsLocal() || reference.IsGeocentric()))
        return "";
    const char* name = nullptr;
    const double metres = reference.GetLinearUnits(&name);
    // The international and the US survey foot differ by 2 in a million:
    // told apart by their factors, not their names.
    const struct {
        double metres;
        const char* text;
    } known[] = {{1.0, "m"}, {0.3048, "ft"}, {1200.0 / 3937.0, "US ft"}, {1000.0, "km"}, {0.9144, "yd"}};
    for (const auto& unit : known) {
        if (std::fabs(metres - unit.metres) <= 1e-9 * unit.metres) return unit.text;
    }
    return name != nullptr ? std::string(name) : std::string();
#else
    (void)crs;
    return "";
#endif
}

}  // namespace scarpix::host
