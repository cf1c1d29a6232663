#include "commands/enh_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/capacities.h"
#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "exchange/free_format_output.h"
#include "geometry/join_segments.h"

namespace scarpix {

namespace {

// Points for which room is taken before reading: 96 MB of address space.
constexpr std::int32_t ReservedPoints = 1 << 22;

void AppendPoint(SegmentEnds& ends, double x, double y, double z) {
    ends.x.entries.push_back(x);
    ends.y.entries.push_back(y);
    ends.z.entries.push_back(z);
    ++ends.n;
}

void DropLastPoint(SegmentEnds& ends) {
    ends.x.entries.pop_back();
    ends.y.entries.pop_back();
    ends.z.entries.pop_back();
    --ends.n;
}

// Reads the points after the header. A segment whose two points coincide is
// dropped at once, so that the later ones stay paired as (2s - 1, 2s). The
// arrays grow with the points kept, never beyond the capacity: an odd point
// past it waits outside them until its partner shows whether the pair is
// dropped, and a file with more points kept ends the run.
void ReadSegmentEnds(InputFile& file, std::int32_t n, SegmentEnds& ends) {
    const std::int32_t capacity = EnhPointCapacity(n);
    // Room for the points that N announces, so that a large file is read
    // without moving the arrays; only address space is taken until points
    // arrive, and a count far beyond any real file takes no more than this.
    const std::size_t room = std::size_t(std::min(capacity, ReservedPoints));
    ends.x.entries.reserve(room);
    ends.y.entries.reserve(room);
    ends.z.entries.reserve(room);
    auto tooManyPoints = [&] {
        ReportFailure(FailureKind::TooManyPoints, file.path,
                      "the file holds more than " + std::to_string(capacity) +
                          " points, the most N = " + std::to_string(n) + " on the command line allows");
    };
    std::optional<Corner<double>> beyondCapacity;
    double x = 0.0, y = 0.0, z = 0.0;
    while (ReadPointRecord(file, x, y, z)) {
        if (beyondCapacity) {
            if (x != beyondCapacity->x || y != beyondCapacity->y || z != beyondCapacity->z) tooManyPoints();
            beyondCapacity.reset();
            continue;
        }
        const std::int32_t k = ends.n + 1;
        if (k % 2 == 0 && x == ends.x[k - 1] && y == ends.y[k - 1] && z == ends.z[k - 1]) {
            DropLastPoint(ends);
            continue;
        }
        if (k > capacity) {
            if (k % 2 == 0) tooManyPoints();
            beyondCapacity = Corner<double>{x, y, z};
            continue;
        }
        AppendPoint(ends, x, y, z);
    }
    if (beyondCapacity) tooManyPoints();
}

// The points of a polyline lie scattered over the arrays: they are gathered a
// block at a time before any is written, so that their loads overlap.
void WritePolyline(OutputFile& file, const SegmentEnds& ends, const std::int32_t* vertices, std::size_t count) {
    constexpr std::size_t BlockSize = 256;
    std::array<Corner<double>, BlockSize> block;
    for (std::size_t first = 0; first < count; first += BlockSize) {
        const std::size_t size = std::min(BlockSize, count - first);
        for (std::size_t i = 0; i < size; ++i) {
            const std::int32_t p = vertices[first + i];
            block[i] = {ends.x[p], ends.y[p], ends.z[p]};
        }
        for (std::size_t i = 0; i < size; ++i) WritePolylineVertex(file, block[i]);
    }
    EndRecord(file);
}

}  // namespace

void EnhCommand(std::string& commandLine) {
    std::int32_t n = 0;
    ReadCommandParameters(commandLine, {&n});

    const std::string path = ExchangePath(PointFileName);
    SegmentEnds ends;
    {
        InputFile pointFile(path);
        SkipHeaderRecord(pointFile);
        ReadSegmentEnds(pointFile, n, ends);
        CloseFile(pointFile);
    }
    // Checked before the file is opened again: an odd count is reported whatever the state of the file.
    if (ends.n % 2 != 0) {
        ReportFailure(FailureKind::UnpairedPoint, path,
                      "the file holds an odd number of points (" + std::to_string(ends.n) +
                          "): the last one has no partner to make a segment");
    }

    OutputFile pointFile(path);
    WriteFreeFormat(pointFile, {});
    // Exactly the polylines, and the order, that the joining gives.
    const Polylines polylines = JoinSegments(ends);
    for (std::size_t p = 0; p < polylines.Count(); ++p) {
        WritePolyline(pointFile, ends, polylines.vertices.data() + polylines.start[p],
                      polylines.start[p + 1] - polylines.start[p]);
    }
    CloseFile(pointFile);
}

}  // namespace scarpix
