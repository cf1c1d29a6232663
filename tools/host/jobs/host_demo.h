// The whole chain on the samples, as a host runs it: TIN on the terrain, CON
// in batches and ENH on the contours, TRN, VOL against a second surface, and
// pictures of the results.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace scarpix::host {

struct DemoRequest {
    std::filesystem::path samples;  // holds terrain.xyz and design.xyz
    std::filesystem::path out;      // receives every file of the chain and demo.svg
    std::filesystem::path scarpix;
    int timeoutSeconds = 60;
    std::string date;   // for the drawings' title blocks
    std::string units;  // of the sample coordinates
    bool png = false;   // also render the drawings as PNG
};

/// Runs the chain, writes a line per step to `log` and returns the path of the
/// picture. A step that fails, or leaves nothing for the next, is a HostError.
std::filesystem::path RunDemo(const DemoRequest& request, std::ostream& log);

}  // namespace scarpix::host
