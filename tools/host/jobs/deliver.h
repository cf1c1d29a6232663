// A job's result handed to the user: in the exchange form as the tool wrote
// it, or in a GIS format through GDAL, as the output's name asks, and the
// line that says what was written.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "host/files/dxf_writer.h"
#include "host/jobs/host_jobs.h"
#include "host/jobs/job_types.h"

namespace scarpix::host {

struct Output {
    std::filesystem::path file;              // empty: nothing asked; "-": standard output
    std::string crs;                         // as the user gave it; empty: none
    std::ostream* standardOutput = nullptr;  // takes the result for "-"
    std::ostream* messages = nullptr;        // takes the written: line; none: quiet
    int precision = 3;                       // decimals of GeoJSON coordinates
    int indexEvery = 5;                      // every n-th contour level is an index contour
    DxfLayers dxfLayers{};                   // the layers of a DXF file
    bool overwriteFile = false;              // a GeoPackage replaced whole, not a layer in it
};

/// Writes the result to the output's file in the form its name picks (the
/// exchange form whole or not at all), counts what a GIS format holds (grid
/// nodes without a value are NoData) and says "written: FILE (FORMAT, what)".
void Deliver(const JobResult& result, const Output& output);

/// The results of the jobs, ready for delivery, each with its limits.
JobResult ResultOf(const Surface& triangulated);  // tin: TIN's triangles
JobResult ResultOf(const ContoursJob& job);       // contours: ENH's lines
JobResult SegmentsOf(const ContoursJob& job);     // contours: CON's segments
JobResult ResultOf(const VolumeJob& job);         // volume: VOL's grid of differences
JobResult ResultOf(const GridJob& job);           // grid: the nodes with their heights

}  // namespace scarpix::host
