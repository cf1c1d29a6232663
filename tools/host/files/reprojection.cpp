/*
 * Tests and transforms coordinate systems through GDAL's OGR classes when SCARPIX_HAVE_GDAL is
 * defined. Without it the same functions exist so that callers link, but no Reprojection can be
 * made: its constructor fails. State, defined differently in each build, keeps the GDAL types out
 * of the header. With GDAL, the constructor checks both systems once, and each call then moves one
 * point.
 */
#include "host/files/reprojection.h"

#include <cmath>

#include "host/base/host_error.h"
#include "host/base/host_text.h"

#ifdef SCARPIX_HAVE_GDAL
#include <ogr_spatialref.h>

#include "host/files/gis_export.h"
#endif

namespace scarpix::host {

bool IsGeographicCrs(const std::string& crs) {
#ifdef SCARPIX_HAVE_GDAL
    if (crs.empty()) return false;
    StartGdal();
    OGRSpatialReference reference;
    if (reference.SetFromUserInput(crs.c_str()) != OGRERR_NONE) return false;
    return reference.IsGeographic() != 0;
#else
    (void)crs;
    return false;
#endif
}

#ifdef SCARPIX_HAVE_GDAL

struct Reprojection::State {
    OGRSpatialReference from, to;
    std::unique_ptr<OGRCoordinateTransformation> transform;
};

Reprojection::Reprojection(const std::string& from, const std::string& to, const std::string& option)
    : state_(std::make_unique<State>()) {
    StartGdal();
    for (auto [reference, text] : {std::pair{&state_->from, &from}, std::pair{&state_->to, &to}}) {
        // Longitude or easting first; by its own axis order EPSG:4326 would take latitude first.
        reference->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (reference->SetFromUserInput(text->c_str()) != OGRERR_NONE)
            Fail(option + " \"" + *text +
                 "\" is not a coordinate system GDAL knows (try EPSG:32632, a WKT or a "
                 "PROJ string)");
    }
    if (!state_->to.IsProjected() && !state_->to.IsLocal())
        Fail(option + " " + to +
             " is no projected coordinate system: give one in metres or feet, such as the UTM "
             "zone of the site (EPSG:32632 for 6 to 12 degrees east, north)");
    state_->transform.reset(OGRCreateCoordinateTransformation(&state_->from, &state_->to));
    if (!state_->transform)
        Fail(option + ": no transformation from " + from + " to " + to + " is known (" + GdalMessage() + ")");
}

// Defined here because unique_ptr can delete State only where its type is complete.
Reprojection::~Reprojection() = default;

Corner<double> Reprojection::operator()(const Corner<double>& point, const std::string& where) const {
    double x = point.x, y = point.y;
    int ok = 0;
    // No z is passed, so the height stays as given. A point can fail by the return value, its own
    // flag or an infinite result, so each is tested.
    if (!state_->transform->Transform(1, &x, &y, nullptr, &ok) || !ok || !std::isfinite(x) || !std::isfinite(y))
        Fail(where + ": (" + ShortDecimal(point.x, 9) + ", " + ShortDecimal(point.y, 9) +
             ") has no place in the coordinate system of --to");
    return {x, y, point.z};
}

#else

struct Reprojection::State {};

Reprojection::Reprojection(const std::string&, const std::string&, const std::string& option) {
    Fail(option + " needs GDAL and PROJ: this scarpix-host was built without them (Debian: libgdal-dev)");
}

Reprojection::~Reprojection() = default;

// Needed only to link: the constructor above throws, so no object exists to call it on.
Corner<double> Reprojection::operator()(const Corner<double>& point, const std::string&) const { return point; }

#endif

}  // namespace scarpix::host
