// The content of each job's drawing, the same for the command line and the
// demo: what is drawn, the files named, a title and the limits met.
#pragma once

#include "host/drawing/svg_picture.h"
#include "host/jobs/host_jobs.h"

namespace scarpix::host {

/// tin: the points and TIN's triangles.
Picture PictureOf(const Surface& triangulated);

/// contours: the surface and its contour lines.
Picture PictureOf(const Surface& surface, const ContoursJob& job);

/// grid: the surface, and its grid's nodes outside it in a neutral grey.
Picture PictureOf(const Surface& surface, const GridJob& job);

/// The demo's resampling: the surface's points and TRN's triangles.
Picture PictureOf(const Surface& surface, const ResampleJob& job);

/// volume: the first surface, the cut and fill on VOL's grid within the
/// second surface, the volumes; with `contours`, the first surface's lines.
Picture PictureOf(const Surface& first, const Surface& second, const VolumeJob& job,
                  const ContoursJob* contours = nullptr);

/// The units of a job's coordinates as its drawing and its summary name
/// them: `unitsOption` (--units) when given; else those of `crsOption`
/// (--crs) when given; else those of `fileCrs`, the CRS the surface's file
/// names (LinearUnitsOf); empty where none is known.
std::string CoordinateUnits(const std::string& unitsOption, const std::string& crsOption,
                            const std::string& fileCrs);

/// The picture's units as CoordinateUnits decides them; those of its
/// surface's file's CRS, which PictureOf gave it, stay unless an option
/// says otherwise.
void SetUnits(Picture& picture, const std::string& unitsOption, const std::string& crsOption);

/// How a drawing names an input: its file name, or "standard input".
std::string FileName(const std::string& name);

}  // namespace scarpix::host
