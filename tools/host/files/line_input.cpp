#include "host/files/line_input.h"

#include "host/base/host_error.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

LineList ReadLineRows(std::string_view bytes, const std::string& name) {
    LineList lines;
    double current = 0;
    std::size_t number = 0;
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string row(Trim(bytes.substr(at, end - at)));
        at = end + 1;
        ++number;
        if (row.empty() || row[0] == '#') continue;
        for (char& c : row) {
            if (c == ',' || c == ';' || c == '\t') c = ' ';
        }
        double line = 0;
        Corner<double> vertex{};
        const std::string where = "line " + std::to_string(number) + " of " + name;
        bool read = false;
        try {
            read = ReadNumbers(row, {&line, &vertex.x, &vertex.y, &vertex.z}, where);
        } catch (const HostError&) {
            if (lines.empty() && number == 1) continue;  // a header
            throw;
        }
        if (!read) Fail(where + ": \"" + row + "\" is not a row \"line x y z\"");
        if (lines.empty() || line != current) lines.emplace_back();
        current = line;
        lines.back().push_back(vertex);
    }
    return lines;
}

}  // namespace

LineList ReadLineFile(std::string_view bytes, const std::string& name) {
    if (bytes.find('(') != std::string_view::npos) return ParsePolylineFile(bytes, name);
    return ReadLineRows(bytes, name);
}

LineList ClosedRings(LineList rings) {
    for (auto& ring : rings) {
        if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
    }
    return rings;
}

}  // namespace scarpix::host
