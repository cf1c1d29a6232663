// LAS point clouds (versions 1.0 to 1.4, point formats 0 to 10) read by the
// host itself, streamed from the file. Each coordinate's text is the file's
// integer times its scale plus its offset, in exact decimal arithmetic on
// the shortest texts of the scale and the offset, so the tool reads the
// values as a surveyor writes them. Compressed files (LAZ) are refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/files/user_input.h"

namespace scarpix::host {

/// Which classes of points a LAS file gives. By default the ground (class 2)
/// of a classified file, every point of an unclassified one (classes 0 and
/// 1 only), never noise (classes 7 and 18). Points flagged withheld are
/// left out whatever is chosen: the file marks them deleted.
struct LasClasses {
    bool byDefault = true;
    bool all = false;                // every class, noise among them
    std::array<bool, 256> chosen{};  // the classes named, when neither of the above
};

/// The classes a text names: "all", or class numbers 0 to 255 separated by
/// commas ("2,9"). Anything else is a HostError saying what was found.
LasClasses ParseLasClasses(std::string_view text);

struct LasPoints {
    PointList points;       // columns "XYZ"; a point's line is its record number in the file, from 1
    std::string crs;        // WKT, or "EPSG:n" from the GeoTIFF keys; empty when the file has none
    std::string selection;  // what was kept, e.g. "ground (class 2): 1,843,221 of 2,410,007 points"
    std::size_t total = 0, kept = 0;
};

/// The chosen points of a LAS file. A compressed file, a bad signature, a
/// version or point format not known, a file shorter than its header says,
/// a choice that keeps no point: a HostError naming the file, what was
/// found and the way forward.
LasPoints ReadLasFile(const std::filesystem::path& file, const LasClasses& classes);

/// Takes the points of a LAS file a chunk at a time, in the file's order.
using LasChunkTaker = std::function<void(const PointList& chunk)>;

/// As ReadLasFile, handing each chunk of the chosen points (about a
/// megabyte of records) to `take` in the file's order and keeping none:
/// the result's points are empty. Without `take`, ReadLasFile.
LasPoints ReadLasChunks(const std::filesystem::path& file, const LasClasses& classes, const LasChunkTaker& take);

/// The point records a LAS file's header gives; 0 for a file that is no LAS file one can read.
std::uint64_t LasPointCount(const std::filesystem::path& file);

/// The CRS of a LAS file, as ReadLasChunks gives it, from its header and
/// records alone; its errors are ReadLasChunks's.
std::string LasCrs(const std::filesystem::path& file);

/// The count with its thousands separated by commas: "2,410,007".
std::string GroupedCount(std::uint64_t n);

}  // namespace scarpix::host
