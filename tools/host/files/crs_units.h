// The length unit of a coordinate system, as a drawing and a summary name
// it: what GDAL's OSR knows of the CRS where the host was built with GDAL.
#pragma once

#include <string>

namespace scarpix::host {

/// The linear unit of the CRS (anything OSR reads: "EPSG:25832", a WKT, a
/// PROJ string): "m" for metres, "ft" for the international foot, "US ft"
/// for the US survey foot, "km" and "yd" likewise, else the unit's name as
/// the CRS gives it. Empty where it is not known: no CRS, one OSR cannot
/// read, a geographic CRS (degrees are no length), or a host built without
/// GDAL.
std::string LinearUnitsOf(const std::string& crs);

}  // namespace scarpix::host
