/*
 * Loads the triangle records one by one into a list whose storage doubles up to a cap, with an
 * optional flag list filled in step, so that entry t of both concerns the same triangle.
 */
#include "commands/surface_reader.h"

#include <algorithm>
#include <vector>

#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"

namespace scarpix {

namespace {

// Makes room for one more entry when `entries` is full, doubling its storage
// but never beyond `slots` entries in all.
template <typename T>
void MakeRoom(std::vector<T>& entries, std::int32_t slots) {
    if (entries.size() < entries.capacity()) return;
    const std::size_t limit = static_cast<std::size_t>(slots);
    // With 100 slots the storage goes from 0 to 64, then to min(100, 128) = 100.
    entries.reserve(std::min(limit, std::max<std::size_t>(64, entries.size() * 2)));
}

}  // namespace

TriangleList ReadSurfaceTriangles(std::int32_t slots, NumberedArray<std::uint8_t>* surfaceFlag,
                                  const std::string& surfaceLabel) {
    TriangleList triangles;
    InputFile file(ExchangePath(TriangleFileName));
    Triangle<float> triangle{};
    std::string label;
    // The count is tested first, so a full list reads no further record.
    while (triangles.Count() < slots && ReadTriangleRecord(file, triangle, label)) {
        MakeRoom(triangles.entries, slots);
        triangles.entries.push_back(triangle);
        if (surfaceFlag != nullptr) {
            MakeRoom(surfaceFlag->entries, slots);
            surfaceFlag->entries.push_back(label == surfaceLabel ? 1 : 0);
        }
    }
    // TRN later opens the same path for output.
    CloseFile(file);
    return triangles;
}

}  // namespace scarpix
