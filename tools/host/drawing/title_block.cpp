/*
 * Builds the text lines of the title block, and settles the date a drawing carries. TitleLines
 * runs one routine after another over a shared list, and each appends its lines with their kind,
 * or nothing where the picture has nothing to say. The order of those calls is therefore the order
 * of the lines. DrawingDate stands apart: it takes its inputs as arguments and returns a checked
 * or computed date as text.
 */
#include "host/drawing/title_block.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/base/host_error.h"
#include "host/base/host_text.h"
#include "host/base/volumes.h"
#include "host/drawing/scales.h"

#ifndef SCARPIX_VERSION
// Used where the build defines no version, so that the stamp still has a word to show.
#define SCARPIX_VERSION "unknown"
#endif

namespace scarpix::host::drawing {

namespace {

// Carries its own leading blank, so a number without known units is followed by nothing: "m" gives
// " m", no units give "".
std::string UnitsSuffix(const std::string& units, const char* power = "") {
    return units.empty() ? std::string() : " " + units + power;
}

// Broken at blanks into lines of at most `width` bytes where the words
// allow; the lines after the first indented.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The indent counts towards the width, and a word longer than the width stays whole on a
        // line of its own. At width 10, "alpha beta gamma" gives "alpha beta" (exactly 10) and
        // then "    gamma".
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line = "    " + word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void AddFiles(std::vector<TitleLine>& lines, const Picture& picture) {
    std::string files;
    for (const std::string& file : picture.files) files += (files.empty() ? "" : ", ") + file;
    if (!files.empty()) lines.push_back({"Files: " + files, "block"});
    if (!picture.origin.empty()) lines.push_back({"Local origin: " + picture.origin, "block"});
}

void AddCounts(std::vector<TitleLine>& lines, const Picture& picture, const Scene& scene) {
    std::string line;
    const auto count = [&line](std::size_t n, const char* what) {
        // Kinds the picture lacks are left out rather than listed as 0, and a picture without any
        // adds no line.
        if (n == 0) return;
        line += (line.empty() ? "" : ", ") + Grouped(n) + " " + what;
    };
    count(picture.points.size(), "points");
    count(picture.triangles.size(), "triangles");
    count(picture.polylines.size(), "contour lines");
    count(picture.segments.size(), "contour segments");
    count(picture.grid.size(), "grid nodes");
    if (!picture.grid.empty()) {
        line += (line.empty() ? "" : ", ") + std::string("grid step ") + ShortDecimal(scene.step, 6) +
                UnitsSuffix(picture.units);
    }
    if (!picture.polylines.empty() && picture.contourInterval > 0) {
        // The comma needs no test here: with polylines present, their count is already on the
        // line.
        line += ", contour interval " + ShortDecimal(picture.contourInterval, 6) + UnitsSuffix(picture.units) +
                ", index contour every " + std::to_string(picture.indexEvery) + " intervals";
    }
    if (!line.empty()) lines.push_back({line, "block"});
}

// Cut and fill each with its area: the area given with the volumes, else
// that of the cells VOL counts for it.
void AddVolumes(std::vector<TitleLine>& lines, const Picture& picture, const Scene& scene) {
    if (!picture.volumes) return;
    // Cut, fill and net are texts and are printed as they stand; only the areas are formatted
    // here.
    const StatedVolumes& v = *picture.volumes;
    const std::string volumeUnits = UnitsSuffix(picture.units, "\xC2\xB3");
    const std::string areaUnits = UnitsSuffix(picture.units, "\xC2\xB2");
    if (picture.volumeAreas) {
        lines.push_back({"Cut " + v.cut + volumeUnits + " over " + FixedDecimal(picture.volumeAreas->first, 3) +
                             areaUnits + " (the first surface above the second)",
                         "volume"});
        lines.push_back({"Fill " + v.fill + volumeUnits + " over " + FixedDecimal(picture.volumeAreas->second, 3) +
                             areaUnits + " (below)",
                         "volume"});
    } else {
        std::size_t cut = 0, fill = 0;
        // Every grid node stands for one cell of step by step, and a difference of exactly 0
        // counts as cut. With a step of 2, three nodes at or above 0 make a cut area of 12.
        for (const Corner<double>& node : picture.grid) (node.z >= 0 ? cut : fill) += 1;
        const double cellArea = scene.step * scene.step;
        lines.push_back({"Cut " + v.cut + volumeUnits + " over " + ShortDecimal(double(cut) * cellArea, 3) +
                             areaUnits + " (" + std::to_string(cut) + " cells: the first surface above the second)",
                         "volume"});
        lines.push_back({"Fill " + v.fill + volumeUnits + " over " + ShortDecimal(double(fill) * cellArea, 3) +
                             areaUnits + " (" + std::to_string(fill) + " cells: below)",
                         "volume"});
    }
    lines.push_back({"Net " + v.net + volumeUnits + " (cut - fill)", "volume"});
}

void AddLimitNotes(std::vector<TitleLine>& lines, const Picture& picture) {
    constexpr std::size_t NoteWidth = 118;
    for (const LimitReport& limit : picture.limits) {
        // Each wrapped part becomes a line with the kind of its own, so a long note keeps its
        // class all the way down.
        for (const std::string& part : Wrapped("! " + limit.text, NoteWidth)) lines.push_back({part, "limit-note"});
    }
}

void AddStamp(std::vector<TitleLine>& lines, const Picture& picture) {
    std::string stamp = std::string("Scarpix ") + SCARPIX_VERSION;
    if (!picture.date.empty()) stamp = "Date " + picture.date + "  |  " + stamp;
    // Missing units are said to be so, while a missing date or CRS is simply left out.
    stamp += "  |  Units: " + (picture.units.empty() ? std::string("not stated") : picture.units);
    if (!picture.crs.empty()) stamp += "  |  CRS: " + picture.crs;
    lines.push_back({stamp, "block"});
}

}  // namespace

// The stamp is added for every picture, so the result has at least one line.
std::vector<TitleLine> TitleLines(const Picture& picture, const Scene& scene) {
    std::vector<TitleLine> lines;
    AddFiles(lines, picture);
    AddCounts(lines, picture, scene);
    AddVolumes(lines, picture, scene);
    AddLimitNotes(lines, picture);
    AddStamp(lines, picture);
    return lines;
}

}  // namespace scarpix::host::drawing

