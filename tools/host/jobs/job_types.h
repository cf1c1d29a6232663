// What the jobs take and return: numbers that keep the text the user wrote
// (the tool must read the user's values, never re-printed ones), the grid,
// the label, the contour interval, and a job's result ready for delivery.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"
#include "host/base/grid_plan.h"
#include "host/base/limit_report.h"
#include "host/files/gis_export.h"
#include "host/survey/local_origin.h"

namespace scarpix::host {

/// A number as written, and its value as the tool reads it into a double.
struct Number {
    std::string text;
    double value = 0;
};

/// The text read as a number by the tool's free-format reading; a text that
/// is not one number is a HostError.
Number NumberOf(const std::string& text);

/// The rectangle of a grid: the lower left and the upper right corner.
struct Area {
    Number x0, y0, xe, ye;
};

/// The grid of TRN and VOL as their command line gives it.
struct Grid {
    Area area;
    Number step;
    /// X0 Y0 XE YE STEP as put on the command line.
    std::vector<std::string> Parameters() const;
};

/// A label of triangles (VOL's first surface), checked as the host can write it.
struct Label {
    std::string text;
};

/// The contour interval.
struct Interval {
    Number dz;
};

/// The limits of the tool that left input or output out.
using Limits = std::vector<LimitReport>;

/// A job's result, in each form it can be delivered: the exchange form as
/// the tool wrote it, and the shapes a GIS format takes.
struct JobResult {
    ResultShape shape = ResultShape::Nodes;
    std::vector<std::vector<Corner<double>>> lines;          // shape Lines
    std::vector<Triangle<double>> triangles;                 // shape Triangles
    std::vector<std::vector<Corner<double>>> breaklines;     // the lines the triangles honour
    std::vector<std::vector<Corner<double>>> boundaryRings;  // the outline first, then the holes
    std::vector<Corner<double>> nodes;                       // shape Nodes, on `plan`
    GridPlan plan;
    std::string exchange;                     // the exchange form as the tool wrote it
    std::function<std::string()> exchangeOf;  // when set, makes the exchange form in place of `exchange`
    // When set, the exchange form a block at a time, for a file: never held whole.
    std::function<void(const std::function<void(std::string_view)>&)> exchangeBlocks;
    // When set, makes `triangles` for the formats that take them: the exchange form never needs them.
    std::function<std::vector<Triangle<double>>()> trianglesOf;
    std::string exchangeWhat;  // what the exchange form holds, for the written: line
    const char* one = "";      // the name of one line, triangle or node in a GIS format
    const char* many = "";
    std::string layer;      // the layer name in a GIS format
    std::string valueName;  // the attribute of grid nodes
    double interval = 0;    // the contour interval of contour lines; 0: none
    Limits limits;
    survey::LocalOrigin origin;  // where `plan` lies: the local frame's origin
};

}  // namespace scarpix::host
