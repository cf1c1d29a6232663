#include "commands/con_command.h"

#include <cstdint>

#include "core/capacities.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"

namespace scarpix {

namespace {

// Writes the buffered segments in order, skipping those whose ends share x
// and y, with x and y cut to six decimals; then empties the buffer.
void WriteSegments(SegmentBuffer& buffer, OutputFile& contourFile) {
    for (std::int32_t i = 1; i <= buffer.Count(); ++i) {
        const Segment& s = buffer.segments[i];
        // Exact comparison before the cut: ends closer than a millionth are
        // still written.
        if (s.first.x == s.second.x && s.first.y == s.second.y) continue;
        WriteSegmentRecord(contourFile, {CutToSixDecimals(s.first.x), CutToSixDecimals(s.first.y), s.first.z},
                           {CutToSixDecimals(s.second.x), CutToSixDecimals(s.second.y), s.second.z});
    }
    buffer.Empty();
}

}  // namespace

void ContourTriangles(double dz, std::int32_t count, const NumberedArray<Triangle<double>>& triangles,
                      OutputFile& contourFile) {
    CheckContourLevels(dz, count, triangles);
    // One buffer of segments at a time: the memory does not grow with the levels.
    SegmentBuffer buffer;
    ContourPosition position;
    bool done = false;
    while (!done) {
        done = CutTriangles(dz, count, triangles, position, buffer);
        WriteSegments(buffer, contourFile);
    }
}

void ConCommand(std::string& commandLine) {
    std::int32_t countField = 0;  // read but not used: the triangle capacity is fixed
    double dz = 0.0;
    ReadCommandParameters(commandLine, {&countField, &dz});
    // Checked before any file is opened: a bad interval is reported whatever the state of the files.
    CheckContourInterval(dz);

    NumberedArray<Triangle<double>> triangles(ContourTriangleCapacity);

    InputFile triangleFile(ExchangePath(TriangleFileName));
    // Opened before the first triangle is read; it keeps its old content
    // unless a segment is written.
    OutputFile contourFile(ExchangePath(ContourFileName));
    std::int32_t count = 0;
    while (count < ContourTriangleCapacity && ReadTriangleRecord(triangleFile, triangles[count + 1])) ++count;
    CloseFile(triangleFile);

    if (count > 0) ContourTriangles(dz, count, triangles, contourFile);
    CloseFile(contourFile);
}

}  // namespace scarpix
