// The local frame of a whole job: every input moved by a round origin before
// the tool sees it, every result moved back after, both exactly on the
// number texts, so that the tool's single precision serves coordinates of
// any size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"
#include "host/drawing/svg_picture.h"
#include "host/files/user_input.h"
#include "host/jobs/job_types.h"
#include "host/survey/local_origin.h"

namespace scarpix::host {

using survey::LocalOrigin;

/// True for the origin 0, 0: nothing is moved.
bool IsZero(const LocalOrigin& origin);

/// The origin for inputs whose least x and y are given: the least values
/// floored to whole thousands, each 0 where the value is below 1000 in
/// size (small coordinates stay as written).
LocalOrigin OriginFor(double minX, double minY);

/// The offset of the heights of a job in which only their differences
/// count: the least height floored to a whole metre; 0 where it is below
/// 10 in size, or beyond what an offset can hold.
std::int64_t HeightOffsetFor(double least);

/// "local origin: 512000, 5712000".
std::string OriginText(const LocalOrigin& origin);

/// The number text less (`sign` -1) or plus (`sign` +1) the offset, exactly.
std::string Moved(const std::string& text, std::int64_t offset, int sign);

/// The inputs in the local frame: texts and values less the origin.
void MoveToLocal(PointList& points, const LocalOrigin& origin);
void MoveToLocal(std::vector<UserTriangle>& triangles, const LocalOrigin& origin);
Area MoveToLocal(const Area& area, const LocalOrigin& origin);
void MoveToLocal(std::vector<std::vector<Corner<double>>>& lines, const LocalOrigin& origin);

/// Records as the tool writes them (triangles, segments, polylines, grid
/// nodes: numbers in x y z triples) with every x and y plus the origin, in
/// the same field width where it fits; other lines (headers) as they are.
std::string RecordsMovedBack(std::string_view records, const LocalOrigin& origin);

/// Coordinates moved back, each rounded once.
Corner<double> MovedBack(Corner<double> c, const LocalOrigin& origin);
void MoveBack(std::vector<Corner<double>>& corners, const LocalOrigin& origin);
void MoveBack(std::vector<Triangle<double>>& triangles, const LocalOrigin& origin);
void MoveBack(std::vector<std::vector<Corner<double>>>& lines, const LocalOrigin& origin);
void MoveBack(Limits& limits, const LocalOrigin& origin);

/// A job's result at the user's coordinates: its shapes, its exchange
/// form and the marks of its limits; a grid keeps its local plan and the
/// origin that places it.
void MoveBack(JobResult& result, const LocalOrigin& origin);

/// A picture at the user's coordinates, the origin named in its title block.
void MoveBack(Picture& picture, const LocalOrigin& origin);

}  // namespace scarpix::host
