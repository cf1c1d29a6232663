// Coordinates in degrees, told apart from those a job can measure on, and
// moved into another coordinate system through GDAL and PROJ.
#pragma once

#include <memory>
#include <string>

#include "core/triangle.h"

namespace scarpix::host {

/// Whether the CRS (anything OSR reads) is geographic: longitude and
/// latitude in degrees. False for no CRS, one OSR cannot read, and in a
/// host built without GDAL.
bool IsGeographicCrs(const std::string& crs);

/// A transformation of x and y from one CRS to another (heights kept), x
/// east and y north (longitude first) whatever the CRS's own axis order.
class Reprojection {
public:
    /// A HostError naming `option` when either CRS is unknown, or no
    /// transformation joins them, or the host was built without GDAL.
    Reprojection(const std::string& from, const std::string& to, const std::string& option);
    ~Reprojection();
    Reprojection(const Reprojection&) = delete;
    Reprojection& operator=(const Reprojection&) = delete;
    /// The point in the new CRS; a HostError naming `where` when it has no place there.
    Corner<double> operator()(const Corner<double>& point, const std::string& where) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace scarpix::host
