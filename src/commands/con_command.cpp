#include "commands/con_command.h"

#include <cstdint>

#include "core/capacities.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "geometry/contour_triangles.h"

namespace scarpix {

void ConCommand(std::string& commandLine) {
    std::int32_t countField = 0;  // read but not used: the triangle capacity is fixed
    double dz = 0.0;
    ReadCommandParameters(commandLine, {&countField, &dz});
    // Checked before any file is opened: a bad interval is reported whatever the state of the files.
    CheckContourInterval(dz);

    NumberedArray<Triangle<double>> triangles(ContourTriangleCapacity);
    SegmentBuffer buffer;

    InputFile triangleFile(ExchangePath(TriangleFileName));
    // Opened before the first triangle is read; it keeps its old content
    // unless a segment is written.
    OutputFile contourFile(ExchangePath(ContourFileName));
    std::int32_t count = 0;
    while (count < ContourTriangleCapacity && ReadTriangleRecord(triangleFile, triangles[count + 1])) ++count;
    CloseFile(triangleFile);

    if (count > 0) ContourTriangles(dz, count, triangles, buffer, contourFile);
    CloseFile(contourFile);
}

}  // namespace scarpix
