// Lines a user gives for a survey's triangulation (breaklines, boundary
// rings): the polyline file the tool's ENH writes, or plain text rows
// "line x y z" where consecutive rows with the same line number form one line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host {

using LineList = std::vector<std::vector<Corner<double>>>;

/// The lines of the file's content, as the content shows its form. Blank
/// lines, lines starting with "#" and a first line that holds no numbers
/// (a header) are skipped; anything else that is not four numbers is a
/// HostError naming the line.
LineList ReadLineFile(std::string_view bytes, const std::string& name);

/// Rings as closed lines: a last vertex repeating the first is dropped. A
/// ring that crosses or touches itself (a bow-tie) is a HostError naming
/// the ring and where it crosses.
LineList ClosedRings(LineList rings);

/// Where a closed ring (its last vertex joined to its first) meets itself:
/// the edges from vertex `first` and from vertex `second` (from 0, first <
/// second), and a point they share.
struct RingCrossing {
    std::size_t first;
    std::size_t second;
    Corner<double> at;
};

/// The first crossing of the ring, by its edges' order; none for a simple ring.
std::optional<RingCrossing> FirstCrossing(const std::vector<Corner<double>>& ring);

}  // namespace scarpix::host
