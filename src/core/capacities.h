// The fixed capacities of the commands. They are part of the contract with
// the host: what lies beyond them is not read or not written, and a host that
// wants to say so to its user takes the numbers from here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/run_end.h"

namespace scarpix {

/// TIN reads at most this many points; the rest of the point file is never read.
inline constexpr std::int32_t TinPointCapacity = 100;

/// CON contours the first this many records of the triangle file.
inline constexpr std::int32_t ContourTriangleCapacity = 101;

/// TRN writes the cells of a grid row while fewer than this many triangles
/// are written; a cell adds two at most, so the file holds at most 102.
inline constexpr std::int32_t TrnTriangleOutputLimit = 101;
inline constexpr std::int32_t TrnMostTrianglesWritten = TrnTriangleOutputLimit + 1;

/// The triangle slots of TRN and VOL for the count N of the command line:
/// N + 10, computed without overflow (at most the largest triangle number).
/// N below -9 leaves no slot and ends the run with the failure report.
inline std::int32_t TriangleSlots(std::int32_t n) {
    if (n < -9) {
        ReportFailure(FailureKind::InvalidParameter, {},
                      "the triangle count " + std::to_string(n) + " is below -9 and leaves no triangle slot");
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t(n) + 10, std::numeric_limits<std::int32_t>::max()));
}

/// The point entries of ENH for the count N of the command line: N + 1; a
/// negative N leaves room for none. Point numbers stay within 32 bits.
inline std::int32_t EnhPointCapacity(std::int32_t n) {
    const std::int64_t entries = std::int64_t(n) + 1;
    return std::int32_t(std::clamp<std::int64_t>(entries, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace scarpix