namespace scarpix::host {

// The given date wins, then the epoch text, then now. A given date or epoch that is malformed goes
// to Fail rather than on to the next source.
std::string DrawingDate(const std::string& given, const std::optional<std::string>& epoch, long long now) {
    const auto valid = [](const std::string& date) {
        // The length is tested first, since the fixed positions read after it must exist; once the
        // digits are checked, atoi has only digits to read.
        if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
        for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
            if (date[i] < '0' || date[i] > '9') return false;
        }
        const int month = std::atoi(date.substr(5, 2).c_str());
        const int day = std::atoi(date.substr(8, 2).c_str());
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    };
    if (!given.empty()) {
        if (!valid(given)) Fail("--date needs a date as YYYY-MM-DD, not \"" + given + "\"");
        return given;
    }
    long long when = now;
    // An epoch that is set but empty counts as not set.
    if (epoch && !epoch->empty()) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left from
        // earlier would refuse a good number.
        errno = 0;
        const long long value = std::strtoll(epoch->c_str(), &end, 10);
        // Up to the year 9999, so that the date keeps its four digits.
        if (*end != '\0' || value < 0 || errno == ERANGE || value > 253402300799LL)
            Fail("SOURCE_DATE_EPOCH is not a number of seconds: " + *epoch);
        when = value;
    }
    using namespace std::chrono;
    // The day is in UTC, so the same seconds give the same date on every machine. floor rounds
    // down for negative times too: -1 falls on the day before the epoch.
    const year_month_day day{floor<days>(sys_seconds{seconds{when}})};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return text;
}

}  // namespace scarpix::host
